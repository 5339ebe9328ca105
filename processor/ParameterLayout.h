#pragma once

#include <atomic>
#include <cmath>

/** The instrument's fixed number of drum lanes. */
inline constexpr int numLanes = 10;

/** Lane names as the parameter names and the drum calibration show them, by lane index. */
inline constexpr const char* LANE_DISPLAY_NAMES[numLanes] = {
    "KICK", "SNARE", "HI HAT", "TOM 1", "TOM 2", "RIDE", "CRASH", "PERC 1", "PERC 2", "PERC 3"
};

/** Per-lane parameters read through the processor's laneParameterPointers, in table order. */
enum LaneParameter : int
{
    laneVolume = 0,
    lanePan,
    laneTune,
    lanePunch,
    laneGrit,
    laneBloom,
    laneEqLow,
    laneEqMid,
    laneEqHi,
    laneEqLowFreq,
    laneEqMidFreq,
    laneEqHiFreq,
    laneAttack,
    laneSustain,
    laneTighten,
    laneReverb,
    laneMute,
    numLaneParameters
};

/** Identifier prefixes of the LaneParameter entries; the lane index follows ("volume_3"). */
inline constexpr const char* LANE_PARAMETER_PREFIXES[numLaneParameters] = {
    "volume_", "pan_", "tune_", "punch_", "grit_", "bloom_", "eqLow_", "eqMid_", "eqHi_",
    "eqLowFreq_", "eqMidFreq_", "eqHiFreq_", "attack_", "sustain_", "tighten_", "reverbLane_", "mute_"
};

/** What a reader takes for a LaneParameter whose parameter does not exist (null pointer). */
inline constexpr float LANE_PARAMETER_FALLBACKS[numLaneParameters] = {
    0.8f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.3f, 0.0f
};

/** Master macros read through the processor's macroParameterPointers, in table order. */
enum MacroParameter : int
{
    macroPunch = 0,
    macroGrit,
    macroBloom,
    macroReverb,
    numMacroParameters
};

inline constexpr const char* MACRO_PARAMETER_IDS[numMacroParameters] = { "punch", "grit", "bloom", "reverb" };

/** The largest value of reverbType for a list of n impulse responses: n - 1, but at least 1 so
    that the parameter's range never collapses (an index beyond the list selects nothing). */
int getReverbTypeMaximum (int numImpulseResponses) noexcept;

/** What a reader takes for a MacroParameter whose parameter does not exist. */
inline constexpr float MACRO_PARAMETER_FALLBACKS[numMacroParameters] = { 0.5f, 0.5f, 0.5f, 0.0f };

/** The value behind a raw parameter pointer, or the fallback when the parameter does not exist.
    A parameter's range clamps everything but NaN, which a faulty host or a damaged saved state
    can still set; a value that is not finite reads the fallback too, so it never reaches the
    audio path. Every parameter the audio thread uses is read through this. Safe on any thread. */
inline float readParameter (const std::atomic<float>* raw, float fallback) noexcept
{
    if (raw == nullptr)
        return fallback;

    const auto value = raw->load (std::memory_order_relaxed);
    return std::isfinite (value) ? value : fallback;
}
