#pragma once

#include "effects/RealFft.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

/** One channel of the master reverb: uniformly partitioned convolution in the frequency domain
    with 2048-sample partitions and a 4096-point real FFT, for impulse responses of up to 128
    partitions (262144 samples). The output lags the input by 2047 samples.

    Input blocks that are entirely silent are not transformed, and the partitions that would
    multiply them are skipped, so a silent send costs almost nothing once its history has passed.

    Only partition 0 needs the newest input block. So the block boundary does the forward
    transform, partition 0's multiply-accumulate and the inverse transform, while the older
    partitions' multiply-accumulates for the next block (whose inputs are all known by then) are
    spread evenly over the calls of process() during the following 2048 samples; the boundary
    finishes whatever is still left. The spectral sum is always built in the same order (older
    partitions from 1 upwards, partition 0 last), so the output is the same to the bit however
    the work is spread, and processSample() alone does it all at the boundary.

    The spectra are sized for the loaded impulse response, not for the longest possible one.

    Threads: the constructor, destructor, reset(), setImpulseResponse() and setSpreadsWork()
    allocate, plan or touch megabytes and must run off the audio thread while no other thread
    processes this object (the processor loads into the convolver the audio thread is not
    playing from). processSample() and process() run on the audio thread; they never allocate,
    lock or wait. getNumPartitions() is read by whichever thread owns the object at the time.
*/
class Convolver
{
public:
    static constexpr int partitionSize = 2048;
    static constexpr int fftSize = 2 * partitionSize;
    static constexpr int maxPartitions = 128;
    static constexpr int maxImpulseResponseLength = maxPartitions * partitionSize;
    static constexpr int latencySamples = partitionSize - 1;

    /** Normalisation of one forward plus one inverse transform. */
    static constexpr float scale = 1.0f / (float) fftSize;

    Convolver();
    ~Convolver();

    Convolver (const Convolver&) = delete;
    Convolver& operator= (const Convolver&) = delete;

    /** Clears all history and the impulse response; the convolver then outputs silence and
        reports the full 128 partitions. */
    void reset();

    /** Resets, then takes the first `length` samples of `impulseResponse` (at most 262144 are
        used). A length of 0 or less gives one partition of silence. */
    void setImpulseResponse (const float* impulseResponse, int length);

    /** Partitions of the impulse response in use: 1 to 128. */
    int getNumPartitions() const noexcept              { return numPartitions; }

    /** With false, process() leaves all the work to the block boundary as processSample() does
        (the output is the same either way). On by default. */
    void setSpreadsWork (bool shouldSpread) noexcept   { spreadsWork = shouldSpread; }

    /** Bytes of the spectra and buffers allocated for the loaded impulse response. */
    size_t getAllocatedBytes() const noexcept          { return totalFloats (capacity) * sizeof (float); }

    /** One sample in, one sample out. */
    float processSample (float x) noexcept
    {
        fftBuffer[inputPos] = x;

        if (inputPos < partitionSize - 1)
            return outputBlock[++inputPos];

        processPartition();
        inputPos = 0;
        return outputBlock[0];
    }

    /** The same as processSample() over a run of samples; input and output may be the same. */
    void process (const float* input, float* output, int numSamples) noexcept;

private:
    void processPartition() noexcept;
    void accumulatePartition (int slot, int partition) noexcept;
    /** The next block's older partitions below `upTo`, those not accumulated yet. */
    void accumulateOlderPartitions (int upTo) noexcept;
    /** Makes room for the spectra of `partitions` partitions; keeps the room when it fits. */
    void allocate (int partitions);
    fftwf_complex* ringSlot (int slot) const noexcept       { return ring + (size_t) slot * binStride; }
    fftwf_complex* irSpectrum (int index) const noexcept    { return irSpectra + (size_t) index * binStride; }

    // Complex bins per spectrum, padded so every spectrum starts at the same FFTW alignment.
    static constexpr int numBins = fftSize / 2 + 1;
    static constexpr int binStride = (numBins + 15) / 16 * 16;
    static constexpr size_t spectrumFloats = 2 * (size_t) binStride;
    static constexpr size_t totalFloats (int partitions) noexcept
    {
        return (2 * (size_t) partitions + 1) * spectrumFloats   // IR spectra, ring, accumulator
               + 2 * (size_t) fftSize                           // FFT and inverse buffers
               + 2 * (size_t) partitionSize;                    // output block, overlap
    }

    struct FreeWithFftw { void operator() (void* p) const noexcept { fftwf_free (p); } };

    int capacity = 0;                    // partitions the ring and the IR spectra hold
    int inputPos = 0;
    int ringPos = 0;                     // ring slot of the block being filled; older ones sit above
    int numPartitions = maxPartitions;

    // Partitions whose spectrum can be non-zero; 0 after a reset, so an empty convolver does no
    // multiply-accumulate work however long it reports itself to be.
    int loadedPartitions = 0;

    // The next block's spectral sum: older partitions below nextOlderPartition are in the
    // accumulator, which holds anything at all only when accumulatorInUse is set.
    int nextOlderPartition = 1;
    bool accumulatorInUse = false;
    bool spreadsWork = true;

    RealFft fft { fftSize };
    std::unique_ptr<float, FreeWithFftw> memory;

    fftwf_complex* irSpectra = nullptr;   // capacity spectra
    fftwf_complex* ring = nullptr;        // capacity spectra of past input blocks
    fftwf_complex* accumulator = nullptr;
    float* fftBuffer = nullptr;           // input block, then partitionSize zeros
    float* inverseBuffer = nullptr;       // fftSize samples of the last inverse transform
    float* outputBlock = nullptr;         // partitionSize
    float* overlap = nullptr;             // partitionSize

    std::array<uint8_t, maxPartitions> slotHasSignal {};
};
