#pragma once

/** One sound value of a kit or beat file's Lane element: the XML attribute and the prefix of
    the per-lane parameter it holds (the lane index follows the prefix, "reverbLane_3"). */
struct LaneValueAttribute
{
    const char* attribute;
    const char* parameterPrefix;
};

inline constexpr int numLaneValueAttributes = 15;

/** The sound values of a Lane element, in the order they are written. Kit files, beat files and
    the beat loaders share the table; the beat snapshot keeps its lane values in the same order.
    Volume, mute and the step count are not stored in kits or beats. */
inline constexpr LaneValueAttribute LANE_VALUE_ATTRIBUTES[numLaneValueAttributes] = {
    { "punch", "punch_" },
    { "grit", "grit_" },
    { "bloom", "bloom_" },
    { "pan", "pan_" },
    { "tune", "tune_" },
    { "eqLow", "eqLow_" },
    { "eqMid", "eqMid_" },
    { "eqHi", "eqHi_" },
    { "eqLowFreq", "eqLowFreq_" },
    { "eqMidFreq", "eqMidFreq_" },
    { "eqHiFreq", "eqHiFreq_" },
    { "attack", "attack_" },
    { "sustain", "sustain_" },
    { "tighten", "tighten_" },
    { "reverb", "reverbLane_" },
};
