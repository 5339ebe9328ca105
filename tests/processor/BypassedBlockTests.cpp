#include "support/FakePlatform.h"
#include "support/PlayingProcessor.h"

#include <cmath>
#include <vector>

using namespace PlayingProcessor;

// Blocks a host runs while it has the instance switched off (the LV2 wrapper's bypass, from
// the host's enabled port): silent, but the host's transport goes on being followed, so the
// sequencer is on the host's grid again when the host switches the instance back on.

namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;
constexpr double rate = 48000.0;
constexpr double bpm = 120.0;
constexpr double samplesPerQuarter = rate * 60.0 / bpm;
constexpr int kick = 0;

/** A time position as the LV2 wrapper passes a host's on: frame, tempo and 3/4, no quarters. */
PositionInfo lv2Position (int64_t frame, bool rolling)
{
    PositionInfo info;
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 3, 4 });
    info.setBpm (bpm);
    info.setIsPlaying (rolling);
    info.setTimeInSamples (frame);
    info.setTimeInSeconds ((double) frame / rate);
    return info;
}

/** Where the processor has the host at the start of its next block. */
int64_t nextHostFrame (const PluginProcessor& p)
{
    auto timeline = p.hostTimeline;
    const auto position = timeline.next ({}, 0, rate, bpm);
    return position.hasValue() && position->getTimeInSamples().hasValue() ? *position->getTimeInSamples() : -1;
}

/** A bypassed block of numSamples, its buffer full of noise and its MIDI holding one note:
    the buffer comes back silent and the MIDI as it was. */
void runBypassed (PluginProcessor& p, int numSamples)
{
    juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), numSamples);
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.5f, numSamples);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);

    p.processBlockBypassed (buffer, midi);

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        ASSERT_EQ (buffer.getMagnitude (channel, 0, numSamples), 0.0f) << "channel " << channel;
    EXPECT_EQ (midi.getNumEvents(), 1);
}

class BypassedBlock : public testing::Test
{
protected:
    void SetUp() override
    {
        p = create ({ entry ("1 Kick/Kick A", "", 2000, 1) }, rate, 512);
        p->syncMode = true;
        p->freeBpm = 90.0f;
        // Offline: a slow test machine does not count as a stalled audio device.
        p->setNonRealtime (true);
        p->setNumSteps (0, kick, 16);
        for (int step = 0; step < 16; ++step)
            p->setSubstepVelocity (0, kick, step, 0, 1.0f);
    }

    void TearDown() override
    {
        if (p != nullptr)
            p->setPlayHead (nullptr);
    }

    std::unique_ptr<PluginProcessor> p;
};
} // namespace

TEST_F (BypassedBlock, TheHostsTimelineCountsEverySampleOfBothKindsOfBlock)
{
    // The host reports once, rolling, then runs the instance alternately on and off; a host
    // that stops while the instance is off reports the stop in a bypassed block.
    struct Case
    {
        const char* name;
        bool firstBypassed;
        std::vector<int> blocks;
        int stopBlock; // the bypassed block in which the host reports a stop; -1: none
    };
    const Case cases[] = {
        { "on first", false, { 512, 333, 1024, 77, 4096, 256, 1000, 2048, 64 }, -1 },
        { "off first", true, { 333, 512, 64, 4096, 1, 1024, 777, 128 }, -1 },
        { "a stop while off", false, { 256, 512, 1024, 300, 128, 2000, 512, 64, 999 }, 3 },
        { "a stop in the first block off", false, { 1024, 100, 1024, 512, 64 }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        FakePlayHead head;
        p->setPlayHead (&head);

        // The first block on starts on a sixteenth, where a bar note starts the bar at once.
        const int64_t startFrame = 96000 - (c.firstBypassed ? c.blocks[0] : 0);
        const int noteNumber = barNote (*p, 0);
        ASSERT_GE (noteNumber, 0);

        int64_t frame = startFrame;
        int64_t stoppedAt = -1;
        bool noteSent = false;

        for (size_t b = 0; b < c.blocks.size(); ++b)
        {
            SCOPED_TRACE (testing::Message() << "block " << b);
            const int n = c.blocks[b];
            const bool bypassed = (b % 2 == 0) == c.firstBypassed;
            ASSERT_TRUE (! ((int) b == c.stopBlock) || bypassed);

            head.hasPosition = b == 0 || (int) b == c.stopBlock;
            if (b == 0)
                head.info = lv2Position (startFrame, true);
            if ((int) b == c.stopBlock)
            {
                head.info = lv2Position (frame, false);
                stoppedAt = frame;
            }

            const bool rolling = stoppedAt < 0;
            const double playPositionBefore = p->playPosition;
            const bool playingBefore = p->isPlaying;

            if (bypassed)
            {
                runBypassed (*p, n);
                // The sequencer stays where it was.
                EXPECT_EQ (p->playPosition.get(), playPositionBefore);
                EXPECT_EQ ((bool) p->isPlaying, playingBefore);
            }
            else
            {
                juce::MidiBuffer midi;
                if (! noteSent)
                    midi.addEvent (juce::MidiMessage::noteOn (1, noteNumber, (juce::uint8) 100), 0);
                noteSent = true;
                process (*p, n, midi);

                // The held bar follows the host from where the host is in this block.
                if (rolling)
                {
                    ASSERT_TRUE (p->isPlaying);
                    EXPECT_NEAR (p->lastHostPpq, (double) frame / samplesPerQuarter, 1.0e-9);
                }
            }

            if (rolling)
                frame += n;

            EXPECT_EQ (nextHostFrame (*p), frame);
            EXPECT_EQ (p->hostPlaying.load(), rolling);
            EXPECT_EQ (p->hostBpm.load(), bpm);
            EXPECT_EQ (p->timeSigNumerator.get(), 3);
            EXPECT_EQ (p->timeSigDenominator.get(), 4);
        }
        EXPECT_EQ (stoppedAt >= 0, c.stopBlock >= 0);
        p->setPlayHead (nullptr);
    }
}

TEST_F (BypassedBlock, AHostThatKeepsCallingIsNotTakenForAStalledDevice)
{
    // A device that has not called for longer than the gap limit stops a held bar; a host that
    // runs the instance bypassed meanwhile has called all along.
    FakePlatform platform;
    p->setNonRealtime (false);
    p->syncMode = false;
    p->queuedBar = 1;
    process (*p, 256);
    ASSERT_TRUE (p->isPlaying);

    for (int b = 0; b < 4; ++b)
    {
        platform.milliseconds += 150;
        runBypassed (*p, 256);
    }
    platform.milliseconds += 150;
    process (*p, 256);
    EXPECT_TRUE (p->isPlaying);

    // Gone before the clock it reads.
    p.reset();
}
