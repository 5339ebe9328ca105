#include "effects/ChannelStripEngine.h"
#include "processor/DevSettings.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr double benchRate = 48000.0;

/** The embedded developer settings, whose mappings the instrument ships with. */
const DevSettings& shippedSettings()
{
    static DevSettings settings;
    static const bool loaded = (settings.load ({}), true);
    juce::ignoreUnused (loaded);
    return settings;
}
constexpr int benchBlock = 512;

/** A -6 dBFS noise block the strip is run on afresh every iteration. */
juce::AudioBuffer<float> makeSource()
{
    juce::AudioBuffer<float> source (2, benchBlock);
    juce::Random random (1);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < benchBlock; ++i)
            source.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

    return source;
}

/** Runs a strip prepared as the processor prepares it; reports nanoseconds per stereo sample. */
void runStrip (benchmark::State& state, const ChannelStripParams& params, int order)
{
    juce::ScopedNoDenormals noDenormals;
    ChannelStripEngine strip;
    strip.prepare (benchRate, benchBlock, (juce::uint8) order);
    strip.setParameters (params);
    strip.updateStereoCoefficients();
    strip.resetWet();

    const auto source = makeSource();
    juce::AudioBuffer<float> buffer (2, benchBlock);

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        strip.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * benchBlock,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// The shipped Saturation strip at half turn: harmonic generator (type 1) at four times the rate.
static void BM_ChannelStripSaturationShipped (benchmark::State& state)
{
    const auto mapping = shippedSettings().saturationMapping;
    runStrip (state, mapChannelStripParams (mapping, 0.5f), mapping.oversampling ? 1 : 0);
}
BENCHMARK (BM_ChannelStripSaturationShipped);

// Saturation laws 0 and 2 (argument 0: type, argument 1: oversampling order) with the shipped
// Saturation gains at half turn.
static void BM_ChannelStripSaturationType (benchmark::State& state)
{
    auto params = mapChannelStripParams (shippedSettings().saturationMapping, 0.5f);
    params.saturationType = (int) state.range (0);
    runStrip (state, params, (int) state.range (1));
}
BENCHMARK (BM_ChannelStripSaturationType)->ArgsProduct ({ { 0, 2 }, { 0, 1 } });

// The shipped Distress (Glue) strip at half turn: compressor only.
static void BM_ChannelStripDistressShipped (benchmark::State& state)
{
    const auto mapping = shippedSettings().distressMapping;
    runStrip (state, mapChannelStripParams (mapping, 0.5f), mapping.oversampling ? 1 : 0);
}
BENCHMARK (BM_ChannelStripDistressShipped);

// The five-band tone shaper with every filter in the path.
static void BM_ChannelStripToneShaper (benchmark::State& state)
{
    ChannelStripParams params;
    params.enableToneShaper = true;
    params.low = 20.0f;
    params.mid = -10.0f;
    params.high = 30.0f;
    params.threshold = -20.0f;
    params.lowPassFilter = 15000.0f;
    params.highPassFilter = 30.0f;
    runStrip (state, params, 0);
}
BENCHMARK (BM_ChannelStripToneShaper);
