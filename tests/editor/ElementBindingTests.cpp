/*
 * Checks that the editor wires each design element to processor state. The first test requires
 * every required design name, other than a fixed set of structural ones, to have a pointer
 * handler, a bound slider, a child view, or state that one display refresh rewrites. Later tests
 * check that knobs map to their parameters both ways, and that the selected lane, output labels,
 * lane rows, key categories, click binding and initial button states follow the processor. Tests
 * that need construction to read processor state reset the editor, change that state, then call
 * createEditor.
 */
#include "EditorFixture.h"

#include "editor/EditorTables.h"
#include "tools/designgen/DesignElementTable.h"
#include "ui/LevelMeter.h"
#include "ui/PianoKeyboard.h"
#include "ui/StepLane.h"

#include <set>

namespace
{
/** Containers, overlays and fields the core shows, hides or leaves to the handlers that open
    them; every other design name must be bound to something. */
const std::set<std::string> structuralElements {
    "home_page", "beatmaker_page", "keyboard_drawer", "save_beat_as_dialog", "save_kit_as_dialog", "about",
    "about_window", "save_mapping_as_dialog", "save_beat_as_text_input", "save_kit_as_text_input",
    "save_mapping_as_text_input", "version",
};

// Any pointer callback or a hit-test callback counts as a binding; what the callback does is not
// inspected.
bool hasHandler (const FigmaElement& e)
{
    return e.onClick || e.onMouseDown || e.onDoubleClick || e.onMouseDrag || e.onMouseUp || e.hitTestCallback;
}
} // namespace

using ElementBinding = EditorFixture;

// Stamps three markers on every required element before a single tick: "stale" text, alpha 0.5,
// and frame 1 on two-frame elements. Any element the refresh writes loses at least one marker, and
// that counts as bound.
TEST_F (ElementBinding, EveryDesignElementIsBound)
{
    // The display refresh must rewrite what it owns: make every element look stale first.
    element ("midi_mapping").setVisible (true);
    // Puts the last MIDI activity 5000 ms behind the fake clock, so elements driven by activity
    // have a definite state to write during the tick.
    processor->lastMidiActivityTime = (int32_t) (platform.milliseconds.load() - 5000);

    for (const auto& required : designdata::REQUIRED_ELEMENTS)
    {
        auto& e = element (juce::String (required.name.data(), required.name.size()));
        e.textContent = "stale";
        e.setAlpha (0.5f);

        // Only two-frame elements are moved to frame 1; below, finding such an element back on
        // frame 0 means the refresh set it.
        if (e.numFrames == 2)
            e.setFrame (1);
    }

    // One tick runs the display refresh once over the stamped elements.
    tick();

    for (const auto& required : designdata::REQUIRED_ELEMENTS)
    {
        const std::string name (required.name);
        SCOPED_TRACE (name);
        auto& e = element (name);

        // Structural names are skipped before any check, so they pass even with nothing bound.
        if (structuralElements.count (name) > 0)
            continue;

        bool bound = hasHandler (e);

        // A slider counts when the editor's knob-to-parameter map holds it or when it has a
        // value-change callback.
        if (auto* s = slider (name))
            bound = bound || editor->knobParameterIndex.count (s) > 0 || s->onValueChange != nullptr;

        // A container counts when one of its direct children is the editor's keyboard, its level
        // meter or any of its step lanes.
        for (auto* child : e.getChildren())
            bound = bound || child == editor->keyboard.get() || child == editor->levelMeter.get()
                    || std::any_of (editor->stepLanes.begin(), editor->stepLanes.end(),
                                    [child] (auto& lane) { return lane.get() == child; });

        // Written by the display refresh.
        bound = bound || e.textContent != "stale" || e.getAlpha() != 0.5f || (e.numFrames == 2 && e.currentFrame == 0);

        EXPECT_TRUE (bound) << name << " binds nothing";
    }
}

// Selecting lane 4 and rebinding makes every drum-detail knob point at its prefix plus "4". The
// list is the master knobs, swing, and the drum-detail knobs, 26 in total.
TEST_F (ElementBinding, KnobsDriveTheirParametersBothWays)
{
    editor->selectedLane = 4;
    editor->rebindDrumKnobs();

    std::vector<std::pair<juce::String, juce::String>> knobs;

    for (const auto& k : MASTER_KNOBS)
        knobs.emplace_back (k.element, k.parameter);

    knobs.emplace_back ("swing_amount", "swing");

    for (const auto& k : DRUM_DETAIL_KNOBS)
        knobs.emplace_back (k.knob, juce::String (k.prefix) + "4");

    // Pins the table sizes, so a knob added to or dropped from a table fails here rather than
    // going untested.
    ASSERT_EQ (knobs.size(), 26u);

    for (const auto& [name, id] : knobs)
    {
        SCOPED_TRACE (name + " -> " + id);
        auto* s = slider (name);
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (s, nullptr);
        ASSERT_NE (parameter, nullptr);

        EXPECT_EQ (editor->getControlParameterIndex (*s), parameter->getParameterIndex());

        const auto& range = parameter->getNormalisableRange();
        EXPECT_DOUBLE_EQ (s->getMinimum(), range.start);
        EXPECT_DOUBLE_EQ (s->getMaximum(), range.end);
        // The double-click value is the normalised default mapped linearly into the range: a range
        // of 0..100 with default 0.5 expects 50.
        EXPECT_NEAR (s->getDoubleClickReturnValue(), range.start + (range.end - range.start) * parameter->getDefaultValue(), 1e-5);

        // Host to knob.
        parameter->setValueNotifyingHost (0.25f);
        // Host changes reach the knob asynchronously; pumping the message loop lets them arrive
        // before the check.
        pump (5);
        // The tolerance is 0.1% of the span plus one interval, because the slider may snap to its
        // step.
        EXPECT_NEAR (s->getValue(), parameter->convertFrom0to1 (0.25f), 1e-3 * (range.end - range.start) + range.interval);

        // Knob to host.
        s->setValue (parameter->convertFrom0to1 (0.75f), juce::sendNotificationSync);
        // Synchronous notification writes the parameter before this line runs; 0.02 is measured in
        // normalised units.
        EXPECT_NEAR (parameter->getValue(), 0.75f, 0.02f);
    }
}

TEST_F (ElementBinding, ParameterUnderTheMouseFollowsTheSelectedLane)
{
    auto* tune = slider ("drum_tune");
    ASSERT_NE (tune, nullptr);

    const auto indexOf = [this] (const juce::String& id) { return processor->parameters.getParameter (id)->getParameterIndex(); };

    // With no lane chosen, the fixture's lane 0 is in effect, so drum_tune starts on tune_0.
    EXPECT_EQ (editor->getControlParameterIndex (*tune), indexOf ("tune_0"));

    editor->selectedLane = 7;
    editor->rebindDrumKnobs();
    EXPECT_EQ (editor->getControlParameterIndex (*tune), indexOf ("tune_7"));

    // A child of a knob reports the knob's parameter; anything else none.
    juce::Component child;
    // A child component added to the knob must report the knob's parameter; it is removed before
    // the test ends.
    tune->addAndMakeVisible (child);
    EXPECT_EQ (editor->getControlParameterIndex (child), indexOf ("tune_7"));
    tune->removeChildComponent (&child);

    // A non-knob element and the editor itself both report -1.
    EXPECT_EQ (editor->getControlParameterIndex (element ("kit_selection")), -1);
    EXPECT_EQ (editor->getControlParameterIndex (*editor), -1);
}

TEST_F (ElementBinding, SelectedLaneComesFromTheProcessor)
{
    // The editor is destroyed first, so the processor values set next are what construction reads.
    editor.reset();
    processor->selectedDrumLane = 2;
    processor->outputRouting[2] = 9;
    createEditor();

    EXPECT_EQ (editor->selectedLane, 2);

    for (int lane = 0; lane < numLanes; ++lane)
        EXPECT_EQ (element (LANE_TAB_ELEMENTS[lane]).isOn, lane == 2) << lane;

    // Routing 9 is the last pair of outputs, so the label is "19/20".
    EXPECT_EQ (element ("output").textContent, "19/20");
    EXPECT_EQ (editor->getControlParameterIndex (*slider ("drum_punch")),
               processor->parameters.getParameter ("punch_2")->getParameterIndex());
}

TEST_F (ElementBinding, OutputLabelsCoverEveryRouting)
{
    // Routing n from 1 to 9 names outputs 2n+1 and 2n+2, so routing 3 gives "7/8". Routing 0 and
    // every out-of-range value, including INT_MIN, give "MAIN".
    const char* expected[] = { "MAIN", "3/4", "5/6", "7/8", "9/10", "11/12", "13/14", "15/16", "17/18", "19/20" };

    for (int routing = 0; routing < 10; ++routing)
        EXPECT_STREQ (outputLabelFor (routing), expected[routing]);

    for (int routing : { -1, 10, 1000, std::numeric_limits<int>::min() })
        EXPECT_STREQ (outputLabelFor (routing), "MAIN");
}

TEST_F (ElementBinding, LaneRowShowsTheCurrentBar)
{
    auto& row = *editor->stepLanes[3];
    // patterns is indexed by bar and then lane, so this is bar 2 of lane 3, the lane shown by
    // stepLanes[3].
    auto& pattern = processor->patterns[2][3];

    for (int s = 0; s < 16; ++s)
    {
        // Every step gets 3 substeps and articulation 1. Velocity rises by 0.01 per step, and
        // feel, spread and tune are fixed, so each value kind is told apart from the others.
        pattern.numSubsteps[s] = 3;
        pattern.articulation[s] = 1;

        for (int j = 0; j < 4; ++j)
        {
            pattern.substeps[s][j].velocity = 0.5f + 0.01f * (float) s;
            pattern.substeps[s][j].feel = -0.25f;
            pattern.substeps[s][j].spread = 0.125f;
            pattern.substeps[s][j].tune = 0.75f;
        }
    }

    pattern.numSteps = 5;
    processor->currentBar = 2;

    struct Case { int kind; float value; bool bipolar; };

    // Kind 0 shows velocity and is unipolar; kinds 1, 2 and 3 show feel, spread and tune, and are
    // bipolar.
    for (const auto c : { Case { 0, -1.0f, false }, Case { 1, -0.25f, true }, Case { 2, 0.125f, true }, Case { 3, 0.75f, true } })
    {
        SCOPED_TRACE (c.kind);
        processor->laneStepType[3] = c.kind;
        editor->refreshLaneRow (3);

        EXPECT_EQ (row.numSteps, 5);
        EXPECT_EQ (row.valueKind, c.kind);
        EXPECT_EQ (row.bipolar, c.bipolar);

        for (int s = 0; s < 16; ++s)
        {
            const auto& step = row.steps[(size_t) s];

            // A step count of 5 means steps 5 to 15 must look empty, even though the pattern holds
            // data there.
            if (s >= 5)
            {
                // Steps past the count show one empty substep, whatever the store keeps there.
                EXPECT_EQ (step.numSubsteps, 1) << s;

                for (const auto& substep : step.substeps)
                {
                    EXPECT_EQ (substep.value, 0.0f);
                    EXPECT_EQ (substep.velocity, 0.0f);
                }

                continue;
            }

            EXPECT_EQ (step.numSubsteps, 3);
            EXPECT_EQ (step.articulation, 1);

            for (const auto& substep : step.substeps)
            {
                EXPECT_FLOAT_EQ (substep.velocity, 0.5f + 0.01f * (float) s);
                // Under kind 0 the value is the velocity, so step 2 expects 0.52.
                EXPECT_FLOAT_EQ (substep.value, c.kind == 0 ? 0.5f + 0.01f * (float) s : c.value);
            }
        }
    }

    // A bar outside the store shows the default pattern.
    processor->currentBar = 11;
    processor->laneStepType[3] = 0;
    editor->refreshLaneRow (3);
    EXPECT_EQ (row.numSteps, 8);
    EXPECT_EQ (row.steps[0].numSubsteps, 1);
    EXPECT_EQ (row.steps[0].substeps[0].velocity, 0.0f);

    // Lanes outside 0..9 are ignored.
    editor->refreshLaneRow (-1);
    editor->refreshLaneRow (10);
}

TEST_F (ElementBinding, BarKeysWinOverDrumKeysOnTheKeyboard)
{
    auto& mapping = processor->midiMapping;
    mapping.resetToDefaults();
    // Mapping measure3 onto note 36, the kick's default note, puts a bar key and a drum key on the
    // same note.
    mapping.slots[mapping.indexOfSlot ("measure3")].note = 36; // kick's note too

    editor->refreshKeyboardMapping();
    auto& keys = *editor->keyboard;

    // Categories: 2 means a bar key, 1 a drum key, 0 a free key.
    EXPECT_EQ (keys.getKeyCategory (36), 2); // a bar key (bar 2), not the kick
    EXPECT_EQ (keys.getKeyCategory (38), 1); // snare
    EXPECT_EQ (keys.getKeyCategory (62), 2); // measure2
    EXPECT_EQ (keys.getKeyCategory (64), 0); // measure3's old note is free now
    EXPECT_EQ (keys.getKeyCategory (57), 0); // nothing mapped
}

// bindClick attaches a handler only to elements that have frames, and makes them momentary.
TEST_F (ElementBinding, ClicksBindOnlyToButtonsWithFrames)
{
    int calls = 0;

    // A one-frame element never reacts.
    editor->bindClick ("mem", [&calls] { ++calls; });
    EXPECT_FALSE (element ("mem").onClick);

    editor->bindClick ("measure_copy", [&calls] { ++calls; });
    auto& copy = element ("measure_copy");
    EXPECT_TRUE (copy.isMomentary);
    // The handler runs for both 0 and 1, so two calls give a count of 2.
    copy.onClick (&copy, 0.0f);
    copy.onClick (&copy, 1.0f);
    EXPECT_EQ (calls, 2);

    // A missing element is skipped.
    editor->bindClick ("no_such_element", [&calls] { ++calls; });
}

TEST_F (ElementBinding, InitialStatesComeFromTheProcessor)
{
    editor.reset();
    processor->syncMode = false;
    processor->micLinkEnabled = true;
    processor->soundDesignLocked = true;
    processor->kitLocked = false;
    // Speed 2 should light time_double. Swing division 3 reads "1/32", step type 2 reads "SPREAD",
    // and bar index 4 lights btn_bar5 because the buttons count from 1.
    processor->playbackSpeed = 2.0f;
    processor->swingDivision = 3;
    processor->laneStepType[5] = 2;
    processor->currentBar = 4;
    processor->keyboardVisible = false;
    createEditor();

    EXPECT_FALSE (element ("tempo_sync").isOn);
    EXPECT_FLOAT_EQ (element ("bpm").getAlpha(), 1.0f);
    EXPECT_TRUE (element ("link").isOn);
    EXPECT_TRUE (element ("sd_lock").isOn);
    EXPECT_FALSE (element ("kit_lock").isOn);
    EXPECT_TRUE (element ("time_double").isOn);
    EXPECT_FALSE (element ("time_original").isOn);
    EXPECT_EQ (element ("swing_menu").textContent, "1/32");
    EXPECT_EQ (element ("lane5_param_menu").textContent, "SPREAD");
    EXPECT_EQ (element ("lane0_param_menu").textContent, "VELOCITY");
    EXPECT_TRUE (element ("btn_bar5").isOn);
    EXPECT_FALSE (element ("btn_bar1").isOn);
    EXPECT_FALSE (element ("keyboard_drawer_btn").isOn);
    EXPECT_FALSE (element ("keyboard_drawer").isVisible());
    EXPECT_FALSE (element ("save_beat_as_dialog").isVisible());
    EXPECT_FALSE (element ("save_kit_as_dialog").isVisible());

    // Lane buttons with frames are registered for the drag gestures.
    for (int lane = 0; lane < numLanes; ++lane)
    {
        EXPECT_EQ (editor->laneButtons[(size_t) lane], &element ("lane" + juce::String (lane) + "_reset"));
        EXPECT_EQ (editor->laneButtons[(size_t) (10 + lane)], &element ("lane" + juce::String (lane) + "_dice"));
        EXPECT_EQ (editor->laneButtons[(size_t) (20 + lane)], &element ("lane" + juce::String (lane) + "_stepfill"));
    }

    // The step-count slider spans 1 to 16, and double-clicking returns it to 8.
    auto* steps = slider ("lane3_numsteps");
    ASSERT_NE (steps, nullptr);
    EXPECT_DOUBLE_EQ (steps->getMinimum(), 1.0);
    EXPECT_DOUBLE_EQ (steps->getMaximum(), 16.0);
    EXPECT_DOUBLE_EQ (steps->getDoubleClickReturnValue(), 8.0);
}

TEST_F (ElementBinding, StoredPageIsShownAgain)
{
    editor.reset();
    {
        // currentPage is written under snapshotLock, the same lock the tests hold whenever they
        // read it.
        const juce::ScopedLock lock (processor->snapshotLock);
        processor->currentPage = "beatmaker";
    }
    createEditor();

    EXPECT_TRUE (element ("beatmaker_page").isVisible());
    EXPECT_FALSE (element ("home_page").isVisible());
}
