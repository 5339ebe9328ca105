#include "BenchKitProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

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

// The whole processor as a user would run it: the demo kit (when installed, else the kit above),
// the dense beat and every master effect engaged, 64-sample blocks at 48 kHz, one callback per
// block period with the thread asleep in between as under a host, for 10 seconds. Counters:
// average and 99.9th-percentile callback as fractions of the 1.33 ms deadline.
static void BM_ProcessBlockDemoKitEveryEffectPaced (benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const int blockSize = (int) state.range (0);
    constexpr double rate = 48000.0;
    bool isDemoKit = false;
    auto p = BenchKitProcessor::createWithDemoKit (rate, blockSize, isDemoKit);
    BenchKitProcessor::setUpDenseBeat (*p);
    BenchKitProcessor::engageMasterEffects (*p);
    p->prepareToPlay (rate, blockSize);
    p->queuedBar = 0;

    juce::AudioBuffer<float> buffer (p->getTotalNumOutputChannels(), blockSize);
    juce::MidiBuffer midi;
    const int blocksPerSecond = (int) (rate / blockSize);
    for (int block = 0; block < blocksPerSecond; ++block)
        p->processBlock (buffer, midi);

    const auto period = std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (blockSize / rate));
    std::vector<double> took;
    took.reserve ((size_t) (10 * blocksPerSecond));
    int voices = 0;

    for (auto _ : state)
    {
        auto next = Clock::now();
        for (int block = 0; block < 10 * blocksPerSecond; ++block)
        {
            next += period;
            const auto start = Clock::now();
            p->processBlock (buffer, midi);
            took.push_back (std::chrono::duration<double> (Clock::now() - start).count() / (blockSize / rate));
            voices = std::max (voices, p->getActiveVoiceCount());
            std::this_thread::sleep_until (next);
        }
    }

    std::sort (took.begin(), took.end());
    double sum = 0.0;
    for (auto t : took)
        sum += t;

    state.counters["avg_of_deadline"] = sum / (double) std::max<size_t> (1, took.size());
    state.counters["p999_of_deadline"] = took.empty() ? 0.0 : took[std::min (took.size() - 1, (size_t) ((double) took.size() * 0.999))];
    state.counters["worst_of_deadline"] = took.empty() ? 0.0 : took.back();
    state.counters["voices"] = voices;
    state.counters["demoKit"] = isDemoKit ? 1.0 : 0.0;
}
BENCHMARK (BM_ProcessBlockDemoKitEveryEffectPaced)->Arg (64)->Iterations (1)->Unit (benchmark::kMillisecond);

// Memory one instance holds with the demo kit (else the kit above) once it has loaded, prepared
// and played the dense beat with every effect for two seconds: the heap it took, of which the
// reverb's convolvers (sized for the loaded response) and the samples' first blocks. Each
// iteration creates and destroys its own instance and measures the heap it holds itself.
static void BM_ProcessorMemoryPerInstance (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    double instanceMB = 0.0, reverbMB = 0.0, preloadMB = 0.0;
    bool isDemoKit = false;

    for (auto _ : state)
    {
        const double before = BenchDemoKit::heapInUseMegabytes();
        auto p = BenchKitProcessor::createWithDemoKit (rate, blockSize, isDemoKit);
        BenchKitProcessor::setUpDenseBeat (*p);
        BenchKitProcessor::engageMasterEffects (*p);
        p->prepareToPlay (rate, blockSize);
        p->queuedBar = 0;

        juce::AudioBuffer<float> buffer (p->getTotalNumOutputChannels(), blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < 2 * (int) rate / blockSize; ++block)
            p->processBlock (buffer, midi);

        instanceMB = std::max (instanceMB, BenchDemoKit::heapInUseMegabytes() - before);
        reverbMB = (double) p->getReverbMemoryBytes() / 1048576.0;
        preloadMB = (double) p->sampleManager.getLoadedBytes() / 1048576.0;
        buffer.setSize (0, 0);
        p.reset();
    }

    state.counters["instanceMB"] = instanceMB;
    state.counters["reverbMB"] = reverbMB;
    state.counters["preloadMB"] = preloadMB;
    state.counters["demoKit"] = isDemoKit ? 1.0 : 0.0;
}
BENCHMARK (BM_ProcessorMemoryPerInstance)->Iterations (2)->Unit (benchmark::kMillisecond);
