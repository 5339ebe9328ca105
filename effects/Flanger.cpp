/*
 * Runs the master flanger one sample at a time. setParameters clamps incoming values into smoothed
 * targets, and prepare resizes the delay line, snaps those targets for the current rate and ends
 * by calling reset. process advances every smoother once per sample, shared by both channels, and
 * reads each channel's delay from one sine LFO. It feeds low-passed wet output back into the line
 * and mixes wet with dry.
 */
#include "effects/Flanger.h"

#include <cmath>

namespace
{
/** jlimit that also turns a value that is not a number into the lower bound. */
float clampParam (float low, float high, float value) noexcept
{
    return value >= low ? (value <= high ? value : high) : low;
}

/** One-pole coefficient of the feedback filter at the cut-off. */
float colourCoefficient (float cutoffHz, double sampleRate) noexcept
{
    // The coefficient grows with the cut-off: 3 kHz at 44.1 kHz gives about 0.35 and 20 kHz about
    // 0.94, so a higher colour lets the feedback through less filtered.
    return 1.0f - std::exp (-2.0f * juce::MathConstants<float>::pi * cutoffHz / static_cast<float> (sampleRate));
}
} // namespace

Flanger::Flanger()
{
    // Ready at 44.1 kHz from the start, so a process call before the first prepare is safe.
    delayLine.prepare ({ sampleRate, 512, 2 });
}

void Flanger::prepare (double newSampleRate, int blockSize)
{
    if (newSampleRate > 0.0)
        sampleRate = newSampleRate;

    // Twenty milliseconds covers the longest possible read of 15 ms (10 ms centre plus 5 ms
    // swing); at 44.1 kHz this is 883 samples.
    delayLine.setMaximumDelayInSamples (static_cast<int> (std::ceil (sampleRate * 0.02)) + 1);
    delayLine.prepare ({ sampleRate, static_cast<juce::uint32> (juce::jmax (1, blockSize)), 2 });

    // The colour target was worked out for the rate at the time; the cut-off must stay put.
    if (colourHz > 0.0f)
        colour.setTargetValue (colourCoefficient (colourHz, sampleRate));

    const auto rampLength = std::floor (sampleRate * 0.05);

    for (auto* value : { &feedback, &mix, &depth, &rate, &colour, &centreDelay })
    {
        value->reset (static_cast<int> (rampLength));
        // Jumping to the target means a prepare never glides from stale values, and the colour
        // target has already been moved to the new rate above.
        value->setCurrentAndTargetValue (value->getTargetValue());
    }

    delayLine.reset();
    reset();
}

void Flanger::setParameters (const FlangerParams& params) noexcept
{
    feedback.setTargetValue (clampParam (-0.95f, 0.95f, params.feedback));
    mix.setTargetValue (clampParam (0.0f, 1.0f, params.mix));
    depth.setTargetValue (clampParam (0.0f, 1.0f, params.depth));
    rate.setTargetValue (clampParam (0.01f, 10.0f, params.rate));
    centreDelay.setTargetValue (clampParam (0.5f, 10.0f, params.centreDelay));
    phaseOffset = clampParam (0.0f, 1.0f, params.phase);

    colourHz = clampParam (200.0f, 20000.0f, params.colour);
    colour.setTargetValue (colourCoefficient (colourHz, sampleRate));
}

void Flanger::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = juce::jmin (2, buffer.getNumChannels());

    if (numSamples <= 0 || numChannels <= 0)
        return;

    float* channels[2] = { buffer.getWritePointer (0),
                           numChannels > 1 ? buffer.getWritePointer (1) : nullptr };
    const auto maxDelay = static_cast<float> (delayLine.getMaximumDelayInSamples());
    const auto rateHz = static_cast<float> (sampleRate);
    const auto twoPi = juce::MathConstants<float>::twoPi;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto fb = feedback.getNextValue();
        const auto m = mix.getNextValue();
        const auto d = depth.getNextValue();
        const auto r = rate.getNextValue();
        const auto c = colour.getNextValue();
        const auto ms0 = centreDelay.getNextValue();
        const auto dry = 1.0f - m;

        for (int j = 0; j < numChannels; ++j)
        {
            // The right channel reads the LFO ahead by the phase offset; the phase is below 1 and
            // the offset at most 1, so one subtraction is enough to wrap.
            auto w = phase[j] + (j == 1 ? phaseOffset : 0.0f);

            if (w >= 1.0f)
                w -= 1.0f;

            const auto s = std::sin (twoPi * w);
            const auto x = channels[j][i];

            // The feedback is the last wet output through a one-pole low-pass, added to the input
            // before it enters the line.
            feedbackState[j] += (lastOutput[j] - feedbackState[j]) * c;
            delayLine.pushSample (j, x + feedbackState[j] * fb);

            // Centre delay plus 0 to 5 ms times depth, turned into samples: depth 0.5, centre 2 ms
            // and LFO at 0 give 3.25 ms, about 143 samples at 44.1 kHz.
            const auto delay = juce::jlimit (1.0f, maxDelay, ((s + 1.0f) * 2.5f * d + ms0) * rateHz * 0.001f);
            lastDelay[j] = delay;
            const auto v = delayLine.popSample (j, delay);
            lastOutput[j] = v;
            channels[j][i] = v * m + x * dry;
        }

        // Only one phase is advanced and copied to both channels; 0.5 Hz at 44.1 kHz adds about
        // 0.0000113 per sample.
        auto next = phase[0] + r / static_cast<float> (sampleRate);

        if (next >= 1.0f)
            next -= 1.0f;

        phase[0] = phase[1] = next;
    }
}

void Flanger::reset() noexcept
{
    delayLine.reset();
    phase[0] = phase[1] = 0.0f;
    lastOutput[0] = lastOutput[1] = 0.0f;
    feedbackState[0] = feedbackState[1] = 0.0f;
    lastDelay[0] = lastDelay[1] = 0.0f;
}
