#pragma once

#include <cstdint>

/** The parameters of a channel strip, in the order the mappings index them. */
enum class ChannelStripParamId : int
{
    InputGain = 0,
    OutputGain,
    SatInputGain,
    SatOutputGain,
    Saturation,
    Low,
    Mid,
    High,
    LowCrossover,
    HighCrossover,
    LowPassFilter,
    HighPassFilter,
    Threshold,
    Attack,
    Release,
    Compress,
    CompressorRatio,
    Mix,
    GainMatch,
    SaturationType
};

inline constexpr int numChannelStripParams = 20;

constexpr int toIndex (ChannelStripParamId id) noexcept { return static_cast<int> (id); }

/** Names of the channel-strip parameters, indexed by ChannelStripParamId; the developer settings
    match their `Param id` attributes against them. */
inline constexpr const char* CHANNEL_STRIP_PARAM_NAMES[numChannelStripParams] = {
    "InputGain", "OutputGain", "SatInputGain", "SatOutputGain", "Saturation",
    "Low", "Mid", "High", "LowCrossover", "HighCrossover",
    "LowPassFilter", "HighPassFilter", "Threshold", "Attack", "Release",
    "Compress", "CompressorRatio", "Mix", "GainMatch", "SaturationType"
};

/** The value each channel-strip parameter takes when nothing else sets it. */
inline constexpr float CHANNEL_STRIP_PARAM_DEFAULTS[numChannelStripParams] = {
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.0f, 0.0f, 0.0f, 40.0f, 10000.0f,
    20000.0f, 20.0f, 0.0f, 50.0f, 3.0f,
    0.0f, 6.0f, 100.0f, 0.0f, 0.0f
};

/** The ranges the mapping keeps the compressor's values in (ratio, attack and release in ms,
    Compress in dB); Mix stays within 0 to 100 %. */
namespace ChannelStripLimits
{
inline constexpr float minRatio = 1.0f;
inline constexpr float maxRatio = 100.0f;
inline constexpr float minTimeMs = 0.01f;
inline constexpr float maxTimeMs = 10000.0f;
inline constexpr float maxCompressDb = 120.0f;
} // namespace ChannelStripLimits

/** The parameter's name, or "Unknown" for an id outside the table. */
const char* getChannelStripParamName (ChannelStripParamId id) noexcept;

/** One complete parameter set of a channel strip: the continuous values of ids InputGain to Mix,
    then the discrete choices. Plain data handed from the processor to the strip. */
struct ChannelStripParams
{
    float inputGain = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::InputGain)];
    float outputGain = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::OutputGain)];
    float satInputGain = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::SatInputGain)];
    float satOutputGain = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::SatOutputGain)];
    float saturation = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::Saturation)];
    float low = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::Low)];
    float mid = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::Mid)];
    float high = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::High)];
    float lowCrossover = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::LowCrossover)];
    float highCrossover = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::HighCrossover)];
    float lowPassFilter = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::LowPassFilter)];
    float highPassFilter = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::HighPassFilter)];
    float threshold = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::Threshold)];
    float attack = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::Attack)];
    float release = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::Release)];
    float compress = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::Compress)];
    float compressorRatio = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::CompressorRatio)];
    float mix = CHANNEL_STRIP_PARAM_DEFAULTS[toIndex (ChannelStripParamId::Mix)];
    int32_t saturationType = 0;
    bool gainMatch = false;
    bool enableSaturation = false;
    bool enableToneShaper = false;
    bool enableCompressor = false;

    /** The continuous value of ids InputGain to Mix by id. */
    float& floatParam (ChannelStripParamId id) noexcept;
    float floatParam (ChannelStripParamId id) const noexcept;
};
