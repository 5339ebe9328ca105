/*
 * Shapes a lane's attack and sustain with one smoothed per-sample gain driven by a transient
 * measure e between 0 and 1. In envelope mode e comes from the ratio of a fast to a slow follower
 * on the mono mix. In static mode it is a hold-then-exponential-decay curve counted from a pending
 * hit offset. A sustain weight follows 1 minus e, and timing settings read through load() become
 * coefficients only when they change.
 */
#include "effects/LaneTransientShaper.h"

#include "effects/FloatComparison.h"

#include <algorithm>
#include <cmath>
#include <limits>

LaneTransientShaper::LaneTransientShaper() = default;

void LaneTransientShaper::prepare (double newSampleRate, const Settings& settings) noexcept
{
    attackBoostMaxDB.store (settings.attackBoostMaxDB);
    sustainBoostMaxDB.store (settings.sustainBoostMaxDB);
    fastAttackMs.store (settings.fastAttackMs);
    fastReleaseMs.store (settings.fastReleaseMs);
    slowAttackMs.store (settings.slowAttackMs);
    slowReleaseMs.store (settings.slowReleaseMs);

    fast.sampleRate = newSampleRate;
    slow.sampleRate = newSampleRate;
    sampleRate = newSampleRate;

    // The caches are cleared so every coefficient follows the new rate.
    cachedFastAttackMs = cachedFastReleaseMs = cachedSlowAttackMs = cachedSlowReleaseMs = -1.0f;
    cachedHoldMs = cachedDecayMs = -1.0f;
    updateCoefficients();

    // Time constants of 2 ms, 3 ms and 30 ms.
    gainSmoothing = (float) std::exp (-500.0 / newSampleRate);
    sustainFallSmoothing = (float) std::exp (-333.333 / newSampleRate);
    sustainRiseSmoothing = (float) std::exp (-33.333 / newSampleRate);
}

void LaneTransientShaper::updateCoefficients() noexcept
{
    const auto update = [] (float ms, float& cached, double& coef, double rate)
    {
        // Coefficients are recomputed only when a time changes, which keeps exp out of most
        // blocks.
        if (! isApproximatelyEqual (ms, cached))
        {
            coef = EnvelopeFollower::coefficientForTime (ms, rate);
            cached = ms;
        }
    };

    update (fastAttackMs.load(), cachedFastAttackMs, fast.attackCoef, fast.sampleRate);
    update (fastReleaseMs.load(), cachedFastReleaseMs, fast.releaseCoef, fast.sampleRate);
    update (slowAttackMs.load(), cachedSlowAttackMs, slow.attackCoef, slow.sampleRate);
    update (slowReleaseMs.load(), cachedSlowReleaseMs, slow.releaseCoef, slow.sampleRate);
}

void LaneTransientShaper::setStaticEnvelope (float holdMs, float decayMs) noexcept
{
    if (! (sampleRate > 0.0))
        return;

    if (! isApproximatelyEqual (holdMs, cachedHoldMs))
    {
        // 10 ms at 48 kHz holds for 480 samples; the clamp keeps huge hold times from overflowing
        // the int32 count.
        const double hold = std::clamp ((double) holdMs * sampleRate * 0.001, 0.0, (double) std::numeric_limits<int32_t>::max());
        holdSamples = (int32_t) hold;
        cachedHoldMs = holdMs;
    }

    // decayRate is the per-sample exponent: 100 ms at 48 kHz gives about -0.000208, so 4800
    // samples after the hold the curve is exp(-1), about 0.37.
    if (! isApproximatelyEqual (decayMs, cachedDecayMs))
    {
        // A decay time of 0 or less would make the exponent 0 * infinity at the end of the hold.
        decayRate = (float) (-1000.0 / (std::max ((double) decayMs, 1.0e-3) * sampleRate));
        cachedDecayMs = decayMs;
    }
}

void LaneTransientShaper::process (float* left, float* right, int numSamples, float attackKnob, float sustainKnob,
                                   bool staticMode, float holdMs, float decayMs) noexcept
{
    const float attack = (attackKnob - 0.5f) * 2.0f;
    const float sustain = (sustainKnob - 0.5f) * 2.0f;

    // Knobs within 0.005 of centre leave the audio untouched, and the followers, hit counter and
    // gain smoother then do not advance.
    if (std::abs (attack) <= 0.01f && std::abs (sustain) <= 0.01f)
        return;

    updateCoefficients();
    const float attackMax = attackBoostMaxDB.load();
    const float sustainMax = sustainBoostMaxDB.load();
    // Clamping to the larger maximum keeps the summed attack and sustain terms within what either
    // knob alone may reach.
    const float limit = std::max ({ attackMax, sustainMax, 0.0f });

    if (staticMode)
        setStaticEnvelope (holdMs, decayMs);

    for (int i = 0; i < numSamples; ++i)
    {
        float e;

        if (staticMode)
        {
            // A hit pending at offset k restarts the count at 0 on sample k of this block.
            if (pendingHitOffset >= 0 && i >= pendingHitOffset)
            {
                samplesSinceHit = i - pendingHitOffset;
                pendingHitOffset = -1;
            }

            if (samplesSinceHit < holdSamples)
                e = 1.0f;
            else
                e = std::clamp (std::exp ((float) (samplesSinceHit - holdSamples) * decayRate), 0.0f, 1.0f);

            // Saturates instead of wrapping after about 13 hours without a hit.
            if (samplesSinceHit < std::numeric_limits<int32_t>::max())
                ++samplesSinceHit;
        }
        else
        {
            const float m = (left[i] + right[i]) * 0.5f;
            const double f = fast.process (std::abs (m));
            const double s = slow.process (std::abs (m));
            const double ratio = std::clamp (std::max (f, 1.0e-10) / std::max (s, 1.0e-10), 0.05, 20.0);
            // Ratio 1 gives e = 0, ratio 2 about 0.46 and ratio 20 clamps to 1; a falling level
            // (ratio below 1) gives 0.
            e = (float) std::clamp (std::log (ratio) * 0.6648594029425111, 0.0, 1.0);
        }

        const float x = 1.0f - e;
        // With the smoothings from prepare, the weight drops with a 3 ms constant when a transient
        // arrives and recovers over 30 ms.
        const float c = x >= sustainWeight ? sustainRiseSmoothing : sustainFallSmoothing;
        sustainWeight = (1.0f - c) * x + c * sustainWeight;

        const float gainDb = std::clamp (sustainMax * sustain * sustainWeight + attackMax * attack * e, -limit, limit);
        // Converts dB to linear gain as exp(dB times ln 10 / 20); 6 dB, for example attack maximum
        // 6 with knob 1 and e = 1, gives about 2.0.
        const float g = (float) std::exp (gainDb * 0.11512925464970229);
        smoothedGain = g * (1.0f - gainSmoothing) + gainSmoothing * smoothedGain;

        left[i] *= smoothedGain;
        right[i] *= smoothedGain;
    }

    if (staticMode)
        pendingHitOffset = -1;
}

void LaneTransientShaper::reset() noexcept
{
    fast.envelope = 0.0;
    slow.envelope = 0.0;
    smoothedGain = 1.0f;
    sustainWeight = 1.0f;
    samplesSinceHit = noHitYet;
    pendingHitOffset = -1;
}
