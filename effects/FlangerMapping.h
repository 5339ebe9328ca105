#pragma once

#include "effects/ParamRange.h"

inline constexpr int numFlangerParams = 7;

/** Names of the flanger parameters in the order of FlangerMapping::ranges and FlangerParams, as
    the developer settings write them in `Param id`. */
inline constexpr const char* FLANGER_PARAM_NAMES[numFlangerParams] = {
    "Speed", "Depth", "CentreDelay", "Feedback", "Phase", "Color", "Mix"
};

/** One complete flanger parameter set: LFO rate (Hz), depth (0..1), centre delay (ms), feedback
    gain, second channel's LFO phase offset (cycles), feedback filter cut-off (Hz), wet share. */
struct FlangerParams
{
    float rate = 0.5f;
    float depth = 0.3f;
    float centreDelay = 2.0f;
    float feedback = 0.3f;
    float phase = 0.0f;
    float colour = 20000.0f;
    float mix = 0.5f;
};

/** How the flanger macro drives the flanger: one range per parameter. Filled by the developer
    settings, copied by the processor; plain data. */
struct FlangerMapping
{
    ParamRange ranges[numFlangerParams] = {
        { 0.2f, 1.5f, 1.0f },
        { 0.1f, 0.7f, 1.0f },
        { 2.0f, 2.0f, 1.0f },
        { 0.0f, 0.6f, 1.0f },
        { 0.0f, 0.25f, 1.0f },
        { 20000.0f, 3000.0f, 1.0f },
        { 0.0f, 0.65f, 1.0f }
    };
};

/** The flanger's complete parameter set at macro x. Real-time safe. */
FlangerParams mapFlangerParams (const FlangerMapping& mapping, float x) noexcept;
