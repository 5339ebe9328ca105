#include "processor/DevSettings.h"
#include "processor/ParameterValueText.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
const DevSettings& loadedSettings()
{
    static DevSettings settings;
    static const bool loaded = [] { settings.load (juce::File()); return true; }();
    juce::ignoreUnused (loaded);
    return settings;
}
} // namespace

// Velocity-layer bounds as the sample manager asks for them on the audio thread: an exact entry,
// the lane-wide fallback and a miss.
static void BM_VelocityLayerBounds (benchmark::State& state)
{
    const auto& settings = loadedSettings();
    const juce::String lane ("5 Ride"), variation (state.range (0) == 0 ? "Demo Ride" : "Other Ride"),
        articulation (state.range (0) == 2 ? "Edge" : "Bell");

    for (auto _ : state)
        benchmark::DoNotOptimize (settings.getVelocityLayerBounds (lane, variation, articulation));
}
BENCHMARK (BM_VelocityLayerBounds)->Arg (0)->Arg (1)->Arg (2);

static void BM_HasCustomVelocityLayers (benchmark::State& state)
{
    const auto& settings = loadedSettings();
    const juce::String lane ("5 Ride"), variation ("Demo Ride"), articulation ("Normal");

    for (auto _ : state)
        benchmark::DoNotOptimize (settings.hasCustomVelocityLayers (lane, variation, articulation));
}
BENCHMARK (BM_HasCustomVelocityLayers);

// Building the 192-parameter layout, as every processor constructor does.
static void BM_ParameterLayoutConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto layout = PluginProcessor::createParameterLayout();
        benchmark::DoNotOptimize (&layout);
    }
}
BENCHMARK (BM_ParameterLayoutConstruction)->Unit (benchmark::kMicrosecond);

// Parsing the embedded developer settings and velocity mappings.
static void BM_DevSettingsLoad (benchmark::State& state)
{
    for (auto _ : state)
    {
        DevSettings settings;
        settings.load (juce::File());
        benchmark::DoNotOptimize (&settings);
    }
}
BENCHMARK (BM_DevSettingsLoad)->Unit (benchmark::kMicrosecond);

// One value text, as a host polls it for display.
static void BM_FrequencyValueText (benchmark::State& state)
{
    float v = 0.0f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize (ParameterValueText::frequency (v));
        v = v < 1.0f ? v + 0.001f : 0.0f;
    }
}
BENCHMARK (BM_FrequencyValueText);
