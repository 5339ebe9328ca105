#pragma once

#include "effects/FilterCoefficients.h"

/** Stereo topology-preserving state-variable filter in double precision with damping k; gives
    the highpass, bandpass and lowpass outputs of one sample. The crossover, allpass and bell
    sections and the saturation stage's fixed filters are built on it. Coefficients are set in
    prepare or on a parameter change; process runs per sample on the audio thread. */
struct StateVariableSection
{
    struct Outputs
    {
        double hp, bp, lp;
    };

    static constexpr double BUTTERWORTH_K = 1.4142135623730951;

    double sampleRate = 44100.0;
    double frequency = 0.0;
    double g = 0.0;
    double k = BUTTERWORTH_K;
    double s1[2] {};
    double s2[2] {};

    void setup (double newSampleRate, double newFrequency, double damping) noexcept
    {
        sampleRate = newSampleRate;
        k = damping;
        setFrequency (newFrequency);
    }

    void setFrequency (double newFrequency) noexcept
    {
        frequency = newFrequency;
        g = tptG (frequency, sampleRate);
    }

    void reset() noexcept { s1[0] = s1[1] = s2[0] = s2[1] = 0.0; }

    Outputs process (int channel, double x) noexcept
    {
        auto& a = s1[channel];
        auto& b = s2[channel];
        const auto hp = (x - (g + k) * a - b) / (1.0 + g * (g + k));
        const auto bp = g * hp + a;
        const auto lp = g * bp + b;
        a = g * hp + bp;
        b = g * bp + lp;
        return { hp, bp, lp };
    }
};
