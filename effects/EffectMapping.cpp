#include "effects/EffectMapping.h"

#include <cmath>
#include <limits>

EffectMapping::EffectMapping() noexcept
{
    for (int id = 0; id < numChannelStripParams; ++id)
        ranges[id] = { CHANNEL_STRIP_PARAM_DEFAULTS[id], CHANNEL_STRIP_PARAM_DEFAULTS[id], 1.0f };
}

namespace
{
// Rounds half away from zero; a value outside int32 (or NaN, from a hostile settings file)
// saturates instead of being converted with undefined behaviour.
int32_t roundToSaturationType (float value) noexcept
{
    if (std::isnan (value))
        return 0;

    const auto rounded = std::round (static_cast<double> (value));
    constexpr auto lowest = static_cast<double> (std::numeric_limits<int32_t>::min());
    constexpr auto highest = static_cast<double> (std::numeric_limits<int32_t>::max());
    if (rounded <= lowest)
        return std::numeric_limits<int32_t>::min();
    if (rounded >= highest)
        return std::numeric_limits<int32_t>::max();

    return static_cast<int32_t> (rounded);
}
} // namespace

ChannelStripParams mapChannelStripParams (const EffectMapping& mapping, float x) noexcept
{
    ChannelStripParams params;

    for (int id = 0; id <= toIndex (ChannelStripParamId::Mix); ++id)
        params.floatParam (static_cast<ChannelStripParamId> (id)) = mapping.ranges[id].valueAt (x);

    params.saturationType = roundToSaturationType (mapping.range (ChannelStripParamId::SaturationType).valueAt (x));
    params.gainMatch = mapping.range (ChannelStripParamId::GainMatch).valueAt (x) >= 0.5f;
    params.enableSaturation = mapping.enableSaturation;
    params.enableToneShaper = mapping.enableToneShaper;
    params.enableCompressor = mapping.enableCompressor;
    return params;
}
