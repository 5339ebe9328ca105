#include "BenchKitProcessor.h"

#include <benchmark/benchmark.h>

// Rendering cost of one voice: 64 kick voices rendered through a 512-sample callback, at unity
// (44.1 kHz samples at 44.1 kHz) and resampled (at 48 kHz). The counter "perVoiceUs" is the time
// per voice and block.
static void BM_VoiceRendering (benchmark::State& state)
{
    const bool resampled = state.range (0) != 0;
    constexpr int numVoices = 64;
    constexpr int blockSize = 512;
    auto p = BenchKitProcessor::create (8000, resampled ? 48000.0 : 44100.0, blockSize);
    p->devSettings.sampleStartOffsetMs = 0;

    juce::AudioBuffer<float> buffer (p->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;

    for (int i = 0; i < numVoices; ++i)
    {
        auto& slot = p->voiceSlots[i];
        slot.sample = p->sampleManager.getSampleForTrigger (0, 0, 100);
        slot.lane = 0;
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < numVoices; ++i)
        {
            auto& slot = p->voiceSlots[i];
            slot.active = true;
            slot.releasing = slot.fadingIn = false;
            slot.position = 0.0;
            slot.lastPosition = -1.0;
        }
        state.ResumeTiming();
        p->processBlock (buffer, midi);
    }

    // Seconds per voice and block, shown in microseconds.
    state.counters["perVoiceUs"] = benchmark::Counter ((double) numVoices * 1.0e-6,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}
BENCHMARK (BM_VoiceRendering)->Arg (0)->Arg (1)->ArgName ("resampled")->Unit (benchmark::kMicrosecond);

// The fade-out gains of one voice over a 64-frame block: a cos per frame as the curve reads,
// against the rotation the renderer uses. "perFrameNs" is the time per frame.
static void BM_FadeEnvelope (benchmark::State& state)
{
    const bool rotation = state.range (0) != 0;
    constexpr int frames = 64;
    constexpr int length = 4410;
    float gains[frames];
    int remaining = length;

    for (auto _ : state)
    {
        if (rotation)
        {
            VoiceEnvelope::raisedCosineRun<false> (gains, frames, (double) remaining / length, -1.0 / length, 1.0);
        }
        else
        {
            for (int i = 0; i < frames; ++i)
                gains[i] = (float) ((1.0 - std::cos (juce::MathConstants<double>::pi * (double) (remaining - i) / length)) * 0.5);
        }
        benchmark::DoNotOptimize (gains);
        remaining = remaining > frames ? remaining - frames : length;
    }

    state.counters["perFrameNs"] = benchmark::Counter ((double) frames * 1.0e-9,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
}
BENCHMARK (BM_FadeEnvelope)->Arg (0)->Arg (1)->ArgName ("rotation");
