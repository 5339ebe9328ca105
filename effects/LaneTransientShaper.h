#pragma once

#include "effects/EnvelopeFollower.h"

#include <atomic>
#include <cstdint>

/** The transient shaper of one drum lane: boosts or cuts the attack and the sustain of each hit
    by up to attackBoostMaxDB / sustainBoostMaxDB, from the lane's attack and sustain knobs.

    It finds the attack part either from a fast and a slow envelope follower (dynamic mode) or
    from the hit times the lane trigger reports through markHit() (static mode: full transient for
    a hold time after the hit, then an exponential decay).

    Threads: prepare() and reset() run from prepareToPlay / releaseResources while no audio
    callback runs; markHit() and process() on the audio thread, in the same block; neither
    allocates nor locks.
*/
class LaneTransientShaper
{
public:
    struct Settings
    {
        float attackBoostMaxDB = 15.0f;
        float sustainBoostMaxDB = 14.0f;
        float fastAttackMs = 0.5f, fastReleaseMs = 5.0f;
        float slowAttackMs = 20.0f, slowReleaseMs = 150.0f;
    };

    LaneTransientShaper();

    void prepare (double sampleRate, const Settings& settings) noexcept;

    /** Recomputes the follower coefficients whose times changed since they were last used. */
    void updateCoefficients() noexcept;

    /** Static-mode hold and decay times; recomputed only when they change. */
    void setStaticEnvelope (float holdMs, float decayMs) noexcept;

    /** A hit starts at this sample of the current block (the latest call of a block wins). */
    void markHit (int sampleOffset) noexcept          { pendingHitOffset = sampleOffset; }

    /** Shapes a block in place. The knobs are 0..1 with 0.5 neutral; within 0.005 of neutral for
        both, the block is left untouched and no state moves (pending hits wait for a later block). */
    void process (float* left, float* right, int numSamples, float attackKnob, float sustainKnob,
                  bool staticMode, float holdMs, float decayMs) noexcept;

    void reset() noexcept;

    /** Samples since the last hit in static mode; it stops growing at the largest int32. */
    int32_t getSamplesSinceHit() const noexcept       { return samplesSinceHit; }

    static constexpr int32_t noHitYet = 100000;

private:
    friend struct LaneTransientShaperTestAccess;

    EnvelopeFollower fast, slow;
    float smoothedGain = 1.0f;
    float gainSmoothing = 0.99f;
    float sustainWeight = 1.0f;
    float sustainFallSmoothing = 0.99f;
    float sustainRiseSmoothing = 0.999f;

    std::atomic<float> attackBoostMaxDB { 15.0f }, sustainBoostMaxDB { 14.0f };
    std::atomic<float> fastAttackMs { 0.5f }, fastReleaseMs { 5.0f };
    std::atomic<float> slowAttackMs { 20.0f }, slowReleaseMs { 150.0f };
    float cachedFastAttackMs = -1.0f, cachedFastReleaseMs = -1.0f;
    float cachedSlowAttackMs = -1.0f, cachedSlowReleaseMs = -1.0f;

    int32_t samplesSinceHit = noHitYet;
    int32_t pendingHitOffset = -1;
    int32_t holdSamples = 0;
    float decayRate = 0.0f;
    float cachedHoldMs = -1.0f, cachedDecayMs = -1.0f;
    double sampleRate = 0.0;
};
