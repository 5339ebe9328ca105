#pragma once

#include "effects/FilterCoefficients.h"

/** Stereo topology-preserving one-pole lowpass in double precision, the building block of the
    shelves and of the saturation stage's slow filters. Coefficients are set in prepare or on a
    parameter change; lowpass runs per sample on the audio thread. */
struct OnePoleSection
{
    double sampleRate = 44100.0;
    double frequency = 0.0;
    double g = 0.0;
    double state[2] {};

    void setup (double newSampleRate, double newFrequency) noexcept
    {
        sampleRate = newSampleRate;
        setFrequency (newFrequency);
    }

    void setFrequency (double newFrequency) noexcept
    {
        frequency = newFrequency;
        g = tptG (frequency, sampleRate);
    }

    void reset() noexcept { state[0] = state[1] = 0.0; }

    double lowpass (int channel, double x) noexcept
    {
        auto& s = state[channel];
        const auto lp = (g * x + s) / (1.0 + g);
        s = 2.0 * lp - s;
        return lp;
    }
};
