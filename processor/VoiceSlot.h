#pragma once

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

    static constexpr int32_t defaultReleaseLength = 64;
    static constexpr int32_t defaultFadeInLength = 220;

    bool isFree() const noexcept { return ! active && ! releasing; }

    /** Starts a fade-out of `length` frames, or shortens a running one to it. */
    void release (int32_t length) noexcept
    {
        if (! releasing)
        {
            releasing = true;
            releaseLength = releaseRemaining = length;
        }
        else if (length < releaseRemaining)
        {
            releaseRemaining = length;
        }
    }

    void reset() noexcept { *this = VoiceSlot(); }
};
