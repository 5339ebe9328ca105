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
/** Waits, with a generous bound, until no background loader holds a sound any more. */
void waitForLoaders (PluginProcessor& p)
{
    for (int i = 0; i < 5000 && (p.loadingInProgress.load() || p.sampleManager.isRoundRobinLoaderRunning()); ++i)
        juce::Thread::sleep (2);

    p.sampleManager.waitForRoundRobinLoader();
    ASSERT_FALSE (p.loadingInProgress.load());
    ASSERT_FALSE (p.sampleManager.isRoundRobinLoaderRunning());
}

/** A SysEx message longer than a MidiMessage keeps inline, so copying it would allocate. */
juce::MidiMessage longSysEx()
{
    juce::uint8 body[64];
    for (int i = 0; i < 64; ++i)
        body[i] = (juce::uint8) (i & 0x7f);
    return juce::MidiMessage::createSysExMessage (body, (int) sizeof (body));
}
} // namespace

TEST (AudioCallbackRealtime, TheHeapCounterSeesCAllocations)
{
    if (! HeapCounter::countsCAllocations())
        GTEST_SKIP() << "the sanitizer replaces the C allocator";

    // Called through pointers the compiler cannot see through, so no pair is optimised away.
    static void* (*volatile allocate) (std::size_t) = std::malloc;
    static void* (*volatile resize) (void*, std::size_t) = std::realloc;
    static void* (*volatile allocateZeroed) (std::size_t, std::size_t) = std::calloc;
    static int (*volatile allocateAligned) (void**, std::size_t, std::size_t) = posix_memalign;
    static void (*volatile release) (void*) = std::free;

    HeapCounter counter;
    void* p = allocate (40);
    p = resize (p, 4000);
    release (p);
    void* aligned = nullptr;
    ASSERT_EQ (allocateAligned (&aligned, 64, 256), 0);
    release (aligned);
    release (allocateZeroed (4, 8));
    EXPECT_EQ (counter.calls(), 7);
}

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
    // Every master effect engaged.
    setParameter (*p, "reverb", 0.5f);
    setParameter (*p, "distress", 0.8f);
    setParameter (*p, "saturation", 0.7f);
    setParameter (*p, "flanger", 0.6f);
    p->enableAllBuses();
    p->outputRouting[4] = 2;
    p->prepareToPlay (48000.0, 512);

    juce::MidiBuffer midi;
    const int note = drumNote (*p, 0, 0);
    for (int i = 0; i < 8; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) (40 + i * 10)), i * 60);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 12000), 10);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, 64), 20);
    midi.addEvent (longSysEx(), 30);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 74, 100), 40);
    midi.addEvent (longSysEx(), 300);
    midi.addEvent (juce::MidiMessage::channelPressureChange (1, 50), 310);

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
    waitForLoaders (*p);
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

    // The lanes are loaded anew: the voice now holds the only reference to its sound once no
    // loader holds it either.
    p->sampleManager.loadFromPacks (p->sampleManager.getPacks());
    waitForLoaders (*p);

    // The streaming thread holds the sound while it reads a block the voice asked for.
    for (int i = 0; i < 5000 && (p->streamingManager.getNumQueuedRequests() > 0 || sound.use_count() > 1); ++i)
        juce::Thread::sleep (2);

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
