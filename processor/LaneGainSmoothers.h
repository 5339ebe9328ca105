#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The level of a punch, grit or bloom knob: x^1.2 for x above 0, else 0. */
inline float micLevelCurve (float x) noexcept
{
    return x > 0.0f ? std::pow (x, 1.2f) : 0.0f;
}

/** The gains of one lane that glide when their knobs move, each a linear ramp of 20 ms: the
    three microphone pair gains, volume, pan and the three equaliser band gains (gain minus 1).
    The audio thread sets their targets each block and reads them; prepareToPlay sets the ramp
    length and the starting values while no callback runs. */
struct LaneGainSmoothers
{
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    enum Index { punch, grit, bloom, volume, pan, eqLow, eqMid, eqHigh, numSmoothers };

    Smoother values[numSmoothers];

    Smoother& operator[] (int index) noexcept { return values[index]; }
    const Smoother& operator[] (int index) const noexcept { return values[index]; }
};

/** One block of a smoothed value as the mixer applies it: start + slope * sample index. */
struct BlockRamp
{
    float start = 0.0f;
    float slope = 0.0f;
    bool ramping = false;

    /** Advances the smoother by the whole block at once. */
    static BlockRamp take (LaneGainSmoothers::Smoother& smoother, int numSamples) noexcept
    {
        BlockRamp ramp;
        ramp.start = smoother.getCurrentValue();
        if (smoother.isSmoothing() && numSamples > 0)
        {
            ramp.ramping = true;
            ramp.slope = (smoother.skip (numSamples) - ramp.start) / (float) numSamples;
        }
        return ramp;
    }

    float at (int sample) const noexcept { return start + slope * (float) sample; }
};
