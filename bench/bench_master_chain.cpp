#include "support/MasterChainTestAccess.h"

#include <benchmark/benchmark.h>

#include <random>

// Cost of the whole master chain for one second of audio at 48 kHz with every effect engaged:
// saturation, flanger and distress at 0.7, the Plate reverb fed a dense send, volume, pan,
// calibration and limiter, for host slices of 64, 512 and 2048 samples. One iteration is one
// second of audio, so the time per iteration is the chain's share of real time.

static void BM_MasterChainOneSecondAllEngaged (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    const int sliceLength = (int) state.range (0);

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    PluginProcessor processor;
    for (auto id : { "saturation", "flanger", "distress" })
        setPlainParameter (processor, id, 0.7f);
    setPlainParameter (processor, "masterPan", 0.2f);
    setPlainParameter (processor, "reverbType", 3.0f);
    processor.prepareToPlay (rate, sliceLength);

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
    juce::AudioBuffer<float> input (2, sliceLength), main (2, sliceLength);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sliceLength; ++i)
            input.setSample (ch, i, noise (rng));

    for (auto _ : state)
    {
        for (int done = 0; done < (int) rate; done += sliceLength)
        {
            const int length = juce::jmin (sliceLength, (int) rate - done);
            for (int ch = 0; ch < 2; ++ch)
            {
                main.copyFrom (ch, 0, input, ch, 0, length);
                std::copy_n (input.getReadPointer (ch), length, MasterChainTestAccess::reverbSend (processor, ch));
            }
            MasterChainTestAccess::processMasterChain (processor, main, 0, length);
        }
        benchmark::DoNotOptimize (main.getReadPointer (0));
    }
    state.counters["realtime_share"] = benchmark::Counter ((double) state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_MasterChainOneSecondAllEngaged)->Arg (64)->Arg (512)->Arg (2048)->Unit (benchmark::kMillisecond);
