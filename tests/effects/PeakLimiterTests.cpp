/*
 * Runs a stereo peak limiter over sines and constant buffers and checks its output against the
 * threshold constant. Loud input must never leave above it, and quiet input must pass bit-exact.
 * After a peak, gain must recover exponentially, with one gain shared by both channels. Infinite
 * or NaN samples must neither pass the ceiling nor mute later output. minGain and release are read
 * after processing as observed values.
 */
#include "effects/PeakLimiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float threshold = 0.8912509f;

std::vector<float> sine (int n, double amplitude, double cyclesPerSample, double phase)
{
    std::vector<float> x ((size_t) n);

    for (int i = 0; i < n; ++i)
        x[(size_t) i] = (float) (amplitude * std::sin (2.0 * 3.14159265358979323846 * cyclesPerSample * i + phase));

    return x;
}
} // namespace

TEST (PeakLimiter, HoldsAnyInputUnderTheThreshold)
{
    struct Case
    {
        float gainDb;
        int blockSize;
    };

    // Gains of 0, 12 and 30 dB give sine peaks of 1, about 3.98 and about 31.6. Block sizes down
    // to 1 check that splitting the buffer lets no peak through.
    for (auto c : { Case { 0.0f, 64 }, Case { 12.0f, 512 }, Case { 12.0f, 1 }, Case { 30.0f, 4096 } })
    {
        SCOPED_TRACE (testing::Message() << c.gainDb << " dB, block " << c.blockSize);
        PeakLimiter limiter;
        limiter.prepare (48000.0);

        const auto amplitude = std::pow (10.0, c.gainDb / 20.0);
        auto left = sine (48000, amplitude, 997.0 / 48000.0, 0.0);
        auto right = sine (48000, amplitude * 0.7, 331.0 / 48000.0, 1.0);

        for (int start = 0; start < 48000; start += c.blockSize)
        {
            const auto n = std::min (c.blockSize, 48000 - start);
            limiter.process (left.data() + start, right.data() + start, n);
            EXPECT_LE (limiter.minGain, 1.0f);
        }

        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_LE (std::abs (left[i]), threshold) << "sample " << i;
            ASSERT_LE (std::abs (right[i]), threshold) << "sample " << i;
        }
    }
}

TEST (PeakLimiter, PassesSignalsBelowTheThresholdBitExact)
{
    PeakLimiter limiter;
    limiter.prepare (44100.0);
    // A sine whose amplitude is exactly the threshold never exceeds it, so no gain reduction may
    // happen. The vectors must come back identical, not merely close.
    auto left = sine (4096, threshold, 0.013, 0.2);
    auto right = sine (4096, 0.5, 0.021, 0.0);
    const auto originalLeft = left, originalRight = right;

    limiter.process (left.data(), right.data(), 4096);

    EXPECT_EQ (left, originalLeft);
    EXPECT_EQ (right, originalRight);
    EXPECT_EQ (limiter.minGain, 1.0f);
}

TEST (PeakLimiter, ReleasesExponentiallyAfterAPeakOnEitherChannel)
{
    // A full-scale sample on the right channel, then a steady 0.5 on both: both channels get
    // threshold / (1.0 * r^k) with r = exp (-10 / 44100) until the envelope decays below the
    // threshold (about 504 samples), then pass unchanged.
    PeakLimiter limiter;
    limiter.prepare (44100.0);
    // This is the per-sample release factor: after a peak, the envelope falls by a factor of r
    // each sample.
    const double r = std::exp (-10.0 / 44100.0);
    EXPECT_NEAR (limiter.release, r, 1e-7);

    std::vector<float> left (2000, 0.5f), right (2000, 0.5f);
    right[0] = 1.0f;
    limiter.process (left.data(), right.data(), 2000);

    EXPECT_EQ (right[0], threshold);
    EXPECT_NEAR (limiter.minGain, threshold, 1e-7);

    // This is the first k at which r^k has fallen to the threshold: ln(threshold) / ln(r), rounded
    // up.
    const auto recoverAt = (int) std::ceil (std::log ((double) threshold) / std::log (r));

    for (int k = 1; k < 2000; ++k)
    {
        const auto envelope = std::pow (r, k);
        // While r^k stays above the threshold, the gain is threshold / r^k, and after that it is
        // unity. The 2e-6 tolerance allows for the limiter's float samples against this double
        // model.
        const auto expected = envelope > threshold ? 0.5 * threshold / envelope : 0.5;
        ASSERT_NEAR (left[(size_t) k], expected, 2e-6) << "sample " << k;
        // Exact equality shows that one gain drives both channels, even though only the right
        // channel peaked.
        ASSERT_EQ (left[(size_t) k], right[(size_t) k]) << "sample " << k;
    }

    EXPECT_EQ (left[(size_t) recoverAt + 2], 0.5f);
}

TEST (PeakLimiter, AnInfiniteSampleDoesNotMuteTheOutputForGood)
{
    PeakLimiter limiter;
    limiter.prepare (44100.0);
    std::vector<float> left (44100, 0.25f), right (44100, 0.25f);
    // An infinite peak must not leave the envelope stuck at infinity. One second later, the 0.25
    // input must come out untouched.
    left[0] = std::numeric_limits<float>::infinity();
    limiter.process (left.data(), right.data(), 44100);
    EXPECT_EQ (left.back(), 0.25f);
}

TEST (PeakLimiter, SamplesThatAreNotFiniteNeverLeaveAboveTheCeiling)
{
    // Infinities leave on the ceiling with their sign, a NaN leaves as silence, and the other
    // channel of the same frame is untouched unless the envelope is limiting anyway.
    constexpr auto inf = std::numeric_limits<float>::infinity();
    struct Case { float before, bad, other, expectedBad, expectedOther; };
    // In the last case, the 1.0 frame sets the envelope, which has decayed only to r by the bad
    // frame. The other channel therefore gets 0.5 · threshold / r, while the infinite sample still
    // lands on the threshold.
    for (auto c : { Case { 0.25f, inf, 0.5f, threshold, 0.5f }, Case { 0.25f, -inf, -0.5f, -threshold, -0.5f },
                    Case { 0.25f, std::nanf (""), 0.5f, 0.0f, 0.5f },
                    Case { 1.0f, inf, 0.5f, threshold, 0.5f * threshold / (float) std::exp (-10.0 / 44100.0) } })
    {
        SCOPED_TRACE (testing::Message() << "bad " << c.bad << " after " << c.before);
        PeakLimiter limiter;
        limiter.prepare (44100.0);
        std::vector<float> left { c.before, c.bad, 0.25f }, right { c.before, c.other, 0.25f };
        limiter.process (left.data(), right.data(), 3);

        EXPECT_EQ (left[1], c.expectedBad);
        EXPECT_NEAR (right[1], c.expectedOther, 1e-6f);
        EXPECT_LE (std::abs (left[2]), threshold);
    }
}
