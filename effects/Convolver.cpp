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
    memory.reset (RealFft::allocateReal (totalFloats));

    auto* p = memory.get();
    irSpectra = reinterpret_cast<fftwf_complex*> (p);       p += maxPartitions * spectrumFloats;
    ring = reinterpret_cast<fftwf_complex*> (p);            p += maxPartitions * spectrumFloats;
    accumulator = reinterpret_cast<fftwf_complex*> (p);     p += spectrumFloats;
    fftBuffer = p;                                          p += fftSize;
    inverseBuffer = p;                                      p += fftSize;
    outputBlock = p;                                        p += partitionSize;
    overlap = p;
}

Convolver::~Convolver() = default;

void Convolver::reset()
{
    std::memset (memory.get(), 0, totalFloats * sizeof (float));
    slotHasSignal.fill (0);
    inputPos = 0;
    ringPos = maxPartitions - 1;
    numPartitions = maxPartitions;
    loadedPartitions = 0;
}

void Convolver::setImpulseResponse (const float* impulseResponse, int length)
{
    reset();

    length = impulseResponse != nullptr ? std::clamp (length, 0, maxImpulseResponseLength) : 0;
    const int partitions = std::clamp ((length + partitionSize - 1) / partitionSize, 1, maxPartitions);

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
}

void Convolver::processPartition() noexcept
{
    const int slot = ringPos;

    // A silent block has an all-zero spectrum: it is neither transformed nor ever multiplied.
    slotHasSignal[(size_t) slot] = isSilent (fftBuffer, partitionSize) ? 0 : 1;

    if (slotHasSignal[(size_t) slot] != 0)
        fft.forward (fftBuffer, ringSlot (slot));

    bool accumulated = false;

    for (int k = 0; k < loadedPartitions; ++k)
    {
        const int past = (slot + k) % maxPartitions;

        if (slotHasSignal[(size_t) past] == 0)
            continue;

        if (! accumulated)
        {
            std::memset (accumulator, 0, (size_t) numBins * sizeof (fftwf_complex));
            accumulated = true;
        }

        multiplyAccumulate (reinterpret_cast<float*> (accumulator),
                            reinterpret_cast<const float*> (ringSlot (past)),
                            reinterpret_cast<const float*> (irSpectrum (k)),
                            numBins);
    }

    // Older blocks sit at higher slots.
    ringPos = (ringPos == 0) ? maxPartitions - 1 : ringPos - 1;

    if (accumulated)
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
}
