/*
 * Tests LaneTransientShaper against ReferenceShaper, a double-precision model of the same
 * per-sample gain law. Each sample gets a transient amount e: in static mode it comes from a hit
 * marked with markHit, and in dynamic mode from the ratio of fast to slow envelopes of the mid
 * signal. A sustain weight follows 1 - e, and both drive a smoothed gain bounded by the larger
 * boost. compareWithReference feeds both the same blocks and hits and compares every sample. The
 * other tests check hold and decay timing, the bypass near centred knobs, counter saturation, rate
 * changes and reset.
 */
#include "effects/LaneTransientShaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

/** Reaches the hit counter, which would otherwise take 13 hours of audio to fill. */
struct LaneTransientShaperTestAccess
{
    // Lets a test start the counter just below the int32_t maximum.
    static void setSamplesSinceHit (LaneTransientShaper& s, int32_t value) { s.samplesSinceHit = value; }
};

namespace
{
/** The shaper as the design describes it, in double precision: what the kernel must match. */
struct ReferenceShaper
{
    double rate;
    LaneTransientShaper::Settings settings;

    double fastEnv = 0.0, slowEnv = 0.0, gain = 1.0, weight = 1.0;
    // The counter starts far past any hold, so before any hit the static transient amount is
    // negligible. At 44.1 kHz, exp(-(100000 - 3109) / 2072.7) is about 5e-21.
    long long sinceHit = 100000;
    // The offset in the next processed block where a marked hit lands, or -1 if there is none.
    int pendingHit = -1;

    // Per-sample one-pole coefficient for a time constant in ms. For example, 10 ms at 44100 Hz
    // gives 1 - exp(-1/441), about 0.00227.
    static double coefficient (double ms, double rate) { return 1.0 - std::exp (-1000.0 / (ms * rate)); }

    static double follow (double& env, double x, double attackMs, double releaseMs, double rate)
    {
        const double a = std::abs (x);
        // Uses the attack time while the rectified input is above the envelope, and the release
        // time otherwise.
        env += (a - env) * coefficient (a > env ? attackMs : releaseMs, rate);
        return env;
    }

    void process (float* left, float* right, int n, double attackKnob, double sustainKnob,
                  bool staticMode, double holdMs, double decayMs)
    {
        // The knobs map 0..1 onto -1..1, so 0.5 is neutral.
        const double attack = (attackKnob - 0.5) * 2.0, sustain = (sustainKnob - 0.5) * 2.0;
        // When both are within 0.01 of neutral, meaning both knobs are within 0.005 of 0.5, the
        // block is left untouched. The return comes before pendingHit is cleared, so a marked hit
        // carries over to the next shaped block.
        if (std::abs (attack) <= 0.01 && std::abs (sustain) <= 0.01)
            return;

        const double A = settings.attackBoostMaxDB, S = settings.sustainBoostMaxDB, limit = std::max (A, S);
        // The hold truncates to whole samples: 70.5 ms × 44.1 = 3109.05 gives 3109, and at 96 kHz
        // it gives 6768.
        const long long hold = (long long) (holdMs * rate / 1000.0);
        // 47 ms at 44.1 kHz is 2072.7 samples.
        const double timeConstant = decayMs / 1000.0 * rate;   // in samples

        for (int i = 0; i < n; ++i)
        {
            double e;
            if (staticMode)
            {
                // A hit restarts the counter at its offset, so samples before that offset still
                // use the old count.
                if (pendingHit >= 0 && i >= pendingHit)
                {
                    sinceHit = i - pendingHit;
                    pendingHit = -1;
                }
                // The transient is full during the hold, then decays exponentially with the decay
                // time constant.
                e = sinceHit < hold ? 1.0 : std::exp (-(double) (sinceHit - hold) / timeConstant);
                ++sinceHit;
            }
            else
            {
                const double m = 0.5 * ((double) left[i] + (double) right[i]);
                const double f = follow (fastEnv, m, settings.fastAttackMs, settings.fastReleaseMs, rate);
                const double s = follow (slowEnv, m, settings.slowAttackMs, settings.slowReleaseMs, rate);
                // The floors keep silence from dividing by zero, and the ratio is clamped to
                // [0.05, 20]. Taking the log to base 4.5 makes a fast envelope 4.5 times the slow
                // one a full transient.
                const double ratio = std::clamp (std::max (f, 1.0e-10) / std::max (s, 1.0e-10), 0.05, 20.0);
                e = std::clamp (std::log (ratio) / std::log (4.5), 0.0, 1.0);
            }

            // Sustain weight: 30 ms rising, 3 ms falling; gain: 2 ms.
            const double x = 1.0 - e;
            const double c = std::exp (-1000.0 / ((x >= weight ? 30.0 : 3.0) * rate));
            weight = (1.0 - c) * x + c * weight;
            // The sustain boost is scaled by its weight and the attack boost by e. The sum is
            // clamped to ± the larger boost, which bounds the gain in both directions.
            const double db = std::clamp (S * sustain * weight + A * attack * e, -limit, limit);
            const double g = std::pow (10.0, db / 20.0);
            const double gc = std::exp (-1000.0 / (2.0 * rate));
            gain = g * (1.0 - gc) + gc * gain;
            left[i] = (float) (left[i] * gain);
            right[i] = (float) (right[i] * gain);
        }

        // A hit offset that this block never reached, such as 5000 in a 700-sample block, is
        // dropped.
        if (staticMode)
            pendingHit = -1;
    }
};

// The shipped developer settings.
const LaneTransientShaper::Settings shipped { 8.9f, 23.3f, 10.0f, 50.0f, 71.0f, 500.0f };
constexpr float shippedHoldMs = 70.5f, shippedDecayMs = 47.0f;

// One processing block: its length, the offset at which to mark a hit (or -1 for none), and the
// two knob values.
struct Block { int length; int hitOffset; float attackKnob, sustainKnob; };

/** Runs the kernel and the reference over the same blocks, comparing every sample. */
void compareWithReference (double rate, const LaneTransientShaper::Settings& settings, bool staticMode,
                           const std::vector<Block>& blocks, const std::vector<float>& input)
{
    LaneTransientShaper shaper;
    shaper.prepare (rate, settings);
    ReferenceShaper reference { rate, settings };

    size_t pos = 0;
    for (const auto& b : blocks)
    {
        // Right is the left slice times -0.5, so the mid signal the dynamic detector sees is a
        // quarter of the left.
        std::vector<float> l (input.begin() + (long) pos, input.begin() + (long) pos + b.length), r = l;
        for (auto& v : r)
            v *= -0.5f;
        auto refL = l, refR = r;

        if (b.hitOffset >= 0)
        {
            shaper.markHit (b.hitOffset);
            reference.pendingHit = b.hitOffset;
        }

        shaper.process (l.data(), r.data(), b.length, b.attackKnob, b.sustainKnob, staticMode, shippedHoldMs, shippedDecayMs);
        reference.process (refL.data(), refR.data(), b.length, b.attackKnob, b.sustainKnob, staticMode, shippedHoldMs, shippedDecayMs);

        for (int i = 0; i < b.length; ++i)
        {
            // The tolerance is 2e-4 relative, with a tiny absolute floor for near-silent samples.
            ASSERT_NEAR (l[(size_t) i], refL[(size_t) i], 2.0e-4f * std::abs (refL[(size_t) i]) + 1.0e-7f) << "sample " << pos + (size_t) i;
            ASSERT_NEAR (r[(size_t) i], refR[(size_t) i], 2.0e-4f * std::abs (refR[(size_t) i]) + 1.0e-7f) << "sample " << pos + (size_t) i;
        }
        pos += (size_t) b.length;
    }
}

std::vector<float> drumLikeInput (int length, int period, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> x ((size_t) length);
    for (int i = 0; i < length; ++i)
        x[(size_t) i] = noise (rng) * std::exp (-(float) (i % period) / (0.03f * 44100.0f));
    return x;
}

std::vector<float> gainsOfDcThrough (LaneTransientShaper& shaper, int length, float attackKnob, float sustainKnob, int hitAt = -1)
{
    // With a constant 1.0 input in static mode, each output sample equals the gain applied to it.
    std::vector<float> l ((size_t) length, 1.0f), r = l;
    if (hitAt >= 0)
        shaper.markHit (hitAt);
    shaper.process (l.data(), r.data(), length, attackKnob, sustainKnob, true, shippedHoldMs, shippedDecayMs);
    return l;
}
} // namespace

TEST (LaneTransientShaper, StaticModeFollowsTheHitsMarkedByTheTrigger)
{
    const auto input = drumLikeInput (44100, 11025, 1);
    for (double rate : { 22050.0, 32000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        // Block sizes and hit offsets vary, including a hit at offset 0 and one past its block's
        // end.
        compareWithReference (rate, shipped, true,
                              { { 512, 100, 1.0f, 0.5f }, { 512, -1, 1.0f, 0.5f }, { 4096, 4000, 0.9f, 0.2f },
                                { 3000, -1, 0.0f, 1.0f }, { 700, 5000, 0.3f, 0.8f }, { 8192, 0, 1.0f, 1.0f },
                                { 2048, 1500, 0.75f, 0.0f }, { 10000, -1, 0.1f, 0.6f } },
                              input);
    }
}

TEST (LaneTransientShaper, DynamicModeFollowsTheEnvelopes)
{
    const auto input = drumLikeInput (44100, 8000, 2);
    for (double rate : { 22050.0, 32000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (testing::Message() << rate << " Hz");
        // Dynamic mode takes no notice of marked hits, as the block with offset 10 shows. Default
        // Settings run as a second case.
        compareWithReference (rate, shipped, false,
                              { { 1024, -1, 1.0f, 0.5f }, { 4096, 10, 0.0f, 1.0f }, { 20000, -1, 0.8f, 0.3f },
                                { 18980, -1, 0.2f, 0.9f } },
                              input);
        compareWithReference (rate, LaneTransientShaper::Settings {}, false, { { 44100, -1, 1.0f, 0.0f } }, input);
    }
}

TEST (LaneTransientShaper, HitHoldsTheAttackBoostThenDecays)
{
    // Shipped settings at 44.1 kHz: a 3109-sample hold (70.5 ms), then a 47 ms time constant.
    LaneTransientShaper shaper;
    shaper.prepare (44100.0, shipped);
    // With the attack knob at 1 and sustain neutral, only the 8.9 dB attack boost acts, held for
    // 3109 samples after the hit at sample 1000.
    const auto gains = gainsOfDcThrough (shaper, 20000, 1.0f, 0.5f, 1000);
    const double boost = std::pow (10.0, 8.9 / 20.0);

    EXPECT_NEAR (gains[999], 1.0, 1.0e-6) << "before the hit: no transient, no sustain change";
    EXPECT_NEAR (gains[1000 + 3109], boost, 1.0e-3) << "end of the hold";
    const double oneTimeConstant = 47.0e-3 * 44100.0;
    // The 2 ms gain smoothing trails the decaying target by about 2 ms.
    const double expected = std::pow (10.0, 8.9 * std::exp (-(47.0 - 2.0) / 47.0) / 20.0);
    // One 2072.7-sample time constant into the decay, the boost has fallen to about 8.9 ×
    // exp(-45/47) ≈ 3.4 dB.
    EXPECT_NEAR (gains[(size_t) (1000 + 3109 + oneTimeConstant)], expected, 2.0e-3) << "one time constant into the decay";
    for (size_t i = 1000; i < gains.size(); ++i)
        ASSERT_LE (gains[i], boost + 1.0e-4) << i;
}

TEST (LaneTransientShaper, BeforeAnyHitOnlyTheSustainActsAtFullWeight)
{
    LaneTransientShaper shaper;
    shaper.prepare (44100.0, shipped);
    // The weight starts at 1 and, with no hit, e stays near zero. So the full 23.3 dB sustain
    // boost is reached once the 2 ms gain smoothing settles.
    const auto gains = gainsOfDcThrough (shaper, 4000, 1.0f, 1.0f);
    EXPECT_NEAR (gains.back(), std::pow (10.0, 23.3 / 20.0), 1.0e-3 * std::pow (10.0, 23.3 / 20.0));
}

TEST (LaneTransientShaper, GainNeverExceedsTheLargerBoostInEitherDirection)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    const auto input = drumLikeInput (44100 * 4, 5000, 6);

    for (bool staticMode : { true, false })
    {
        SCOPED_TRACE (staticMode ? "static" : "dynamic");
        // The second set has a 30 dB attack and a 2 dB sustain, so its bound comes from the attack
        // side.
        for (auto settings : { shipped, LaneTransientShaper::Settings { 30.0f, 2.0f, 0.05f, 0.5f, 1.0f, 10.0f } })
        {
            LaneTransientShaper shaper;
            shaper.prepare (44100.0, settings);
            // With random knobs and hits in both modes, the output magnitude must stay between the
            // input divided by this linear limit and the input multiplied by it.
            const float limit = std::pow (10.0f, std::max (settings.attackBoostMaxDB, settings.sustainBoostMaxDB) / 20.0f);

            for (size_t pos = 0; pos + 512 <= input.size(); pos += 512)
            {
                std::vector<float> l (input.begin() + (long) pos, input.begin() + (long) pos + 512), r = l;
                if (unit (rng) < 0.2f)
                    shaper.markHit ((int) (unit (rng) * 511));
                shaper.process (l.data(), r.data(), 512, unit (rng), unit (rng), staticMode, shippedHoldMs, shippedDecayMs);
                for (size_t i = 0; i < 512; ++i)
                {
                    const float in = std::abs (input[pos + i]);
                    ASSERT_LE (std::abs (l[i]), in * limit * 1.0001f + 1.0e-12f);
                    ASSERT_GE (std::abs (l[i]), in / limit * 0.9999f);
                }
            }
        }
    }
}

TEST (LaneTransientShaper, CentredKnobsLeaveEverythingAloneAndKeepTheHitForLater)
{
    LaneTransientShaper shaper, reference;
    shaper.prepare (44100.0, shipped);
    reference.prepare (44100.0, shipped);
    const auto input = drumLikeInput (1024, 1024, 7);

    // A hit marked in a block whose knobs sit within 0.005 of the centre...
    auto l = input, r = input;
    shaper.markHit (300);
    // 0.504 and 0.4951 map to 0.008 and -0.0098, both inside the 0.01 dead zone.
    shaper.process (l.data(), r.data(), 1024, 0.504f, 0.4951f, true, shippedHoldMs, shippedDecayMs);
    EXPECT_EQ (l, input);
    EXPECT_EQ (r, input);

    // ...takes effect at the same offset in the next block that is shaped.
    auto a = input, b = input, c = input, d = input;
    shaper.process (a.data(), b.data(), 1024, 1.0f, 0.5f, true, shippedHoldMs, shippedDecayMs);
    reference.markHit (300);
    reference.process (c.data(), d.data(), 1024, 1.0f, 0.5f, true, shippedHoldMs, shippedDecayMs);
    EXPECT_EQ (a, c);
    EXPECT_EQ (b, d);
    EXPECT_NE (a, input);
}

TEST (LaneTransientShaper, HitCounterSaturatesInsteadOfWrapping)
{
    LaneTransientShaper shaper;
    shaper.prepare (44100.0, shipped);
    LaneTransientShaperTestAccess::setSamplesSinceHit (shaper, std::numeric_limits<int32_t>::max() - 10);

    const auto gains = gainsOfDcThrough (shaper, 100, 1.0f, 0.5f);
    // After 100 samples starting from max - 10, the counter sits at the maximum instead of
    // wrapping negative, where it would fall inside the hold.
    EXPECT_EQ (shaper.getSamplesSinceHit(), std::numeric_limits<int32_t>::max());
    for (auto g : gains)
        ASSERT_NEAR (g, 1.0f, 1.0e-6f) << "a wrapped counter would read as a fresh hit";
}

TEST (LaneTransientShaper, PreparingAtAnotherRateRescalesTheStaticHold)
{
    LaneTransientShaper shaper;
    shaper.prepare (44100.0, shipped);
    // A hit is run at 44.1 kHz first, so the 96 kHz run follows earlier use at another rate.
    gainsOfDcThrough (shaper, 5000, 1.0f, 0.5f, 0);
    shaper.reset();
    shaper.prepare (96000.0, shipped);

    // At 96 kHz the 70.5 ms hold lasts 6768 samples; the gain only starts to fall after it.
    const auto gains = gainsOfDcThrough (shaper, 8000, 1.0f, 0.5f, 0);
    // Samples 6000 and 6768 both lie inside the 96 kHz hold and match. By sample 6800 the decay
    // has begun.
    EXPECT_NEAR (gains[6768], gains[6000], 1.0e-5f);
    EXPECT_LT (gains[6800], gains[6768] - 1.0e-4f);
}

TEST (LaneTransientShaper, ResetReturnsToTheInitialState)
{
    LaneTransientShaper used, fresh;
    used.prepare (48000.0, shipped);
    fresh.prepare (48000.0, shipped);
    gainsOfDcThrough (used, 3000, 1.0f, 0.0f, 200);
    // A hit marked just before reset must be discarded as well, since the used shaper must then
    // match a fresh one that has no hit.
    used.markHit (5);
    used.reset();
    EXPECT_EQ (used.getSamplesSinceHit(), LaneTransientShaper::noHitYet);
    EXPECT_EQ (gainsOfDcThrough (used, 3000, 0.9f, 0.1f), gainsOfDcThrough (fresh, 3000, 0.9f, 0.1f));
}
