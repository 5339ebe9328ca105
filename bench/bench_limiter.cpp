#include "effects/PeakLimiter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// The peak limiter on a +12 dB stereo sine (limiting all the time), 512-sample blocks at 48 kHz;
// reports nanoseconds per stereo sample.
static void BM_PeakLimiter (benchmark::State& state)
{
    constexpr int block = 512;
    PeakLimiter limiter;
    limiter.prepare (48000.0);

    std::vector<float> sourceLeft (block), sourceRight (block), left (block), right (block);

    for (int i = 0; i < block; ++i)
    {
        sourceLeft[(size_t) i] = (float) (3.98 * std::sin (0.13 * i));
        sourceRight[(size_t) i] = (float) (3.98 * std::sin (0.07 * i + 1.0));
    }

    for (auto _ : state)
    {
        left = sourceLeft;
        right = sourceRight;
        limiter.process (left.data(), right.data(), block);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    state.counters["per_sample"] = benchmark::Counter ((double) state.iterations() * block,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_PeakLimiter);
