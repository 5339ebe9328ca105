#pragma once

#include "processor/PatternStore.h"

#include <juce_core/juce_core.h>

/** The master parameters a beat snapshot records, in snapshot order. */
constexpr const char* SOUND_DESIGN_PARAMETERS[8] = {
    "punch", "grit", "bloom", "distress", "saturation", "flanger", "reverb", "reverbType"
};

/** The per-lane parameter prefixes a beat snapshot records, in snapshot order. Volume and mute
    are left out on purpose: changing them never marks a beat modified. */
constexpr const char* SNAPSHOT_LANE_PARAMETERS[15] = {
    "punch_", "grit_", "bloom_", "pan_", "tune_", "eqLow_", "eqMid_", "eqHi_",
    "eqLowFreq_", "eqMidFreq_", "eqHiFreq_", "attack_", "sustain_", "tighten_", "reverbLane_"
};

/** Everything a beat snapshot records apart from the bars: the sound of the loaded or saved
    beat. Plain values of the parameters, the lane variations and the kit name. */
struct SoundSnapshot
{
    static constexpr int numSoundDesignValues = 8;
    static constexpr int numLaneValues = 15;

    /** Parameters count as unchanged within this absolute difference. */
    static constexpr double tolerance = 1.0e-6;

    float soundDesign[numSoundDesignValues] {};
    float laneValues[PatternStore::numLanes][numLaneValues] {};
    juce::String variations[PatternStore::numLanes];
    float swingAmount = 0.0f;
    int32_t swingDivision = 2;
    float playbackSpeed = 1.0f;
    juce::String kitName;

    /** True when `current` sounds the same: kit name, sound design, per lane the variation and
        the lane values, then swing, swing division and speed, compared in that order. Strings
        compare exactly, values within the tolerance. */
    bool matches (const SoundSnapshot& current) const;

    static bool nearlyEqual (float a, float b) noexcept;
};

/** The record of the last loaded or saved beat against which the beat's "modified" flag is
    computed: its sound and a copy of all 8 x 10 lanes. Written and read on the message thread
    and the "VORN Load" thread under the processor's snapshot lock. */
struct BeatSnapshot : SoundSnapshot
{
    LanePattern bars[PatternStore::numBars][PatternStore::numLanes];

    /** True when every lane of `patterns` equals the snapshot's bars: the same step count,
        substep counts and articulations on all 16 steps and every substep value within the
        tolerance, whatever the counts hide. */
    bool barsMatch (const LanePattern (&patterns)[PatternStore::numBars][PatternStore::numLanes]) const;

    static bool lanesMatch (const LanePattern& a, const LanePattern& b);
};
