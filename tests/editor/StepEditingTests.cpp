/*
 * Drives StepLane's callbacks against bar 2 of the processor's patterns: auditioning, value edits
 * by step type, clamping of subdivisions and articulations, and the step-count slider with and
 * without Shift. SetUp makes bar 2 current and clears every bar, so each test starts from empty
 * patterns. lane() reads bar 2 directly, matching the bar that SetUp made current. Auditions are
 * read by draining uiTriggerQueue, which empties it, so each call sees only the triggers queued
 * since the previous drain.
 */
#include "HandlerTestSupport.h"

#include "ui/StepLane.h"

#include <vector>

namespace
{
class StepEditing : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->currentBar = 2;
        processor->clearAllBars();
        // Runs pending messages before any test touches the lanes.
        pump (20);
    }

    StepLane& stepLane (int lane)
    {
        auto* l = editor->stepLanes[(size_t) lane].get();
        EXPECT_NE (l, nullptr);
        return *l;
    }

    LanePattern& lane (int index)
    {
        // Hard-coded to bar 2, which must match the currentBar set in SetUp.
        return processor->patterns[2][index];
    }

    /** What the next audio callback would play. */
    std::vector<UiTrigger> takeAuditions()
    {
        std::vector<UiTrigger> played;
        // drain hands each queued trigger to the lambda in queue order.
        processor->uiTriggerQueue.drain ([&played] (const UiTrigger& t) { played.push_back (t); });
        return played;
    }
};
} // namespace

TEST_F (StepEditing, AuditionPlaysTheSubstepAtItsVelocityOnlyWhenStopped)
{
    struct Case
    {
        float velocity;
        int expected; // 0: nothing plays
    };

    // velocity x 127 truncated, never below 1 once the substep is above 0.001.
    const Case cases[] = { { 0.0005f, 0 }, { 0.001f, 0 }, { 0.0011f, 1 }, { 0.01f, 1 },
                           { 0.5f, 63 },   { 0.999f, 126 }, { 1.0f, 127 } };

    auto& snare = lane (1);
    // A non-zero articulation, spread and tune, so the test can check that all three are carried
    // into the trigger.
    snare.articulation[5] = 1;
    snare.substeps[5][2].spread = -0.25f;
    snare.substeps[5][2].tune = 0.5f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.velocity);
        snare.substeps[5][2].velocity = c.velocity;
        // Arguments are lane, step and substep.
        stepLane (1).onAudition (1, 5, 2);

        const auto played = takeAuditions();

        if (c.expected == 0)
        {
            EXPECT_TRUE (played.empty());
            continue;
        }

        ASSERT_EQ (played.size(), 1u);
        EXPECT_EQ (played[0].lane, 1);
        EXPECT_EQ (played[0].velocity, c.expected);
        EXPECT_EQ (played[0].articulation, 1);
        EXPECT_EQ (played[0].spread, -0.25f);
        EXPECT_EQ (played[0].tune, 0.5f);
    }

    // Silent while the sequencer plays, and for indexes outside the pattern.
    snare.substeps[5][2].velocity = 1.0f;
    // Playing is set and cleared around the call, so only that one audition runs during playback.
    processor->isPlaying = true;
    stepLane (1).onAudition (1, 5, 2);
    processor->isPlaying = false;
    // Each of these calls puts one index past its range: step 16, substep 4, lane 10.
    stepLane (1).onAudition (1, 16, 0);
    stepLane (1).onAudition (1, 5, 4);
    stepLane (1).onAudition (10, 5, 2);
    EXPECT_TRUE (takeAuditions().empty());
}

// laneStepType picks the field a value goes to: 0 velocity, 1 feel, 2 spread, 3 tune. Out-of-range
// values are clamped, so tune -3 becomes -1 and velocity 1.5 becomes 1.
TEST_F (StepEditing, ValuesGoToTheRowsKindOnlyAndTheEditsEndMarksTheBeat)
{
    struct Case
    {
        int kind;
        float value;
        float velocity, feel, spread, tune; // the substep afterwards
    };

    const Case cases[] = {
        { 0, 0.75f, 0.75f, 0.0f, 0.0f, 0.0f },
        { 1, -0.5f, 0.0f, -0.5f, 0.0f, 0.0f },
        { 2, 0.25f, 0.0f, 0.0f, 0.25f, 0.0f },
        { 3, -3.0f, 0.0f, 0.0f, 0.0f, -1.0f }, // the setters clamp
        { 0, 1.5f, 1.0f, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.kind);
        processor->clearBar (2);
        // Taking a snapshot of the cleared bar and comparing against it makes beatModified start
        // false for each case.
        processor->captureBeatSnapshot();
        processor->updateBeatModified();
        ASSERT_FALSE (processor->beatModified.load());

        // Changes lane 6's step type, which decides where onValueChanged writes.
        processor->laneStepType[6].store (c.kind);
        stepLane (6).onValueChanged (3, 1, c.value);

        const auto& substep = lane (6).substeps[3][1];
        EXPECT_EQ ((float) substep.velocity, c.velocity);
        EXPECT_EQ ((float) substep.feel, c.feel);
        EXPECT_EQ ((float) substep.spread, c.spread);
        EXPECT_EQ ((float) substep.tune, c.tune);

        // The flag follows at the end of the gesture, not with every value.
        EXPECT_FALSE (processor->beatModified.load());
        stepLane (6).onEditFinished();
        EXPECT_TRUE (processor->beatModified.load());
    }
}

// Subdivisions are held to 1..4 (0 and -2 become 1, 7 becomes 4), and a negative articulation
// becomes 0.
TEST_F (StepEditing, SubdivisionsAndArticulationsAreHeldToTheirRanges)
{
    struct Case
    {
        int requested, stored;
    };

    for (const auto& c : { Case { 0, 1 }, Case { 7, 4 }, Case { 3, 3 }, Case { -2, 1 } })
    {
        SCOPED_TRACE (c.requested);
        stepLane (2).onSubdivisionChanged (4, c.requested);
        EXPECT_EQ ((int) lane (2).numSubsteps[4], c.stored);
    }

    stepLane (2).onArticulationChanged (4, -3);
    EXPECT_EQ ((int) lane (2).articulation[4], 0);
    stepLane (2).onArticulationChanged (4, 2);
    EXPECT_EQ ((int) lane (2).articulation[4], 2);

    // Other bars and steps outside the lane are never written.
    stepLane (2).onSubdivisionChanged (16, 3);
    // Step 16 is out of range, and bar 0 keeps its default of one substep.
    EXPECT_EQ ((int) processor->patterns[0][2].numSubsteps[4], 1);
    EXPECT_TRUE (processor->beatModified.load());
}

// Without Shift, only lane 4 moves to 12 and the others keep the cleared default of 8. With Shift
// held on the fake platform, one change sets the pattern, the StepLane, the slider and the
// numSteps_ parameter of every lane.
TEST_F (StepEditing, ShiftOnAStepCountSliderSetsEveryLane)
{
    auto* four = slider ("lane4_numsteps");
    ASSERT_NE (four, nullptr);

    four->setValue (12.0, juce::sendNotificationSync);

    for (int i = 0; i < numLanes; ++i)
        EXPECT_EQ ((int) lane (i).numSteps, i == 4 ? 12 : 8) << i;

    EXPECT_EQ (stepLane (4).numSteps, 12);

    platform.shiftDown = true;
    four->setValue (5.0, juce::sendNotificationSync);
    platform.shiftDown = false;

    for (int i = 0; i < numLanes; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ ((int) lane (i).numSteps, 5);
        EXPECT_EQ (stepLane (i).numSteps, 5);
        EXPECT_EQ ((int) slider ("lane" + juce::String (i) + "_numsteps")->getValue(), 5);
        // convertFrom0to1 turns the parameter's normalised value back into a step count.
        EXPECT_EQ ((int) processor->parameters.getParameter ("numSteps_" + juce::String (i))
                       ->convertFrom0to1 (processor->parameters.getParameter ("numSteps_" + juce::String (i))->getValue()),
                   5);
    }

    // Only the current bar changes.
    EXPECT_EQ ((int) processor->patterns[0][0].numSteps, 8);
}
