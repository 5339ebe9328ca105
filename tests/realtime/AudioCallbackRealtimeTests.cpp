#include "HeapCounter.h"

#include "support/PlayingProcessor.h"

#include <gtest/gtest.h>

using namespace PlayingProcessor;

namespace
{
/** Every lane with a sample long enough to need streaming. */
std::vector<PackFixtures::EntrySpec> fullKit()
{
    const char* folders[] = { "1 Kick/A", "2 Snare/A", "3 Hat/A", "4 Tom/A", "5 Ride/A", "6 Crash/A", "7 Percussion/A" };
    std::vector<PackFixtures::EntrySpec> entries;
    int seed = 1;
    for (auto* folder : folders)
        entries.push_back (entry (folder, "", 3 * 65536 + 100, seed++));
    return entries;
}

/** Every lane plays four substeps on each of 16 steps, with feel, spread and tune. */
void fillBusyBar (PluginProcessor& p, int bar)
{
    for (int lane = 0; lane < 10; ++lane)
    {
        p.setNumSteps (bar, lane, 16);
        for (int step = 0; step < 16; ++step)
        {
            p.patterns[bar][lane].numSubsteps[step] = 4;
            for (int substep = 0; substep < 4; ++substep)
            {
                p.setSubstepVelocity (bar, lane, step, substep, 0.3f + 0.04f * (float) substep);
                p.setSubstepSpread (bar, lane, step, substep, 0.2f);
                p.setSubstepTune (bar, lane, step, substep, substep % 2 == 0 ? 0.0f : 0.1f);
            }
        }
    }
}
} // namespace

TEST (AudioCallbackRealtime, ABusyBeatPlaysWithoutTouchingTheHeap)
{
    auto p = create (fullKit(), 48000.0, 512);
    p->devSettings.bypassTighten = false;
    p->devSettings.bypassTransientShaper = false;
    p->syncMode = false;
    p->freeBpm = 300.0f;
    fillBusyBar (*p, 0);
    setParameter (*p, "attack_2", 0.9f);
    setParameter (*p, "eqMid_1", 0.6f);
    setParameter (*p, "reverb", 0.5f);
    p->enableAllBuses();
    p->outputRouting[4] = 2;
    p->prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;
    const int note = drumNote (*p, 0, 0);
    for (int i = 0; i < 8; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) (40 + i * 10)), i * 60);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 20);

    juce::AudioBuffer<float> buffer (p->getTotalNumOutputChannels(), 4096);
    p->queuedBar = 0;

    // Warm-up: the sequencer runs, voices fill the slots, the streaming thread catches up.
    for (int block = 0; block < 50; ++block)
    {
        juce::MidiBuffer copy (midi);
        buffer.setSize (buffer.getNumChannels(), 512, false, false, true);
        p->processBlock (buffer, copy);
    }
    ASSERT_TRUE (p->isPlaying);

    long calls = 0;
    int sounding = 0;
    for (int block = 0; block < 300; ++block)
    {
        const int n = block % 7 == 0 ? 4096 : (block % 3 == 0 ? 64 : 512);
        buffer.setSize (buffer.getNumChannels(), n, false, false, true);
        juce::MidiBuffer copy (midi);
        if (block % 5 == 0)
            p->queueUiTrigger (block % 10, 100, 0, 0.1f, 0.0f);
        if (block % 50 == 0)
            p->requestVoiceRelease();

        {
            HeapCounter counter;
            p->processBlock (buffer, copy);
            calls += counter.calls();
        }
        sounding = std::max (sounding, p->getActiveVoiceCount());
    }

    EXPECT_EQ (calls, 0);
    EXPECT_GT (sounding, 20);
}

TEST (AudioCallbackRealtime, AVoiceLettingGoOfTheLastReferenceToItsSoundFreesNothing)
{
    auto p = create (fullKit(), 44100.0, 512);
    const int note = drumNote (*p, 0, 0);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 100), 0);
    process (*p, 512, midi);

    VoiceSlot* voice = nullptr;
    for (auto& slot : p->voiceSlots)
        if (slot.active)
            voice = &slot;
    ASSERT_NE (voice, nullptr);
    std::weak_ptr<StreamingManager::StreamingSound> sound = voice->sample.sound;

    // The lanes are loaded anew: the voice now holds the only reference to its sound.
    p->sampleManager.loadFromPacks (p->sampleManager.getPacks());
    ASSERT_EQ (sound.use_count(), 1);

    voice->release (100);
    juce::AudioBuffer<float> buffer (p->getTotalNumOutputChannels(), 512);
    juce::MidiBuffer none;
    long calls = 0;
    {
        HeapCounter counter;
        p->processBlock (buffer, none);
        calls = counter.calls();
    }

    EXPECT_TRUE (voice->isFree());
    EXPECT_TRUE (sound.expired());
    EXPECT_EQ (calls, 0);
}
