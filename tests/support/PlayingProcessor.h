#pragma once

#include "PackFixtures.h"
#include "TestEnvironment.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <optional>

/** A play head whose position a test sets before each block. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return info;
    }

    /** A playing host at the tempo and quarter-note position, 4/4, no bar start given. */
    void set (double bpm, double ppq, bool playing = true)
    {
        info = {};
        info.setBpm (bpm);
        info.setPpqPosition (ppq);
        info.setIsPlaying (playing);
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        hasPosition = true;
    }

    PositionInfo info;
    bool hasPosition = false;
};

/** Helpers for tests that play a processor through processBlock with samples from a pack made
    at test time. Every entry is a 6-channel sample whose frame f of channel c holds
    PackFixtures::sampleValue (seed, c, f) / 32767. */
namespace PlayingProcessor
{
/** One lane entry "<folder>/<variation>/Hit[_articulation]_V1_RR1.wav". */
inline PackFixtures::EntrySpec entry (const juce::String& folderAndVariation, const juce::String& articulation,
                                      int64_t numFrames, int seed, uint32_t sampleRate = 44100)
{
    const auto file = articulation.isEmpty() ? juce::String ("Hit") : "Hit_" + articulation;
    return { folderAndVariation + "/" + file + "_V1_RR1.wav", numFrames, 6, sampleRate, seed };
}

/** Frame f of channel c of an entry as the processor reads it. */
inline float frameValue (const PackFixtures::EntrySpec& entryDef, int channel, int64_t frame)
{
    return (float) PackFixtures::sampleValue (entryDef.valueSeed, channel, frame) * (1.0f / 32767.0f);
}

/** A plug-in processor that has loaded a pack of these entries (through "samples_path.txt",
    which is removed again once the load has started). Tighten, transient shaper and sample
    start offset are off so that a hit plays its sample as written unless a test turns them on. */
inline std::unique_ptr<PluginProcessor> create (const std::vector<PackFixtures::EntrySpec>& entries,
                                                double sampleRate = 44100.0, int blockSize = 512)
{
    auto folder = TestEnvironment::makeTempFolder ("voice-pack");
    PackFixtures::writePack (folder.getChildFile ("samples.qpak"), entries);

    auto settings = PluginProcessor::getSettingsFolder();
    settings.createDirectory();
    auto pathFile = settings.getChildFile ("samples_path.txt");
    pathFile.replaceWithText (folder.getFullPathName());

    auto processor = TestEnvironment::createProcessor (juce::AudioProcessor::wrapperType_VST3);
    pathFile.deleteFile();

    for (int i = 0; i < 1000 && processor->loadingInProgress.load(); ++i)
        juce::Thread::sleep (5);
    EXPECT_FALSE (processor->loadingInProgress.load());

    // Round robins 2 to 5 are looked for in the background; none exist here.
    processor->sampleManager.waitForRoundRobinLoader();

    processor->devSettings.sampleStartOffsetMs = 0;
    processor->devSettings.bypassTighten = true;
    processor->devSettings.bypassTransientShaper = true;
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** Enables every output bus (ten stereo pairs). */
inline void enableAuxBuses (PluginProcessor& processor)
{
    processor.enableAllBuses();
}

/** Sets a parameter's plain value as the host would. */
inline void setParameter (PluginProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline float getParameter (PluginProcessor& processor, const juce::String& id)
{
    auto* raw = processor.parameters.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

/** Runs one block of `numSamples` with the MIDI given; returns the buffer (all bus channels). */
inline juce::AudioBuffer<float> process (PluginProcessor& processor, int numSamples, juce::MidiBuffer midi = {})
{
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), numSamples);
    buffer.clear();
    processor.processBlock (buffer, midi);
    return buffer;
}

/** A note the MIDI mapping plays as this lane and articulation; -1 when none does. */
inline int drumNote (PluginProcessor& processor, int lane, int articulation)
{
    for (int note = 0; note < 128; ++note)
    {
        int l = -1, a = -1;
        if (processor.midiMapping.findMeasureForNote (note) < 0 && processor.midiMapping.findDrumForNote (note, l, a)
            && l == lane && a == articulation)
            return note;
    }
    return -1;
}

/** A note the MIDI mapping plays as this bar; -1 when none does. */
inline int barNote (PluginProcessor& processor, int bar)
{
    for (int note = 0; note < 128; ++note)
        if (processor.midiMapping.findMeasureForNote (note) == bar)
            return note;
    return -1;
}
} // namespace PlayingProcessor
