/*
 * Checks the step sequencer's timing rules: bar length from tempo, time signature and speed; the
 * processor's limits on playback speed and swing division; hit times with feel and swing; trigger
 * collection; and play-head advance with wrap. expectedHitTime restates the hit-time rule on its
 * own so cases can be compared with StepSequencer::getHitTime. Collection is driven the way a
 * caller drives it: each block calls collectTriggers, then advancePosition, passing back the same
 * masks array, look-back value and position, which carry the state from block to block.
 * checkFreeRunning does this over random block sizes and checks that every hit fires once, at its
 * exact sample.
 */
#include "support/TestEnvironment.h"

#include "processor/PluginProcessor.h"
#include "processor/StepSequencer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>

namespace
{
using Bar = LanePattern[PatternStore::numLanes];

/** The hit-time rule worked out on its own, in double precision: grid place, feel push of up to
    a quarter substep (positive earlier), swing delay on a triangle between the division's
    grid points, limited to 0 .. length - 1. */
double expectedHitTime (double length, double beatsPerBar, int numSteps, int numSubsteps, int step, int substep,
                        double feel, double swing = 0.0, int divisionTicks = 240)
{
    // Worked example: length 96000, 8 steps of 2 substeps, step 3 substep 1, feel 0.5 gives
    // stepLength 12000, substepLength 6000 and t = 36000 + 6000 - 750 = 41250.
    const double stepLength = length / numSteps;
    const double substepLength = stepLength / numSubsteps;
    double t = step * stepLength + substep * substepLength - feel * substepLength / 4.0;

    if (swing > 0.0)
    {
        // Swing is measured at 960 ticks per beat, so a 4/4 bar has 3840 ticks; the cast truncates
        // the tick toward zero.
        const double ticksPerBar = beatsPerBar * 960.0;
        const long tick = (long) (t / length * ticksPerBar);
        // r is the place within one pair of division cells; with divisionTicks 240, r runs 0..479
        // and the swing window is 120 <= r < 360.
        const long r = tick % (2 * divisionTicks);
        const long half = divisionTicks / 2;

        if (r >= half && r < divisionTicks + half)
        {
            // w rises from 0 at half to 1 on the off-beat, then falls back to 0 at divisionTicks +
            // half; for 240, tick 180 gives w = 60 / 120 = 0.5 and tick 240 gives 1.
            const double w = r < divisionTicks ? double (r - half) / double (divisionTicks - half)
                                               : double (divisionTicks + half - r) / double (half);
            // At w = 1 the delay is swing x 0.48 x divisionTicks ticks, converted to samples:
            // swing 1 at 240 gives 115.2 ticks, which is 2880 samples in a 96000-sample 4/4 bar.
            t += swing * w * divisionTicks * 0.48 / ticksPerBar * length;
        }
    }

    // The negated comparison sends a NaN time to 0, as well as any time pushed before the bar.
    if (! (t >= 0.0))
        return 0.0;
    // The bar's last sample is length - 1, so no hit lands on the next bar's start.
    return std::min (t, length - 1.0);
}

// Builds only the BarTiming fields these tests use; the swing cases below treat division 2 as the
// 240-tick division.
BarTiming timingOf (double length, double beatsPerBar = 4.0, float swing = 0.0f, int division = 2)
{
    BarTiming timing;
    timing.patternLength = length;
    timing.beatsPerBar = beatsPerBar;
    timing.swing = swing;
    timing.swingDivision = division;
    return timing;
}

// Writes the hit into the slot whether or not the slot lies within the lane's current step and
// substep counts.
void setHit (LanePattern& lane, int step, int substep, float velocity, float feel = 0.0f)
{
    lane.substeps[step][substep].velocity = velocity;
    lane.substeps[step][substep].feel = feel;
}

double hitTimeOf (const LanePattern& lane, int step, int substep, const BarTiming& timing)
{
    // Derives the step and substep lengths from the bar length and the lane's counts, so each case
    // only has to set the counts.
    const double stepLength = timing.patternLength / (int) lane.numSteps;
    return StepSequencer::getHitTime (lane, step, substep, stepLength, stepLength / (int) lane.numSubsteps[step], timing);
}
} // namespace

TEST (SequencerTiming, BarLengthFollowsTempoTimeSignatureAndSpeed)
{
    // beats counts quarter notes, numerator x 4 / denominator, so 6/8 gives 3 and 7/8 gives 3.5;
    // length is beats x rate x 60 / bpm / speed, for example 4 x 48000 x 60 / 120 = 96000, halved
    // at speed 2.
    struct Case { int numerator, denominator; double bpm, rate; float speed; double beats, length; };
    const Case cases[] = {
        { 4, 4, 120.0, 48000.0, 1.0f, 4.0, 96000.0 },
        { 6, 8, 120.0, 48000.0, 1.0f, 3.0, 72000.0 },
        { 3, 4, 90.0, 44100.0, 1.0f, 3.0, 3.0 * 44100.0 * 60.0 / 90.0 },
        { 4, 4, 120.0, 48000.0, 2.0f, 4.0, 48000.0 },
        { 4, 4, 120.0, 48000.0, 0.5f, 4.0, 192000.0 },
        { 7, 8, 133.0, 44100.0, 1.0f, 3.5, 3.5 * 44100.0 * 60.0 / 133.0 },
        { 1, 16, 960.0, 48000.0, 2.0f, 0.25, 375.0 },
    };

    auto processor = TestEnvironment::createProcessor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.numerator << "/" << c.denominator << " at " << c.bpm << " bpm, speed " << c.speed);
        // Each case overwrites all four inputs on the same processor, so no case depends on the
        // one before it.
        processor->timeSigNumerator = c.numerator;
        processor->timeSigDenominator = c.denominator;
        processor->sampleRate = c.rate;
        processor->playbackSpeed = c.speed;

        EXPECT_DOUBLE_EQ (processor->getBeatsPerBar(), c.beats);
        EXPECT_NEAR (processor->getPatternLengthFor (c.bpm), c.length, 1.0e-6);
    }

    // No tempo, no length: the sequencer then collects nothing.
    EXPECT_EQ (StepSequencer::getBarLength (4.0, 48000.0, 0.0, 1.0), 0.0);
    // A NaN tempo is expected to give 0, like a zero tempo, and not a NaN length.
    EXPECT_EQ (StepSequencer::getBarLength (4.0, 48000.0, std::nan (""), 1.0), 0.0);
}

TEST (SequencerTiming, PlaybackSpeedAndSwingDivisionStayInRange)
{
    auto processor = TestEnvironment::createProcessor();

    struct Case { float written, stored; };
    // Reading back gives the stored value, not the written one: 1.2 is stored as 1, 0 as 0.5, 40
    // as 2 and NaN as 1.
    for (auto c : { Case { 0.5f, 0.5f }, Case { 2.0f, 2.0f }, Case { 0.0f, 0.5f }, Case { 1.2f, 1.0f },
                    Case { 40.0f, 2.0f }, Case { std::nanf (""), 1.0f } })
    {
        processor->playbackSpeed = c.written;
        EXPECT_EQ ((float) processor->playbackSpeed, c.stored) << c.written;
    }

    // The swing division is kept within 0..3: 7 is stored as 3 and -1 as 0.
    processor->swingDivision = 7;
    EXPECT_EQ ((int) processor->swingDivision, 3);
    processor->swingDivision = -1;
    EXPECT_EQ ((int) processor->swingDivision, 0);
}

TEST (SequencerTiming, HitTimesFollowTheGridAndTheFeel)
{
    LanePattern lane;
    const auto timing = timingOf (96000.0);

    // Eight steps of one substep: step 3 lies at 36000.
    EXPECT_DOUBLE_EQ (hitTimeOf (lane, 3, 0, timing), 36000.0);

    struct Case { int numSteps, numSubsteps, step, substep; float feel; };
    const Case cases[] = {
        { 8, 2, 3, 1, 0.5f },   // pushed earlier by an eighth of a substep
        { 16, 4, 7, 2, -1.0f }, // pulled later by a quarter substep
        { 12, 3, 11, 2, 0.3f },
        { 5, 1, 4, 0, -0.7f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.numSteps << " steps, step " << c.step << "." << c.substep << " feel " << c.feel);
        // The lane is reused. Each case sets the step count and only its own step's substep count;
        // hits from earlier cases stay in place but are never queried.
        lane.numSteps = c.numSteps;
        lane.numSubsteps[c.step] = c.numSubsteps;
        setHit (lane, c.step, c.substep, 1.0f, c.feel);
        // The reference here has no swing, so only grid and feel are checked; for example 16 x 4,
        // step 7 substep 2, feel -1 is 42000 + 3000 + 375 = 45375.
        EXPECT_NEAR (hitTimeOf (lane, c.step, c.substep, timing),
                     expectedHitTime (96000.0, 4.0, c.numSteps, c.numSubsteps, c.step, c.substep, c.feel), 1.0e-6);
    }

    // Feel 1 on the very first substep would fall before the bar: it sounds at 0.
    setHit (lane, 0, 0, 1.0f, 1.0f);
    // Feel 1 moves the hit a quarter substep before 0, and the time is clamped to 0 instead of
    // wrapping to the previous bar's end.
    EXPECT_EQ (hitTimeOf (lane, 0, 0, timing), 0.0);
}

TEST (SequencerTiming, SwingDelaysOnlyTheOffBeatsOfItsDivision)
{
    constexpr double length = 96000.0; // 4/4: 3840 ticks, 25 samples per tick
    // At 25 samples per tick, the tick delays in the cases convert to samples.
    constexpr double samplesPerTick = length / 3840.0;

    // delayTicks is the expected swing delay. With 16 steps of one substep, step 1 is tick 240,
    // the off-beat of the 240-tick division, and gets the full 115.2 ticks; step 6 is tick 1440, r
    // = 0, and gets none.
    struct Case { int division; float swing; int numSteps, numSubsteps, step, substep; double delayTicks; };
    // Division 0 is 960 ticks, 1 is 480, 2 is 240 and 3 is 120. At 480 the window is 240 <= r <
    // 720, so a sixteenth at tick 240 sits on its lower edge, where w is 0. At 120, step 5 substep
    // 1 of 16 x 2 is tick 1320, r = 120, the off-beat.
    const Case cases[] = {
        // 1/16 (240 ticks): the second sixteenth of each eighth moves by 0.48 x 240 ticks.
        { 2, 1.0f, 16, 1, 1, 0, 115.2 },
        { 2, 1.0f, 16, 1, 7, 0, 115.2 },
        { 2, 0.5f, 16, 1, 13, 0, 57.6 },
        { 2, 1.0f, 16, 1, 0, 0, 0.0 },
        { 2, 1.0f, 16, 1, 6, 0, 0.0 },
        // Between the grid and the off-beat the delay follows a triangle: halfway, half the delay.
        { 2, 1.0f, 16, 4, 0, 3, 57.6 },  // tick 180
        { 2, 1.0f, 16, 4, 1, 1, 57.6 },  // tick 300
        { 2, 1.0f, 16, 4, 1, 2, 0.0 },   // tick 360: back on the grid side
        // 1/8 (480 ticks): eighth off-beats move by 230.4 ticks, sixteenths stay.
        { 1, 1.0f, 8, 1, 1, 0, 230.4 },
        { 1, 1.0f, 16, 1, 1, 0, 0.0 },
        // 1/4 (960 ticks) and 1/32 (120 ticks).
        { 0, 1.0f, 4, 1, 3, 0, 460.8 },
        { 3, 1.0f, 16, 2, 5, 1, 57.6 },
        { 3, 1.0f, 16, 1, 5, 0, 0.0 },
        // Any other division counts as 1/16.
        { 9, 1.0f, 16, 1, 3, 0, 115.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "division " << c.division << ", swing " << c.swing << ", "
                                         << c.numSteps << "x" << c.numSubsteps << " step " << c.step << "." << c.substep);
        // A fresh lane for each case, so the one hit set here is the only hit.
        LanePattern lane;
        lane.numSteps = c.numSteps;
        lane.numSubsteps[c.step] = c.numSubsteps;
        setHit (lane, c.step, c.substep, 1.0f);

        // The unswung grid place is computed directly, so only the delay comes from the case
        // table.
        const double grid = c.step * length / c.numSteps + c.substep * length / c.numSteps / c.numSubsteps;
        EXPECT_NEAR (hitTimeOf (lane, c.step, c.substep, timingOf (length, 4.0, c.swing, c.division)),
                     grid + c.delayTicks * samplesPerTick, 1.0e-3);
    }

    // 3/4: 2880 ticks per bar; the second sixteenth still moves by 115.2 ticks.
    LanePattern lane;
    lane.numSteps = 12;
    setHit (lane, 1, 0, 1.0f);
    // 12 steps in 72000 samples put step 1 at 6000, tick 240 of 2880, so the delay is 115.2 ticks
    // of 25 samples, which is 2880 samples.
    EXPECT_NEAR (hitTimeOf (lane, 1, 0, timingOf (72000.0, 3.0, 1.0f, 2)), 6000.0 + 115.2 * 72000.0 / 2880.0, 1.0e-3);

    // Swing never pushes a hit past the bar's last sample.
    lane.numSteps = 1;
    lane.numSubsteps[0] = 4;
    setHit (lane, 0, 3, 1.0f, -1.0f);
    // Traced through expectedHitTime, substep 3 at 75 plus the feel delay of 6.25 is 81.25, tick
    // 3120, on the falling side with w = 0.5, so swing adds 6 and the hit lands at 87.25, under
    // the bound of length - 1 = 99.
    EXPECT_LE (hitTimeOf (lane, 0, 3, timingOf (100.0, 4.0, 1.0f, 0)), 99.0);
}

TEST (SequencerTiming, TriggersCarryTheSubstepValues)
{
    // Every lane of a default Bar has eight steps, so in 96000 samples step 2 lies at 24000.
    Bar bar;
    bar[4].articulation[2] = 1;
    bar[4].substeps[2][0].velocity = 0.5f;
    bar[4].substeps[2][0].spread = -0.25f;
    bar[4].substeps[2][0].tune = 0.75f;
    bar[6].substeps[0][0].velocity = 0.005f; // truncates to velocity 0, still a hit

    auto triggers = StepSequencer::makeTriggerList();
    uint64_t masks[PatternStore::numLanes] {};
    double lookback = 0.0;
    // One 30000-sample block from position 0 covers both hits: lane 6's at 0 and lane 4's at
    // 24000.
    StepSequencer::collectTriggers (bar, timingOf (96000.0), 0.0, lookback, masks, 30000, triggers);

    ASSERT_EQ (triggers.size(), 2u);
    // Lane 4's hit at 24000 comes before lane 6's hit at 0, so the list is not in time order.
    EXPECT_EQ (triggers[0].lane, 4);
    EXPECT_EQ (triggers[0].sampleOffset, 24000);
    EXPECT_EQ (triggers[0].articulation, 1);
    // The float velocity is scaled and truncated: 0.5 is expected as 63 and 0.005 as 0.
    EXPECT_EQ (triggers[0].velocity, 63);
    EXPECT_EQ (triggers[0].spread, -0.25f);
    EXPECT_EQ (triggers[0].tune, 0.75f);
    EXPECT_EQ (triggers[1].lane, 6);
    EXPECT_EQ (triggers[1].velocity, 0);
    // Lane 4 gains exactly one mask bit, bit 8, for step 2 substep 0; lane 6's mask is not
    // checked.
    EXPECT_EQ (masks[4], uint64_t { 1 } << 8);
}

TEST (SequencerTiming, LookBackFiresHitsJustBeforeTheStartOnceAtTheFirstSample)
{
    Bar bar;
    bar[0].numSteps = 16; // 6000 samples per step
    setHit (bar[0], 0, 0, 1.0f);
    setHit (bar[0], 1, 0, 1.0f);
    bar[1].numSteps = 16;
    setHit (bar[1], 1, 0, 1.0f);

    auto triggers = StepSequencer::makeTriggerList();
    uint64_t masks[PatternStore::numLanes] {};

    // A bar started on the grid 6100 samples after its first hit: the look-back reaches the
    // hits at 0 and 6000; they sound at offset 0.
    double lookback = 6100.0;
    // The window runs from 6100 - 6100 = 0 to the block end at 6612, so lane 0's hits at 0 and
    // 6000 and lane 1's hit at 6000 all fall inside it; hits already behind the position sound at
    // the block's first sample.
    StepSequencer::collectTriggers (bar, timingOf (96000.0), 6100.0, lookback, masks, 512, triggers);
    ASSERT_EQ (triggers.size(), 3u);
    for (const auto& t : triggers)
        EXPECT_EQ (t.sampleOffset, 0);
    EXPECT_EQ (lookback, 0.0) << "the look-back is one-shot";

    // A shorter look-back reaches only the hits at 6000.
    std::fill (std::begin (masks), std::end (masks), uint64_t { 0 });
    lookback = 50.0;
    // From 6040, a 50-sample look-back starts at 5990: it misses the hit at 0 but takes the two at
    // 6000.
    StepSequencer::collectTriggers (bar, timingOf (96000.0), 6040.0, lookback, masks, 512, triggers);
    ASSERT_EQ (triggers.size(), 2u);
    EXPECT_EQ (triggers[0].lane, 0);
    EXPECT_EQ (triggers[1].lane, 1);

    // A host skip that looks back over hits already played does not play them again.
    lookback = 200.0;
    // The masks from the previous call are kept, so both hits at 6000 are marked as fired, and the
    // hit at 0 lies before 5900.
    StepSequencer::collectTriggers (bar, timingOf (96000.0), 6100.0, lookback, masks, 512, triggers);
    EXPECT_TRUE (triggers.empty());

    // A look-back never reaches before the bar start.
    std::fill (std::begin (masks), std::end (masks), uint64_t { 0 });
    Bar late;
    setHit (late[0], 7, 0, 1.0f, -1.0f); // 84000 + 3000
    lookback = 5000.0;
    // From position 1000, a 5000-sample look-back would reach -4000; it stops at 0 instead of
    // reaching the hit at 87000 of the previous pass.
    StepSequencer::collectTriggers (late, timingOf (96000.0), 1000.0, lookback, masks, 512, triggers);
    EXPECT_TRUE (triggers.empty());
}

TEST (SequencerTiming, AHitAtTheBarStartFiresOnceAcrossTheWrap)
{
    auto processor = TestEnvironment::createProcessor();
    processor->patternLength = 96000.0;
    processor->patterns[0][0].substeps[0][0].velocity = 1.0f;
    // 100 samples before the bar end, so a 512-sample block wraps and the hit at 0 falls at offset
    // 100.
    processor->playPosition = 96000.0 - 100.0;

    // Taken before collecting, so any growth of the list during either call shows up below.
    const auto capacity = processor->pendingTriggers.capacity();

    processor->collectTriggers (512);
    ASSERT_EQ (processor->pendingTriggers.size(), 1u);
    EXPECT_EQ (processor->pendingTriggers[0].sampleOffset, 100);
    processor->advancePlayhead (512);
    // 95900 + 512 - 96000 = 412; with the default eight steps of 12000 samples, 412 lies in step
    // 0.
    EXPECT_DOUBLE_EQ (processor->playPosition, 412.0);
    EXPECT_EQ (processor->currentStep, 0);

    // The next block starts at 412, past the hit that already fired, so nothing is collected.
    processor->collectTriggers (512);
    EXPECT_TRUE (processor->pendingTriggers.empty());
    EXPECT_EQ (processor->pendingTriggers.capacity(), capacity) << "the trigger list never reallocates";
}

TEST (SequencerTiming, AdvancingMovesThePositionUnlessHeld)
{
    auto processor = TestEnvironment::createProcessor();
    processor->patternLength = 96000.0;
    processor->patterns[0][0].numSteps = 8;

    processor->playPosition = 35000.0;
    processor->advancePlayhead (1000);
    // 36000 / 12000 gives step 3.
    EXPECT_DOUBLE_EQ (processor->playPosition, 36000.0);
    EXPECT_EQ (processor->currentStep, 3);

    // While held, the position stays put, but currentStep still follows it: 50000 / 12000 is step
    // 4.
    processor->holdPosition = true;
    processor->playPosition = 50000.0;
    processor->advancePlayhead (1000);
    EXPECT_DOUBLE_EQ (processor->playPosition, 50000.0);
    EXPECT_EQ (processor->currentStep, 4);

    // A bar started by a note later in the block has a negative position: the play-head still
    // shows a step of the bar.
    processor->holdPosition = false;
    processor->playPosition = -30000.0;
    processor->advancePlayhead (0);
    EXPECT_GE ((int) processor->currentStep, 0);
    EXPECT_LT ((int) processor->currentStep, 8);

    // A block several bars long wraps as often as it crosses the bar end.
    processor->patternLength = 375.0;
    processor->playPosition = 300.0;
    // A mask bit set before the advance shows that a wrap clears the fired marks for the new pass.
    processor->triggeredMasks[2] = 5;
    processor->advancePlayhead (2048);
    // 300 + 2048 = 2348 crosses the bar end six times and ends at 98.
    EXPECT_DOUBLE_EQ (processor->playPosition, std::fmod (2348.0, 375.0));
    EXPECT_EQ (processor->triggeredMasks[2], 0u);
}

namespace
{
// One fired trigger, with its sample counted from the start of the run.
struct Fired
{
    int lane;
    int64_t sample;
    int velocity;
};

/** Runs the sequencer free from position 0 for `numBars` bars in blocks of random size and
    checks that every hit fired exactly once, at the sample of its bar start plus its hit time. */
void checkFreeRunning (const Bar& bar, double length, double beatsPerBar, float swing, int maxBlock, unsigned seed)
{
    const int numBars = 100;
    const auto timing = timingOf (length, beatsPerBar, swing, 2);

    std::mt19937 random (seed);
    // Block sizes from 1 to maxBlock vary where block edges fall against hits and bar ends.
    std::uniform_int_distribution<int> blockSize (1, maxBlock);

    auto triggers = StepSequencer::makeTriggerList();
    uint64_t masks[PatternStore::numLanes] {};
    double lookback = 0.0;
    double position = 0.0;
    int64_t blockStart = 0;
    const auto totalSamples = (int64_t) std::floor (numBars * length);

    std::vector<Fired> fired;

    while (blockStart < totalSamples)
    {
        // The last block is cut short so the run ends exactly at totalSamples.
        const int n = (int) std::min<int64_t> (blockSize (random), totalSamples - blockStart);
        StepSequencer::collectTriggers (bar, timing, position, lookback, masks, n, triggers);

        for (const auto& t : triggers)
        {
            // Every offset must lie inside the block just processed, whether it came from the
            // look-back or from a wrap.
            ASSERT_GE (t.sampleOffset, 0);
            ASSERT_LT (t.sampleOffset, n);
            fired.push_back ({ t.lane, blockStart + t.sampleOffset, t.velocity });
        }

        // advancePosition wraps at the bar end and, as the wrap test above shows, clears the
        // masks, so the next pass can fire its hits again.
        position = StepSequencer::advancePosition (position, length, n, masks);
        blockStart += n;
    }

    // Expected: every hit of every bar that starts before the end of the run.
    std::map<int, std::vector<double>> expected;

    for (int k = 0; k < numBars + 1; ++k)
    {
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        {
            const auto& l = bar[lane];
            for (int step = 0; step < l.numSteps; ++step)
                for (int sub = 0; sub < l.numSubsteps[step]; ++sub)
                    if (l.substeps[step][sub].velocity > 0.0f)
                    {
                        // The reference uses 240 ticks to match division 2, with the bar's own
                        // feel and the run's swing, so the expected times do not depend on
                        // StepSequencer.
                        const auto at = k * length
                                      + expectedHitTime (length, beatsPerBar, l.numSteps, l.numSubsteps[step], step, sub,
                                                         l.substeps[step][sub].feel, swing, 240);
                        if (at < (double) totalSamples)
                            expected[lane].push_back (at);
                    }
        }
    }

    std::map<int, std::vector<int64_t>> actual;
    for (const auto& f : fired)
        actual[f.lane].push_back (f.sample);

    for (auto& [lane, times] : expected)
    {
        SCOPED_TRACE (testing::Message() << "lane " << lane);
        // Both lists are sorted per lane, so the i-th expected time is paired with the i-th fired
        // sample whatever order the triggers came out in.
        std::sort (times.begin(), times.end());
        // Indexing actual adds an empty list for any expected lane that fired nothing, so the size
        // check then fails for that lane.
        auto& got = actual[lane];
        std::sort (got.begin(), got.end());
        ASSERT_EQ (got.size(), times.size()) << "every hit exactly once";

        for (size_t i = 0; i < times.size(); ++i)
        {
            const auto exact = times[i];
            // A time within 1e-3 of a whole sample may land on either side of it after the
            // position's floating-point sums, so one sample of slack is allowed; any other time
            // must fire at its floor, for example 1234.6 at sample 1234.
            const auto nearInteger = std::abs (exact - std::round (exact)) < 1.0e-3;
            if (nearInteger)
                EXPECT_NEAR ((double) got[i], exact, 1.0) << "hit " << i;
            else
                EXPECT_EQ (got[i], (int64_t) std::floor (exact)) << "hit " << i << " due at " << exact;
        }
    }

    // actual already has an entry for every expected lane, so a larger size means some lane fired
    // that has no hits.
    EXPECT_EQ (actual.size(), expected.size());
}

void fillRandomBar (Bar& bar, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_int_distribution<int> steps (1, 16), subs (1, 4);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f), bipolar (-1.0f, 1.0f);

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        // Every step slot up to maxSteps gets a substep count and random hits, including slots
        // past numSteps and substeps past numSubsteps; checkFreeRunning expects none of those to
        // fire. Velocities start at 0.01, so each placed hit counts.
        bar[lane].numSteps = steps (random);
        for (int step = 0; step < LanePattern::maxSteps; ++step)
        {
            bar[lane].numSubsteps[step] = subs (random);
            for (int sub = 0; sub < LanePattern::maxSubsteps; ++sub)
                if (unit (random) < 0.5f)
                    setHit (bar[lane], step, sub, 0.01f + unit (random), bipolar (random));
        }
    }
}
} // namespace

TEST (SequencerTiming, FreeRunningBarsFireEveryHitOnceAtItsSample)
{
    struct Case { const char* what; double length; double beatsPerBar; float swing; int maxBlock; };
    // The third case gives 375 samples per bar, so most blocks hold several passes of the bar.
    const Case cases[] = {
        { "4/4 at 133 bpm, 44.1 kHz", 4.0 * 44100.0 * 60.0 / 133.0, 4.0, 0.0f, 4096 },
        { "7/8 at 97 bpm with swing", 3.5 * 48000.0 * 60.0 / 97.0, 3.5, 0.6f, 2048 },
        { "1/16 at 960 bpm, speed 2: bars shorter than a block", 0.25 * 48000.0 * 60.0 / 960.0 / 2.0, 0.25, 0.0f, 2048 },
        { "1/16 at 999 bpm, speed 2, swing", 0.25 * 44100.0 * 60.0 / 999.0 / 2.0, 0.25, 1.0f, 4096 },
    };

    unsigned seed = 1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Bar bar;
        fillRandomBar (bar, seed);
        // The block-size seed differs from the bar seed, and both change from case to case.
        checkFreeRunning (bar, c.length, c.beatsPerBar, c.swing, c.maxBlock, seed * 7919u);
        ++seed;
    }
}

TEST (SequencerTiming, TheSwingParameterAndDivisionReachThePlayingBar)
{
    auto processor = TestEnvironment::createProcessor();
    processor->patternLength = 96000.0;
    // playingBar picks which stored bar is collected; lane 2 of bar 3 gets one hit at step 1,
    // sample 6000 of 96000.
    processor->playingBar = 3;
    auto& lane = processor->patterns[3][2];
    lane.numSteps = 16;
    lane.substeps[1][0].velocity = 1.0f;

    struct Case { float swing; int division; int offset; };
    const Case cases[] = {
        { 0.0f, 2, 6000 },
        { 1.0f, 2, 6000 + 2880 }, // 115.2 ticks of 25 samples
        { 0.5f, 2, 6000 + 1440 },
        { 1.0f, 1, 6000 },        // a sixteenth lies on the eighth-note grid's swing-free side
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "swing " << c.swing << ", division " << c.division);
        processor->setSwing (c.swing);
        processor->swingDivision = c.division;
        // Masks and position are reset so the same hit can fire again in each case.
        std::fill (std::begin (processor->triggeredMasks), std::end (processor->triggeredMasks), uint64_t { 0 });
        processor->playPosition = 0.0;

        // One 16000-sample block from 0 covers the hit even at full swing, 8880.
        processor->collectTriggers (16000);
        ASSERT_EQ (processor->pendingTriggers.size(), 1u);
        EXPECT_EQ (processor->pendingTriggers[0].sampleOffset, c.offset);
        EXPECT_EQ (processor->pendingTriggers[0].lane, 2);
    }
}

TEST (SequencerTiming, ABarFarShorterThanTheBlockNeverGrowsTheTriggerList)
{
    // A host tempo far beyond any musical one makes a full bar a few samples long: the block
    // holds thousands of passes. Collection stays bounded and never allocates.
    Bar bar;
    // Every lane is full, 16 steps x 4 substeps, so each pass of the bar holds 64 hits per lane.
    for (auto& lane : bar)
    {
        lane.numSteps = 16;
        for (int step = 0; step < 16; ++step)
        {
            lane.numSubsteps[step] = 4;
            for (int sub = 0; sub < 4; ++sub)
                lane.substeps[step][sub].velocity = 1.0f;
        }
    }

    auto triggers = StepSequencer::makeTriggerList();
    const auto capacity = triggers.capacity();
    uint64_t masks[PatternStore::numLanes] {};
    double lookback = 0.0;

    // At length 1, an 8192-sample block spans 8192 passes of the bar.
    for (double length : { 1.0, 3.7, 40.0 })
    {
        SCOPED_TRACE (length);
        StepSequencer::collectTriggers (bar, timingOf (length), 0.0, lookback, masks, 8192, triggers);
        // The list must not grow past its starting capacity, however many passes the block spans.
        EXPECT_LE (triggers.size(), capacity);
        EXPECT_EQ (triggers.capacity(), capacity);
        for (const auto& t : triggers)
            ASSERT_TRUE (t.sampleOffset >= 0 && t.sampleOffset < 8192);

        // The end position must come back inside the bar, however many times the block wraps.
        const auto position = StepSequencer::advancePosition (0.0, length, 8192, masks);
        EXPECT_GE (position, 0.0);
        EXPECT_LT (position, length);
    }

    // Without a usable length nothing is collected and the look-back is still consumed.
    lookback = 100.0;
    // Zero, negative, NaN and infinite lengths are all expected to collect nothing, and each call
    // still sets the look-back to 0.
    for (double length : { 0.0, -5.0, std::nan (""), std::numeric_limits<double>::infinity() })
    {
        StepSequencer::collectTriggers (bar, timingOf (length), 0.0, lookback, masks, 512, triggers);
        EXPECT_TRUE (triggers.empty());
        EXPECT_EQ (lookback, 0.0);
    }
}

TEST (SequencerTiming, AnOffBeatMovesByTheFullSwingAtATempoWhoseBarIsNotWholeSamples)
{
    // At 97.3 bpm the bar is 108787.25 samples: the off-beat's tick, worked out from its time,
    // comes out a rounding step below the whole tick it lies on.
    struct Case { int numSteps, division, divisionTicks; float swing; };
    for (auto c : { Case { 16, 2, 240, 0.5f }, Case { 8, 1, 480, 0.8f }, Case { 16, 2, 240, 1.0f }, Case { 4, 0, 960, 0.3f } })
    {
        SCOPED_TRACE (testing::Message() << c.numSteps << " steps, swing " << c.swing);
        // 4 x 44100 x 60 / 97.3 at speed 1: the bar length is not a whole number of samples.
        const double length = StepSequencer::getBarLength (4.0, 44100.0, 97.3, 1.0);
        const auto timing = timingOf (length, 4.0, c.swing, c.division);
        LanePattern lane;
        lane.numSteps = c.numSteps;
        for (int step = 0; step < c.numSteps; ++step)
        {
            setHit (lane, step, 0, 1.0f);
            // In each case one step equals one division cell, so every odd step is an off-beat
            // with w = 1 and the full delay of swing x 0.48 x divisionTicks ticks.
            const double delayTicks = step % 2 == 1 ? (double) c.swing * c.divisionTicks * 0.48 : 0.0;
            // Computed from whole ticks instead of through expectedHitTime, whose truncating cast
            // would turn a tick a rounding step below 240 into 239 and give w = 119 / 120.
            const double expected = step * length / c.numSteps + delayTicks / 3840.0 * length;
            ASSERT_NEAR (hitTimeOf (lane, step, 0, timing), expected, 1.0e-6) << "step " << step;
        }
    }
}
