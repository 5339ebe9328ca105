#pragma once

#include "effects/Convolver.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The master reverb's convolution: a left and a right Convolver sharing one impulse response
    length.

    Threads: construction, reset() and loadImpulseResponse() run off the audio thread, on a
    StereoConvolver the audio thread is not processing (the processor keeps two and loads into
    the one it is not playing from, then publishes the switch with an atomic). process() and
    processSample() run on the audio thread without allocating, locking or waiting.
*/
class StereoConvolver
{
public:
    StereoConvolver() = default;

    /** Both channels silent, with no impulse response. */
    void reset();

    /** Resets, then loads a WAV file held in memory: decoded, resampled to `sampleRate` when it
        differs by more than 1 Hz, its silent tail trimmed, cut to 128 partitions. Returns false
        when the data is missing or unreadable; the convolver is then left reset (silent). */
    bool loadImpulseResponse (const void* wavData, size_t numBytes, double sampleRate);

    /** Resets, then takes `length` samples of the first two channels of `response` (a single
        channel feeds both sides). */
    void setImpulseResponse (const juce::AudioBuffer<float>& response, int length);

    int getNumPartitions() const noexcept       { return left.getNumPartitions(); }

    /** See Convolver::setSpreadsWork. */
    void setSpreadsWork (bool shouldSpread) noexcept
    {
        left.setSpreadsWork (shouldSpread);
        right.setSpreadsWork (shouldSpread);
    }

    size_t getAllocatedBytes() const noexcept   { return left.getAllocatedBytes() + right.getAllocatedBytes(); }

    void processSample (float inLeft, float inRight, float& outLeft, float& outRight) noexcept
    {
        outLeft = left.processSample (inLeft);
        outRight = right.processSample (inRight);
    }

    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept
    {
        left.process (inLeft, outLeft, numSamples);
        right.process (inRight, outRight, numSamples);
    }

    Convolver& getLeft() noexcept               { return left; }
    Convolver& getRight() noexcept              { return right; }

private:
    Convolver left, right;
};
