#pragma once

#include "effects/ChannelStripParams.h"
#include "effects/ParamRange.h"

/** How one macro knob (Distress or Saturation) drives a whole channel strip: a range per
    channel-strip parameter plus the strip's fixed switches. Filled by the developer settings,
    copied by the processor; plain data, read on the audio thread through mapChannelStripParams. */
struct EffectMapping
{
    EffectMapping() noexcept;

    ParamRange& range (ChannelStripParamId id) noexcept { return ranges[toIndex (id)]; }
    const ParamRange& range (ChannelStripParamId id) const noexcept { return ranges[toIndex (id)]; }

    ParamRange ranges[numChannelStripParams];
    bool oversampling = false;
    bool enableSaturation = false;
    bool enableToneShaper = false;
    bool enableCompressor = false;
};

/** The channel strip's complete parameter set at macro x. Real-time safe. */
ChannelStripParams mapChannelStripParams (const EffectMapping& mapping, float x) noexcept;
