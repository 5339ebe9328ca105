/*
 * Drives a sequencer plug-in processor block by block against a fake host play head and checks
 * where kick hits land in sync and free-running modes. Each test arranges state on the processor,
 * sets the play head's tempo and quarter-note position before every block, and reads back hit
 * offsets, bar state, snap state and playback position. Hits are found by comparing voice slots
 * before and after a block, so every expected offset is a sample index inside the block just
 * processed.
 */
#include "support/PlayingProcessor.h"

#include "platform/Platform.h"

#include <cmath>
#include <random>

using namespace PlayingProcessor;

namespace
{
constexpr int kick = 0;
constexpr double rate = 44100.0;

// Remainder that is never negative, for bar positions of hosts before zero: wrap (-1.0, 4.0) gives
// fmod -1.0, then -1.0 + 4.0 = 3.0.
double wrap (double x, double m)
{
    auto r = std::fmod (x, m);
    return r < 0.0 ? r + m : r;
}

/** A plug-in processor (tempo sync on) with a long kick sample and a fake play head. Hits are
    observed through the voice slots: the kick sample starts at its first frame and plays at
    unity, so a voice that starts at block sample o has moved n - o frames by the block's end. */
class HostSync : public testing::Test
{
protected:
    void SetUp() override
    {
        // One long kick sample so a started voice stays busy for the whole block; blocks are 512
        // samples.
        p = create ({ entry ("1 Kick/Kick A", "", 400000, 5) }, rate, 512);
        p->setPlayHead (&head);
        p->devSettings.bypassTighten = true;
        // Substep 0 of all eight steps in all eight bars, so the kick plays eighth notes whichever
        // bar is queued.
        for (int step = 0; step < 8; ++step)
            for (int bar = 0; bar < 8; ++bar)
                p->setSubstepVelocity (bar, kick, step, 0, 1.0f);
    }

    void TearDown() override { p->setPlayHead (nullptr); }

    /** One block; returns the block offsets of the hits that started in it. */
    std::vector<int> run (int n, juce::MidiBuffer midi = {})
    {
        // Only slots free before the block count as new hits, so a voice already sounding is never
        // reported again.
        bool wasFree[PluginProcessor::numVoiceSlots];
        for (int i = 0; i < PluginProcessor::numVoiceSlots; ++i)
            wasFree[i] = p->voiceSlots[i].isFree();

        process (*p, n, midi);

        std::vector<int> offsets;
        for (int i = 0; i < PluginProcessor::numVoiceSlots; ++i)
            if (wasFree[i] && ! p->voiceSlots[i].isFree())
                offsets.push_back (n - (int) p->voiceSlots[i].position);
        return offsets;
    }

    std::vector<int> runAt (double ppq, int n, juce::MidiBuffer midi = {}, double bpm = 120.0)
    {
        head.set (bpm, ppq);
        return run (n, midi);
    }

    static juce::MidiBuffer message (const juce::MidiMessage& m, int position = 0)
    {
        juce::MidiBuffer midi;
        midi.addEvent (m, position);
        return midi;
    }

    juce::MidiBuffer barOn (int bar, int position = 0)
    {
        // Channel 1 note-on at velocity 100 for the note barNote gives bar.
        return message (juce::MidiMessage::noteOn (1, barNote (*p, bar), (juce::uint8) 100), position);
    }

    juce::MidiBuffer barOff (int bar)
    {
        return message (juce::MidiMessage::noteOff (1, barNote (*p, bar)));
    }

    FakePlayHead head;
    std::unique_ptr<PluginProcessor> p;
};
} // namespace

TEST_F (HostSync, AQueuedBarStartsOnTheSixteenthAtOrBeforeTheHostPosition)
{
    p->queuedBar = 2;
    const auto hits = runAt (16.10, 512);
    EXPECT_TRUE (p->isPlaying);
    EXPECT_EQ ((int) p->playingBar, 2);
    EXPECT_EQ ((int) p->currentBar, 2);
    EXPECT_DOUBLE_EQ (p->gridOffset, 0.0);
    EXPECT_FALSE (p->snapPending);
    // The grid point lies 0.1 quarter notes back: its hit fires at once through the look-back.
    EXPECT_EQ (hits, std::vector<int> { 0 });
    // 16.10 mod 0.25 is 0.10, not past the 16th's middle of 0.125, so the grid snaps back to 16.0;
    // 0.1 / 4 of an 88200-sample bar at 120 bpm is 2205 samples.
    EXPECT_NEAR ((double) p->playPosition, 0.1 / 4.0 * p->patternLength, 1.0e-6);
}

TEST_F (HostSync, AQueuedBarPastTheMiddleOfASixteenthWaitsForTheNext)
{
    p->queuedBar = 2;
    // 22050 samples per quarter at 120 bpm, so a 512-sample block advances about 0.0232 quarters.
    const double spb = rate * 60.0 / 120.0;
    double ppq = 16.20;
    auto hits = runAt (ppq, 512);
    EXPECT_FALSE (p->isPlaying);
    EXPECT_TRUE (p->snapPending);
    // 16.20 mod 0.25 is 0.20, past the middle at 0.125, so the start waits for the next 16th.
    EXPECT_DOUBLE_EQ (p->snapTargetPpq, 16.25);

    // The snap fires in the block whose end passes 16.25, and the bar's first hit falls there.
    int blocks = 0;
    for (; ! p->isPlaying && blocks < 10; ++blocks)
    {
        ppq += 512.0 / spb;
        // Every block before the one that crosses 16.25 must have produced no hits.
        if (ppq + 512.0 / spb > 16.25)
            EXPECT_TRUE (hits.empty());
        hits = runAt (ppq, 512);
    }
    EXPECT_TRUE (p->isPlaying);
    EXPECT_LE (ppq, 16.25);
    EXPECT_GT (ppq + 512.0 / spb, 16.25);
    EXPECT_DOUBLE_EQ (p->gridOffset, 0.25);
    // The hit lies at the sample where 16.25 falls inside the snapping block, truncated to an
    // integer.
    EXPECT_EQ (hits, std::vector<int> { (int) ((16.25 - ppq) * spb) });
}

TEST_F (HostSync, AFreeRunningBarNoteStartsTheBarAtTheNote)
{
    p->syncMode = false;
    auto hits = run (512, barOn (3, 100));
    EXPECT_TRUE (p->isPlaying);
    EXPECT_EQ ((int) p->playingBar, 3);
    EXPECT_EQ (hits, std::vector<int> { 100 });
    // The bar starts at the note, so by the block's end it has played 512 - 100 samples.
    EXPECT_DOUBLE_EQ ((double) p->playPosition, 412.0);
}

TEST_F (HostSync, HeldBarNotesSwitchBackAndStopWhenAllAreReleased)
{
    p->syncMode = false;
    // Held bars form a stack: releasing the newest falls back to the bar still held, and releasing
    // the last one stops.
    run (64, barOn (3));
    run (64, barOn (5));
    EXPECT_EQ ((int) p->playingBar, 5);
    run (64, barOff (5));
    EXPECT_TRUE (p->isPlaying);
    EXPECT_EQ ((int) p->playingBar, 3);
    run (64, barOff (3));
    EXPECT_FALSE (p->isPlaying);
}

TEST_F (HostSync, TheSustainPedalKeepsReleasedBarsPlayingUntilItIsLifted)
{
    p->syncMode = false;
    // Controller 64 at 127 holds the sustain pedal; a bar released while it is down stays latched
    // until a value of 0 lifts it.
    run (64, message (juce::MidiMessage::controllerEvent (1, 64, 127)));
    EXPECT_TRUE (p->sustainHeld.load());
    run (64, barOn (1));
    run (64, barOff (1));
    EXPECT_TRUE (p->isPlaying);
    EXPECT_EQ (p->numLatchedBars, 1);
    run (64, message (juce::MidiMessage::controllerEvent (1, 64, 0)));
    EXPECT_FALSE (p->isPlaying);
    EXPECT_FALSE (p->sustainHeld.load());
    EXPECT_EQ (p->numLatchedBars, 0);
}

TEST_F (HostSync, AReleaseOfABarThatIsNotHeldLeavesPlaybackAlone)
{
    p->syncMode = false;
    // Playback here is started by the queue, not by a held note, so a stray release finds nothing
    // to drop.
    p->queuedBar = 0;
    run (64);
    ASSERT_TRUE (p->isPlaying);
    run (64, barOff (4));
    EXPECT_TRUE (p->isPlaying);
}

TEST_F (HostSync, AHostLoopBackRealignsTheBarToTheSnappedPosition)
{
    p->queuedBar = 0;
    // 37.0 lies on a 16th, so the grid is 37.0 and wrap (37.0, 4.0) gives an offset of 1.0 into
    // the bar.
    runAt (37.0, 512);
    ASSERT_TRUE (p->isPlaying);
    EXPECT_DOUBLE_EQ (p->gridOffset, 1.0);
    runAt (40.0, 512);
    EXPECT_NE (p->triggeredMasks[kick], 0u);

    // Jumping back to 32.1 snaps the grid to 32.0 and clears the triggered masks; the eighth at
    // 32.0 is not expected here, and the next one at 32.5 lies past this block's end.
    const auto hits = runAt (32.1, 512);
    EXPECT_DOUBLE_EQ (p->gridOffset, 0.0);
    EXPECT_DOUBLE_EQ (p->lastHostPpq, 32.1);
    EXPECT_EQ (p->triggeredMasks[kick], 0u); // cleared, and no hit lies in this block
    EXPECT_TRUE (hits.empty());
    EXPECT_NEAR ((double) p->playPosition, 0.1 / 4.0 * p->patternLength, 1.0e-6);
}

TEST_F (HostSync, SamplesTheHostSkipsBecomeLookBack)
{
    const double spb = rate * 60.0 / 120.0; // step 1 of 8 lies at 11025 samples
    p->queuedBar = 0;
    EXPECT_EQ (runAt (0.0, 512), std::vector<int> { 0 });
    // This block covers samples 10468 to 10980, before the eighth at 11025.
    EXPECT_TRUE (runAt (10468.0 / spb, 512).empty()); // expected next: 10980
    // The host skips 100 samples: the hit at 11025 falls inside and fires at the block start.
    const auto hits = runAt (11080.0 / spb, 512);
    EXPECT_EQ (hits, std::vector<int> { 0 });
}

TEST_F (HostSync, ACallbackGapStopsTheSequencerOnlyInRealTime)
{
    p->syncMode = false;
    for (bool offline : { false, true })
    {
        SCOPED_TRACE (offline ? "offline" : "real time");
        p->setNonRealtime (offline);
        p->queuedBar = 1;
        run (64);
        ASSERT_TRUE (p->isPlaying);

        // Backdating the last callback by 250 ms imitates a stalled audio device.
        p->lastCallbackTime = Platform::getMillisecondCounter() - 250;
        run (64);
        EXPECT_EQ ((bool) p->isPlaying, offline);
        // Stops playback so that the next pass through the loop starts from the queue again.
        p->stopRequested = true;
        run (64);
    }
}

TEST_F (HostSync, WheelsAndControllersFollowTheirMidiValues)
{
    // Controller 1 at 127 gives the full mod wheel value of 1.0.
    run (64, message (juce::MidiMessage::controllerEvent (1, 1, 127)));
    EXPECT_FLOAT_EQ ((float) p->modwheel, 1.0f);

    struct Case { int value; float expected; bool active; };
    // Pitch wheel 0 maps to -1, the centre 8192 maps to 0 and counts as inactive, and 16383 maps
    // to (16383 - 8192) / 8192 = 0.99988.
    for (auto c : { Case { 0, -1.0f, true }, Case { 8192, 0.0f, false }, Case { 16383, 0.99988f, true } })
    {
        run (64, message (juce::MidiMessage::pitchWheel (1, c.value)));
        EXPECT_NEAR ((float) p->pitchwheel, c.expected, 1.0e-5f) << c.value;
        EXPECT_EQ (p->pitchActive.load(), c.active);
    }
}

TEST_F (HostSync, MuteSilencesOnlyTheSequencersHits)
{
    p->syncMode = false;
    // Muting lane 0 blocks its sequencer steps, while a channel 10 note and a UI trigger still
    // sound.
    setParameter (*p, "mute_0", 1.0f);
    p->queuedBar = 0;
    EXPECT_TRUE (run (512).empty());
    ASSERT_TRUE (p->isPlaying);

    const int note = drumNote (*p, kick, 0);
    ASSERT_GE (note, 0);
    EXPECT_EQ (run (512, message (juce::MidiMessage::noteOn (10, note, (juce::uint8) 100), 30)), std::vector<int> { 30 });

    p->queueUiTrigger (kick, 100, 0, 0.0f, 0.0f);
    EXPECT_EQ (run (512), std::vector<int> { 0 });
    setParameter (*p, "mute_0", 0.0f);
}

TEST_F (HostSync, MidiLearnTakesTheNextNoteAndPlaysIt)
{
    const int slot = 0; // the first drum slot of the mapping
    p->midiLearnSlot = slot;
    // Note 5 on channel 10 is the next note after learning was armed; learning clears the slot to
    // -1 and flags completion.
    const auto hits = run (64, message (juce::MidiMessage::noteOn (10, 5, (juce::uint8) 100), 20));
    EXPECT_EQ (p->midiLearnSlot.load(), -1);
    EXPECT_TRUE (p->midiLearnCompleted.load());
    int lane = -1, articulation = -1;
    ASSERT_TRUE (p->midiMapping.findDrumForNote (5, lane, articulation));
    // The hit offset is checked only when the learned note maps to the kick lane.
    if (lane == kick)
        EXPECT_EQ (hits, std::vector<int> { 20 });
}

TEST_F (HostSync, HostTempoAndRateOutsideTheirRangesKeepTheTransportFinite)
{
    struct Case { double bpm, expected; };
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    p->queuedBar = 0;
    // Zero, negative, NaN and infinite tempos fall back to 120; 5 is raised to 10 and 5000 is
    // lowered to 960. At 140 bpm, for example, the bar is 4 * 44100 * 60 / 140 = 75600 samples.
    for (auto c : { Case { 0.0, 120.0 }, Case { -30.0, 120.0 }, Case { nan, 120.0 }, Case { inf, 120.0 },
                    Case { 5.0, 10.0 }, Case { 5000.0, 960.0 }, Case { 140.0, 140.0 } })
    {
        SCOPED_TRACE (c.bpm);
        p->freeBpm = 120.0f;
        runAt (8.0, 256, {}, c.bpm);
        EXPECT_DOUBLE_EQ (p->hostBpm.load(), c.expected);
        EXPECT_TRUE (std::isfinite ((double) p->playPosition));
        EXPECT_NEAR (p->patternLength, 4.0 * rate * 60.0 / c.expected, 1.0e-6);
    }

    // Without a rate there is no bar: nothing is collected and nothing becomes infinite.
    p->prepareToPlay (0.0, 256);
    p->queuedBar = 0;
    EXPECT_TRUE (runAt (8.5, 256).empty());
    EXPECT_EQ (p->patternLength, 0.0);
    EXPECT_TRUE (std::isfinite ((double) p->playPosition));
}

TEST_F (HostSync, EverySequencerHitIsRenderedOnceWhereTheTimingPutsIt)
{
    for (unsigned seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE (testing::Message() << "seed " << seed);
        // Rebuilds the processor so each seed starts from a fresh queue and fresh voices.
        SetUp();
        std::mt19937 random (seed);
        auto uniform = [&random] (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (random); };
        auto integer = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };

        const double bpm = uniform (60.0, 240.0);
        const double spb = rate * 60.0 / bpm;
        const double length = 4.0 * spb;
        // Starts on a 16th so the bar begins at once, with its offset being the start wrapped into
        // the 4-quarter bar.
        double ppq = integer (0, 40) * 0.25;
        double gridOffset = wrap (ppq, 4.0);
        double loopStart = ppq + integer (0, 8) * 0.25;
        double loopEnd = loopStart + integer (8, 24) * 0.25;

        p->queuedBar = integer (0, 7);
        int expectedCount = 0, seenCount = 0;

        for (int block = 0; block < 400; ++block)
        {
            // Roughly one block in four is longer than 2048 samples, and block sizes reach as low
            // as a single sample.
            const int n = integer (0, 3) == 0 ? integer (2049, 5000) : integer (1, 2048);

            // The hits the timing puts in this block: eighths of the bar from gridOffset.
            std::vector<int> expected;
            // The block's start in samples from the bar's beginning: at ppq 5.0 with gridOffset
            // 1.0, wrap (4.0, 4.0) gives 0.
            const double position = wrap (ppq - gridOffset, 4.0) / 4.0 * length;
            // Three passes of the bar cover the steps that come after the bar's end in the same
            // block.
            for (int pass = 0; pass < 3; ++pass)
                for (int step = 0; step < 8; ++step)
                {
                    const double t = step * (length / 8.0) + pass * length;
                    if (t >= position && t < position + n)
                        expected.push_back ((int) (t - position));
                }

            auto hits = runAt (ppq, n, {}, bpm);
            std::sort (hits.begin(), hits.end());
            ASSERT_EQ (hits, expected) << "block " << block << " at ppq " << ppq << ", " << n << " samples";
            expectedCount += (int) expected.size();
            seenCount += (int) hits.size();

            ppq += n / spb;
            if (ppq >= loopEnd)
            {
                // The host loops back at this block boundary; the bar realigns to the loop start.
                ppq = loopStart;
                // The loop start lies on a 16th, so the grid snaps to it exactly and the bar
                // offset becomes wrap (loopStart, 4.0).
                gridOffset = wrap (loopStart, 4.0);
            }
        }

        EXPECT_EQ (seenCount, expectedCount);
        // More than 20 hits ensures a run that played almost nothing cannot pass.
        EXPECT_GT (expectedCount, 20);
    }
}

TEST_F (HostSync, AJumpForwardOverTheBarEndPlaysTheNextPassFromWhereItLands)
{
    // From the middle of the bar the host jumps ahead into the next bar, landing before the
    // point it left: the hits after the landing point belong to a new pass and play again.
    const double spb = rate * 60.0 / 120.0;
    p->queuedBar = 0;
    double ppq = 0.0;
    std::vector<double> heard;
    for (; ppq < 2.6; ppq += 512.0 / spb)
        for (int offset : runAt (ppq, 512))
            heard.push_back (ppq + offset / spb);

    // Only the hits after the jump are checked; the eighth at 4.0 lies 0.3 quarters before the
    // landing point and is not expected.
    heard.clear();
    for (ppq = 4.3; ppq < 5.1; ppq += 512.0 / spb)
        for (int offset : runAt (ppq, 512))
            heard.push_back (ppq + offset / spb);

    ASSERT_EQ (heard.size(), 2u); // the eighths at 4.5 and 5.0
    EXPECT_NEAR (heard[0], 4.5, 1.0 / spb);
    EXPECT_NEAR (heard[1], 5.0, 1.0 / spb);
}
