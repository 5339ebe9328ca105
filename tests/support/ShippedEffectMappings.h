/*
 * Builds three effect mappings in code from fixed values. The saturation and distress mappings
 * each turn on oversampling and one processing stage, then fill channel-strip ranges by parameter
 * id. The flanger mapping fills its ranges by index. Each function builds a fresh local value and
 * returns it by value, so a test may change its copy without touching the others.
 */
#pragma once

#include "effects/EffectMapping.h"
#include "effects/FlangerMapping.h"

/** The effect mappings the instrument ships with (the embedded developer settings), written out
    for kernel tests and benchmarks that must not depend on the settings parser. */
namespace ShippedEffectMappings
{
// Turns on the saturation stage and sets fourteen channel-strip ranges; the compressor flag is not
// set here.
inline EffectMapping saturation()
{
    using Id = ChannelStripParamId;
    // Any field not assigned below keeps the value EffectMapping's own initialisation gives it.
    EffectMapping m;
    m.oversampling = true;
    m.enableSaturation = true;
    m.range (Id::InputGain) = { -0.0f, 14.0f, 0.8f };
    m.range (Id::OutputGain) = { 3.0f, -14.0f, 1.0f };
    m.range (Id::SatInputGain) = { -6.0f, 12.0f, 1.0f };
    m.range (Id::SatOutputGain) = { -0.0f, -12.0f, 1.0f };
    m.range (Id::Saturation) = { 0.0f, 230.0f, 1.999000072479248f };
    m.range (Id::LowCrossover) = { 40.0f, 40.0f, 1.0f };
    m.range (Id::HighCrossover) = { 10000.0f, 10000.0f, 1.0f };
    m.range (Id::LowPassFilter) = { 20000.0f, 20000.0f, 1.0f };
    m.range (Id::HighPassFilter) = { 20.0f, 20.0f, 1.0f };
    m.range (Id::Attack) = { 50.0f, 50.0f, 1.0f };
    m.range (Id::Release) = { 3.0f, 3.0f, 1.0f };
    m.range (Id::CompressorRatio) = { 6.0f, 6.0f, 1.0f };
    m.range (Id::Mix) = { 0.0f, 0.0f, 1.0f };
    m.range (Id::SaturationType) = { 1.0f, 1.0f, 1.0f };
    return m;
}

// Turns on the compressor stage instead of saturation and sets fourteen ranges, some of them for
// ids the saturation mapping does not touch (High, Threshold, Compress, GainMatch).
inline EffectMapping distress()
{
    using Id = ChannelStripParamId;
    EffectMapping m;
    m.oversampling = true;
    m.enableCompressor = true;
    m.range (Id::OutputGain) = { 0.0f, -8.0f, 1.0f };
    m.range (Id::High) = { 0.0f, 6.0f, 1.0f };
    m.range (Id::LowCrossover) = { 20.0f, 20.0f, 1.0f };
    m.range (Id::HighCrossover) = { 7000.0f, 7000.0f, 1.0f };
    m.range (Id::LowPassFilter) = { 15000.0f, 12000.0f, 1.0f };
    m.range (Id::HighPassFilter) = { 20.0f, 30.0f, 1.0f };
    m.range (Id::Threshold) = { -42.0f, -42.0f, 1.0f };
    m.range (Id::Attack) = { 0.0300000011920929f, 0.0300000011920929f, 1.0f };
    m.range (Id::Release) = { 100.0f, 100.0f, 1.0f };
    m.range (Id::Compress) = { 20.0f, 100.0f, 1.0f };
    m.range (Id::CompressorRatio) = { 10.0f, 10.0f, 1.0f };
    m.range (Id::Mix) = { 50.0f, 100.0f, 1.0f };
    m.range (Id::GainMatch) = { 1.0f, 1.0f, 1.0f };
    m.range (Id::SaturationType) = { 0.0f, 0.0f, 1.0f };
    return m;
}

// Fills range slots 0 to 6 by position; the parameter each slot drives is fixed by FlangerMapping,
// not by this file.
inline FlangerMapping flanger()
{
    FlangerMapping m;
    m.ranges[0] = { 0.4f, 0.4f, 1.0f };
    m.ranges[1] = { 0.9f, 0.9f, 1.0f };
    m.ranges[2] = { 0.0f, 0.0f, 1.0f };
    m.ranges[3] = { 0.35f, 0.35f, 1.0f };
    m.ranges[4] = { 0.4f, 0.4f, 1.0f };
    m.ranges[5] = { 8000.0f, 8000.0f, 1.0f };
    m.ranges[6] = { 0.0f, 0.8999998569488525f, 1.0f };
    return m;
}
} // namespace ShippedEffectMappings
