#pragma once

#include "effects/StateVariableSection.h"

/** Stereo Linkwitz-Riley split (two state-variable stages, k = sqrt 2, same frequency). The low
    output is the second stage's lowpass of the first stage's lowpass; the high output is the first
    stage's allpass minus the low output, so low + high is exactly an allpass of the input.
    Frequency set on a parameter change; split runs on the audio thread. */
struct CrossoverSection
{
    struct Bands
    {
        double low, high;
    };

    StateVariableSection first, second;

    void setup (double sampleRate, double frequency) noexcept
    {
        first.setup (sampleRate, frequency, StateVariableSection::BUTTERWORTH_K);
        second.setup (sampleRate, frequency, StateVariableSection::BUTTERWORTH_K);
    }

    void setFrequency (double frequency) noexcept
    {
        first.setFrequency (frequency);
        second.setFrequency (frequency);
    }

    void reset() noexcept
    {
        first.reset();
        second.reset();
    }

    Bands split (int channel, double x) noexcept
    {
        const auto a = first.process (channel, x);
        const auto low = second.process (channel, a.lp).lp;
        return { low, x - 2.0 * first.k * a.bp - low };
    }
};
