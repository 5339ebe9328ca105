/*
 * Times the flanger on its own, with no processor around it. Settings loaded from an empty file
 * supply the mapping, and the parameters mapped at 0.5 are set before `prepare`. Each iteration
 * restores a fixed block of seeded noise and flanges it in place.
 */
#include "effects/Flanger.h"
#include "processor/DevSettings.h"

#include <benchmark/benchmark.h>

// The flanger with the shipped mapping at half turn, 512-sample stereo blocks at 48 kHz;
// reports nanoseconds per stereo sample.
static void BM_FlangerShipped (benchmark::State& state)
{
    constexpr int block = 512;
    juce::ScopedNoDenormals noDenormals;
    DevSettings settings;
    settings.load ({});
    Flanger flanger;
    flanger.setParameters (mapFlangerParams (settings.flangerMapping, 0.5f));
    flanger.prepare (48000.0, block);

    juce::AudioBuffer<float> source (2, block), buffer (2, block);
    juce::Random random (2);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            source.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

    for (auto _ : state)
    {
        // Restoring the source each iteration keeps the input identical, rather than feeding the
        // flanger its own output; the copy is part of the timed work.
        buffer.makeCopyOf (source, true);
        flanger.process (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    // `kIsRate` with `kInvert` turns samples per second into time per stereo sample: the elapsed
    // time divided by iterations × 512.
    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * block,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_FlangerShipped);
