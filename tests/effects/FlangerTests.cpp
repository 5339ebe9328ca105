/*
 * Tests the stereo Flanger end to end through setParameters, prepare and process on
 * juce::AudioBuffers. A prepare that follows setParameters starts the smoothed parameters at their
 * targets, which is why most tests set parameters first. The cases cover an interpolated static
 * delay, a dry-only mix that must be bit exact, delay bounds under hostile automation, mono
 * handling and a rate change. A last test runs a sample-by-sample double-precision model of the
 * modulated, fed-back delay.
 */
#include "effects/Flanger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Zero depth and zero feedback leave a fixed, fully wet delay of centreMs, so an impulse comes out
// as the delay line's interpolated read.
FlangerParams staticDelay (float centreMs)
{
    // rate, depth, centre delay, feedback, phase, colour, mix
    FlangerParams p { 1.0f, 0.0f, centreMs, 0.0f, 0.0f, 20000.0f, 1.0f };
    return p;
}
} // namespace

TEST (Flanger, StaticDelayGivesAnInterpolatedImpulse)
{
    struct Case
    {
        float centreMs;
        double rate;
    };

    for (auto c : { Case { 0.5f, 44100.0 }, Case { 2.0f, 44100.0 }, Case { 10.0f, 48000.0 }, Case { 0.0f, 44100.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.centreMs << " ms at " << c.rate);
        Flanger flanger;
        flanger.setParameters (staticDelay (c.centreMs));
        flanger.prepare (c.rate, 512);

        juce::AudioBuffer<float> buffer (2, 1024);
        buffer.clear();
        buffer.setSample (0, 0, 1.0f);
        buffer.setSample (1, 0, 1.0f);
        flanger.process (buffer);

        // Centre delays below 0.5 ms are raised to 0.5 ms.
        const double delay = std::max (0.5, (double) c.centreMs) * c.rate * 0.001;
        // For example, 2 ms at 44100 Hz is 88.2 samples, so 0.8 lands at sample 88 and 0.2 at
        // sample 89. 10 ms at 48000 Hz is exactly 480 samples, giving a single unit impulse. 0 ms
        // is read as 0.5 ms, which is 22.05 samples.
        const auto whole = (int) std::floor (delay);
        const auto frac = delay - whole;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1024; ++i)
            {
                const double expected = i == whole ? 1.0 - frac : (i == whole + 1 ? frac : 0.0);
                ASSERT_NEAR (buffer.getSample (ch, i), expected, 1e-4) << "channel " << ch << ", sample " << i;
            }
    }
}

TEST (Flanger, MixZeroPassesTheInputBitExact)
{
    juce::Random random (7);
    // rate, depth, centre delay, feedback, phase, colour, mix
    FlangerParams p { 3.0f, 1.0f, 4.0f, 0.9f, 0.3f, 5000.0f, 0.0f };

    Flanger flanger;
    flanger.setParameters (p);
    flanger.prepare (44100.0, 256);

    juce::AudioBuffer<float> buffer (2, 256);

    for (int block = 0; block < 50; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 0.999f);

        juce::AudioBuffer<float> original (buffer);
        // Heavy modulation and 0.9 feedback still run inside the flanger, yet with mix 0 none of
        // it may reach the output, even as the rate changes every block.
        p.rate = 0.01f + random.nextFloat() * 10.0f;
        flanger.setParameters (p);
        flanger.process (buffer);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));
    }
}

TEST (Flanger, DelayStaysWithinTheLineUnderRandomAutomation)
{
    juce::Random random (42);

    for (double rate : { 22050.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        Flanger flanger;
        flanger.prepare (rate, 64);
        const auto maxDelay = (float) flanger.getMaximumDelaySamples();
        // The line holds 20 ms plus one sample, rounded up. 44100 Hz gives 882 + 1 = 883 samples
        // and 22050 Hz gives 442.
        EXPECT_EQ (flanger.getMaximumDelaySamples(), (int) std::ceil (rate * 0.02) + 1);

        juce::AudioBuffer<float> buffer (2, 1);

        for (int i = 0; i < 40000; ++i)
        {
            // Every 97th single-sample block gets new parameters, mostly outside their sensible
            // ranges. At multiples of 485 the centre delay is NaN.
            if (i % 97 == 0)
            {
                auto wild = [&random] (float lo, float hi) { return lo + random.nextFloat() * (hi - lo); };
                FlangerParams p;
                p.rate = wild (-5.0f, 50.0f);
                p.depth = wild (-1.0f, 3.0f);
                p.centreDelay = i % 5 == 0 ? std::nanf ("") : wild (-10.0f, 40.0f);
                p.feedback = wild (-2.0f, 2.0f);
                p.phase = wild (-1.0f, 2.0f);
                p.colour = wild (0.0f, 40000.0f);
                p.mix = wild (-1.0f, 2.0f);
                flanger.setParameters (p);
            }

            buffer.setSample (0, 0, random.nextFloat() - 0.5f);
            buffer.setSample (1, 0, random.nextFloat() - 0.5f);
            flanger.process (buffer);

            for (int ch = 0; ch < 2; ++ch)
            {
                // Whatever the parameters, the delay actually read must stay between one sample
                // and the line length, and the output must stay finite.
                const auto d = flanger.getLastDelaySamples (ch);
                ASSERT_GE (d, 1.0f);
                ASSERT_LE (d, maxDelay);
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, 0)));
            }
        }
    }
}

TEST (Flanger, MonoBufferFollowsTheUnshiftedLfo)
{
    // rate, depth, centre delay, feedback, phase, colour, mix
    FlangerParams p { 2.0f, 0.8f, 3.0f, 0.5f, 0.25f, 6000.0f, 0.6f };

    // A one-channel buffer must be processed like channel 0 of a stereo one, which runs the LFO
    // without the phase offset that channel 1 gets.
    Flanger stereo, mono;
    stereo.setParameters (p);
    mono.setParameters (p);
    stereo.prepare (44100.0, 512);
    mono.prepare (44100.0, 512);

    juce::AudioBuffer<float> two (2, 4096), one (1, 4096);

    for (int i = 0; i < 4096; ++i)
    {
        const auto x = (float) std::sin (i * 0.05);
        two.setSample (0, i, x);
        two.setSample (1, i, x);
        one.setSample (0, i, x);
    }

    stereo.process (two);
    mono.process (one);

    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (one.getSample (0, i), two.getSample (0, i)) << i;
}

TEST (Flanger, KeepsTheFeedbackCutOffWhenTheRateChanges)
{
    // Parameters set at one rate, then prepared at another, must sound as if set at the new one.
    // rate, depth, centre delay, feedback, phase, colour, mix
    FlangerParams p { 0.7f, 0.5f, 3.0f, 0.8f, 0.1f, 3000.0f, 0.5f };

    // Both flangers end with a prepare at 96 kHz after setParameters. The only difference is the
    // rate at which the parameters, including the colour cut-off in the feedback path, were first
    // applied.
    Flanger before, after;
    before.prepare (44100.0, 256);
    before.setParameters (p);
    before.prepare (96000.0, 256);
    after.prepare (96000.0, 256);
    after.setParameters (p);
    after.prepare (96000.0, 256);

    juce::AudioBuffer<float> a (2, 8192), b (2, 8192);

    for (int i = 0; i < 8192; ++i)
        for (int ch = 0; ch < 2; ++ch)
            a.setSample (ch, i, (float) std::sin (i * 0.01 * (ch + 1)));

    b.makeCopyOf (a);
    before.process (a);
    after.process (b);

    for (int i = 0; i < 8192; ++i)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}

TEST (Flanger, MatchesItsFormulasWithModulationFeedbackAndPhaseOffset)
{
    // rate, depth, centre delay, feedback, phase, colour, mix
    const FlangerParams p { 1.3f, 0.7f, 1.5f, 0.6f, 0.3f, 5000.0f, 0.6f };

    for (double fs : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (fs);
        Flanger flanger;
        flanger.setParameters (p);
        flanger.prepare (fs, 512);   // the parameters start at their targets

        constexpr int n = 16384;
        juce::AudioBuffer<float> buffer (2, n);

        for (int i = 0; i < n; ++i)
        {
            buffer.setSample (0, i, (float) (0.4 * std::sin (i * 0.07) + 0.2 * std::sin (i * 0.013)));
            buffer.setSample (1, i, (float) (0.3 * std::sin (i * 0.05 + 1.0) - 0.25 * std::sin (i * 0.021)));
        }

        const juce::AudioBuffer<float> input (buffer);

        for (int start = 0; start < n; start += 512)
        {
            // Each view refers into buffer's own data, so processing 512-sample slices writes in
            // place and carries the flanger's state across block boundaries.
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, 512);
            flanger.process (view);
        }

        // A modulated delay read with linear interpolation between the samples floor (d) and
        // floor (d) + 1 ago, fed back through a one-pole filter; the LFO phase is kept in single
        // precision as the flanger keeps it.
        const double c = 1.0 - std::exp (-2.0 * 3.14159265358979323846 * 5000.0 / fs);
        const double maxDelay = std::ceil (fs * 0.02) + 1.0;
        // history holds, per channel, what entered the delay line: the input plus the filtered
        // feedback. last is the previous delayed read, which drives the filter state.
        std::vector<double> history[2] { std::vector<double> ((size_t) n), std::vector<double> ((size_t) n) };
        double state[2] {}, last[2] {};
        float phase = 0.0f;

        for (int i = 0; i < n; ++i)
        {
            for (int j = 0; j < 2; ++j)
            {
                // Channel 1 reads the LFO 0.3 of a cycle ahead, wrapped back into [0, 1).
                double w = (double) phase + (j == 1 ? (double) p.phase : 0.0);
                if (w >= 1.0)
                    w -= 1.0;

                const double s = std::sin (2.0 * 3.14159265358979323846 * w);
                const double x = input.getSample (j, i);
                // The filter is updated from the previous sample's wet read before the new sample
                // is written, so the feedback lags by one sample.
                state[j] += (last[j] - state[j]) * c;
                history[j][(size_t) i] = x + state[j] * (double) p.feedback;

                // The LFO sweeps the delay from centre to centre + 5 × depth ms, clamped to the
                // line. With depth 0.7 and a 1.5 ms centre that is 1.5 to 5.0 ms, or 66.15 to
                // 220.5 samples at 44100 Hz.
                const double d = std::clamp (((s + 1.0) * 2.5 * (double) p.depth + (double) p.centreDelay) * fs * 0.001, 1.0, maxDelay);
                const auto whole = (int) std::floor (d);
                // Because d is at least 1, the current sample is never read. Positions before the
                // start count as silence.
                const auto at = [&] (int ago) { return i - ago >= 0 ? history[j][(size_t) (i - ago)] : 0.0; };
                const double v = at (whole) + (d - whole) * (at (whole + 1) - at (whole));
                last[j] = v;

                const double expected = v * (double) p.mix + x * (1.0 - (double) p.mix);
                ASSERT_NEAR (buffer.getSample (j, i), expected, 5e-5) << "channel " << j << ", sample " << i;
            }

            // The phase advances in float so its rounding matches the flanger's and the sine
            // agrees within the tolerance.
            phase += p.rate / (float) fs;
            if (phase >= 1.0f)
                phase -= 1.0f;
        }
    }
}
