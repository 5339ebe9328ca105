// The editor: construction until its first page is painted, the memory an open editor adds,
// and one display refresh pass while a beat plays.

#include "BenchKitProcessor.h"

#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace
{
PluginProcessor& benchProcessor()
{
    static auto processor = BenchKitProcessor::create (22050, 48000.0, 512);
    return *processor;
}

/** Bytes the heap hands out right now (small blocks and mapped ones). */
double heapBytesInUse()
{
    const auto info = mallinfo2();
    return (double) info.uordblks + (double) info.hblkhd;
}

/** A busy beat on every lane of bar 0: sixteen steps, two substeps, every substep sounding. */
void fillBeat (PluginProcessor& processor)
{
    for (int lane = 0; lane < numLanes; ++lane)
    {
        processor.setNumSteps (0, lane, 16);

        for (int step = 0; step < 16; ++step)
        {
            processor.patterns[0][lane].numSubsteps[step] = 2;

            for (int substep = 0; substep < 2; ++substep)
                processor.setSubstepVelocity (0, lane, step, substep, 0.8f);
        }
    }
}

void paintOnce (PluginEditor& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
}
} // namespace

static void BM_EditorConstructionToFirstPaint (benchmark::State& state)
{
    auto& processor = benchProcessor();

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        paintOnce (*dynamic_cast<PluginEditor*> (editor.get()));

        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_EditorConstructionToFirstPaint)->Unit (benchmark::kMillisecond)->Iterations (5);

static void BM_EditorMemory (benchmark::State& state)
{
    auto& processor = benchProcessor();
    double added = 0.0;

    for (auto _ : state)
    {
        malloc_trim (0);
        const auto before = heapBytesInUse();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto& e = *dynamic_cast<PluginEditor*> (editor.get());
        paintOnce (e);

        // Every page and overlay once, so their deferred pictures are in memory too.
        for (auto* page : { "beatmaker", "home" })
            e.renderer->showPage (page);

        for (auto* overlay : { "midi_mapping", "save_beat_as_dialog", "save_kit_as_dialog", "save_mapping_as_dialog", "about" })
            e.renderer->loadDeferredImages (overlay);

        paintOnce (e);
        added = heapBytesInUse() - before;
        editor.reset();
    }

    state.counters["added_MB"] = added / (1024.0 * 1024.0);
}
BENCHMARK (BM_EditorMemory)->Unit (benchmark::kMillisecond)->Iterations (2);

static void BM_EditorDisplayTickWhilePlaying (benchmark::State& state)
{
    auto& processor = benchProcessor();
    fillBeat (processor);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    auto& e = *dynamic_cast<PluginEditor*> (editor.get());
    e.renderer->showPage ("beatmaker");

    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 512);
    juce::MidiBuffer midi;
    processor.isPlaying = true;

    for (auto _ : state)
    {
        state.PauseTiming();
        // About one tick of audio (33 ms at 48 kHz) between passes, so play-heads, meters
        // and voices move as they do while a beat plays.
        for (int block = 0; block < 3; ++block)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
        }
        state.ResumeTiming();

        e.updateDisplays();
    }

    processor.isPlaying = false;
}
BENCHMARK (BM_EditorDisplayTickWhilePlaying)->Unit (benchmark::kMicrosecond)->Iterations (300);
