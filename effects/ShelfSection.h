#pragma once

#include "effects/OnePoleSection.h"

/** Stereo first-order high shelf: y = x + gain * (x - lowpass (x)). gain is the linear boost
    above the corner minus one (0 is flat, negative cuts). Set up in prepare; the gain may change
    per sample; process runs on the audio thread. */
struct ShelfSection
{
    OnePoleSection lowpass;
    double gain = 0.0;

    void setup (double sampleRate, double frequency, double newGain) noexcept
    {
        lowpass.setup (sampleRate, frequency);
        gain = newGain;
    }

    void reset() noexcept { lowpass.reset(); }

    double process (int channel, double x) noexcept
    {
        return x + gain * (x - lowpass.lowpass (channel, x));
    }
};
