// The MIDI drag-out: building the shown bar's notes and writing them as a file, for the densest
// bar the pattern can hold (ten lanes of sixteen steps of four substeps, with swing and feel).

#include "BenchKitProcessor.h"

#include "editor/BarMidiExport.h"

#include <benchmark/benchmark.h>

namespace
{
PluginProcessor& denseBarProcessor()
{
    // The processor is built once, on the first call, and both benchmarks below share it, so
    // writing uses the same dense bar that building measures.
    static auto processor = []
    {
        auto p = BenchKitProcessor::create (2205, 48000.0, 512);

        for (int lane = 0; lane < numLanes; ++lane)
        {
            p->setNumSteps (0, lane, 16);

            for (int step = 0; step < 16; ++step)
            {
                // All 16 steps get four substeps each, so the ten lanes hold 10 × 16 × 4 = 640
                // substeps, each at velocity 0.8 and feel 0.3.
                p->patterns[0][lane].numSubsteps[step] = 4;

                for (int substep = 0; substep < 4; ++substep)
                {
                    p->setSubstepVelocity (0, lane, step, substep, 0.8f);
                    p->setSubstepFeel (0, lane, step, substep, 0.3f);
                }
            }
        }

        // Swing is set through the parameter tree as a normalised value; if no parameter has this
        // id, the bar stays unswung.
        if (auto* swing = p->parameters.getParameter ("swing"))
            swing->setValueNotifyingHost (0.6f);

        return p;
    }();

    return *processor;
}
} // namespace

static void BM_BarMidiExportBuildDenseBar (benchmark::State& state)
{
    auto& processor = denseBarProcessor();

    for (auto _ : state)
    {
        auto sequence = BarMidiExport::buildSequence (processor, 0);
        benchmark::DoNotOptimize (sequence.getNumEvents());
    }

    // The event count comes from one extra build after the timed loop, so it adds nothing to the
    // measured time.
    state.counters["events"] = (double) BarMidiExport::buildSequence (processor, 0).getNumEvents();
}
BENCHMARK (BM_BarMidiExportBuildDenseBar)->Unit (benchmark::kMicrosecond);

static void BM_BarMidiExportWriteDenseBar (benchmark::State& state)
{
    auto& processor = denseBarProcessor();
    // The sequence is built once, outside the loop, so only writing is timed; every iteration
    // overwrites the same target file.
    const auto sequence = BarMidiExport::buildSequence (processor, 0);
    const auto folder = BenchKitProcessor::root().getChildFile ("midi-export");
    folder.createDirectory();
    const auto target = folder.getChildFile (BarMidiExport::fileNameForBar (0));

    for (auto _ : state)
        benchmark::DoNotOptimize (BarMidiExport::writeFile (sequence, target));

    // This is the size of the file that the last iteration left on disk.
    state.counters["bytes"] = (double) target.getSize();
}
BENCHMARK (BM_BarMidiExportWriteDenseBar)->Unit (benchmark::kMicrosecond);
