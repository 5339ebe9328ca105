/*
 * Tests StepLane, the per-lane step editor, together with its lookup helpers for articulation
 * names, menu order, glyphs and group dividers. LaneFixture places a lane at (100, 200) inside a
 * 1000 × 800 parent so an articulation menu can open as a child of that parent, and records each
 * callback as an Event in the order it fired. Tests drive mouseDown, mouseDrag and mouseUp
 * directly with built events, then compare the recorded sequence with expectEvents and read the
 * lane's public step data or a snapshot. When the fixture is destroyed, a menu left open is
 * dismissed and awaited by pumping messages, then deleted if still present and not modal.
 * DropdownMenu's shared style is reset on both construction and destruction so no test leaks its
 * settings.
 */
#include "ui/DropdownMenu.h"
#include "processor/LaneArticulationNames.h"
#include "ui/StepLane.h"
#include "WidgetTestSupport.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <tuple>
#include <utility>
#include <memory>
#include <set>
#include <vector>

using WidgetTest::mouseAt;

namespace
{
// 8 steps of 20 pixels; the value area is 100 pixels high below one or two 14-pixel rows.
constexpr int laneWidth = 160;
// The value area spans 100 pixels, so one pixel is 0.01 of a unipolar value and 0.02 of a bipolar
// one.
constexpr int valueHeight = 100;

// Alt makes a subdivision drag reach every step; ctrl with alt resets every step's subdivision.
const juce::ModifierKeys leftButtonAlt { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier };
const juce::ModifierKeys leftButtonCtrlAlt { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier
                                             | juce::ModifierKeys::altModifier };

// index holds the substep for 'v' and 'p', the new count for 's' and the articulation for 'a'.
// value holds the new value for 'v' and the auditioned lane for 'p'. Fields a kind does not use
// keep their defaults, so every 'e' is -1, -1, 0.
struct Event
{
    char kind; // 'v' value, 's' subdivision, 'a' articulation, 'e' edit finished, 'p' audition
    int step = -1;
    int index = -1;
    float value = 0.0f;
};

/** A lane inside an editor-sized parent, with every callback recorded. */
struct LaneFixture
{
    // Lanes with at least two articulations get a second 14-pixel row above the value area, so
    // their values start at y 28 rather than 14; the lane's height keeps the value area at 100
    // pixels either way.
    explicit LaneFixture (int laneIndex = 0)
    {
        DropdownMenu::getStyle() = {};
        editor.setBounds (0, 0, 1000, 800);
        lane = std::make_unique<StepLane> (laneIndex);
        const auto top = lane->getArticulationCount() >= 2 ? 28 : 14;
        lane->setBounds (100, 200, laneWidth, top + valueHeight);
        editor.addAndMakeVisible (*lane);

        lane->onValueChanged = [this] (int step, int substep, float value) { events.push_back ({ 'v', step, substep, value }); };
        lane->onSubdivisionChanged = [this] (int step, int count) { events.push_back ({ 's', step, count }); };
        lane->onArticulationChanged = [this] (int step, int articulation) { events.push_back ({ 'a', step, articulation }); };
        lane->onEditFinished = [this] { events.push_back ({ 'e' }); };
        // The auditioned lane index is stored as the value.
        lane->onAudition = [this] (int auditioned, int step, int substep) { events.push_back ({ 'p', step, substep, (float) auditioned }); };
    }

    // A menu still present and not modal after the wait is deleted here, before the parent
    // component it belongs to is destroyed.
    ~LaneFixture()
    {
        if (auto* open = findMenu())
            open->dismiss();

        waitForMenuToClose();

        if (auto* menu = findMenu(); menu != nullptr && ! menu->isCurrentlyModal (false))
            delete menu; // only when the modal machinery did not take it

        // currentModifiers is static, so it is cleared for the next test.
        juce::ModifierKeys::currentModifiers = {};
        DropdownMenu::getStyle() = {};
    }

    /** A dismissed menu deletes itself through the modal machinery, however long that takes. */
    void waitForMenuToClose()
    {
        // Gives up after 100 rounds of pumping even if the menu is still there.
        for (int i = 0; i < 100 && findMenu() != nullptr; ++i)
            TestEnvironment::pumpMessages (20);
    }

    // Returns the first DropdownMenu among the parent's direct children, or nullptr.
    DropdownMenu* findMenu() const
    {
        for (auto* child : editor.getChildren())
            if (auto* menu = dynamic_cast<DropdownMenu*> (child))
                return menu;

        return nullptr;
    }

    void press (float x, float y, juce::ModifierKeys mods = WidgetTest::leftButton)
    {
        lane->mouseDown (mouseAt (*lane, { x, y }, mods, { x, y }));
    }

    void drag (float x, float y, juce::ModifierKeys mods = WidgetTest::leftButton)
    {
        lane->mouseDrag (mouseAt (*lane, { x, y }, mods));
    }

    void release (float x, float y)
    {
        // A callback may already have deleted the lane; then the release is skipped.
        if (lane != nullptr)
            lane->mouseUp (mouseAt (*lane, { x, y }));
    }

    void click (float x, float y, juce::ModifierKeys mods = WidgetTest::leftButton)
    {
        press (x, y, mods);
        release (x, y);
    }

    // Returns the events so far and empties the list, so a test can check several gestures in
    // turn.
    std::vector<Event> take() { return std::exchange (events, {}); }

    juce::Component editor;
    std::unique_ptr<StepLane> lane;
    std::vector<Event> events;
};

void expectEvents (const std::vector<Event>& actual, const std::vector<Event>& expected)
{
    // ASSERT_EQ in this void helper returns from the helper only, so a size mismatch skips the
    // element checks while the calling test continues.
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
    {
        SCOPED_TRACE (testing::Message() << "event " << i);
        EXPECT_EQ (actual[i].kind, expected[i].kind);
        EXPECT_EQ (actual[i].step, expected[i].step);
        EXPECT_EQ (actual[i].index, expected[i].index);
        EXPECT_NEAR (actual[i].value, expected[i].value, 1.0e-5f);
    }
}

/** The value a pointer sets at y in a value area that starts at top and is 100 pixels high. */
float valueAt (float y, float top, bool bipolar = false)
{
    // y 64 with top 14 gives 1 - 50/100 = 0.5 (0 when bipolar); y 114 gives 0 (-1 bipolar), and
    // any y above top clamps to 1.
    const auto v = std::clamp (1.0f - (y - top) / (float) valueHeight, 0.0f, 1.0f);
    return bipolar ? 2.0f * v - 1.0f : v;
}

juce::uint8 brightened (juce::uint8 channel)
{
    // Moves a channel toward 255, dividing its distance from 255 by 1.9 and truncating: 0 becomes
    // 120 and 255 stays 255.
    return (juce::uint8) (255.0f - (255.0f - (float) channel) / 1.9f);
}

void expectColourNear (juce::Colour actual, juce::Colour expected)
{
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 1);
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 1);
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 1);
    EXPECT_NEAR (actual.getAlpha(), expected.getAlpha(), 1);
}
} // namespace

//==============================================================================
TEST (StepLaneTables, EveryLaneNamesItsArticulationsAndMenuOrderListsEachOnce)
{
    // Expected names for lane indices 0 to 9, in the order getLaneArticulationNames returns them.
    const std::vector<std::vector<juce::String>> expected {
        { "Default" }, { "Drag", "Sidestick", "Single" }, { "Open", "Side", "Stomp", "Tip" }, { "Drag", "Single" },
        { "Drag", "Single" }, { "Bell", "Choke", "Normal" }, { "Choke", "Normal" }, { "Default" }, { "Default" }, { "Default" }
    };

    for (int lane = 0; lane < 10; ++lane)
    {
        SCOPED_TRACE (lane);
        const auto names = getLaneArticulationNames (lane);
        ASSERT_EQ ((size_t) names.size(), expected[(size_t) lane].size());

        for (int i = 0; i < names.size(); ++i)
            EXPECT_EQ (names[i], expected[(size_t) lane][(size_t) i]);

        const StepLane stepLane (lane);
        EXPECT_EQ (stepLane.getArticulationCount(), names.size());

        // When a lane has a menu order, its count matches the names and its entries are distinct
        // with minimum 0 and maximum count - 1, which together make it a permutation of the
        // articulation indices.
        const auto& order = ARTICULATION_MENU_ORDER[lane];
        if (order.count > 0)
        {
            EXPECT_EQ (order.count, names.size());
            std::set<int> seen (order.order, order.order + order.count);
            EXPECT_EQ ((int) seen.size(), order.count);
            EXPECT_EQ (*seen.begin(), 0);
            EXPECT_EQ (*seen.rbegin(), order.count - 1);
        }
    }

    // Lane indices outside 0 to 9 give no names, and a StepLane for such an index has no
    // articulations.
    EXPECT_TRUE (getLaneArticulationNames (-1).isEmpty());
    EXPECT_TRUE (getLaneArticulationNames (10).isEmpty());
    EXPECT_EQ (StepLane (12).getArticulationCount(), 0);
}

TEST (StepLaneTables, GlyphsAndGroupDividers)
{
    const juce::String dot (juce::CharPointer_UTF8 ("\xc2\xb7"));

    // Each name maps to one of four glyphs: a doubled dot, =, < or a single dot. An unknown or
    // empty name also gets the single dot.
    for (auto name : { "Drag", "Bell", "Side" })
        EXPECT_EQ (articulationGlyph (name), dot + dot) << name;
    for (auto name : { "Choke", "Sidestick", "Stomp" })
        EXPECT_EQ (articulationGlyph (name), "=") << name;
    EXPECT_EQ (articulationGlyph ("Open"), "<");
    for (auto name : { "Single", "Tip", "Normal", "Default", "" })
        EXPECT_EQ (articulationGlyph (name), dot) << name;

    // Step counts that have group dividers, with the steps a divider precedes. Every other count
    // from 0 to 17, and every step outside a listed set, including -1, must report none.
    const std::map<int, std::set<int>> dividers { { 2, { 1 } }, { 4, { 2 } }, { 6, { 3 } }, { 8, { 2, 4, 6 } }, { 9, { 3, 6 } },
                                                  { 10, { 5 } }, { 12, { 4, 8 } }, { 14, { 7 } }, { 15, { 5, 10 } },
                                                  { 16, { 4, 8, 12 } } };

    for (int count = 0; count <= 17; ++count)
    {
        for (int step = -1; step <= 17; ++step)
        {
            const auto it = dividers.find (count);
            const bool wanted = it != dividers.end() && it->second.count (step) > 0;
            EXPECT_EQ (isStepGroupDivider (count, step), wanted) << count << " steps, step " << step;
        }
    }
}

//==============================================================================
TEST (StepLane, PointerGeometry)
{
    LaneFixture f;
    auto& lane = *f.lane;
    // Step 1 spans x 20 to 40 and is split into three substeps about 6.7 pixels wide.
    lane.steps[1].numSubsteps = 3;

    struct StepCase { float x; int step; };
    // Positions left of the lane or past its end clamp to the first or last step.
    for (auto c : { StepCase { 0.0f, 0 }, StepCase { 19.9f, 0 }, StepCase { 20.0f, 1 }, StepCase { 159.9f, 7 },
                    StepCase { -5.0f, 0 }, StepCase { 500.0f, 7 } })
        EXPECT_EQ (lane.getStepAt (c.x), c.step) << "x " << c.x;

    struct SubstepCase { float x; int step; int substep; };
    // x 26.7 is just past the first third of step 1 and 39.9 lies in its last third. An x outside
    // the step clamps to its first or last substep, a step with one substep gives 0, and step
    // numbers 9 and -1 give 0.
    for (auto c : { SubstepCase { 20.0f, 1, 0 }, SubstepCase { 26.7f, 1, 1 }, SubstepCase { 39.9f, 1, 2 },
                    SubstepCase { 70.0f, 1, 2 }, SubstepCase { 0.0f, 1, 0 }, SubstepCase { 30.0f, 0, 0 },
                    SubstepCase { 30.0f, 9, 0 }, SubstepCase { 30.0f, -1, 0 } })
        EXPECT_EQ (lane.getSubstepAt (c.x, c.step), c.substep) << "x " << c.x << ", step " << c.step;

    for (bool bipolar : { false, true })
    {
        lane.bipolar = bipolar;
        // Top 14 maps to the maximum and 114 to the minimum; y 0, inside the subdivision row, and
        // y 300 clamp.
        for (float y : { 0.0f, 14.0f, 39.0f, 64.0f, 113.0f, 114.0f, 300.0f })
            EXPECT_NEAR (lane.getValueAt (y), valueAt (y, 14.0f, bipolar), 1.0e-6f) << "y " << y << ", bipolar " << bipolar;
    }

    // Step counts the editor should never write still map onto the 16 stored steps.
    lane.numSteps = 40;
    // Laying out 16 steps across 160 pixels makes each 10 wide, so x 159 is step 15; zero or
    // negative counts leave no step at all.
    EXPECT_EQ (lane.getStepAt (159.0f), 15);
    lane.numSteps = 0;
    EXPECT_EQ (lane.getStepAt (10.0f), -1);
    lane.numSteps = -3;
    EXPECT_EQ (lane.getStepAt (10.0f), -1);
}

TEST (StepLane, ZeroSizeLaneIgnoresThePointerAndPaintsNothing)
{
    LaneFixture f;
    auto& lane = *f.lane;
    // A zero-size lane has no step under the pointer, gives substep 0 and value 0, and reports
    // nothing for a press, drag or release in any row.
    lane.setSize (0, 0);
    lane.steps[0].substeps[0].value = 1.0f;

    EXPECT_EQ (lane.getStepAt (0.0f), -1);
    EXPECT_EQ (lane.getSubstepAt (0.0f, 0), 0);
    EXPECT_EQ (lane.getValueAt (0.0f), 0.0f);

    for (float y : { 0.0f, 20.0f, 40.0f })
    {
        f.press (0.0f, y);
        f.drag (5.0f, y - 40.0f);
        f.release (5.0f, y - 40.0f);
    }

    EXPECT_TRUE (f.events.empty());

    juce::Image image (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (image);
    // Painting must leave the canvas untouched even with a stored value of 1.
    lane.paint (g);
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0);
}

//==============================================================================
TEST (StepLane, ClickSetsTheSubstepFromItsHeightAndAuditionsIt)
{
    // valueKind selects what the lane edits; only kind 0 also writes the substep's velocity, as
    // the last check shows.
    struct Case { const char* what; int laneIndex; int valueKind; bool bipolar; juce::ModifierKeys mods; float x, y;
                  int step, substep; bool audition; };

    // Step 2 is given velocity 0.7 before each click, and step 5 keeps none. A ctrl click on the
    // velocity lane sets 0 without audition; on the bipolar spread lane it sets the centre and
    // still auditions. Feel never auditions. Spread on step 2 auditions while tune on step 5 does
    // not.
    for (auto c : { Case { "velocity", 0, 0, false, WidgetTest::leftButton, 45.0f, 64.0f, 2, 0, true },
                    Case { "single articulation: y 20 is in the value area", 0, 0, false, WidgetTest::leftButton, 5.0f, 20.0f, 0, 0, true },
                    Case { "snare: value area starts at 28", 1, 0, false, WidgetTest::leftButton, 5.0f, 40.0f, 0, 0, true },
                    Case { "second substep", 0, 0, false, WidgetTest::leftButton, 75.0f, 30.0f, 3, 1, true },
                    Case { "ctrl clears and never auditions", 0, 0, false, WidgetTest::leftButtonCtrl, 45.0f, 30.0f, 2, 0, false },
                    Case { "feel never auditions", 0, 1, true, WidgetTest::leftButton, 45.0f, 30.0f, 2, 0, false },
                    Case { "spread auditions a hit", 0, 2, true, WidgetTest::leftButton, 45.0f, 100.0f, 2, 0, true },
                    Case { "tune of a silent substep", 0, 3, true, WidgetTest::leftButton, 105.0f, 30.0f, 5, 0, false },
                    Case { "ctrl on a bipolar lane sets the centre", 0, 2, true, WidgetTest::leftButtonCtrl, 45.0f, 30.0f, 2, 0, true } })
    {
        SCOPED_TRACE (c.what);
        LaneFixture f (c.laneIndex);
        auto& lane = *f.lane;
        lane.valueKind = c.valueKind;
        lane.bipolar = c.bipolar;
        lane.steps[3].numSubsteps = 2;
        lane.steps[2].substeps[0].velocity = 0.7f;

        f.click (c.x, c.y, c.mods);

        const auto top = c.laneIndex == 1 ? 28.0f : 14.0f;
        // Ctrl always expects 0; otherwise the value comes from the click height, e.g. y 40 on
        // lane 1 is 1 - 12/100 = 0.88.
        const auto v = c.mods.isCtrlDown() ? 0.0f : valueAt (c.y, top, c.bipolar);
        std::vector<Event> expected { { 'v', c.step, c.substep, v } };
        if (c.audition)
            expected.push_back ({ 'p', c.step, c.substep, (float) c.laneIndex });
        expected.push_back ({ 'e' });
        expectEvents (f.events, expected);

        const auto& stored = lane.steps[(size_t) c.step].substeps[(size_t) c.substep];
        EXPECT_FLOAT_EQ (stored.value, v);
        // Only step 2, substep 0 had a velocity before the click.
        const auto velocityBefore = c.step == 2 && c.substep == 0 ? 0.7f : 0.0f;
        EXPECT_FLOAT_EQ (stored.velocity, c.valueKind == 0 ? v : velocityBefore);
    }
}

TEST (StepLane, DragFillsEverySubstepItJumpedOverInStepOrder)
{
    for (bool backward : { false, true })
    {
        SCOPED_TRACE (backward ? "backward" : "forward");
        LaneFixture f;
        auto& lane = *f.lane;
        lane.steps[3].numSubsteps = 2;
        lane.steps[4].numSubsteps = 2;
        lane.steps[4].substeps[3].value = 0.25f; // hidden substep keeps its value

        // Step 2 spans x 40 to 60 and step 5 spans 100 to 120; steps 3 and 4 between them each
        // have two substeps.
        const float fromX = backward ? 105.0f : 45.0f;
        const float toX = backward ? 45.0f : 105.0f;
        const int from = backward ? 5 : 2;
        const int to = backward ? 2 : 5;

        // The press at y 64 sets 0.5. The drag to y 34 gives 0.8, which every substep jumped over
        // and the target receive, in the order the pointer crossed them.
        f.press (fromX, 64.0f);
        f.drag (toX, 34.0f);
        f.release (toX, 34.0f);

        const auto v = valueAt (34.0f, 14.0f);
        std::vector<Event> expected { { 'v', from, 0, 0.5f } };
        std::vector<Event> between { { 'v', 3, 0, v }, { 'v', 3, 1, v }, { 'v', 4, 0, v }, { 'v', 4, 1, v } };
        if (backward)
            std::reverse (between.begin(), between.end());
        expected.insert (expected.end(), between.begin(), between.end());
        expected.push_back ({ 'v', to, 0, v });
        expected.push_back ({ 'e' }); // the pointer left the pressed substep: no audition
        expectEvents (f.events, expected);

        // Filled substeps take the drag value as velocity too, while hidden substep 3 of step 4 is
        // not filled.
        for (int step = 3; step <= 4; ++step)
            for (int k = 0; k < 2; ++k)
                EXPECT_FLOAT_EQ (lane.steps[(size_t) step].substeps[(size_t) k].velocity, v);
        EXPECT_FLOAT_EQ (lane.steps[4].substeps[3].value, 0.25f);
    }
}

TEST (StepLane, DragBackOntoThePressedSubstepStillCountsAsMoved)
{
    LaneFixture f;
    f.press (45.0f, 64.0f);
    f.drag (65.0f, 64.0f);
    f.drag (45.0f, 64.0f);
    f.release (45.0f, 64.0f);

    // Leaving and returning sends step 2 again with its value, and the release brings no audition.
    expectEvents (f.events, { { 'v', 2, 0, 0.5f }, { 'v', 3, 0, 0.5f }, { 'v', 2, 0, 0.5f }, { 'e' } });
}

TEST (StepLane, ShiftDragMovesValuesOfTheClickedSignAndReportsOnRelease)
{
    struct Case { const char* what; bool bipolar; int valueKind; float pressX; float dragY; std::vector<float> expected; };

    // Starting values, step by step (step 6 has two substeps: 0 and 0.1).
    const std::vector<float> start { 0.5f, 0.2f, -0.3f, 0.0f, 0.9f, 0.0005f, 0.0f, 0.1f };

    for (const auto& c : {
             // Pressing at y 64 and dragging 25 pixels up moves by 0.5 on a bipolar lane and 0.25
             // on a unipolar one. Only values of the pressed value's sign move, clamped at 1 and
             // never crossing zero; zeros and the tiny 0.0005 stay put. In the negative case -0.3
             // + 0.5 stops at 0, and a zero reference moves nothing.
             Case { "bipolar up", true, 3, 5.0f, 39.0f, { 1.0f, 0.7f, -0.3f, 0.0f, 1.0f, 0.0005f, 0.0f, 0.6f } },
             Case { "bipolar down stops at zero", true, 3, 5.0f, 89.0f, { 0.0f, 0.0f, -0.3f, 0.0f, 0.4f, 0.0005f, 0.0f, 0.0f } },
             Case { "negative reference moves only negatives", true, 2, 45.0f, 39.0f, { 0.5f, 0.2f, 0.0f, 0.0f, 0.9f, 0.0005f, 0.0f, 0.1f } },
             Case { "unipolar up", false, 0, 5.0f, 39.0f, { 0.75f, 0.45f, -0.3f, 0.0f, 1.0f, 0.0005f, 0.0f, 0.35f } },
             Case { "zero reference changes nothing", true, 3, 65.0f, 0.0f, start } })
    {
        SCOPED_TRACE (c.what);
        LaneFixture f;
        auto& lane = *f.lane;
        lane.bipolar = c.bipolar;
        lane.valueKind = c.valueKind;
        lane.steps[6].numSubsteps = 2;
        lane.steps[6].substeps[3].value = 0.4f; // hidden

        // Steps 0 to 5 take the first six start values; step 6 keeps 0 in substep 0 and gets 0.1
        // in substep 1, matching start[6] and start[7].
        for (size_t i = 0; i < 6; ++i)
            lane.steps[i].substeps[0].value = start[i];
        lane.steps[6].substeps[1].value = start[7];

        f.press (c.pressX, 64.0f, WidgetTest::leftButtonShift);
        f.drag (c.pressX, c.dragY, WidgetTest::leftButtonShift);
        EXPECT_TRUE (f.events.empty()) << "nothing is reported while dragging";

        // All changes are reported at release: one event per value that moved by more than 0.001,
        // in step order, then edit-finished.
        f.release (c.pressX, c.dragY);

        std::vector<float> actual;
        for (size_t i = 0; i < 7; ++i)
            actual.push_back (lane.steps[i].substeps[0].value);
        actual.push_back (lane.steps[6].substeps[1].value);

        std::vector<Event> expectedEvents;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_NEAR (actual[i], c.expected[i], 1.0e-5f) << "value " << i;
            if (std::abs (c.expected[i] - start[i]) > 0.001f)
                expectedEvents.push_back ({ 'v', i == 7 ? 6 : (int) i, i == 7 ? 1 : 0, c.expected[i] });
        }
        expectedEvents.push_back ({ 'e' });
        expectEvents (f.events, expectedEvents);

        // Hidden substep 3 of step 6 is not moved, and velocity follows the value only when
        // valueKind is 0.
        EXPECT_FLOAT_EQ (lane.steps[6].substeps[3].value, 0.4f);
        EXPECT_FLOAT_EQ (lane.steps[0].substeps[0].velocity, c.valueKind == 0 ? c.expected[0] : 0.0f);
    }
}

TEST (StepLane, ShiftClickWithoutDragReportsNothing)
{
    LaneFixture f;
    f.lane->steps[0].substeps[0].value = 0.5f;
    // Without movement a shift click changes nothing and reports no events, not even
    // edit-finished.
    f.click (5.0f, 64.0f, WidgetTest::leftButtonShift);
    EXPECT_TRUE (f.events.empty());
    EXPECT_FLOAT_EQ (f.lane->steps[0].substeps[0].value, 0.5f);
}

//==============================================================================
TEST (StepLane, SubdivisionRowDragsAndResetsSubstepCounts)
{
    {
        SCOPED_TRACE ("drag up 30 pixels per substep, at most 4, back down to 1");
        LaneFixture f;
        // y 5 is in the subdivision row. The count is 1 plus the whole 30-pixel spans above the
        // press, capped at 4. 30 up gives 2 and 100 up gives 4; 205 up stays at 4 with no event,
        // and returning gives 1.
        f.press (25.0f, 5.0f);
        f.drag (25.0f, -25.0f);
        f.drag (25.0f, -95.0f);
        f.drag (25.0f, -200.0f);
        f.drag (25.0f, 5.0f);
        f.release (25.0f, 5.0f);
        expectEvents (f.events, { { 's', 1, 2 }, { 's', 1, 4 }, { 's', 1, 1 } });
        EXPECT_EQ (f.lane->steps[1].numSubsteps, 1);
    }

    for (auto mods : { leftButtonAlt, WidgetTest::leftButtonShift })
    {
        SCOPED_TRACE ("alt or shift: every step that differs");
        LaneFixture f;
        // With 4 steps each is 40 pixels wide, so x 50 is step 1. Dragging 60 pixels up gives 3
        // for every step below the count, with no event for step 2, which already has 3.
        f.lane->numSteps = 4;
        f.lane->steps[2].numSubsteps = 3;
        f.lane->steps[5].numSubsteps = 2; // beyond the step count: untouched
        f.press (50.0f, 5.0f, mods);
        f.drag (50.0f, -55.0f, mods);
        f.release (50.0f, -55.0f);
        expectEvents (f.events, { { 's', 0, 3 }, { 's', 1, 3 }, { 's', 3, 3 } });
        EXPECT_EQ (f.lane->steps[5].numSubsteps, 2);
    }

    {
        SCOPED_TRACE ("ctrl resets one step, ctrl+alt every step");
        LaneFixture f;
        // With 3 steps x 60 falls in step 1. Ctrl resets just that step to 1; ctrl with alt resets
        // steps 0 to 2 and leaves step 3, past the count, at 4.
        f.lane->numSteps = 3;
        for (auto& step : f.lane->steps)
            step.numSubsteps = 4;

        f.click (60.0f, 5.0f, WidgetTest::leftButtonCtrl);
        expectEvents (f.take(), { { 's', 1, 1 } });

        f.click (60.0f, 5.0f, leftButtonCtrlAlt);
        expectEvents (f.take(), { { 's', 0, 1 }, { 's', 1, 1 }, { 's', 2, 1 } });
        EXPECT_EQ (f.lane->steps[3].numSubsteps, 4);
    }
}

//==============================================================================
TEST (StepLane, ArticulationRowOpensTheMenuInLaneOrder)
{
    LaneFixture f (1);
    auto& lane = *f.lane;
    lane.uiScale = 1.0f;
    // Lane 1 names Drag, Sidestick and Single; step 2 currently uses index 1, which must be the
    // only ticked item.
    lane.steps[2].articulation = 1;

    // The press at (45, 20) in the articulation row opens the menu; the release then reports
    // nothing.
    f.press (45.0f, 20.0f);
    auto* menu = f.findMenu();
    ASSERT_NE (menu, nullptr);
    f.release (45.0f, 20.0f);
    EXPECT_TRUE (f.events.empty());

    // Items follow the lane's menu order, with their articulation index as id: Single (2), Drag
    // (0), Sidestick (1).
    const std::vector<std::tuple<juce::String, juce::String, int>> expected {
        { "Single", articulationGlyph ("Single"), 2 }, { "Drag", articulationGlyph ("Drag"), 0 }, { "Sidestick", "=", 1 }
    };
    const auto& items = menu->getItems();
    ASSERT_EQ (items.size(), expected.size());

    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ (items[i].text, std::get<0> (expected[i]));
        EXPECT_EQ (items[i].secondaryText, std::get<1> (expected[i]));
        EXPECT_EQ (items[i].id, std::get<2> (expected[i]));
        EXPECT_EQ (items[i].ticked, items[i].id == 1);
        EXPECT_TRUE (items[i].enabled);
    }

    // The menu hangs from the pointer, converted into the editor's coordinates.
    const auto margin = menu->getShadowMargin();
    // (45, 20) in the lane is (145, 220) in the parent; the panel starts 2 pixels below that, and
    // the bounds include the shadow margin.
    EXPECT_EQ (menu->getPanelBounds().getPosition(), juce::Point<int> (145 - margin, 220 + 2 - margin));
    EXPECT_FALSE (menu->isHintShown());

    // Item 1 carries id 0, which is reported for step 2 and stored; the menu then removes itself.
    menu->selectItem (1); // Drag
    expectEvents (f.take(), { { 'a', 2, 0 } });
    EXPECT_EQ (lane.steps[2].articulation, 0);
    f.waitForMenuToClose();
    EXPECT_EQ (f.findMenu(), nullptr);
}

TEST (StepLane, ArticulationChoiceWithShiftGoesToEveryStep)
{
    LaneFixture f (2);
    auto& lane = *f.lane;
    // Lane 2 has four articulations. Only the first 4 steps are in use, so step 4's value must
    // survive a choice applied to every step.
    lane.numSteps = 4;
    lane.uiScale = 2.0f;
    lane.steps[4].articulation = 3;

    // A shift press opens the menu with its hint shown and, at scale 2, items twice the style's
    // height.
    f.press (5.0f, 20.0f, WidgetTest::leftButtonShift);
    auto* menu = f.findMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (menu->isHintShown());
    EXPECT_EQ (menu->getItemHeight(), 2 * DropdownMenu::getStyle().itemHeight);

    std::vector<int> ids;
    for (auto& item : menu->getItems())
        ids.push_back (item.id);
    // Lane 2's menu lists Tip, Side, Open and Stomp, by their indices 3, 1, 0, 2.
    EXPECT_EQ (ids, (std::vector<int> { 3, 1, 0, 2 }));

    // Item 2 is Open (id 0), reported for steps 0 to 3 in order.
    menu->selectItem (2); // Open
    expectEvents (f.events, { { 'a', 0, 0 }, { 'a', 1, 0 }, { 'a', 2, 0 }, { 'a', 3, 0 } });
    EXPECT_EQ (lane.steps[4].articulation, 3);
}

TEST (StepLane, ArticulationMenuOutlivingItsStepOrLaneChangesNothing)
{
    {
        SCOPED_TRACE ("the lane shrank while the menu was open");
        // x 125 is step 6 of 8; shrinking to 4 steps puts it out of range, so the later choice is
        // dropped.
        LaneFixture f (3);
        f.press (125.0f, 20.0f);
        auto* menu = f.findMenu();
        ASSERT_NE (menu, nullptr);
        f.lane->numSteps = 4;
        menu->selectItem (0);
        EXPECT_TRUE (f.events.empty());
        EXPECT_EQ (f.lane->steps[6].articulation, 0);
    }

    {
        SCOPED_TRACE ("the lane was deleted while the menu was open");
        // The menu is still open after its lane is gone; choosing afterwards reports nothing.
        LaneFixture f (5);
        f.press (25.0f, 20.0f);
        auto* menu = f.findMenu();
        ASSERT_NE (menu, nullptr);
        f.lane.reset();
        menu->selectItem (0);
        EXPECT_TRUE (f.events.empty());
    }

    {
        SCOPED_TRACE ("a single-articulation lane has no articulation row");
        // Lane 0 has a single articulation and so no second row; y 20 lies in its value area and
        // opens no menu.
        LaneFixture f (0);
        f.press (25.0f, 20.0f);
        EXPECT_EQ (f.findMenu(), nullptr);
    }
}

TEST (StepLane, HoverFollowsTheArticulationRow)
{
    struct Case { int laneIndex; float x, y; int hovered; };

    // On lane 1 the articulation row spans y 14 up to but not including 28. y 5 lies in the
    // subdivision row, and lane 0 has no articulation row. So x 25 hovers step 1 only in the first
    // two cases.
    for (auto c : { Case { 1, 25.0f, 20.0f, 1 }, Case { 1, 25.0f, 14.0f, 1 }, Case { 1, 25.0f, 28.0f, -1 },
                    Case { 1, 25.0f, 5.0f, -1 }, Case { 0, 25.0f, 20.0f, -1 } })
    {
        SCOPED_TRACE (testing::Message() << "lane " << c.laneIndex << " at " << c.x << ", " << c.y);
        LaneFixture f (c.laneIndex);
        f.lane->mouseMove (mouseAt (*f.lane, { c.x, c.y }));
        EXPECT_EQ (f.lane->getHoveredStep(), c.hovered);

        // The hover fill lies in the row, away from the glyph.
        const auto image = WidgetTest::snapshot (*f.lane);
        // The hovered step's fill has alpha 0x18 at (22, 25); without hover that pixel is
        // transparent.
        EXPECT_EQ (image.getPixelAt (22, 25).getAlpha(), c.hovered == 1 ? 0x18 : 0);

        // Leaving the lane clears the hover.
        f.lane->mouseExit (mouseAt (*f.lane, { -10.0f, -10.0f }));
        EXPECT_EQ (f.lane->getHoveredStep(), -1);
    }
}

//==============================================================================
TEST (StepLane, StrongDividersGroupTheSteps)
{
    struct Case { int numSteps; int width; std::set<int> strong; };

    // Strong dividers fall where isStepGroupDivider marks them. 16 steps of 10 pixels group by 4,
    // 8 steps of 20 group by 2, and 7 steps have none.
    for (const auto& c : { Case { 16, 160, { 4, 8, 12 } }, Case { 7, 140, {} }, Case { 8, 160, { 2, 4, 6 } } })
    {
        SCOPED_TRACE (c.numSteps);
        LaneFixture f;
        f.lane->numSteps = c.numSteps;
        // 114 is one 14-pixel row plus the 100-pixel value area.
        f.lane->setSize (c.width, 114);
        const auto image = WidgetTest::snapshot (*f.lane);
        const auto w = c.width / c.numSteps;

        for (int j = 1; j < c.numSteps; ++j)
        {
            // Strong dividers are opaque and the others have alpha 0x52, in the value area and the
            // subdivision row alike; the middle of an empty step is transparent.
            const auto alpha = c.strong.count (j) > 0 ? 0xff : 0x52;
            EXPECT_EQ (image.getPixelAt (j * w, 64).getAlpha(), alpha) << "value area before step " << j;
            EXPECT_EQ (image.getPixelAt (j * w, 2).getAlpha(), alpha) << "subdivision row before step " << j;
            EXPECT_EQ (image.getPixelAt (j * w + w / 2, 64).getAlpha(), 0) << "inside step " << j;
        }
    }
}

TEST (StepLane, BarsShowValuesAndThePlayHead)
{
    const auto colour = juce::Colour (0xffff312f);
    // The play-head colour expected at a step: each channel of the bar colour brightened.
    const auto bright = juce::Colour (brightened (colour.getRed()), brightened (colour.getGreen()), brightened (colour.getBlue()));

    LaneFixture f;
    auto& lane = *f.lane;
    lane.steps[1].numSubsteps = 2;
    // Substeps are set as { value, velocity }: step 1's two substeps are hits at 0.5, while step 3
    // has a value but no velocity.
    lane.steps[1].substeps[0] = { 0.5f, 0.5f };
    lane.steps[1].substeps[1] = { 0.5f, 0.5f };
    lane.steps[3].substeps[0] = { 0.5f, 0.0f };

    {
        SCOPED_TRACE ("unipolar: bars rise from the bottom; hits get a dark background");
        const auto image = WidgetTest::snapshot (lane);
        // Value 0.5 on a unipolar lane fills y 64 to 114, so y 70 is bar and y 60 is the
        // translucent background that only the step with velocity gets.
        EXPECT_EQ (image.getPixelAt (24, 70).getARGB(), colour.getARGB());
        EXPECT_EQ (image.getPixelAt (24, 60).getAlpha(), 0x26);
        EXPECT_EQ (image.getPixelAt (64, 60).getAlpha(), 0); // value without velocity: no background
        EXPECT_EQ (image.getPixelAt (64, 70).getARGB(), colour.getARGB());
    }

    {
        SCOPED_TRACE ("play-head on the whole step, then on its second substep");
        // x 24 and 35 are step 1's first and second substeps. With playSubstep as the fixture
        // leaves it, both are brightened and step 3 is not; with playSubstep 1, only the second
        // is.
        lane.playStep = 1;
        auto image = WidgetTest::snapshot (lane);
        expectColourNear (image.getPixelAt (24, 70), bright);
        expectColourNear (image.getPixelAt (35, 70), bright);
        EXPECT_EQ (image.getPixelAt (64, 70).getARGB(), colour.getARGB());

        lane.playSubstep = 1;
        image = WidgetTest::snapshot (lane);
        EXPECT_EQ (image.getPixelAt (24, 70).getARGB(), colour.getARGB());
        expectColourNear (image.getPixelAt (35, 70), bright);
    }

    {
        SCOPED_TRACE ("bipolar: bars leave the centre line up or down");
        // On a bipolar lane the centre line is at y 64, and ±0.5 spans 25 pixels either way. Step
        // 1's background shows at y 35, beyond its bar, while step 3, without velocity, has none.
        lane.playStep = -1;
        lane.bipolar = true;
        lane.steps[3].substeps[0].value = -0.5f;
        const auto image = WidgetTest::snapshot (lane);
        EXPECT_EQ (image.getPixelAt (24, 50).getARGB(), colour.getARGB()); // 0.5 up from 64: 39..64
        EXPECT_EQ (image.getPixelAt (24, 35).getAlpha(), 0x26);
        EXPECT_EQ (image.getPixelAt (64, 80).getARGB(), colour.getARGB()); // -0.5 down: 64..89
        EXPECT_EQ (image.getPixelAt (64, 95).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (64, 50).getAlpha(), 0);
    }
}

//==============================================================================
TEST (StepLane, DamagedDataDrawsAndEditsWithinRange)
{
    // Lane 1 puts the value area at y 28. Each field is set outside its range: NaN value and
    // velocity, 0 and 9 substeps, articulations 7 and -2, value 5, and a play position past the
    // steps.
    LaneFixture f (1);
    auto& lane = *f.lane;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    lane.steps[0].substeps[0] = { nan, nan };
    lane.steps[1].numSubsteps = 0;
    lane.steps[2].numSubsteps = 9;
    lane.steps[3].articulation = 7;
    lane.steps[4].articulation = -2;
    lane.steps[5].substeps[0].value = 5.0f;
    lane.playStep = 40;
    lane.playSubstep = 9;

    const auto image = WidgetTest::snapshot (lane);
    EXPECT_EQ (image.getPixelAt (10, 100).getAlpha(), 0) << "NaN draws as no bar";
    // (110, 30) is in step 5, two pixels below the top of the value area, so only a full bar
    // reaches it.
    EXPECT_EQ (image.getPixelAt (110, 30).getARGB(), lane.stepColour.getARGB()) << "too large draws as full";

    // 0 substeps act as one; 9 act as at most 4, so x 59.9, at the end of step 2, is substep 3.
    EXPECT_EQ (lane.getSubstepAt (39.9f, 1), 0);
    EXPECT_EQ (lane.getSubstepAt (59.9f, 2), 3);

    // Clicking there at y 78 sets 1 - 50/100 = 0.5 and auditions lane 1.
    f.click (59.9f, 78.0f);
    expectEvents (f.take(), { { 'v', 2, 3, 0.5f }, { 'p', 2, 3, 1.0f }, { 'e' } });

    // A NaN reference moves nothing.
    lane.steps[1].substeps[0].value = 0.5f;
    // Step 0's value is NaN, so the shift drag moves no value; because it dragged, it still
    // reports edit-finished.
    f.press (5.0f, 78.0f, WidgetTest::leftButtonShift);
    f.drag (5.0f, 40.0f, WidgetTest::leftButtonShift);
    f.release (5.0f, 40.0f);
    expectEvents (f.take(), { { 'e' } });
    EXPECT_FLOAT_EQ (lane.steps[1].substeps[0].value, 0.5f);

    // A choice for the step with a bad articulation replaces it and ticks nothing before.
    f.press (65.0f, 20.0f);
    // x 65 is step 3, whose articulation 7 is out of range, so no item is ticked; item 0 in lane
    // 1's order is Single, id 2.
    auto* menu = f.findMenu();
    ASSERT_NE (menu, nullptr);
    for (auto& item : menu->getItems())
        EXPECT_FALSE (item.ticked);
    menu->selectItem (0);
    expectEvents (f.take(), { { 'a', 3, 2 } });
}

TEST (StepLane, CallbacksMayDeleteTheLane)
{
    struct Case { const char* what; std::function<void (LaneFixture&)> arm; std::function<void (LaneFixture&)> gesture; };

    // Replaces the callback named by member with one that deletes the lane on its afterCalls-th
    // call. The counter sits behind a shared_ptr so the non-mutable lambda can increment it, and
    // auto... lets one lambda fit every callback signature.
    const auto deleteOn = [] (LaneFixture& f, auto member, int afterCalls)
    {
        auto calls = std::make_shared<int> (0);
        f.lane.get()->*member = [&f, calls, afterCalls] (auto...) {
            if (++*calls >= afterCalls)
                f.lane.reset();
        };
    };

    // Each case deletes the lane on a chosen report within one gesture. The reports are the press
    // itself, the third value of a drag fill, the second value a shift drag reports at release,
    // the audition, edit-finished, and the second step of an every-step subdivision reset or drag.
    const std::vector<Case> cases {
        { "value on press", [&] (LaneFixture& f) { deleteOn (f, &StepLane::onValueChanged, 1); },
          [] (LaneFixture& f) { f.press (45.0f, 64.0f); if (f.lane) f.drag (120.0f, 30.0f); f.release (120.0f, 30.0f); } },
        { "value while filling a drag", [&] (LaneFixture& f) { deleteOn (f, &StepLane::onValueChanged, 3); },
          [] (LaneFixture& f) { f.press (5.0f, 64.0f); f.drag (150.0f, 30.0f); f.release (150.0f, 30.0f); } },
        { "value reported after a shift drag", [&] (LaneFixture& f) {
              // Every step at 0.3 gives the shift drag several values to report at release.
              for (auto& step : f.lane->steps) step.substeps[0].value = 0.3f;
              deleteOn (f, &StepLane::onValueChanged, 2); },
          [] (LaneFixture& f) { f.press (5.0f, 64.0f, WidgetTest::leftButtonShift); f.drag (5.0f, 40.0f, WidgetTest::leftButtonShift); f.release (5.0f, 40.0f); } },
        { "audition", [&] (LaneFixture& f) { deleteOn (f, &StepLane::onAudition, 1); },
          [] (LaneFixture& f) { f.click (45.0f, 64.0f); } },
        { "edit finished", [&] (LaneFixture& f) { deleteOn (f, &StepLane::onEditFinished, 1); },
          [] (LaneFixture& f) { f.click (45.0f, 64.0f); } },
        { "subdivision reset of every step", [&] (LaneFixture& f) { deleteOn (f, &StepLane::onSubdivisionChanged, 2); },
          [] (LaneFixture& f) { for (auto& s : f.lane->steps) s.numSubsteps = 3; f.click (5.0f, 5.0f, leftButtonCtrlAlt); } },
        { "subdivision drag of every step", [&] (LaneFixture& f) { deleteOn (f, &StepLane::onSubdivisionChanged, 2); },
          [] (LaneFixture& f) { f.press (5.0f, 5.0f, leftButtonAlt); f.drag (5.0f, -30.0f, leftButtonAlt); f.release (5.0f, -30.0f); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LaneFixture f;
        c.arm (f);
        c.gesture (f);
        // The gesture ran to its end after the deletion, and the lane is gone.
        EXPECT_EQ (f.lane, nullptr);
    }

    {
        SCOPED_TRACE ("articulation choice for every step");
        // Lane 6 has two articulations; a shift choice applies to every step and deletes the lane
        // on the second report.
        LaneFixture f (6);
        deleteOn (f, &StepLane::onArticulationChanged, 2);
        f.press (5.0f, 20.0f, WidgetTest::leftButtonShift);
        auto* menu = f.findMenu();
        ASSERT_NE (menu, nullptr);
        menu->selectItem (0);
        EXPECT_EQ (f.lane, nullptr);
    }
}

TEST (StepLane, CallbackThatShortensTheLaneStopsTheFill)
{
    LaneFixture f;
    auto& lane = *f.lane;
    // The first value report, from the press, shrinks the lane to 3 steps.
    lane.onValueChanged = [&f, &lane] (int step, int substep, float value)
    {
        f.events.push_back ({ 'v', step, substep, value });
        lane.numSteps = 3;
    };

    // With 3 steps x 150 lies in step 2, so the drag fills steps 1 and 2 only and step 7 keeps 0.
    f.press (5.0f, 64.0f);
    f.drag (150.0f, 30.0f);
    f.release (150.0f, 30.0f);

    const auto v = valueAt (30.0f, 14.0f);
    expectEvents (f.events, { { 'v', 0, 0, 0.5f }, { 'v', 1, 0, v }, { 'v', 2, 0, v }, { 'e' } });
    EXPECT_FLOAT_EQ (lane.steps[7].substeps[0].value, 0.0f);
}
