#include "processor/PluginProcessor.h"
#include "samples/SampleManager.h"
#include "samples/SamplePackReader.h"
#include "samples/StreamingManager.h"
#include "tools/packwriter/PackWriter.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <unistd.h>

// The kit measured is the demo kit in the user's samples folder when it is there (scripts/demo-kit
// puts it there), else a kit of the demo kit's shape written to a temporary folder: every lane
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

        std::vector<PackWriter::Entry> entries;
        constexpr int frames = 2000;
        for (auto* laneFolder : { "1 Kick", "2 Snare", "3 Hat", "4 Tom", "5 Ride", "6 Crash", "7 Percussion" })
            for (auto* variation : { "Bench A", "Bench B" })
                for (auto* articulation : { "Hit", "Hit_Rim", "Hit_Edge" })
                    for (int layer = 1; layer <= 5; ++layer)
                        for (int rr = 1; rr <= 5; ++rr)
                        {
                            PackWriter::Entry entry;
                            entry.name = juce::String (laneFolder) + "/" + variation + "/" + articulation + "_V"
                                         + juce::String (layer) + "_RR" + juce::String (rr) + ".wav";
                            entry.sampleRate = 44100;
                            entry.numChannels = 6;
                            entry.numFrames = frames;
                            entry.samples.assign ((size_t) frames * 6, (int16_t) (layer * 1000 + rr));
                            entries.push_back (std::move (entry));
                        }

        juce::String error;
        PackWriter::writePackFile (entries, pack, false, 0, error);
        return pack;
    }();
    return file;
}

std::shared_ptr<SamplePackReader> openBenchKit (bool& isDemoKit)
{
    auto reader = std::make_shared<SamplePackReader>();
    isDemoKit = reader->open (PluginProcessor::getSamplesFolder().getChildFile ("samples.qpak"));
    if (! isDemoKit)
        reader->open (fixtureKitFile());
    return reader;
}

double residentMegabytes()
{
    long pages = 0, resident = 0;
    std::ifstream statm ("/proc/self/statm");
    statm >> pages >> resident;
    return (double) resident * (double) sysconf (_SC_PAGESIZE) / 1048576.0;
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
        const double residentBefore = residentMegabytes();
        state.ResumeTiming();

        manager->loadFromPacks ({ pack });

        state.PauseTiming();
        state.counters["sounds"] = (double) manager->loadedSoundCount.load();
        state.counters["preloadMB"] = (double) manager->getLoadedBytes() / 1048576.0;
        state.counters["residentDeltaMB"] = residentMegabytes() - residentBefore;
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
