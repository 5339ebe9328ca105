#include "effects/EffectMapping.h"

#include <algorithm>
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

// A value from the mapping limited to [lowest, highest]; not-a-number takes the fallback.
float finiteWithin (float value, float lowest, float highest, float fallback) noexcept
{
    return std::isnan (value) ? fallback : std::clamp (value, lowest, highest);
}

// The compressor divides by its ratio, attack and release and raises 10 to its drive: a zero,
// negative, infinite or not-a-number value there leaves a non-finite held gain that no later
// parameter change can clear.
void limitCompressor (ChannelStripParams& params) noexcept
{
    constexpr auto def = [] (ChannelStripParamId id) { return CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (id)]; };

    params.compressorRatio = finiteWithin (params.compressorRatio, ChannelStripLimits::minRatio,
                                           ChannelStripLimits::maxRatio, def (ChannelStripParamId::CompressorRatio));
    params.attack = finiteWithin (params.attack, ChannelStripLimits::minTimeMs, ChannelStripLimits::maxTimeMs,
                                  def (ChannelStripParamId::Attack));
    params.release = finiteWithin (params.release, ChannelStripLimits::minTimeMs, ChannelStripLimits::maxTimeMs,
                                   def (ChannelStripParamId::Release));
    params.compress = finiteWithin (params.compress, -ChannelStripLimits::maxCompressDb, ChannelStripLimits::maxCompressDb,
                                    def (ChannelStripParamId::Compress));
    params.mix = finiteWithin (params.mix, 0.0f, 100.0f, def (ChannelStripParamId::Mix));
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
    limitCompressor (params);
    return params;
}
