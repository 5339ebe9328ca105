#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** The master volume knob's gain: silent at 0, a square law up to unity at 0.5, then 24 dB per
    unit above (about 3.98 at 1). */
inline float masterVolumeGain (float v) noexcept
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.5f)
        return (2.0f * v) * (2.0f * v);
    return std::pow (10.0f, (v - 0.5f) * 24.0f * 0.05f);
}

/** The master pan's channel gains: the constant-power law scaled by its centre value, so a
    centred pan is unity on both sides (the law is continuous through centre) and any other
    position keeps the law's steady total power, up to +3 dB on the near side at the ends. */
inline void masterPanGains (float pan, float& left, float& right) noexcept
{
    const float x = (juce::jlimit (-1.0f, 1.0f, pan) + 1.0f) * 0.5f;
    left = juce::MathConstants<float>::sqrt2 * std::cos (x * juce::MathConstants<float>::halfPi);
    right = juce::MathConstants<float>::sqrt2 * std::sin (x * juce::MathConstants<float>::halfPi);
}
