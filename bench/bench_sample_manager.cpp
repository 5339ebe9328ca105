#include "BenchDemoKit.h"
#include "processor/PluginProcessor.h"
#include "samples/SampleManager.h"
#include "samples/SamplePackReader.h"
#include "samples/StreamingManager.h"
#include "BenchPacks.h"

#include <benchmark/benchmark.h>

#include <chrono>

// The kit measured is the demo kit in the user's samples folder when it is there (scripts/demo-kit
// puts it there; found at start-up, so also when an earlier benchmark has redirected the
// documents folder), else a kit of the demo kit's shape written to a temporary folder: every lane
// folder with two variations of three articulations, 5 velocity layers by 5 round robins of
// 6-channel sounds, 2,000 frames each.
namespace
{
/** A temporary folder that goes with the process. */
struct ScratchFolder
{
    ScratchFolder() { folder.createDirectory(); }
    ~ScratchFolder() { folder.deleteRecursively(); }

    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("vorn-bench-kit", {}, false);
};

juce::File fixtureKitFile()
{
    static ScratchFolder scratch;
    static const juce::File file = []
    {
        auto pack = scratch.folder.getChildFile ("samples.qpak");
        BenchPacks::writeKit (pack, 2000);
        return pack;
    }();
    return file;
}

std::shared_ptr<SamplePackReader> openBenchKit (bool& isDemoKit)
{
    auto reader = std::make_shared<SamplePackReader>();
    isDemoKit = BenchDemoKit::isInstalled() && reader->open (BenchDemoKit::packFile());
    if (! isDemoKit)
        reader->open (fixtureKitFile());
    return reader;
}

/** The lanes that offer two variations or more, each with the variation it does not play now. */
std::vector<std::pair<int, juce::String>> otherVariations (SampleManager& manager)
{
    std::vector<std::pair<int, juce::String>> switches;
    for (int lane = 0; lane < SampleManager::numLanes; ++lane)
    {
        const auto names = manager.getVariationNames (lane);
        const auto current = manager.getLaneVariationName (lane);
        for (const auto& name : names)
            if (name != current)
            {
                switches.emplace_back (lane, name);
                break;
            }
    }
    return switches;
}
} // namespace

// Indexing the whole kit and loading every lane with all its round robins (the start-up load).
static void BM_SampleManagerLoadFromPacks (benchmark::State& state)
{
    bool isDemoKit = false;
    const auto pack = openBenchKit (isDemoKit);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto streaming = std::make_unique<StreamingManager>();
        auto manager = std::make_unique<SampleManager> (streaming.get());
        const double heapBefore = BenchDemoKit::heapInUseMegabytes();
        state.ResumeTiming();

        manager->loadFromPacks ({ pack });

        state.PauseTiming();
        state.counters["sounds"] = (double) manager->loadedSoundCount.load();
        state.counters["preloadMB"] = (double) manager->getLoadedBytes() / 1048576.0;
        // Heap held by the loaded manager: the same in every iteration, however much memory
        // the previous one left free for reuse.
        state.counters["heapMB"] = BenchDemoKit::heapInUseMegabytes() - heapBefore;
        state.counters["demoKit"] = isDemoKit ? 1.0 : 0.0;
        manager.reset();
        streaming.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_SampleManagerLoadFromPacks)->Unit (benchmark::kMillisecond)->Iterations (3);

// Switching one lane to another variation with its first round robins only: the latency of a
// kit change before the round-robin loader fills in the rest.
static void BM_SampleManagerLoadLaneVariationFirstRoundRobin (benchmark::State& state)
{
    bool isDemoKit = false;
    const auto pack = openBenchKit (isDemoKit);
    StreamingManager streaming;
    SampleManager manager (&streaming);
    manager.loadFromPacks ({ pack });

    int lane = 0;
    juce::StringArray variations;
    for (int candidate = 0; candidate < SampleManager::numLanes && variations.size() < 2; ++candidate)
    {
        lane = candidate;
        variations = manager.getVariationNames (candidate);
    }

    if (variations.size() < 2)
    {
        state.SkipWithError ("no lane with two variations");
        return;
    }

    int next = 0;
    for (auto _ : state)
    {
        next = 1 - next;
        benchmark::DoNotOptimize (manager.loadLaneVariation (lane, variations[next], true));
    }
    state.counters["lane"] = lane;
    state.counters["demoKit"] = isDemoKit ? 1.0 : 0.0;
}
BENCHMARK (BM_SampleManagerLoadLaneVariationFirstRoundRobin)->Unit (benchmark::kMillisecond);

// A whole-kit switch as a kit load does it: every lane that has another variation is loaded with
// it, first round robins only (what the kit load waits for), then the round-robin loader adds
// every other round robin in the background. Counters: the two phases in milliseconds.
static void BM_SampleManagerWholeKitSwitch (benchmark::State& state)
{
    bool isDemoKit = false;
    const auto pack = openBenchKit (isDemoKit);
    StreamingManager streaming;
    SampleManager manager (&streaming);
    manager.loadFromPacks ({ pack });
    double firstMs = 0.0, everyMs = 0.0;
    size_t lanes = 0;

    for (auto _ : state)
    {
        const auto switches = otherVariations (manager);
        lanes = switches.size();
        const auto start = std::chrono::steady_clock::now();

        for (const auto& [lane, variation] : switches)
            manager.loadLaneVariation (lane, variation, true);

        const auto firstDone = std::chrono::steady_clock::now();
        manager.loadRemainingRoundRobins();
        manager.waitForRoundRobinLoader();
        const auto allDone = std::chrono::steady_clock::now();

        firstMs += std::chrono::duration<double, std::milli> (firstDone - start).count();
        everyMs += std::chrono::duration<double, std::milli> (allDone - firstDone).count();
    }

    const auto n = (double) std::max<benchmark::IterationCount> (1, state.iterations());
    state.counters["firstRoundRobin_ms"] = firstMs / n;
    state.counters["everyRoundRobin_ms"] = everyMs / n;
    state.counters["lanesSwitched"] = (double) lanes;
    state.counters["sounds"] = (double) manager.getNumFilledSlots();
    state.counters["demoKit"] = isDemoKit ? 1.0 : 0.0;
}
BENCHMARK (BM_SampleManagerWholeKitSwitch)->Unit (benchmark::kMillisecond)->Iterations (4);

// One hit's sample choice on the audio thread: try-lock, layer and round robin, shared reference.
static void BM_SampleManagerGetSampleForTrigger (benchmark::State& state)
{
    bool isDemoKit = false;
    const auto pack = openBenchKit (isDemoKit);
    StreamingManager streaming;
    SampleManager manager (&streaming);
    manager.loadFromPacks ({ pack });

    int i = 0;
    for (auto _ : state)
    {
        auto ref = manager.getSampleForTrigger (i % SampleManager::numLanes, (i / 10) % 2, (i * 37) % 128);
        benchmark::DoNotOptimize (ref.sound.get());
        ++i;
    }
    state.counters["demoKit"] = isDemoKit ? 1.0 : 0.0;
}
BENCHMARK (BM_SampleManagerGetSampleForTrigger)->Unit (benchmark::kNanosecond);
