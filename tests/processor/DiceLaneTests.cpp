/*
 * Tests PluginProcessor::diceLane, which fills one lane of one bar from the DicePool set with
 * setDicePool. Each bar of a pool beat that plays the lane is one candidate. One candidate is
 * drawn, preferring a beat other than lastDiceBeatName, and its values are copied in, clamped.
 * With no candidate, the named field of the lane's own played substeps is randomised instead. A
 * seeded juce::Random injected through setDiceRandom lets the tests replay the draws, and the
 * fixture's listener counts the state notifications each throw sends.
 */
#include "support/LibraryContent.h"
#include "support/TestEnvironment.h"

#include "library/DicePool.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

using namespace LibraryContent;

namespace
{
// One Substep element with spread and tune at 0 and feel defaulting to 0.
juce::String substep (int index, double velocity, double feel = 0.0)
{
    return "<Substep index=\"" + juce::String (index) + "\" velocity=\"" + juce::String (velocity) + "\" feel=\""
           + juce::String (feel) + "\" spread=\"0\" tune=\"0\"/>";
}

/** A pool beat whose single bar holds one lane with one hit on step `step`. */
juce::String poolBeat (const juce::String& name, int lane, int step, int numSteps = 16)
{
    return "<Beat name=\"" + name + "\"><Pattern><Bar index=\"0\"><Lane index=\"" + juce::String (lane) + "\" numSteps=\""
           + juce::String (numSteps) + "\"><Step index=\"" + juce::String (step) + "\" numSubsteps=\"1\">"
           + substep (0, 0.5) + "</Step></Lane></Bar></Pattern></Beat>";
}

// Parses a pool under a DicePool root; a failed parse is reported but still returned, as null.
std::shared_ptr<const DicePool> pool (const juce::String& beats)
{
    auto parsed = DicePool::parse ("<DicePool>" + beats + "</DicePool>");
    EXPECT_NE (parsed, nullptr);
    return parsed;
}

/** The three-beat fixture: lane 1 sounds in A (twice) and B, lane 4 only in C. Each candidate
    is told apart by the step it plays on. */
std::shared_ptr<const DicePool> fixturePool()
{
    // Beat A plays lane 1 in bars 0 and 5, giving two candidates from one beat, both before B in
    // document order.
    return pool ("<Beat name=\"A\"><Pattern>"
                 "<Bar index=\"0\"><Lane index=\"1\" numSteps=\"16\"><Step index=\"1\" numSubsteps=\"1\">" + substep (0, 0.5) + "</Step></Lane></Bar>"
                 "<Bar index=\"5\"><Lane index=\"1\" numSteps=\"16\"><Step index=\"2\" numSubsteps=\"1\">" + substep (0, 0.5) + "</Step></Lane></Bar>"
                 "</Pattern></Beat>"
                 + poolBeat ("B", 1, 3) + poolBeat ("C", 4, 7));
}

/** The step of the lane's first hit, -1 when it has none. */
int firstHit (const LanePattern& lane)
{
    // Scans all maxSteps rather than numSteps, and every substep of each step.
    for (int step = 0; step < LanePattern::maxSteps; ++step)
        for (const auto& s : lane.substeps[step])
            if (s.velocity > 0.0f)
                return step;
    return -1;
}

class DiceLane : public testing::Test
{
protected:
    void SetUp() override
    {
        processor = TestEnvironment::createProcessor();
        // Counts notifications per kind, so tests can check that a throw notifies once and a call
        // out of range not at all.
        processor->addStateListener (&notifications);
    }

    void TearDown() override
    {
        processor->removeStateListener (&notifications);
        processor.reset();
    }

    std::unique_ptr<PluginProcessor> processor;
    NotificationCounter notifications;
};
} // namespace

TEST_F (DiceLane, ReservoirsChooseLikeOneDrawPerCandidate)
{
    processor->setDicePool (fixturePool());

    // The reservoirs worked out by hand for lane 1, whose candidates in document order are
    // A (step 1), A (step 2), B (step 3): one draw each, nextInt (count) == 0 replaces the
    // reservoir's choice; the other reservoir wins when it has a choice.
    for (juce::int64 seed : { 1, 2, 3, 42, 1234, 98765 })
    {
        for (const auto* last : { "", "A", "B" })
        {
            SCOPED_TRACE (testing::Message() << "seed " << seed << ", last \"" << last << "\"");
            juce::Random reference (seed);
            int step = -1, sameCount = 0, otherCount = 0, sameStep = -1, otherStep = -1;
            const std::pair<const char*, int> candidates[] = { { "A", 1 }, { "A", 2 }, { "B", 3 } };
            // Replays diceLane's draws. For each candidate, its reservoir's running count grows by
            // one, and nextInt(count) == 0 makes it that reservoir's choice. With last set to A, A
            // step 1 fills the same-beat reservoir, since nextInt(1) is always 0. A step 2
            // replaces it half the time, and B step 3 fills the other reservoir, so step 3 is
            // chosen.
            for (const auto& [beat, candidateStep] : candidates)
            {
                const bool same = juce::String (beat) == last;
                auto& count = same ? sameCount : otherCount;
                ++count;
                if (reference.nextInt (count) == 0)
                    (same ? sameStep : otherStep) = candidateStep;
            }
            // The other-beat reservoir wins whenever it holds a choice.
            step = otherStep >= 0 ? otherStep : sameStep;

            processor->lastDiceBeatName = last;
            juce::Random random (seed);
            // The generator lives on the stack, so it is unset again before leaving scope.
            processor->setDiceRandom (&random);
            processor->diceLane (0, 1, "velocity");
            processor->setDiceRandom (nullptr);
            EXPECT_EQ (firstHit (processor->patterns[0][1]), step);
            // lastDiceBeatName records the drawn beat; steps 1 and 2 both belong to A.
            EXPECT_EQ (processor->lastDiceBeatName, step == 3 ? "B" : "A");
        }
    }
}

TEST_F (DiceLane, ThrowsAvoidTheBeatOfThePreviousThrowWhileAnotherHasTheLane)
{
    processor->setDicePool (fixturePool());

    juce::String previous;
    // A and B both play lane 1, so over 40 throws across bars 0 to 7 no beat repeats.
    for (int i = 0; i < 40; ++i)
    {
        processor->diceLane (i % 8, 1, "velocity");
        EXPECT_NE (processor->lastDiceBeatName, previous);
        previous = processor->lastDiceBeatName;
    }

    // Only C has lane 4: it is drawn again and again.
    for (int i = 0; i < 3; ++i)
    {
        processor->diceLane (0, 4, "velocity");
        EXPECT_EQ (processor->lastDiceBeatName, "C");
        EXPECT_EQ (firstHit (processor->patterns[0][4]), 7);
    }
}

TEST_F (DiceLane, TheFirstThrowCountsUnnamedBeatsAsTheSameBeat)
{
    // An unnamed beat and X both play lane 0. With lastDiceBeatName empty, the unnamed beat counts
    // as the previous throw, so X wins for every seed.
    processor->setDicePool (pool (poolBeat ("", 0, 2) + poolBeat ("X", 0, 9)));

    for (juce::int64 seed = 1; seed <= 20; ++seed)
    {
        processor->lastDiceBeatName = {};
        juce::Random random (seed);
        processor->setDiceRandom (&random);
        processor->diceLane (3, 0, "velocity");
        processor->setDiceRandom (nullptr);
        EXPECT_EQ (firstHit (processor->patterns[3][0]), 9);
    }
}

TEST_F (DiceLane, DrawnValuesAreClampedToWhatTheLaneCanPlay)
{
    const auto wild = [] (int lane)
    {
        // Each beat has 20 steps, 0 and 9 substeps, and articulations 7 and -2. Its velocity, feel
        // and spread lie past their ranges, and it has a hit on step 16.
        return "<Beat name=\"W" + juce::String (lane) + "\"><Pattern><Bar index=\"0\"><Lane index=\"" + juce::String (lane)
               + "\" numSteps=\"20\"><Step index=\"0\" numSubsteps=\"0\" articulation=\"7\">"
                 "<Substep index=\"0\" velocity=\"1.5\" feel=\"-3\" spread=\"2\" tune=\"-0.5\"/></Step>"
                 "<Step index=\"1\" numSubsteps=\"9\" articulation=\"-2\">" + substep (3, 0.25) + "</Step>"
                 "<Step index=\"16\" numSubsteps=\"2\">" + substep (0, 0.5) + "</Step>"
                 "</Lane></Bar></Pattern></Beat>";
    };

    juce::String beats;
    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        beats << wild (lane);
    processor->setDicePool (pool (beats));

    // Articulations per lane: kick 1, snare 3, hi-hat 4, toms 2, ride 3, crash 2, percussion 1.
    const int lastArticulation[] = { 0, 2, 3, 1, 1, 2, 1, 0, 0, 0 };

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        SCOPED_TRACE (lane);
        // Step 5 holds nothing in the drawn lane, so this value must be reset to 0.
        processor->patterns[1][lane].articulation[5] = 2;
        processor->diceLane (1, lane, "feel");

        const auto& l = processor->patterns[1][lane];
        // Expected clamping: 20 steps become 16, and 0 and 9 substeps become 1 and 4. Articulation
        // 7 becomes the lane's last, and -2 becomes 0. Velocity 1.5 becomes 1, feel -3 becomes -1
        // and spread 2 becomes 1, while tune -0.5 is kept. The whole lane is copied even though
        // the field named is feel.
        EXPECT_EQ ((int) l.numSteps, 16);
        EXPECT_EQ ((int) l.numSubsteps[0], 1);
        EXPECT_EQ ((int) l.articulation[0], lastArticulation[lane]);
        EXPECT_EQ ((float) l.substeps[0][0].velocity, 1.0f);
        EXPECT_EQ ((float) l.substeps[0][0].feel, -1.0f);
        EXPECT_EQ ((float) l.substeps[0][0].spread, 1.0f);
        EXPECT_EQ ((float) l.substeps[0][0].tune, -0.5f);
        EXPECT_EQ ((int) l.numSubsteps[1], 4);
        EXPECT_EQ ((int) l.articulation[1], 0);
        EXPECT_EQ ((float) l.substeps[1][3].velocity, 0.25f);
        EXPECT_EQ ((int) l.articulation[5], 0) << "every step not in the drawn lane is reset";
    }
}

TEST_F (DiceLane, WithoutCandidatesTheLanesOwnHitsAreRandomised)
{
    // The pool plays only lane 0, so lane 5 has no candidate.
    processor->setDicePool (pool (poolBeat ("Only Kick", 0, 0)));

    auto& lane = processor->patterns[2][5];
    lane.numSteps = 3;
    for (int step = 0; step < LanePattern::maxSteps; ++step)
    {
        lane.numSubsteps[step] = 2;
        lane.articulation[step] = 1;
        for (auto& s : lane.substeps[step])
        {
            s.velocity = 0.5f;
            s.feel = 0.25f;
            s.spread = 0.0f;
        }
    }

    // Two generators share one seed; reference replays the draws diceLane takes from random.
    juce::Random random (99), reference (99);
    processor->setDiceRandom (&random);
    processor->diceLane (2, 5, "velocity");
    // Only the 3 played steps and their 2 substeps get a new velocity, one nextFloat each in
    // step-then-substep order. Feel, articulation and every later substep stay as set.
    for (int step = 0; step < LanePattern::maxSteps; ++step)
        for (int k = 0; k < LanePattern::maxSubsteps; ++k)
        {
            const auto& s = lane.substeps[step][k];
            if (step < 3 && k < 2)
                EXPECT_EQ ((float) s.velocity, reference.nextFloat());
            else
                EXPECT_EQ ((float) s.velocity, 0.5f);
            EXPECT_EQ ((float) s.feel, 0.25f);
            EXPECT_EQ ((int) lane.articulation[step], 1);
        }

    // Spread continues the same draw sequence, mapped from 0..1 onto -1..1.
    processor->diceLane (2, 5, "spread");
    for (int step = 0; step < 3; ++step)
        for (int k = 0; k < 2; ++k)
            EXPECT_EQ ((float) lane.substeps[step][k].spread, 2.0f * reference.nextFloat() - 1.0f);

    // Dicing feel leaves velocity untouched, sends exactly one pattern notification and records no
    // beat name, since no beat was drawn.
    const auto before = notifications.counts[PluginProcessor::pattern];
    const float velocity = lane.substeps[0][0].velocity;
    processor->diceLane (2, 5, "feel");
    EXPECT_EQ ((float) lane.substeps[0][0].velocity, velocity);
    EXPECT_EQ (notifications.counts[PluginProcessor::pattern], before + 1);
    EXPECT_EQ (processor->lastDiceBeatName, juce::String());
    processor->setDiceRandom (nullptr);
}

TEST_F (DiceLane, BarsAndLanesOutOfRangeChangeNothing)
{
    processor->setDicePool (fixturePool());
    const auto before = notifications.counts;

    // Bars outside 0..7 and lanes outside 0..9 change no pattern, send no notification and set no
    // beat name.
    processor->diceLane (8, 1, "velocity");
    processor->diceLane (-1, 1, "velocity");
    processor->diceLane (0, -1, "velocity");
    processor->diceLane (0, 10, "velocity");

    EXPECT_EQ (notifications.counts, before);
    EXPECT_EQ (processor->lastDiceBeatName, juce::String());
}

TEST_F (DiceLane, InstancesShareOneParsedEmbeddedPool)
{
    // With no pool set, getDicePool returns the embedded pool, and a second instance gets the very
    // same object.
    processor->setDicePool (nullptr);
    auto other = TestEnvironment::createProcessor();

    const auto first = processor->getDicePool();
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first.get(), other->getDicePool().get());
    EXPECT_GE (first->getNumBeats(), 16);
}
