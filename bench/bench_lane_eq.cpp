#include "effects/LaneEQ.h"
#include "effects/LaneTransientShaper.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

// Per-sample cost of one lane's equaliser and transient shaper as the audio callback runs them:
// frequencies set once per block, band gains taken per sample from gliding smoothers, then the
// shaper in static mode (with a hit every 250 ms) or dynamic mode.

namespace
{
void BM_LaneEqAndShaper (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const bool staticMode = state.range (1) != 0;
    const double rate = 48000.0;

    LaneEQ eq;
    eq.prepare (rate);
    LaneTransientShaper shaper;
    shaper.prepare (rate, { 8.9f, 23.3f, 10.0f, 50.0f, 71.0f, 500.0f });

    LaneEQ::GainSmoother low, mid, high;
    for (auto* s : { &low, &mid, &high })
    {
        s->reset ((int) (0.02 * rate));
        s->setCurrentAndTargetValue (0.0f);
    }

    std::mt19937 rng (3);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> source (1 << 16);
    for (auto& v : source)
        v = noise (rng);

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    int64_t sample = 0;
    float target = 1.0f;

    for (auto _ : state)
    {
        const auto start = (size_t) (sample % (int64_t) (source.size() - (size_t) blockSize));
        std::copy_n (source.begin() + (long) start, blockSize, left.begin());
        std::copy_n (source.begin() + (long) start, blockSize, right.begin());

        if (! low.isSmoothing())
        {
            // Keep all three bands gliding so every sample takes the per-sample path.
            target = -target;
            low.setTargetValue (target);
            mid.setTargetValue (-0.5f * target);
            high.setTargetValue (0.8f * target);
        }

        if (! LaneEQ::isFlat (low, mid, high))
        {
            eq.setFrequencies (LaneEQ::frequencyForKnob (0.2), LaneEQ::frequencyForKnob (0.5), LaneEQ::frequencyForKnob (0.85));
            eq.processBlock (left.data(), right.data(), blockSize, low, mid, high);
        }

        const int hitPeriod = (int) (0.25 * rate);
        const int offset = (int) ((hitPeriod - sample % hitPeriod) % hitPeriod);
        if (offset < blockSize)
            shaper.markHit (offset);
        shaper.process (left.data(), right.data(), blockSize, 0.8f, 0.3f, staticMode, 70.5f, 47.0f);
        sample += blockSize;
        benchmark::DoNotOptimize (left.data());
    }

    state.SetItemsProcessed (sample);
}
} // namespace

BENCHMARK (BM_LaneEqAndShaper)->ArgNames ({ "block", "static" })->Args ({ 64, 1 })->Args ({ 512, 1 })->Args ({ 512, 0 });
