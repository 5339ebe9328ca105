#include "effects/Convolver.h"

#include <algorithm>
#include <cstring>

namespace
{
    // acc += a * b over interleaved complex bins, written on plain floats so the compiler can
    // vectorise it.
    void multiplyAccumulate (float* __restrict acc, const float* __restrict a, const float* __restrict b,
                             int numBins) noexcept
    {
        for (int i = 0; i < 2 * numBins; i += 2)
        {
            const float ar = a[i], ai = a[i + 1];
            const float br = b[i], bi = b[i + 1];
            acc[i] += ar * br - ai * bi;
            acc[i + 1] += ar * bi + ai * br;
        }
    }

    bool isSilent (const float* block, int numSamples) noexcept
    {
        // Sample values are compared with 0, not their bits, so -0.0 counts as silence too.
        bool anyNonZero = false;
        for (int i = 0; i < numSamples; ++i)
            anyNonZero |= (block[i] != 0.0f);
        return ! anyNonZero;
    }
}

Convolver::Convolver()
{
    allocate (1);
    reset();
}

Convolver::~Convolver() = default;

void Convolver::allocate (int partitions)
{
    partitions = std::clamp (partitions, 1, maxPartitions);
    if (partitions == capacity && memory != nullptr)
        return;

    memory.reset (RealFft::allocateReal (totalFloats (partitions)));
    capacity = partitions;

    auto* p = memory.get();
    irSpectra = reinterpret_cast<fftwf_complex*> (p);       p += (size_t) capacity * spectrumFloats;
    ring = reinterpret_cast<fftwf_complex*> (p);            p += (size_t) capacity * spectrumFloats;
    accumulator = reinterpret_cast<fftwf_complex*> (p);     p += spectrumFloats;
    fftBuffer = p;                                          p += fftSize;
    inverseBuffer = p;                                      p += fftSize;
    outputBlock = p;                                        p += partitionSize;
    overlap = p;
}

void Convolver::reset()
{
    std::memset (memory.get(), 0, totalFloats (capacity) * sizeof (float));
    slotHasSignal.fill (0);
    inputPos = 0;
    ringPos = capacity - 1;
    numPartitions = maxPartitions;
    loadedPartitions = 0;
    nextOlderPartition = 1;
    accumulatorInUse = false;
}

void Convolver::setImpulseResponse (const float* impulseResponse, int length)
{
    length = impulseResponse != nullptr ? std::clamp (length, 0, maxImpulseResponseLength) : 0;
    const int partitions = std::clamp ((length + partitionSize - 1) / partitionSize, 1, maxPartitions);

    allocate (partitions);
    reset();

    for (int k = 0; k < partitions; ++k)
    {
        const int start = k * partitionSize;
        const int count = std::clamp (length - start, 0, partitionSize);

        std::fill (fftBuffer, fftBuffer + fftSize, 0.0f);
        if (count > 0)
            std::memcpy (fftBuffer, impulseResponse + start, (size_t) count * sizeof (float));

        fft.forward (fftBuffer, irSpectrum (k));
    }

    std::fill (fftBuffer, fftBuffer + fftSize, 0.0f);
    numPartitions = partitions;
    loadedPartitions = partitions;
}

void Convolver::process (const float* input, float* output, int numSamples) noexcept
{
    while (numSamples > 0)
    {
        // Samples that do not complete the input block: a plain copy in and out.
        const int run = std::min (numSamples, partitionSize - 1 - inputPos);

        if (run > 0)
        {
            std::memcpy (fftBuffer + inputPos, input, (size_t) run * sizeof (float));
            std::memcpy (output, outputBlock + inputPos + 1, (size_t) run * sizeof (float));
            inputPos += run;
            input += run;
            output += run;
            numSamples -= run;
        }

        if (numSamples > 0)
        {
            *output++ = processSample (*input++);
            --numSamples;
        }
    }

    // The older partitions' share of the samples that have passed since the block boundary,
    // rounded up, so that whatever block sizes the host uses the work is done in step with them.
    if (spreadsWork && loadedPartitions > 1)
    {
        const auto older = (int64_t) (loadedPartitions - 1);
        accumulateOlderPartitions (1 + (int) ((older * inputPos + partitionSize - 1) / partitionSize));
    }
}

void Convolver::accumulatePartition (int slot, int partition) noexcept
{
    if (slotHasSignal[(size_t) slot] == 0)
        return;

    if (! accumulatorInUse)
    {
        std::memset (accumulator, 0, (size_t) numBins * sizeof (fftwf_complex));
        accumulatorInUse = true;
    }

    multiplyAccumulate (reinterpret_cast<float*> (accumulator),
                        reinterpret_cast<const float*> (ringSlot (slot)),
                        reinterpret_cast<const float*> (irSpectrum (partition)),
                        numBins);
}

void Convolver::accumulateOlderPartitions (int upTo) noexcept
{
    upTo = std::min (upTo, loadedPartitions);

    // ringPos is the slot the next block goes to; the block k before it sits k slots above.
    for (; nextOlderPartition < upTo; ++nextOlderPartition)
        accumulatePartition ((ringPos + nextOlderPartition) % capacity, nextOlderPartition);
}

void Convolver::processPartition() noexcept
{
    accumulateOlderPartitions (loadedPartitions);

    const int slot = ringPos;

    // A silent block has an all-zero spectrum: it is neither transformed nor ever multiplied.
    slotHasSignal[(size_t) slot] = isSilent (fftBuffer, partitionSize) ? 0 : 1;

    if (slotHasSignal[(size_t) slot] != 0)
        fft.forward (fftBuffer, ringSlot (slot));

    if (loadedPartitions > 0)
        accumulatePartition (slot, 0);

    // Older blocks sit at higher slots.
    ringPos = (ringPos == 0) ? capacity - 1 : ringPos - 1;

    if (accumulatorInUse)
    {
        fft.inverse (accumulator, inverseBuffer);

        for (int i = 0; i < partitionSize; ++i)
        {
            outputBlock[i] = inverseBuffer[i] * scale + overlap[i];
            overlap[i] = inverseBuffer[partitionSize + i] * scale;
        }
    }
    else
    {
        // Nothing to add: the inverse of an all-zero spectrum is zero.
        std::memcpy (outputBlock, overlap, (size_t) partitionSize * sizeof (float));
        std::memset (overlap, 0, (size_t) partitionSize * sizeof (float));
    }

    nextOlderPartition = 1;
    accumulatorInUse = false;
}
