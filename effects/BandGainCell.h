#pragma once

#include <cmath>

/** Level-dependent gain of one tone-shaper band. The detector is the instantaneous sample: the
    target gain is (1 + (x * threshold)^10)^((base - 1) * 0.1), and a held gain per channel moves
    toward it by the rise coefficient when the target lies above it, else by the fall coefficient.
    Set up in prepare and on parameter changes; process runs per sample on the audio thread. */
struct BandGainCell
{
    double sampleRate = 44100.0;
    double exponentBase = 0.5;
    double riseCoefficient = 0.0;
    double fallCoefficient = 0.0;
    double thresholdFactor = 1.0;
    double held[2] {};

    void setup (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        exponentBase = 0.5;
        riseCoefficient = 1.0 - std::exp (-625.0 / sampleRate);
        fallCoefficient = 1.0 - std::exp (-111.111 / sampleRate);
    }

    void reset() noexcept { held[0] = held[1] = 0.0; }

    double process (int channel, double x) noexcept
    {
        const auto a = x * thresholdFactor;
        const auto a2 = a * a;
        const auto a4 = a2 * a2;
        const auto v = a4 * a4 * a2;
        const auto target = std::pow (1.0 + v, (exponentBase - 1.0) * 0.1);
        auto& h = held[channel];
        h += (target - h) * (target > h ? riseCoefficient : fallCoefficient);
        return x * h;
    }
};
