#include "processor/StepSequencer.h"

#include <benchmark/benchmark.h>

// Cost of collecting one block's hits from a full bar: ten lanes of 16 steps with four
// sounding substeps each (640 hits), swung, at 120 bpm and 48 kHz. The block size is the
// argument; the position runs on through the bar from block to block.
static void BM_CollectTriggersFullBar (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);

    static LanePattern bar[PatternStore::numLanes];
    for (auto& lane : bar)
    {
        lane.numSteps = LanePattern::maxSteps;
        for (int step = 0; step < LanePattern::maxSteps; ++step)
        {
            lane.numSubsteps[step] = LanePattern::maxSubsteps;
            for (int substep = 0; substep < LanePattern::maxSubsteps; ++substep)
            {
                lane.substeps[step][substep].velocity = 0.8f;
                lane.substeps[step][substep].feel = 0.1f * (float) (substep - 2);
            }
        }
    }

    BarTiming timing;
    timing.patternLength = StepSequencer::getBarLength (4.0, 48000.0, 120.0, 1.0);
    timing.swing = 0.5f;

    auto triggers = StepSequencer::makeTriggerList();
    uint64_t masks[PatternStore::numLanes] {};
    double lookback = 0.0;
    double position = 0.0;
    int64_t hits = 0;

    for (auto _ : state)
    {
        StepSequencer::collectTriggers (bar, timing, position, lookback, masks, blockSize, triggers);
        hits += (int64_t) triggers.size();
        position = StepSequencer::advancePosition (position, timing.patternLength, blockSize, masks);
        benchmark::DoNotOptimize (triggers.data());
    }

    state.SetItemsProcessed (state.iterations());
    state.counters["hitsPerBlock"] = benchmark::Counter ((double) hits / (double) state.iterations());
}
BENCHMARK (BM_CollectTriggersFullBar)->Arg (64)->Arg (512);
