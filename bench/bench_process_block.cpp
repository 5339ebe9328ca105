#include "BenchKitProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace
{
/** This thread's CPU time in seconds: unlike the wall clock it leaves out the time the
    thread waited for a core on a busy machine. */
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}
} // namespace

// The whole audio callback on a dense beat: ten lanes, 16 steps of four substeps each at 160 BPM,
// lane EQ and transient shaper in use, at 48 kHz. Each iteration plays one second of audio in
// blocks of the given size; "realtime" is the share of that second the callback took, "worst"
// the slowest single block as a share of the block's own duration, "worstCpu" the same in the
// thread's own CPU time (what the block cost, without the waits of a busy machine).
static void BM_ProcessBlockDenseBeat (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    constexpr double rate = 48000.0;
    auto p = BenchKitProcessor::create (96000, rate, blockSize);
    p->syncMode = false;
    p->freeBpm = 160.0f;
    p->devSettings.sampleStartOffsetMs = 0;

    for (int lane = 0; lane < 10; ++lane)
    {
        p->setNumSteps (0, lane, 16);
        for (int step = 0; step < 16; ++step)
        {
            p->patterns[0][lane].numSubsteps[step] = 4;
            for (int substep = 0; substep < 4; ++substep)
                p->setSubstepVelocity (0, lane, step, substep, 0.5f + 0.1f * (float) substep);
        }

        for (auto* id : { "eqMid_", "attack_" })
            if (auto* parameter = p->parameters.getParameter (id + juce::String (lane)))
                parameter->setValueNotifyingHost (0.7f);
    }
    p->devSettings.bypassTransientShaper = false;
    p->prepareToPlay (rate, blockSize);
    p->queuedBar = 0;

    juce::AudioBuffer<float> buffer (p->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    const int blocksPerSecond = (int) (rate / blockSize);

    // A busy machine can hold the benchmark back for longer than the callback gap after which
    // the sequencer stops (a stalled device): every block is taken as on time.
    const auto processOnTime = [&]
    {
        p->lastCallbackTime = 0;
        p->processBlock (buffer, midi);
    };

    // One second to fill the voice slots and let the streaming thread cache the samples.
    for (int block = 0; block < blocksPerSecond; ++block)
        processOnTime();

    double worst = 0.0, worstCpu = 0.0, total = 0.0;
    long seconds = 0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int block = 0; block < blocksPerSecond; ++block)
        {
            const auto blockStart = std::chrono::steady_clock::now();
            const auto cpuStart = threadCpuSeconds();
            processOnTime();
            const auto cpu = threadCpuSeconds() - cpuStart;
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - blockStart;
            worst = std::max (worst, took.count() / (blockSize / rate));
            worstCpu = std::max (worstCpu, cpu / (blockSize / rate));
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        total += took.count() / (blocksPerSecond * blockSize / rate);
        ++seconds;
    }

    state.counters["realtime"] = total / (double) std::max (1L, seconds);
    state.counters["worst"] = worst;
    state.counters["worstCpu"] = worstCpu;
    state.counters["voices"] = p->getActiveVoiceCount();
}
BENCHMARK (BM_ProcessBlockDenseBeat)->Arg (64)->Arg (512)->Unit (benchmark::kMillisecond);
