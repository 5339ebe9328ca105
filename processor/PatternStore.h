#pragma once

#include "processor/LanePattern.h"
#include "processor/ParameterLayout.h"

/** The shape of the pattern store: 8 bars of 10 lanes. */
namespace PatternStore
{
constexpr int numBars = 8;
constexpr int numLanes = ::numLanes;

inline bool isValidBar (int bar) noexcept { return bar >= 0 && bar < numBars; }
inline bool isValidLane (int lane) noexcept { return lane >= 0 && lane < numLanes; }

inline bool isValidStep (int step, int substep) noexcept
{
    return step >= 0 && step < LanePattern::maxSteps && substep >= 0 && substep < LanePattern::maxSubsteps;
}
} // namespace PatternStore

/** The articulation a cleared lane plays on every step (kick Default, snare Single, hi-hat Tip,
    toms Single, ride Normal, crash Normal, percussion Default in each lane's alphabetical
    articulation order). */
constexpr int LANE_DEFAULT_ARTICULATION[PatternStore::numLanes] = { 0, 2, 3, 1, 1, 2, 1, 0, 0, 0 };

/** The pan a drum-details reset restores, per lane. */
constexpr float LANE_DEFAULT_PAN[PatternStore::numLanes] = { 0.0f, 0.0f, -0.33f, -0.33f, 0.33f,
                                                             0.33f, -0.33f, 0.0f, 0.0f, 0.0f };

/** The per-lane parameter prefixes that a drum-details reset returns to their defaults (pan
    has its own per-lane default and is reset separately). */
constexpr const char* DRUM_DETAIL_PARAMETERS[16] = {
    "volume_", "punch_", "grit_", "bloom_", "tune_", "eqLow_", "eqMid_", "eqHi_",
    "eqLowFreq_", "eqMidFreq_", "eqHiFreq_", "attack_", "sustain_", "tighten_", "reverbLane_", "mute_"
};
