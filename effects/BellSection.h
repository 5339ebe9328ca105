#pragma once

#include "effects/StateVariableSection.h"

/** Stereo state-variable bell: y = x + gain * k * bandpass (x), gain being the linear gain at the
    centre minus one. Set up in prepare; process runs on the audio thread. */
struct BellSection
{
    StateVariableSection filter;
    double gain = 0.0;

    void setup (double sampleRate, double frequency, double damping, double newGain) noexcept
    {
        filter.setup (sampleRate, frequency, damping);
        gain = newGain;
    }

    void reset() noexcept { filter.reset(); }

    double process (int channel, double x) noexcept
    {
        return x + gain * filter.k * filter.process (channel, x).bp;
    }
};
