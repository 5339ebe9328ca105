#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

// Cost of creating and destroying a whole processor (parameter tree and engines).
static void BM_ProcessorConstruction (benchmark::State& state)
{
    for (auto _ : state)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        PluginProcessor processor;
        benchmark::DoNotOptimize (&processor);
    }
}
BENCHMARK (BM_ProcessorConstruction)->Unit (benchmark::kMillisecond);
