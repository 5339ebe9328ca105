/*
 * Drives the step editor's per-lane buttons (reset, dice, copy and paste, step fill, lane name,
 * value-kind menu) through their mouse callbacks, then checks the lane patterns, mute parameters
 * and shown text they leave behind. Before each test the LaneActions fixture selects bar 0 and
 * clears every bar. Helpers then fill a lane with known values and set its value kind straight in
 * the processor, so each action's effect can be told apart from what it must leave alone. Buttons
 * are found by the name "lane<index><suffix>" and pressed at their centre. Mute state is read and
 * written as one bitmask over the mute_<i> parameters.
 */
#include "HandlerTestSupport.h"

#include "BinaryData.h"
#include "library/DicePool.h"
#include "library/LibraryXml.h"
#include "processor/LaneArticulationNames.h"
#include "ui/StepLane.h"

using namespace HandlerTestSupport;

namespace
{
/** Counts the host notifications of state outside the parameters. */
struct HostNotifications : public juce::AudioProcessorListener
{
    // Parameter changes are ignored here, so only changes of state outside the parameters move the
    // count.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++count;
    }

    // Tests set this back to 0 between phases, so each check counts only the notifications of the
    // step that follows.
    int count = 0;
};

class LaneActions : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Bar 0 is selected before clearing, so lane() with its default bar refers to the bar the
        // editor shows.
        processor->currentBar = 0;
        processor->clearAllBars();
        pump (20);
    }

    // Returns a reference into processor->patterns, so writes through it change the processor's
    // pattern directly, without any setter.
    LanePattern& lane (int index, int bar = 0)
    {
        return processor->patterns[bar][index];
    }

    /** Every step of the lane with n substeps, articulation art and the four values. */
    void fill (int index, int numSteps, int numSubsteps, int articulation, float velocity, float feel, float spread,
               float tune)
    {
        auto& l = lane (index);
        l.numSteps = numSteps;

        // Every one of maxSteps steps is written, not just the first numSteps, so a test can see
        // that an action stops at the lane's step count.
        for (int s = 0; s < LanePattern::maxSteps; ++s)
        {
            l.numSubsteps[s] = numSubsteps;
            l.articulation[s] = articulation;

            // All substeps of a step are written, whatever numSubsteps says, so unused substeps
            // also carry the given values.
            for (auto& substep : l.substeps[s])
            {
                substep.velocity = velocity;
                substep.feel = feel;
                substep.spread = spread;
                substep.tune = tune;
            }
        }
    }

    void setKind (int index, int kind)
    {
        // Stores the kind straight into the processor, without going through the value-kind menu.
        // The menu test below shows 0 is velocity, 1 feel and 2 spread.
        processor->laneStepType[index].store (kind);
    }

    FigmaElement& laneElement (int index, const char* suffix)
    {
        // Lane 3 with suffix "_reset", for example, looks up the element "lane3_reset".
        return element ("lane" + juce::String (index) + suffix);
    }

    void pressLaneButton (int index, const char* suffix, juce::ModifierKeys mods = {})
    {
        auto& button = laneElement (index, suffix);
        // ASSERT_TRUE in a void helper returns only from this helper, not from the test. Streaming
        // the suffix names the missing button in the failure.
        ASSERT_TRUE (button.onMouseDown) << suffix;
        button.onMouseDown (&button, mouseAtCentre (button, mods));
    }

    /** A drag event of the pressed button whose pointer is over the target's centre. */
    juce::MouseEvent dragOver (FigmaElement& pressed, juce::Component& target)
    {
        // The target's centre on screen minus the pressed element's top-left on screen gives a
        // position local to the pressed element. With the pressed element at (100, 200) and the
        // target centre at (130, 420), the offset is (30, 220).
        const auto offset = target.getScreenBounds().getCentre() - pressed.getScreenPosition();
        return mouseAt (pressed, offset);
    }

    void click (juce::Component& c)
    {
        // The dynamic_cast fails for a component that is not a FigmaElement, and the assertion
        // then stops this helper.
        auto* e = dynamic_cast<FigmaElement*> (&c);
        ASSERT_NE (e, nullptr);
        ASSERT_TRUE (e->onClick);
        e->onClick (e, 1.0f);
    }

    int mutedMask()
    {
        // Bit i is set when mute_i's normalised value is above 0.5. With lanes 1 and 2 muted, the
        // mask is 0b110 = 6.
        int mask = 0;

        for (int i = 0; i < numLanes; ++i)
            if (auto* mute = processor->parameters.getParameter ("mute_" + juce::String (i)); mute->getValue() > 0.5f)
                mask |= 1 << i;

        return mask;
    }

    void setMutedMask (int mask)
    {
        // Every lane is written, so a lane whose bit is clear is unmuted as well. The host is
        // notified of each change.
        for (int i = 0; i < numLanes; ++i)
            processor->parameters.getParameter ("mute_" + juce::String (i))->setValueNotifyingHost ((mask >> i) & 1 ? 1.0f : 0.0f);
    }

    DropdownMenu* pressMenu (FigmaElement& e)
    {
        // EXPECT rather than ASSERT lets the helper still return a pointer. Without a callback it
        // returns whatever menu is already open, and callers assert that it is not null.
        EXPECT_TRUE (e.onMouseDown);

        if (e.onMouseDown)
            e.onMouseDown (&e, mouseAtCentre (e));

        return findOpenMenu (*editor);
    }
};
} // namespace

TEST_F (LaneActions, ResetOfAVelocityRowClearsHitsSubdivisionsAndArticulationsWithinTheSteps)
{
    // Lane 1 gets 12 steps of 4 substeps, and non-zero feel, spread and tune, so the check can
    // show that a velocity reset leaves those values alone.
    fill (1, 12, 4, 0, 0.8f, 0.3f, -0.2f, 0.1f);
    setKind (1, 0);

    pressLaneButton (1, "_reset");
    // The press resets the row. Mouse-up then ends the lane-action gesture, so no drag state is
    // carried into later checks.
    editor->laneActionMouseUp();

    const auto& snare = lane (1);
    EXPECT_EQ ((int) snare.numSteps, 12);

    for (int s = 0; s < 16; ++s)
    {
        SCOPED_TRACE (s);
        // Steps 0 to 11 lie inside the 12-step lane and are reset. Steps 12 to 15 lie beyond it
        // and keep the filled values.
        const bool inside = s < 12;
        EXPECT_EQ ((int) snare.numSubsteps[s], inside ? 1 : 4);
        EXPECT_EQ ((int) snare.articulation[s], inside ? 2 : 0); // the snare's default is Single (2)

        for (const auto& substep : snare.substeps[s])
        {
            EXPECT_EQ ((float) substep.velocity, inside ? 0.0f : 0.8f);
            EXPECT_FLOAT_EQ (substep.feel, 0.3f);
            EXPECT_FLOAT_EQ (substep.spread, -0.2f);
            EXPECT_FLOAT_EQ (substep.tune, 0.1f);
        }
    }
}

TEST_F (LaneActions, ResetOfAFeelRowClearsOnlyTheFeel)
{
    fill (2, 16, 3, 1, 0.8f, 0.3f, -0.2f, 0.1f);
    // Kind 1 makes lane 2 a feel row, so reset should zero feel and keep substep counts,
    // articulations, velocity and spread.
    setKind (2, 1);

    pressLaneButton (2, "_reset");
    editor->laneActionMouseUp();

    for (int s = 0; s < 16; ++s)
    {
        SCOPED_TRACE (s);
        EXPECT_EQ ((int) lane (2).numSubsteps[s], 3);
        EXPECT_EQ ((int) lane (2).articulation[s], 1);

        for (const auto& substep : lane (2).substeps[s])
        {
            EXPECT_EQ ((float) substep.feel, 0.0f);
            EXPECT_FLOAT_EQ (substep.velocity, 0.8f);
            EXPECT_FLOAT_EQ (substep.spread, -0.2f);
        }
    }
}

TEST_F (LaneActions, ADragAcrossTheResetButtonsResetsEachRowItPassesOnce)
{
    for (int i = 0; i < numLanes; ++i)
        fill (i, 8, 1, 0, 0.5f, 0.0f, 0.0f, 0.0f);

    // The listener counts one non-parameter change per row that is reset, which shows how many
    // rows each drag event touched.
    HostNotifications notifications;
    processor->addListener (&notifications);

    auto& pressed = laneElement (2, "_reset");
    pressLaneButton (2, "_reset");
    // Pressing the button already resets lane 2, giving one notification.
    EXPECT_EQ (notifications.count, 1);
    ASSERT_TRUE (pressed.onMouseDrag);

    // One fast event from lane 2 down to lane 6, then the pointer jitters inside lane 6.
    notifications.count = 0;
    // A single drag event jumping from lane 2 to lane 6 still resets each row it crossed: lanes 3,
    // 4, 5 and 6, so four notifications.
    pressed.onMouseDrag (&pressed, dragOver (pressed, laneElement (6, "_reset")));
    EXPECT_EQ (notifications.count, 4);
    // Moving again within lane 6 resets nothing new, so the count stays at 4.
    pressed.onMouseDrag (&pressed, dragOver (pressed, laneElement (6, "_reset")));
    EXPECT_EQ (notifications.count, 4);

    for (int i = 0; i < numLanes; ++i)
        EXPECT_EQ ((float) lane (i).substeps[0][0].velocity, i >= 2 && i <= 6 ? 0.0f : 0.5f) << i;

    // Back up to lane 5: it is reset again.
    fill (5, 8, 1, 0, 0.5f, 0.0f, 0.0f, 0.0f);
    // Going back from lane 6 to lane 5 resets lane 5 again, while lane 7, never passed, keeps 0.5.
    pressed.onMouseDrag (&pressed, dragOver (pressed, laneElement (5, "_reset")));
    EXPECT_EQ ((float) lane (5).substeps[0][0].velocity, 0.0f);
    EXPECT_EQ ((float) lane (7).substeps[0][0].velocity, 0.5f);

    // After the release a drag does nothing.
    ASSERT_TRUE (pressed.onMouseUp);
    pressed.onMouseUp (&pressed, mouseAtCentre (pressed));
    // After mouse-up the drag state is inactive, so the drag onto lane 8 that follows must leave
    // it filled.
    EXPECT_FALSE (editor->laneActionDrag.active);
    fill (8, 8, 1, 0, 0.5f, 0.0f, 0.0f, 0.0f);
    pressed.onMouseDrag (&pressed, dragOver (pressed, laneElement (8, "_reset")));
    EXPECT_EQ ((float) lane (8).substeps[0][0].velocity, 0.5f);

    // The listener is a local, so it is removed before it goes out of scope.
    processor->removeListener (&notifications);
}

TEST_F (LaneActions, ShiftOnDiceThrowsEveryLaneWithItsOwnValueKind)
{
    // An empty pool leaves the dice its fallback, which shows the kind it was given: velocity
    // rows get random hits, spread rows random spreads, feel rows stay as they are.
    processor->setDicePool (DicePool::parse (juce::String ("<DicePool/>")));

    for (int i = 0; i < numLanes; ++i)
    {
        fill (i, 16, 4, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        // Kinds cycle by lane index: i % 3 == 0 gives velocity (0), 1 gives spread (2), and 2
        // gives feel (1). Lane 4, for example, is a spread row.
        setKind (i, i % 3 == 0 ? 0 : (i % 3 == 1 ? 2 : 1));
    }

    // Shift on lane 4's dice acts on every lane at once and starts no drag gesture.
    pressLaneButton (4, "_dice", juce::ModifierKeys::shiftModifier);
    EXPECT_FALSE (editor->laneActionDrag.active);

    for (int i = 0; i < numLanes; ++i)
    {
        SCOPED_TRACE (i);
        // Over every substep of the lane, a non-zero velocity is expected only on velocity rows
        // and a non-zero spread only on spread rows. Feel rows show neither.
        bool anyVelocity = false, anySpread = false;

        for (const auto& step : lane (i).substeps)
            for (const auto& substep : step)
            {
                anyVelocity = anyVelocity || substep.velocity.get() != 0.0f;
                anySpread = anySpread || substep.spread.get() != 0.0f;
            }

        EXPECT_EQ (anyVelocity, i % 3 == 0);
        EXPECT_EQ (anySpread, i % 3 == 1);
    }

    // Clears the dice pool this test installed.
    processor->setDicePool (nullptr);
}

TEST_F (LaneActions, PasteCopiesArticulationsOnlyBetweenLanesWithTheSameList)
{
    struct Case
    {
        const char* what;
        int from, to;
        bool articulationsCopied;
    };

    // Lane indices with the lanes' names. Articulations travel only when source and target lanes
    // share the same articulation list.
    const Case cases[] = {
        { "hat into snare", 2, 1, false },
        { "tom 1 into tom 2", 3, 4, true },
        { "percussion 1 into percussion 3", 7, 9, true },
        { "kick into ride", 0, 5, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // All bars are cleared each case, so one case's pasted lane cannot affect the next.
        processor->clearAllBars();
        // Source and target differ in step count, substep count, articulation and velocity, so
        // each pasted value is visible.
        fill (c.from, 6, 2, 1, 0.7f, 0.0f, 0.0f, 0.0f);
        fill (c.to, 8, 1, 0, 0.0f, 0.0f, 0.0f, 0.0f);
        setKind (c.from, 0);

        click (laneElement (c.from, "_copy"));
        click (laneElement (c.to, "_paste"));

        const auto& target = lane (c.to);
        // The target takes the source's 6 steps and 2 substeps, and its second substep takes the
        // source velocity.
        EXPECT_EQ ((int) target.numSteps, 6);
        EXPECT_EQ ((int) target.numSubsteps[0], 2);
        EXPECT_FLOAT_EQ (target.substeps[0][1].velocity, 0.7f);
        // The copy stops at the source's step count: later steps paste as plain default steps.
        EXPECT_EQ ((float) target.substeps[7][0].velocity, 0.0f);

        // The source's articulation 1 is held to the last index of its list. A list with one entry
        // gives jmin(1, 0) = 0, and a longer list gives 1.
        const int expectedArticulation = c.articulationsCopied ? juce::jmin (1, LANE_ARTICULATION_NAMES[c.from].count - 1) : 0;
        EXPECT_EQ ((int) target.articulation[0], expectedArticulation);
    }
}

TEST_F (LaneActions, AFeelClipboardPastesIntoAVelocityRowAsFeel)
{
    // Source lane 3 is a feel row with 2 substeps and feel -0.5. Target lane 4 is a velocity row
    // with 4 substeps, velocity 0.9 and spread 0.4.
    fill (3, 8, 2, 0, 0.6f, -0.5f, 0.2f, 0.3f);
    setKind (3, 1);
    fill (4, 8, 4, 1, 0.9f, 0.5f, 0.4f, 0.1f);
    setKind (4, 0);

    click (laneElement (3, "_copy"));
    click (laneElement (4, "_paste"));

    const auto& target = lane (4);

    for (int s = 0; s < 8; ++s)
    {
        SCOPED_TRACE (s);
        // The target takes the source's substep count of 2.
        EXPECT_EQ ((int) target.numSubsteps[s], 2);

        for (int j = 0; j < 2; ++j)
        {
            // In the substeps that remain, only feel comes from the clipboard. The target's own
            // velocity and spread stay.
            EXPECT_FLOAT_EQ (target.substeps[s][j].velocity, 0.9f);
            EXPECT_FLOAT_EQ (target.substeps[s][j].feel, -0.5f);
            EXPECT_FLOAT_EQ (target.substeps[s][j].spread, 0.4f);
        }

        // Substeps 2 and 3 lie past the new count and end up with velocity, feel and tune at 0.
        for (int j = 2; j < 4; ++j)
        {
            EXPECT_EQ ((float) target.substeps[s][j].velocity, 0.0f);
            EXPECT_EQ ((float) target.substeps[s][j].feel, 0.0f);
            EXPECT_EQ ((float) target.substeps[s][j].tune, 0.0f);
        }
    }

    // Pasting a feel clipboard switches the target to the feel kind. The processor, the menu label
    // and the step lane's view all agree.
    EXPECT_EQ (processor->getLaneStepType (4), 1);
    EXPECT_EQ (laneElement (4, "_param_menu").textContent, "FEEL");
    EXPECT_EQ (editor->stepLanes[4]->valueKind, 1);
}

TEST_F (LaneActions, CopyHoldsArticulationsToTheLanesOwnList)
{
    // The pattern field allows articulations up to 3, more than the kick's one sound.
    fill (0, 4, 1, 3, 0.5f, 0.0f, 0.0f, 0.0f);
    setKind (0, 0);

    click (laneElement (0, "_copy"));
    ASSERT_NE (editor->laneClipboard, nullptr);

    // The copy holds the kick's articulation 3 to 0, the only index in its list.
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ ((int) editor->laneClipboard->lane.articulation[s], 0) << s;

    // Percussion plays the kick's list, so the articulations travel, within that list.
    click (laneElement (7, "_paste"));
    EXPECT_EQ ((int) lane (7).articulation[0], 0);
}

TEST_F (LaneActions, StepFillMenuListsTheEmbeddedBarsAndFillsTheLane)
{
    int size = 0;
    // The embedded resource is found by name, and size receives its length in bytes.
    const auto* data = BinaryData::getContentResource ("Stepfills_beat", size);
    ASSERT_NE (data, nullptr);
    const auto beat = LibraryXml::parseText (juce::String::fromUTF8 (data, size));
    ASSERT_NE (beat, nullptr);

    juce::StringArray expectedTexts;
    std::vector<const juce::XmlElement*> bars;
    // The first Pattern child, matched regardless of case, holds the bars.
    const auto* pattern = LibraryXml::firstChildIgnoringCase (*beat, "Pattern");
    ASSERT_NE (pattern, nullptr);

    // Every bar is kept for its position, but only bars with a non-empty name are expected as menu
    // items.
    for (const auto* bar : pattern->getChildWithTagNameIterator ("Bar"))
    {
        bars.push_back (bar);
        if (bar->getStringAttribute ("name").isNotEmpty())
            expectedTexts.add (bar->getStringAttribute ("name"));
    }

    ASSERT_FALSE (expectedTexts.isEmpty());

    auto* menu = pressMenu (laneElement (1, "_stepfill"));
    ASSERT_NE (menu, nullptr);
    // The menu lists exactly the bar names, in file order.
    EXPECT_EQ (itemTexts (menu->getItems()), expectedTexts);

    // The last bar, by its 1-based position among all bars.
    const int n = (int) bars.size();
    const auto* chosen = bars.back();
    const juce::XmlElement* snare = nullptr;

    // The Lane element with index 1 is the snare's. The -1 default means a Lane without an index
    // never matches.
    for (const auto* l : chosen->getChildWithTagNameIterator ("Lane"))
        if (l->getIntAttribute ("index", -1) == 1)
        {
            snare = l;
            break;
        }

    ASSERT_NE (snare, nullptr);
    // Lane 1 is first filled with non-default values, so steps the bar leaves out must visibly go
    // back to defaults.
    fill (1, 16, 4, 0, 1.0f, 0.5f, 0.5f, 0.5f);
    ASSERT_TRUE (choose (*menu, n));

    // When numSteps is missing it counts as 8. The lane1_numsteps slider must show the new count
    // too.
    EXPECT_EQ ((int) lane (1).numSteps, snare->getIntAttribute ("numSteps", 8));
    EXPECT_EQ ((int) slider ("lane1_numsteps")->getValue(), snare->getIntAttribute ("numSteps", 8));

    bool stepSeen[16] {};

    for (const auto* step : snare->getChildWithTagNameIterator ("Step"))
    {
        const int s = step->getIntAttribute ("index");
        stepSeen[s] = true;
        // Missing attributes count as 1 substep and articulation 0.
        EXPECT_EQ ((int) lane (1).numSubsteps[s], step->getIntAttribute ("numSubsteps", 1)) << s;
        EXPECT_EQ ((int) lane (1).articulation[s], step->getIntAttribute ("articulation", 0)) << s;

        for (const auto* substep : step->getChildWithTagNameIterator ("Substep"))
            EXPECT_FLOAT_EQ (lane (1).substeps[s][substep->getIntAttribute ("index")].velocity,
                             (float) substep->getDoubleAttribute ("velocity"));
    }

    for (int s = 0; s < 16; ++s)
        if (! stepSeen[s])
        {
            EXPECT_EQ ((int) lane (1).numSubsteps[s], 1) << s;
            EXPECT_EQ ((float) lane (1).substeps[s][0].velocity, 0.0f) << s;
            EXPECT_EQ ((float) lane (1).substeps[s][0].feel, 0.0f) << s;
        }
}

TEST_F (LaneActions, StepFillHoldsCountsAndArticulationsToWhatTheLaneHas)
{
    // The first bar holds values out of range: kick numSteps 40, 9 substeps, articulation 3, and a
    // step index of 16. The hat has 0 steps, 0 substeps and articulation 7. The second bar has no
    // name, and "Empty" has no lanes.
    editor->stepfillBeat = LibraryXml::parseText (
        "<Beat><Pattern>"
        "<Bar name=\"Odd\">"
        "<Lane index=\"0\" numSteps=\"40\"><Step index=\"0\" numSubsteps=\"9\" articulation=\"3\">"
        "<Substep index=\"0\" velocity=\"0.5\"/><Substep index=\"5\" velocity=\"1\"/></Step>"
        "<Step index=\"16\" numSubsteps=\"2\"/></Lane>"
        "<Lane index=\"2\" numSteps=\"0\"><Step index=\"1\" numSubsteps=\"0\" articulation=\"7\"/></Lane>"
        "</Bar>"
        "<Bar/>"
        "<Bar name=\"Empty\"/>"
        "</Pattern></Beat>");
    ASSERT_NE (editor->stepfillBeat, nullptr);

    auto* menu = pressMenu (laneElement (0, "_stepfill"));
    ASSERT_NE (menu, nullptr);
    // Only the two named bars become items. The second is "Empty" with id 3, since ids count bars
    // by position.
    ASSERT_EQ (menu->getItems().size(), 2u);
    EXPECT_EQ (menu->getItems()[1].id, 3); // the unnamed bar still counts

    ASSERT_TRUE (choose (*menu, 1));
    // 40 steps are held to 16, 9 substeps to 4, and articulation 3 to the kick's only index, 0.
    // Substep 0's velocity 0.5 still comes through.
    EXPECT_EQ ((int) lane (0).numSteps, 16);
    EXPECT_EQ ((int) lane (0).numSubsteps[0], 4);
    EXPECT_EQ ((int) lane (0).articulation[0], 0);
    EXPECT_FLOAT_EQ (lane (0).substeps[0][0].velocity, 0.5f);

    auto* hatMenu = pressMenu (laneElement (2, "_stepfill"));
    ASSERT_NE (hatMenu, nullptr);
    ASSERT_TRUE (choose (*hatMenu, 1));
    // 0 steps and 0 substeps are raised to 1, and articulation 7 is held to 3.
    EXPECT_EQ ((int) lane (2).numSteps, 1);
    EXPECT_EQ ((int) lane (2).numSubsteps[1], 1);
    EXPECT_EQ ((int) lane (2).articulation[1], 3); // Tip, the hat's last

    // A bar without the lane leaves the pattern alone.
    fill (5, 8, 1, 0, 0.25f, 0.0f, 0.0f, 0.0f);
    auto* rideMenu = pressMenu (laneElement (5, "_stepfill"));
    ASSERT_NE (rideMenu, nullptr);
    ASSERT_TRUE (choose (*rideMenu, 3));
    EXPECT_FLOAT_EQ (lane (5).substeps[0][0].velocity, 0.25f);
}

TEST_F (LaneActions, LaneNamesMuteSoloAndPaint)
{
    // The ten low bits, one per lane 0 to 9, mean every lane is muted.
    const int all = 0x3ff;

    struct Case
    {
        const char* what;
        int before, lane, after;
    };

    // A click solos a lane unless that lane is already the only audible one. A click on an audible
    // lane while any other lane is muted also unmutes all. Example, case four: lanes 1 and 2 muted
    // (0b110), click lane 5, result 0.
    const Case cases[] = {
        { "nothing muted: solo", 0, 3, all & ~(1 << 3) },
        { "soloed lane clicked again: all audible", all & ~(1 << 3), 3, 0 },
        { "a muted lane: solo it", all & ~(1 << 3), 6, all & ~(1 << 6) },
        { "an audible lane while others are muted: all audible", (1 << 1) | (1 << 2), 5, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setMutedMask (c.before);
        auto& name = laneElement (c.lane, "_name");
        ASSERT_TRUE (name.onMouseDown);
        name.onMouseDown (&name, mouseAtCentre (name));
        // Press and release make one click, so no drag is left active for the next case.
        name.onMouseUp (&name, mouseAtCentre (name));
        EXPECT_EQ (mutedMask(), c.after);
    }

    // Shift on lane 0 mutes it; dragging down over lanes 1..4 paints them muted.
    setMutedMask (0);
    auto& first = laneElement (0, "_name");
    // Shift mutes just the pressed lane, giving mask 1, and starts a paint gesture.
    first.onMouseDown (&first, mouseAtCentre (first, juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (mutedMask(), 1);

    for (int i = 1; i <= 4; ++i)
    {
        auto& over = laneElement (i, "_name");
        const auto offset = over.getScreenBounds().getCentre() - first.getScreenPosition();
        first.onMouseDrag (&first, mouseAt (first, offset));
    }

    // Lanes 0 to 4 are all muted: 0x1f.
    EXPECT_EQ (mutedMask(), 0x1f);

    // A plain drag after a solo adds lanes to the audible set.
    first.onMouseUp (&first, mouseAtCentre (first));
    setMutedMask (0);
    auto& seven = laneElement (7, "_name");
    seven.onMouseDown (&seven, mouseAtCentre (seven));
    EXPECT_EQ (mutedMask(), all & ~(1 << 7));
    const auto offset = laneElement (8, "_name").getScreenBounds().getCentre() - seven.getScreenPosition();
    // Dragging from the soloed lane 7 over lane 8 makes lane 8 audible too, so both bits 7 and 8
    // are clear.
    seven.onMouseDrag (&seven, mouseAt (seven, offset));
    EXPECT_EQ (mutedMask(), all & ~((1 << 7) | (1 << 8)));
}

TEST_F (LaneActions, ValueKindMenuSwitchesOneRowOrWithShiftAllRows)
{
    auto* menu = pressMenu (laneElement (3, "_param_menu"));
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (itemTexts (menu->getItems()), juce::StringArray ({ "VELOCITY", "FEEL", "SPREAD", "TUNE" }));
    // Item ids are the kind numbers. VELOCITY is ticked, as lane 3 is a velocity row here.
    EXPECT_EQ (menu->getItems()[0].id, 0);
    EXPECT_TRUE (menu->getItems()[0].ticked);
    // Without shift, choosing SPREAD (id 2) changes lane 3 only, and its step lane becomes
    // bipolar.
    ASSERT_TRUE (choose (*menu, 2));

    for (int i = 0; i < numLanes; ++i)
        EXPECT_EQ (processor->getLaneStepType (i), i == 3 ? 2 : 0) << i;

    EXPECT_EQ (laneElement (3, "_param_menu").textContent, "SPREAD");
    EXPECT_TRUE (editor->stepLanes[3]->bipolar);

    // Shift is read while the menu opens. The menu then shows its hint, and the choice applies
    // FEEL to every lane. Shift is released right after.
    platform.shiftDown = true;
    auto* shiftMenu = pressMenu (laneElement (8, "_param_menu"));
    ASSERT_NE (shiftMenu, nullptr);
    EXPECT_TRUE (shiftMenu->isHintShown());
    ASSERT_TRUE (choose (*shiftMenu, 1));
    platform.shiftDown = false;

    for (int i = 0; i < numLanes; ++i)
    {
        EXPECT_EQ (processor->getLaneStepType (i), 1) << i;
        EXPECT_EQ (laneElement (i, "_param_menu").textContent, "FEEL") << i;
    }
}
