/*
 * Looks parameters up by id: names come from the name table, and float fields come through a
 * pointer table in enum order.
 */
#include "effects/ChannelStripParams.h"

#include <cassert>
#include <cstddef>

const char* getChannelStripParamName (ChannelStripParamId id) noexcept
{
    const auto index = static_cast<int> (id);
    // Ids outside 0 to 19 return "Unknown" instead of reading past the table.
    if (index < 0 || index >= numChannelStripParams)
        return "Unknown";

    return CHANNEL_STRIP_PARAM_NAMES[index];
}

float& ChannelStripParams::floatParam (ChannelStripParamId id) noexcept
{
    float* const fields[] = { &inputGain, &outputGain, &satInputGain, &satOutputGain, &saturation,
                              &low, &mid, &high, &lowCrossover, &highCrossover,
                              &lowPassFilter, &highPassFilter, &threshold, &attack, &release,
                              &compress, &compressorRatio, &mix };
    // The table needs one field per id from InputGain to Mix, 18 in all, or this fails to compile.
    static_assert (sizeof (fields) / sizeof (fields[0]) == static_cast<std::size_t> (toIndex (ChannelStripParamId::Mix)) + 1);

    // GainMatch and SaturationType have no float field, so only ids up to Mix are valid.
    assert (toIndex (id) >= 0 && toIndex (id) <= toIndex (ChannelStripParamId::Mix));
    return *fields[toIndex (id)];
}

float ChannelStripParams::floatParam (ChannelStripParamId id) const noexcept
{
    // Reuses the non-const lookup and returns a copy.
    return const_cast<ChannelStripParams&> (*this).floatParam (id);
}
