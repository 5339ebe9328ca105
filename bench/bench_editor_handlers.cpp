// The editor's handlers: building a category menu over a large library, and how long a
// drum-sound choice holds the message thread, loading every round robin in place (as the menu
// once did) against handing the load to the background.

#include "BenchKitProcessor.h"

#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace
{
/** A library of n names: 20 numbered and named categories, a tenth of the names at the root. */
juce::StringArray libraryNames (int n)
{
    juce::StringArray names;

    for (int i = 0; i < n; ++i)
    {
        if (i % 10 == 9)
            names.add ("Beat " + juce::String (i));
        else
            names.add ((i % 20 < 10 ? juce::String (i % 20) + " Style" : "Style " + juce::String (i % 20)) + "/Groove "
                       + juce::String (i));
    }

    return names;
}

void BM_CategoryMenu (benchmark::State& state)
{
    const auto names = libraryNames ((int) state.range (0));
    const auto current = names[names.size() / 2];

    for (auto _ : state)
        benchmark::DoNotOptimize (PluginEditor::buildCategoryMenu (names, current));

    state.SetItemsProcessed (state.iterations() * names.size());
}
BENCHMARK (BM_CategoryMenu)->Arg (100)->Arg (1000)->Arg (10000)->Unit (benchmark::kMicrosecond);

/** A processor whose kick has two variations of 5 velocity layers by 5 round robins, each
    sample one second of six channels. */
PluginProcessor& variationProcessor()
{
    static auto processor = []
    {
        const auto folder = BenchKitProcessor::root().getChildFile ("variations");
        folder.createDirectory();
        const auto packFile = folder.getChildFile ("samples.qpak");

        if (! packFile.existsAsFile())
        {
            std::vector<PackWriter::Entry> entries;

            for (auto* variation : { "A", "B" })
                for (int layer = 1; layer <= 5; ++layer)
                    for (int rr = 1; rr <= 5; ++rr)
                    {
                        PackWriter::Entry e;
                        e.name = "1 Kick/" + juce::String (variation) + "/Hit_V" + juce::String (layer) + "_RR"
                                 + juce::String (rr) + ".wav";
                        e.sampleRate = 44100;
                        e.numChannels = 6;
                        e.numFrames = 44100;
                        e.samples.resize ((size_t) (e.numFrames * 6));

                        for (size_t s = 0; s < e.samples.size(); ++s)
                            e.samples[s] = (int16_t) ((s * 7919 + (size_t) (layer * 5 + rr) * 31) % 20000 - 10000);

                        entries.push_back (std::move (e));
                    }

            juce::String error;
            PackWriter::writePackFile (entries, packFile, false, 0x5a, error);
        }

        auto settings = PluginProcessor::getSettingsFolder();
        settings.createDirectory();
        auto pathFile = settings.getChildFile ("samples_path.txt");
        pathFile.replaceWithText (folder.getFullPathName());

        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
        auto p = std::make_unique<PluginProcessor>();
        pathFile.deleteFile();

        for (int i = 0; i < 4000 && p->loadingInProgress.load(); ++i)
            juce::Thread::sleep (5);

        p->sampleManager.waitForRoundRobinLoader();
        return p;
    }();

    return *processor;
}

void waitForLoads (PluginProcessor& p)
{
    for (int i = 0; i < 4000 && p.loadingInProgress.load(); ++i)
        juce::Thread::sleep (1);

    p.sampleManager.waitForRoundRobinLoader();
}

/** The message thread's share of a variation change, loading all round robins in place. */
void BM_VariationChoiceInPlace (benchmark::State& state)
{
    auto& p = variationProcessor();
    int k = 0;

    for (auto _ : state)
        benchmark::DoNotOptimize (p.sampleManager.loadLaneVariation (0, (k++ % 2) == 0 ? "A" : "B", false));
}
BENCHMARK (BM_VariationChoiceInPlace)->Unit (benchmark::kMillisecond);

/** The message thread's share of the same change handed to the background (the wait for the
    load is not counted). */
void BM_VariationChoiceInBackground (benchmark::State& state)
{
    auto& p = variationProcessor();
    int k = 0;

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        p.loadLaneVariationAsync (0, (k++ % 2) == 0 ? "A" : "B", {});
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime (std::chrono::duration<double> (end - start).count());

        waitForLoads (p);
    }
}
BENCHMARK (BM_VariationChoiceInBackground)->UseManualTime()->Unit (benchmark::kMillisecond);
} // namespace
