#pragma once

#include "effects/StateVariableSection.h"

/** Stereo second-order allpass (state-variable, k = sqrt 2): y = x - 2 k bandpass (x). It gives a
    band of the tone shaper the same phase turn as the crossovers the band did not pass through,
    so the bands sum flat. Frequency set on a parameter change; process runs on the audio thread. */
struct AllpassSection
{
    StateVariableSection filter;

    void setup (double sampleRate, double frequency) noexcept
    {
        filter.setup (sampleRate, frequency, StateVariableSection::BUTTERWORTH_K);
    }

    void setFrequency (double frequency) noexcept { filter.setFrequency (frequency); }
    void reset() noexcept { filter.reset(); }

    double process (int channel, double x) noexcept
    {
        return x - 2.0 * filter.k * filter.process (channel, x).bp;
    }
};
