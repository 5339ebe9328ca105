/*
 * Tests the three-band LaneEQ against the analogue bells it is designed from. The knob helpers map
 * 0..1 logarithmically onto 20 Hz to 20 kHz and -1..1 onto ±12 dB, and setGains takes the linear
 * gain minus one, so 0 means flat. Impulse responses are turned into complex responses by a direct
 * DTFT and compared, per channel, with the product of the three prewarped bells. Further tests
 * cover stability above Nyquist, the flatness check, per-sample smoothing in processBlock, and
 * reset.
 */
#include "effects/LaneEQ.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using Complex = std::complex<double>;
constexpr double pi = 3.14159265358979323846;

struct Band { double frequency; double gain; };   // gain is the band's linear gain

/** The bell the design asks for: 1 + (G - 1) k s / (s^2 + k s + 1), k = sqrt 2, mapped to the
    digital domain by the bilinear transform with its frequency prewarped to the band centre. */
Complex expectedResponse (const std::vector<Band>& bands, double f, double rate)
{
    Complex h = 1.0;
    for (auto b : bands)
    {
        const double k = std::sqrt (2.0);
        // The frequency is scaled so that the band centre lands at s = j. There s² + k s + 1 = j k
        // and the bell gives exactly G, which the last check of the response test relies on.
        const Complex s (0.0, std::tan (pi * f / rate) / std::tan (pi * b.frequency / rate));
        h *= 1.0 + (b.gain - 1.0) * k * s / (s * s + k * s + 1.0);
    }
    return h;
}

/** Complex response of one channel at frequency f, from its impulse response. */
Complex measuredResponse (const std::vector<float>& impulseResponse, double f, double rate)
{
    Complex sum = 0.0;
    for (size_t n = 0; n < impulseResponse.size(); ++n)
        sum += (double) impulseResponse[n] * std::polar (1.0, -2.0 * pi * f * (double) n / rate);
    return sum;
}

// These mirror the knob laws. v = 0.5 gives 20 × √1000, about 632.46 Hz, and a gain knob of 1
// gives 12 dB, a linear 3.981.
double knobFrequency (double v)   { return 20.0 * std::pow (1000.0, v); }
double knobGain (double v)        { return std::pow (10.0, 12.0 * v / 20.0); }
} // namespace

TEST (LaneEQ, KnobsMapToFrequenciesAndGains)
{
    EXPECT_NEAR (LaneEQ::frequencyForKnob (0.0), 20.0, 1.0e-9);
    EXPECT_NEAR (LaneEQ::frequencyForKnob (0.5), 632.4555320336759, 1.0e-9);
    EXPECT_NEAR (LaneEQ::frequencyForKnob (1.0), 20000.0, 1.0e-7);
    // gainForKnob returns the linear gain minus one. +12 dB is 3.981 - 1, -12 dB is 0.2512 - 1,
    // and the centre knob gives exactly 0.
    EXPECT_NEAR (LaneEQ::gainForKnob (1.0), 3.9810717055349722 - 1.0, 1.0e-12);
    EXPECT_NEAR (LaneEQ::gainForKnob (-1.0), 0.25118864315095801 - 1.0, 1.0e-12);
    EXPECT_EQ (LaneEQ::gainForKnob (0.0), 0.0);
}

TEST (LaneEQ, ResponseMatchesTheThreeBellsOnBothChannels)
{
    struct Case { double rate; double lowF, midF, highF; double lowG, midG, highG; };
    const Case cases[] = {
        { 44100.0, 0.0, 0.5, 1.0, 1.0, 0.0, 0.0 },      // low band at 20 Hz, +12 dB
        { 44100.0, 0.2, 0.5, 0.8, 0.0, 1.0, 0.0 },      // mid at 632 Hz, +12 dB
        { 48000.0, 0.3, 0.55, 1.0, -1.0, 0.4, 1.0 },    // high band at 20 kHz, +12 dB
        { 96000.0, 0.1, 0.6, 0.9, 0.5, -0.7, -1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, knobs " << c.lowF << " " << c.midF << " " << c.highF
                                         << ", gains " << c.lowG << " " << c.midG << " " << c.highG);
        const std::vector<Band> bands { { knobFrequency (c.lowF), knobGain (c.lowG) },
                                        { knobFrequency (c.midF), knobGain (c.midG) },
                                        { knobFrequency (c.highF), knobGain (c.highG) } };
        LaneEQ eq;
        eq.prepare (c.rate);
        eq.setFrequencies (bands[0].frequency, bands[1].frequency, bands[2].frequency);
        eq.setGains (bands[0].gain - 1.0, bands[1].gain - 1.0, bands[2].gain - 1.0);

        // Left gets an impulse, right a half-size impulse one sample later.
        std::vector<float> left (1 << 17, 0.0f), right (1 << 17, 0.0f);
        left[0] = 1.0f;
        right[1] = 0.5f;
        for (size_t i = 0; i < left.size(); ++i)
            eq.processSample (left[i], right[i]);

        for (auto f : { 20.0, 55.0, 200.0, 632.0, 1000.0, 4000.0, 12000.0, 20000.0 })
        {
            SCOPED_TRACE (testing::Message() << f << " Hz");
            const auto expected = expectedResponse (bands, f, c.rate);
            const auto measuredLeft = measuredResponse (left, f, c.rate);
            const auto measuredRight = measuredResponse (right, f, c.rate)
                                       * std::polar (2.0, 2.0 * pi * f / c.rate);   // undo the delay and level
            // Both channels must match the same three bells within a relative error of 1e-4.
            EXPECT_LT (std::abs (measuredLeft - expected), 1.0e-4 * std::abs (expected));
            EXPECT_LT (std::abs (measuredRight - expected), 1.0e-4 * std::abs (expected));
        }

        // At each centre its band alone reaches its gain.
        for (const auto& b : bands)
            EXPECT_NEAR (std::abs (expectedResponse ({ b }, b.frequency, c.rate)), b.gain, 1.0e-9);
    }
}

TEST (LaneEQ, BandsAboveNyquistStayStable)
{
    // 20 kHz is above Nyquist at 32 kHz and 22.05 kHz.
    for (double rate : { 22050.0, 32000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        LaneEQ eq;
        eq.prepare (rate);
        // The mid and high bands sit at 20 kHz, past Nyquist at both rates. The low and mid bands
        // get +12 dB and the high band -12 dB.
        eq.setFrequencies (20.0, 20000.0, 20000.0);
        eq.setGains (knobGain (1.0) - 1.0, knobGain (1.0) - 1.0, knobGain (-1.0) - 1.0);

        std::mt19937 rng (1);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        float peak = 0.0f;
        // Five seconds of full-scale noise go through; every sample must stay finite and the peak
        // must stay under 40.
        for (int i = 0; i < (int) rate * 5; ++i)
        {
            float l = noise (rng), r = noise (rng);
            eq.processSample (l, r);
            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << "sample " << i;
            peak = std::max ({ peak, std::abs (l), std::abs (r) });
        }
        EXPECT_LT (peak, 40.0f);
    }
}

TEST (LaneEQ, FlatnessDecidesWhetherTheEqualiserRuns)
{
    struct Case { float low, mid, high; bool gliding; bool flat; };
    // Flat means no smoother is gliding and every value is within 0.001 of zero. 0.0009 and -0.001
    // pass, 0.0011 does not, and a glide towards 1 fails even when it starts from 0.
    for (auto c : { Case { 0.0f, 0.0f, 0.0f, false, true }, Case { 0.0009f, -0.001f, 0.0f, false, true },
                    Case { 0.0f, 0.0f, 0.0011f, false, false }, Case { -0.5f, 0.0f, 0.0f, false, false },
                    Case { 0.0f, 0.0f, 0.0f, true, false } })
    {
        SCOPED_TRACE (testing::Message() << c.low << " " << c.mid << " " << c.high << (c.gliding ? " gliding" : ""));
        LaneEQ::GainSmoother low, mid, high;
        for (auto* s : { &low, &mid, &high })
            s->reset (100);
        low.setCurrentAndTargetValue (c.low);
        mid.setCurrentAndTargetValue (c.mid);
        high.setCurrentAndTargetValue (c.high);
        if (c.gliding)
            mid.setTargetValue (1.0f);
        EXPECT_EQ (LaneEQ::isFlat (low, mid, high), c.flat);
    }
}

TEST (LaneEQ, GlidingGainsAreTakenPerSample)
{
    const double rate = 44100.0;
    const int ramp = 300;
    LaneEQ viaBlock, viaSamples;
    for (auto* eq : { &viaBlock, &viaSamples })
    {
        eq->prepare (rate);
        eq->setFrequencies (100.0, 1000.0, 8000.0);
    }

    LaneEQ::GainSmoother low, mid, high;
    for (auto* s : { &low, &mid, &high })
    {
        s->reset (ramp);
        s->setCurrentAndTargetValue (0.0f);
    }
    // Low glides to 2 and high to -0.5 over 300 samples, while mid stays at 0.
    low.setTargetValue (2.0f);
    high.setTargetValue (-0.5f);

    std::mt19937 rng (4);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> l (500), r (500);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = noise (rng), r[i] = noise (rng);
    auto l2 = l, r2 = r;

    // processBlock advances the smoothers itself, one step per sample.
    viaBlock.processBlock (l.data(), r.data(), (int) l.size(), low, mid, high);

    for (size_t i = 0; i < l2.size(); ++i)
    {
        // A linear glide of `ramp` steps, the first step taken at the first sample.
        const double x = std::min (1.0, (double) (i + 1) / ramp);
        // For example, at i = 149 the glide is 150/300 = 0.5, so the low gain is 1.0 and the high
        // gain -0.25. From i = 299 on, both sit at their targets.
        viaSamples.setGains (2.0 * x, 0.0, -0.5 * x);
        viaSamples.processSample (l2[i], r2[i]);
        ASSERT_NEAR (l[i], l2[i], 1.0e-5f) << i;
        ASSERT_NEAR (r[i], r2[i], 1.0e-5f) << i;
    }
    // 500 samples exceed the 300-step ramp, so the smoother has finished.
    EXPECT_FALSE (low.isSmoothing());
}

TEST (LaneEQ, ResetClearsTheFilterStates)
{
    LaneEQ eq;
    eq.prepare (48000.0);
    eq.setFrequencies (50.0, 700.0, 9000.0);
    eq.setGains (1.0, -0.5, 2.0);

    const auto impulseResponse = [&eq]
    {
        std::vector<float> out;
        for (int i = 0; i < 2000; ++i)
        {
            float l = i == 0 ? 1.0f : 0.0f, r = l;
            eq.processSample (l, r);
            out.push_back (l);
        }
        return out;
    };

    const auto first = impulseResponse();
    float l = 0.7f, r = -0.3f;
    eq.processSample (l, r);   // leaves state behind
    // Reset clears the filter memory but keeps the frequencies and gains, so the second impulse
    // response is identical to the first.
    eq.reset();
    EXPECT_EQ (impulseResponse(), first);
}
