/*
 * Tests the drum-detail panel: lane tabs that select and solo lanes, output routing, the reset
 * button, linked mic knobs, and stepping through or choosing kick variations. The DrumSound
 * fixture writes a pack with three kick variations before the editor is built and waits for every
 * load to end, so each test starts with the kit loaded. Helpers press elements through their
 * onClick, onDoubleClick or onMouseDown handlers and read parameters as normalised values.
 * HeldLoad holds a background variation load at its first progress step, so tests can check the
 * interface while the load runs, then releases the load and unhooks itself.
 */
#include "HandlerTestSupport.h"

#include "support/LanePackBuilder.h"
#include "support/LoadJobTestAccess.h"
#include "ui/LoadingBar.h"

using namespace HandlerTestSupport;


namespace
{
// These folder names are written under "1 Kick/", and the tests expect the variations listed in
// this order.
constexpr const char* kickVariations[3] = { "Alpha", "Beta", "Gamma" };

/** Stops a background variation load where it reports its first progress step, until released:
    the test then sees the interface while the load is known to be running. */
class HeldLoad
{
public:
    // The observer holds the loading thread on the first progress report strictly between 0 and 1;
    // the exchange lets only that first report wait, and later reports pass through. The wait
    // gives up after 30000 ms, so a release that never comes cannot hold the loader for good.
    explicit HeldLoad (PluginProcessor& p) : processor (p)
    {
        LoadJobTestAccess::observeProgress (processor, [this] (float progress)
        {
            if (progress > 0.0f && progress < 1.0f && ! reached.exchange (true))
                released.wait (30000);
        });
    }

    // Waits up to 3000 x 10 ms = 30 s for loadingInProgress to clear before unhooking, because the
    // loading thread may still be inside the lambda that captures this object.
    ~HeldLoad()
    {
        // Also when the test stopped early: the job must be done with this object.
        release();

        for (int i = 0; i < 3000 && processor.loadingInProgress.load(); ++i)
            juce::Thread::sleep (10);

        detach();
    }

    bool hasReachedTheLoad() const { return reached.load(); }

    void release()
    {
        // The event is manual-reset (constructed with true), so it stays signalled and any later
        // wait in the observer returns at once.
        released.signal();
    }

    /** After the job ended: the processor no longer calls back into this object. */
    void detach()
    {
        // An empty function removes the observer, so later progress reports no longer reach this
        // object.
        LoadJobTestAccess::observeProgress (processor, {});
    }

private:
    PluginProcessor& processor;
    // Written by the loading thread and read by the test's pump loop, hence atomic.
    std::atomic<bool> reached { false };
    juce::WaitableEvent released { true };
};

/** An editor whose samples folder holds a pack with three kick variations of one velocity
    layer and three round robins. */
class DrumSound : public EditorFixture
{
protected:
    // The pack is written before EditorFixture::SetUp builds the processor and editor, and the
    // wait then lets the whole kit load before any test runs.
    void SetUp() override
    {
        juce::StringArray names;

        for (const auto* variation : kickVariations)
            names.addArray (LanePackBuilder::grid ("1 Kick/" + juce::String (variation), "", 1, 3));

        ASSERT_TRUE (LanePackBuilder::write (packFile(), names));
        EditorFixture::SetUp();
        waitForRoundRobins();
    }

    // The editor and processor go first, then the pack is deleted, so the next fixture writes its
    // own.
    void TearDown() override
    {
        EditorFixture::TearDown();
        packFile().deleteFile();
    }

    static juce::File packFile()
    {
        return PluginProcessor::getSamplesFolder().getChildFile ("samples.qpak");
    }

    // A load counts as done only when both the main load and the round-robin loader have stopped,
    // within 30 s.
    void waitForRoundRobins()
    {
        ASSERT_TRUE (pumpUntil ([this] { return ! processor->loadingInProgress.load()
                                                && ! processor->sampleManager.isRoundRobinLoaderRunning(); },
                                30000));
    }

    // An unknown id gives -1, which falls below the 0.5 mute threshold used by mutedMask.
    float normalised (const juce::String& id)
    {
        auto* parameter = processor->parameters.getParameter (id);
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    void setNormalised (const juce::String& id, float value)
    {
        auto* parameter = processor->parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (value);
    }

    // Bit n is set when mute_n is above 0.5; only lanes 1 and 4 muted gives 0x12.
    int mutedMask()
    {
        int mask = 0;

        for (int lane = 0; lane < numLanes; ++lane)
            if (normalised ("mute_" + juce::String (lane)) > 0.5f)
                mask |= 1 << lane;

        return mask;
    }

    void setMutedMask (int mask)
    {
        for (int lane = 0; lane < numLanes; ++lane)
            setNormalised ("mute_" + juce::String (lane), (mask >> lane) & 1 ? 1.0f : 0.0f);
    }

    // LANE_TAB_ELEMENTS is indexed by lane number.
    FigmaElement& tab (int lane)
    {
        return element (LANE_TAB_ELEMENTS[lane]);
    }

    void clickTab (int lane)
    {
        auto& t = tab (lane);
        ASSERT_TRUE (t.onClick);
        t.onClick (&t, 1.0f);
    }

    void doubleClickTab (int lane)
    {
        auto& t = tab (lane);
        ASSERT_TRUE (t.onDoubleClick);
        t.onDoubleClick (&t, mouseAtCentre (t));
    }

    // Presses the element at its centre and returns whichever dropdown is open afterwards, or
    // null. A missing handler is a non-fatal failure, and the caller's null check then ends the
    // test.
    DropdownMenu* press (const juce::String& name)
    {
        auto& e = element (name);
        EXPECT_TRUE (e.onMouseDown) << name;

        if (e.onMouseDown)
            e.onMouseDown (&e, mouseAtCentre (e));

        return findOpenMenu (*editor);
    }

    void click (const juce::String& name)
    {
        auto& e = element (name);
        ASSERT_TRUE (e.onClick) << name;
        e.onClick (&e, 1.0f);
    }

    /** Loads a kick variation on the message thread and waits for its round robins. */
    void loadKickNow (const juce::String& variation, bool firstRoundRobinOnly = false)
    {
        // The load starts from the test thread, and the wait that follows covers any round robins
        // loaded afterwards.
        processor->sampleManager.loadLaneVariation (0, variation, firstRoundRobinOnly);
        waitForRoundRobins();
    }

    juce::String kickVariation()
    {
        return processor->sampleManager.getLaneVariationName (0);
    }
};
} // namespace

TEST_F (DrumSound, TabClicksSelectAndDoubleClicksSolo)
{
    enum Gesture
    {
        click,
        doubleClick
    };

    struct Case
    {
        const char* what;
        int mutedBefore;
        Gesture gesture;
        int lane;
        int mutedAfter;
    };

    // 0x3ff covers lanes 0 to 9; clearing bit 2 gives 0x3fb, every lane muted except lane 2.
    const int allButTwo = 0x3ff & ~(1 << 2);

    // Each row states its own rule; 0x3fe in the sixth row is every lane muted except lane 0, the
    // lane that was double-clicked.
    const Case cases[] = {
        { "click on a muted lane unmutes all", (1 << 3) | (1 << 7), click, 3, 0 },
        { "click on an audible lane leaves the mutes", 1 << 7, click, 3, 1 << 7 },
        { "double click with nothing muted solos", 0, doubleClick, 2, allButTwo },
        { "double click on the soloed lane unmutes all", allButTwo, doubleClick, 2, 0 },
        { "double click on a muted lane solos it", allButTwo, doubleClick, 5, 0x3ff & ~(1 << 5) },
        { "double click with some muted solos", (1 << 1) | (1 << 4), doubleClick, 0, 0x3fe },
        { "double click on a lane muted alone solos it", 1 << 6, doubleClick, 6, 0x3ff & ~(1 << 6) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case sets its own starting mutes, so the rows do not depend on each other.
        setMutedMask (c.mutedBefore);

        if (c.gesture == click)
            clickTab (c.lane);
        else
            doubleClickTab (c.lane);

        EXPECT_EQ (mutedMask(), c.mutedAfter);
    }
}

TEST_F (DrumSound, TabClickSelectsTheLaneEverywhere)
{
    // Routing 3 shows as 7/8 and routing 9 as 19/20, as the pair 2n+1/2n+2.
    processor->outputRouting[4].store (3);
    processor->outputRouting[9].store (9);
    setNormalised ("punch_4", 0.25f);

    clickTab (4);
    EXPECT_EQ (editor->selectedLane, 4);
    EXPECT_EQ (processor->selectedDrumLane.load(), 4);
    EXPECT_EQ (element ("output").textContent, "7/8");
    // Selecting the lane stores its punch value as lastLinkedValues[0], the starting point for
    // linked moves.
    EXPECT_NEAR (editor->lastLinkedValues[0], 0.25f, 1.0e-6f);

    for (int lane = 0; lane < numLanes; ++lane)
        EXPECT_EQ (tab (lane).isOn, lane == 4) << lane;

    // The drum-detail knobs now drive lane 4.
    auto* punch = slider ("drum_punch");
    ASSERT_NE (punch, nullptr);
    auto* parameter = processor->parameters.getParameter ("punch_4");
    // The slider works in the parameter's own range, so the normalised 0.25 is converted before
    // comparing.
    EXPECT_NEAR (punch->getValue(), parameter->convertFrom0to1 (0.25f), 1.0e-4);

    clickTab (9);
    EXPECT_EQ (element ("output").textContent, "19/20");
}

TEST_F (DrumSound, OutputMenuRoutesTheSelectedLane)
{
    clickTab (2);
    processor->outputRouting[2].store (1);

    auto* menu = press ("output");
    ASSERT_NE (menu, nullptr);
    // The menu lists eight outputs, and Main is the first.
    EXPECT_EQ (itemTexts (menu->getItems()),
               juce::StringArray ({ "Main", "3/4", "5/6", "7/8", "9/10", "11/12", "13/14", "15/16" }));

    // Each item id is the routing plus 1, so id 2 (routing 1) is the ticked item, and choosing id
    // 8 must store routing 7.
    for (size_t r = 0; r < menu->getItems().size(); ++r)
    {
        EXPECT_EQ (menu->getItems()[r].id, (int) r + 1);
        EXPECT_EQ (menu->getItems()[r].ticked, r == 1);
    }

    ASSERT_TRUE (choose (*menu, 8));
    EXPECT_EQ (processor->outputRouting[2].load(), 7);
    EXPECT_EQ (element ("output").textContent, "15/16");
    // Only the selected lane's routing changes.
    EXPECT_EQ (processor->outputRouting[1].load(), 0);
}

TEST_F (DrumSound, DrumDetailsResetRestoresTheLaneAndShowsMain)
{
    clickTab (1);
    processor->outputRouting[1].store (5);
    setNormalised ("punch_1", 0.05f);
    setNormalised ("punch_2", 0.05f);

    // Only the selected lane 1 is reset: punch_2 keeps its value, and the routing returns to 0,
    // labelled MAIN.
    click ("drum_details_reset");

    auto* punch = processor->parameters.getParameter ("punch_1");
    EXPECT_FLOAT_EQ (punch->getValue(), punch->getDefaultValue());
    EXPECT_FLOAT_EQ (normalised ("punch_2"), 0.05f);
    EXPECT_EQ (processor->outputRouting[1].load(), 0);
    EXPECT_EQ (element ("output").textContent, "MAIN");
}

TEST_F (DrumSound, OutputLabelFollowsEveryChangeOfTheSelectedLaneOrItsRouting)
{
    const auto noteOf = [this] (const char* slot) { return processor->midiMapping.getNote (processor->midiMapping.indexOfSlot (slot)); };
    ASSERT_GE (noteOf ("snare"), 0);
    ASSERT_GE (noteOf ("ride"), 0);

    processor->outputRouting[0].store (2);
    processor->outputRouting[1].store (3);
    processor->outputRouting[5].store (4);
    clickTab (0);
    // Lane 0 with routing 2 starts the sequence at 5/6.
    ASSERT_EQ (element ("output").textContent, "5/6");

    struct Case
    {
        const char* what;
        std::function<void()> change;
        int lane;
        const char* label;
    };

    // In order: each starts where the one before left the panel.
    const Case cases[] = {
        { "a keyboard key selects the snare", [&] { editor->keyboardNoteOn (noteOf ("snare"), 100); }, 1, "7/8" },
        { "a MIDI note selects the ride", [&] { processor->markNoteOn (noteOf ("ride")); tick(); }, 5, "9/10" },
        { "Reset Sound Design routes every lane to Main", [&] { editor->applyOptionsMenuResult (2); }, 5, "MAIN" },
    };

    // The cases run in order, and each one starts from the lane and routing the case before it
    // left.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        tick(); // notes marked by an earlier case are taken now
        c.change();
        EXPECT_EQ (editor->selectedLane, c.lane);
        EXPECT_EQ (element ("output").textContent, c.label);
    }
}

TEST_F (DrumSound, LinkedKnobsMoveTogetherOnlyUnderTheUsersHand)
{
    clickTab (0);
    setNormalised ("punch_0", 0.9f);
    setNormalised ("grit_0", 0.2f);
    setNormalised ("bloom_0", 0.1f);
    // Clicking the tab again reads the three values just set as the starting point for linked
    // moves.
    clickTab (0); // the rebind takes the values the link starts from

    auto* grit = slider ("drum_grit");
    ASSERT_NE (grit, nullptr);
    auto* gritParameter = processor->parameters.getParameter ("grit_0");

    // Link off: the drag moves grit alone.
    platform.buttonDownOn.insert (grit);
    // sendNotificationSync runs the slider's listeners before returning, so their effect can be
    // checked on the next line.
    grit->setValue (gritParameter->convertFrom0to1 (0.3f), juce::sendNotificationSync);
    EXPECT_NEAR (normalised ("grit_0"), 0.3f, 1.0e-5f);
    EXPECT_NEAR (normalised ("punch_0"), 0.9f, 1.0e-5f);
    EXPECT_NEAR (normalised ("bloom_0"), 0.1f, 1.0e-5f);

    auto& link = element ("link");
    link.isOn = true;
    ASSERT_TRUE (link.onClick);
    // onClick is expected to copy the element's isOn into micLinkEnabled.
    link.onClick (&link, 1.0f);
    ASSERT_TRUE (processor->micLinkEnabled.load());

    // 0.3 -> 0.5 is +0.2: punch 0.9 clamps at 1.0, bloom 0.1 becomes 0.3.
    grit->setValue (gritParameter->convertFrom0to1 (0.5f), juce::sendNotificationSync);
    EXPECT_NEAR (normalised ("grit_0"), 0.5f, 1.0e-5f);
    EXPECT_NEAR (normalised ("punch_0"), 1.0f, 1.0e-5f);
    EXPECT_NEAR (normalised ("bloom_0"), 0.3f, 1.0e-5f);

    // Automation from the host moves the knob through its attachment but never the others.
    platform.buttonDownOn.clear();
    // With no slider held, this is treated as host automation, so the linked knobs must stay where
    // they are.
    setNormalised ("punch_0", 0.4f);
    EXPECT_NEAR (normalised ("grit_0"), 0.5f, 1.0e-5f);
    EXPECT_NEAR (normalised ("bloom_0"), 0.3f, 1.0e-5f);

    // The next linked drag starts from where the automation left punch: 0.4 -> 0.5 moves the
    // others by 0.1 only.
    auto* punch = slider ("drum_punch");
    ASSERT_NE (punch, nullptr);
    platform.buttonDownOn.insert (punch);
    punch->setValue (processor->parameters.getParameter ("punch_0")->convertFrom0to1 (0.5f), juce::sendNotificationSync);
    // Punch moved by +0.1, so grit goes 0.5 to 0.6 and bloom 0.3 to 0.4.
    EXPECT_NEAR (normalised ("grit_0"), 0.6f, 1.0e-5f);
    EXPECT_NEAR (normalised ("bloom_0"), 0.4f, 1.0e-5f);

    link.isOn = false;
    // Turning the link off must clear micLinkEnabled.
    link.onClick (&link, 0.0f);
    EXPECT_FALSE (processor->micLinkEnabled.load());
}

TEST_F (DrumSound, LinkedKnobsFollowThePartsExample)
{
    clickTab (3);
    setNormalised ("punch_3", 0.9f);
    setNormalised ("grit_3", 0.2f);
    setNormalised ("bloom_3", 0.1f);
    // The link is switched on before the rebind, so the first drag on lane 3 is already linked.
    processor->micLinkEnabled.store (true);
    clickTab (3);

    auto* grit = slider ("drum_grit");
    ASSERT_NE (grit, nullptr);
    platform.buttonDownOn.insert (grit);
    grit->setValue (processor->parameters.getParameter ("grit_3")->convertFrom0to1 (0.5f), juce::sendNotificationSync);

    // 0.2 to 0.5 is +0.3: punch 0.9 clamps at 1.0, and bloom 0.1 becomes 0.4. Lane 0's punch stays
    // at its default, so only the selected lane's knobs move.
    EXPECT_NEAR (normalised ("punch_3"), 1.0f, 1.0e-5f);
    EXPECT_NEAR (normalised ("bloom_3"), 0.4f, 1.0e-5f);
    EXPECT_NEAR (normalised ("punch_0"), processor->parameters.getParameter ("punch_0")->getDefaultValue(), 1.0e-6f);
}

TEST_F (DrumSound, VariationStepsWrapAtBothEndsAlsoWithNothingLoaded)
{
    ASSERT_EQ (processor->sampleManager.getVariationNames (0), juce::StringArray ({ "Alpha", "Beta", "Gamma" }));
    clickTab (0);

    struct Case
    {
        const char* loaded; // empty: none
        const char* button;
        const char* expected;
    };

    // drum_inc steps back through the listed order and drum_dec steps forward, both wrapping:
    // Alpha with inc gives Gamma, and Beta with dec gives Gamma. With nothing loaded, inc gives
    // Gamma and dec gives Alpha.
    const Case cases[] = {
        { "Alpha", "drum_inc", "Gamma" }, { "Gamma", "drum_dec", "Alpha" }, { "Beta", "drum_inc", "Alpha" },
        { "Beta", "drum_dec", "Gamma" },  { "", "drum_inc", "Gamma" },      { "", "drum_dec", "Alpha" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.button) + " from '" + c.loaded + "'");

        if (juce::String (c.loaded).isEmpty())
            processor->sampleManager.setLaneVariationName (0, {});
        else
            loadKickNow (c.loaded);

        // Takes a fresh kit reference with kitModified cleared, so only the step itself can set
        // the flag.
        processor->captureKitReference();
        processor->kitModified = false;

        click (c.button);
        waitForRoundRobins();
        // The variation name is checked after any messages the finished load posts have been
        // handled.
        pump (5);

        EXPECT_EQ (kickVariation(), c.expected);
        EXPECT_TRUE (processor->kitModified.load());
    }
}

TEST_F (DrumSound, VariationMenuLoadsInTheBackgroundWithTheLoadingBar)
{
    // What the menu's load must end with: every round robin of the variation.
    loadKickNow ("Beta", false);
    // With every round robin loaded, Beta fills more slots than with only the first, which is what
    // the menu's load must end with.
    const int allRoundRobins = processor->sampleManager.getNumFilledSlots();
    loadKickNow ("Alpha");
    loadKickNow ("Beta", true);
    const int firstRoundRobins = processor->sampleManager.getNumFilledSlots();
    // The final slot check only means something if the two counts differ.
    ASSERT_GT (allRoundRobins, firstRoundRobins);

    loadKickNow ("Alpha");
    processor->captureKitReference();
    processor->kitModified = false;
    clickTab (0);

    auto* menu = press ("select_drum");
    ASSERT_NE (menu, nullptr);
    // The menu is at least as wide as the button's design width and at most 400 high.
    EXPECT_EQ (menu->minWidth, element ("select_drum").designWidth);
    EXPECT_EQ (menu->maxHeight, 400);
    EXPECT_EQ (itemTexts (menu->getItems()), juce::StringArray ({ "Alpha", "Beta", "Gamma" }));
    EXPECT_TRUE (menu->getItems()[0].ticked);
    EXPECT_FALSE (menu->getItems()[1].ticked);

    {
        // The job is held before it loads while the interface goes on: the choice returns at
        // once and the loading bar shows.
        HeldLoad held (*processor);
        // choose returns while the job is held, so the kick is still Alpha below.
        ASSERT_TRUE (choose (*menu, 2));

        EXPECT_TRUE (processor->loadingInProgress.load());
        ASSERT_TRUE (pumpUntil ([&held] { return held.hasReachedTheLoad(); }));
        // The tick shows the loading bar while the job is held.
        tick();
        EXPECT_TRUE (editor->loadingBar->isVisible());
        EXPECT_EQ (kickVariation(), "Alpha");

        held.release();
        waitForRoundRobins();
        // The observer is removed only after the job has ended.
        held.detach();
    }

    pump (5);
    EXPECT_EQ (kickVariation(), "Beta");
    EXPECT_TRUE (processor->kitModified.load());
    // The menu's load brought in every round robin, not just the first.
    EXPECT_EQ (processor->sampleManager.getNumFilledSlots(), allRoundRobins);

    // The first tick shows the finished bar, and the second hides it, as in the loading-bar test.
    tick (2);
    EXPECT_FALSE (editor->loadingBar->isVisible());
}

TEST_F (DrumSound, VariationRequestsWhileALoadRunsAreDropped)
{
    // Starting from Alpha, drum_dec steps forward to Beta.
    loadKickNow ("Alpha");
    clickTab (0);

    {
        HeldLoad held (*processor);
        click ("drum_dec"); // Beta, held before it loads
        ASSERT_TRUE (pumpUntil ([&held] { return held.hasReachedTheLoad(); }));
        click ("drum_dec"); // dropped: a load is running

        held.release();
        waitForRoundRobins();
        held.detach();
    }

    pump (5);
    // Only the first request took effect: one step from Alpha, not two.
    EXPECT_EQ (kickVariation(), "Beta");
}
