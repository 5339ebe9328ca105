#pragma once

#include "processor/VoiceEnvelope.h"
#include "samples/SampleManager.h"

#include <cstdint>

/** One playing drum hit: the sample it plays, where it is, and the gains, fades and decay the
    renderer applies. The processor owns 200 of them.

    Audio thread only: trigger fills a slot, the renderer plays and frees it. A slot is free when
    it is neither active nor releasing. reset() lets go of the sample; a sound whose last holder
    this was is not freed here but handed to the streaming manager's background release. */
struct VoiceSlot
{
    int32_t lane = -1;
    int32_t articulation = 0;
    SampleRef sample;
    double position = 0.0;     // frames into the sample, fractional while resampled
    double pitchRatio = 1.0;   // before the block-wide bend, master tune and rate factors
    float velocityGain = 1.0f;
    bool active = false;
    bool releasing = false;
    int32_t releaseRemaining = 0;
    int32_t releaseLength = defaultReleaseLength;
    bool fadingIn = false;
    int32_t fadeInRemaining = 0;
    int32_t fadeInLength = defaultFadeInLength;
    float panOffset = 0.0f;
    int32_t blockOffset = 0;   // block sample where the hit starts; consumed by the renderer
    float tightenAmount = 1.0f;
    float tightenStep = 0.0f;
    bool tightenActive = false;
    double lastPosition = 0.0;
    int32_t stallCount = 0;
    float releaseLevel = 1.0f; // the gain the running fade-out falls from (below 1 once shortened)

    /** A fade-out that a later hit of the same lane asks for at block sample `at`. */
    struct Choke
    {
        int32_t at = 0;
        int32_t length = 0;
    };
    static constexpr int maxPendingChokes = 8;
    Choke pendingChokes[maxPendingChokes];
    int32_t numPendingChokes = 0;

    static constexpr int32_t defaultReleaseLength = 64;
    static constexpr int32_t defaultFadeInLength = 220;

    bool isFree() const noexcept { return ! active && ! releasing; }

    /** Starts a fade-out of `length` frames now, or shortens a running one to it. A shortened
        fade continues from the gain it has reached, so it never jumps. */
    void release (int32_t length) noexcept
    {
        if (! releasing)
        {
            releasing = true;
            releaseLength = releaseRemaining = length;
            releaseLevel = 1.0f;
        }
        else if (length < releaseRemaining)
        {
            releaseLevel = getReleaseGain();
            releaseLength = releaseRemaining = length;
        }
    }

    /** The fade-out gain of the next frame (1 when not releasing). */
    float getReleaseGain() const noexcept
    {
        if (! releasing)
            return 1.0f;

        const double x = (double) releaseRemaining / (double) (releaseLength > 0 ? releaseLength : 1);
        return (float) (releaseLevel * VoiceEnvelope::raisedCosine (x > 0.0 ? x : 0.0));
    }

    /** A fade-out of `length` frames from block sample `at` of the current block: at once when
        that is where the voice stands (its first frame in this block), else when the renderer
        reaches that sample. Chokes are kept in time order; when more are waiting than a slot
        holds, the last one is replaced by whichever of the two ends first. */
    void chokeAt (int32_t at, int32_t length) noexcept
    {
        if (numPendingChokes == 0 && at <= blockOffset)
        {
            release (length);
            return;
        }

        if (numPendingChokes == maxPendingChokes)
        {
            auto& last = pendingChokes[maxPendingChokes - 1];
            if ((int64_t) at + length < (int64_t) last.at + last.length)
                last = { juce::jmax (last.at, at), length };
            return;
        }

        int index = numPendingChokes++;
        for (; index > 0 && pendingChokes[index - 1].at > at; --index)
            pendingChokes[index] = pendingChokes[index - 1];
        pendingChokes[index] = { at, length };
    }

    void reset() noexcept { *this = VoiceSlot(); }
};
