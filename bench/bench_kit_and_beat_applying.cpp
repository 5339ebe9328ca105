#include "library/DicePool.h"
#include "platform/Platform.h"
#include "processor/PluginProcessor.h"
#include "BenchPacks.h"

#include "BinaryData.h"

#include <benchmark/benchmark.h>

// Applying a beat whose kit changes every lane, on the demo kit in the user's samples folder when
// it is there (scripts/demo-kit), else on a kit of the demo kit's shape written to a temporary
// folder (two variations of three articulations per lane folder, 5 layers by 5 round robins of
// 6-channel sounds of 20,000 frames). The processor's user folders point into a temporary folder;
// the pack is found through "samples_path.txt". And the dice pool: its parse and its memory.
namespace
{
struct BenchLibrary
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("vorn-bench-apply", {}, false);
    juce::File packFolder;
    bool isDemoKit = false;

    BenchLibrary()
    {
        root.createDirectory();

        const auto userSamples = PluginProcessor::getSamplesFolder();
        isDemoKit = userSamples.getChildFile ("samples.qpak").existsAsFile();
        packFolder = isDemoKit ? userSamples : writeFixturePack();

        Platform::setDocumentsFolderOverride (root.getChildFile ("Documents"));
        PluginProcessor::getSettingsFolder().createDirectory();
        PluginProcessor::getSettingsFolder().getChildFile ("samples_path.txt").replaceWithText (packFolder.getFullPathName());
    }

    ~BenchLibrary()
    {
        Platform::setDocumentsFolderOverride ({});
        root.deleteRecursively();
    }

    juce::File writeFixturePack() const
    {
        auto folder = root.getChildFile ("pack");
        folder.createDirectory();

        BenchPacks::writeKit (folder.getChildFile ("samples.qpak"), 20000);
        return folder;
    }
};

BenchLibrary& library()
{
    static BenchLibrary instance;
    return instance;
}

void pumpUntil (const std::function<bool()>& done)
{
    for (int i = 0; i < 60000 && ! done(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** Two kits that give every lane another variation where the packs offer one, and a beat on
    each. */
void writeKitsAndBeats (PluginProcessor& processor)
{
    for (int which = 0; which < 2; ++which)
    {
        juce::String kit ("<Kit name=\"Bench " + juce::String (which) + "\">\n");
        for (int lane = 0; lane < 10; ++lane)
        {
            const auto names = processor.sampleManager.getVariationNames (lane);
            const auto variation = names.isEmpty() ? juce::String() : names[(which + lane) % names.size()];
            kit << "  <Lane index=\"" << lane << "\" variation=\"" << variation << "\"/>\n";
        }
        kit << "</Kit>\n";
        PluginProcessor::getKitsFolder().createDirectory();
        PluginProcessor::getKitsFolder().getChildFile ("Bench " + juce::String (which) + ".kit").replaceWithText (kit);

        juce::String beat ("<Beat kit=\"Bench " + juce::String (which) + "\"><Pattern><Bar index=\"0\">");
        for (int lane = 0; lane < 10; ++lane)
            beat << "<Lane index=\"" << lane << "\" numSteps=\"16\"><Step index=\"0\" numSubsteps=\"1\">"
                 << "<Substep index=\"0\" velocity=\"0.8\" feel=\"0\" spread=\"0\" tune=\"0\"/></Step></Lane>";
        beat << "</Bar></Pattern></Beat>";
        PluginProcessor::getBeatsFolder().createDirectory();
        PluginProcessor::getBeatsFolder().getChildFile ("Bench " + juce::String (which) + ".beat").replaceWithText (beat);
    }
}

void BM_ApplyBeatChangingEveryLane (benchmark::State& state)
{
    library();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<PluginProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    pumpUntil ([&] { return ! processor->loadingInProgress.load(); });
    processor->sampleManager.waitForRoundRobinLoader();
    writeKitsAndBeats (*processor);

    double firstPlayableMs = 0.0, allRoundRobinsMs = 0.0;
    int which = 0;

    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        processor->loadBeatAsync ("Bench " + juce::String (which));
        which = 1 - which;

        // Playable again: the job has loaded the first round robin of every lane.
        while (processor->loadingInProgress.load())
            juce::Thread::yield();
        const auto playable = juce::Time::getMillisecondCounterHiRes();

        processor->sampleManager.waitForRoundRobinLoader();
        const auto complete = juce::Time::getMillisecondCounterHiRes();

        state.SetIterationTime ((playable - start) / 1000.0);
        firstPlayableMs += playable - start;
        allRoundRobinsMs += complete - start;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    const auto n = (double) juce::jmax ((juce::int64) 1, (juce::int64) state.iterations());
    state.counters["firstPlayableMs"] = firstPlayableMs / n;
    state.counters["allRoundRobinsMs"] = allRoundRobinsMs / n;
    state.counters["demoKit"] = library().isDemoKit ? 1.0 : 0.0;
    processor.reset();
}
BENCHMARK (BM_ApplyBeatChangingEveryLane)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (20);

void BM_DicePoolParse (benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state)
    {
        auto pool = DicePool::parse (BinaryData::dice_pool_xml, (size_t) BinaryData::dice_pool_xmlSize);
        bytes = pool != nullptr ? pool->getMemoryBytes() : 0;
        benchmark::DoNotOptimize (pool);
    }
    state.counters["xmlBytes"] = (double) BinaryData::dice_pool_xmlSize;
    state.counters["parsedBytes"] = (double) bytes;
}
BENCHMARK (BM_DicePoolParse)->Unit (benchmark::kMillisecond);

/** Two instances draw from one parsed pool: the memory is held once. */
void BM_DicePoolSharedByTwoInstances (benchmark::State& state)
{
    library();
    size_t bytes = 0;
    bool shared = false;

    for (auto _ : state)
    {
        auto first = std::make_unique<PluginProcessor>();
        auto second = std::make_unique<PluginProcessor>();
        const auto a = first->getDicePool(), b = second->getDicePool();
        shared = a != nullptr && a == b;
        bytes = a != nullptr ? a->getMemoryBytes() : 0;
        pumpUntil ([&] { return ! first->loadingInProgress.load() && ! second->loadingInProgress.load(); });
    }

    state.counters["poolBytes"] = (double) bytes;
    state.counters["bytesForTwoInstances"] = (double) (shared ? bytes : 2 * bytes);
    state.counters["shared"] = shared ? 1.0 : 0.0;
}
BENCHMARK (BM_DicePoolSharedByTwoInstances)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
