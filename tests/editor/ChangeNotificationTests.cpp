/*
 * Tests how the editor turns parameter changes and processor state codes into deferred display
 * work. A parameter change only sets atomic flags: laneDirty, masterDirty and the dirtyLanes bit
 * mask. The editor's timer later turns those flags into kit-modified and beat-modified updates,
 * which the tests count through kitModifiedUpdates and beatModifiedUpdates. State codes sent by
 * notifyStateListeners must reach handleStateMessage on the message thread, where only everything
 * and pattern refresh the step lanes. Most tests pump once and zero the counters first, so updates
 * from startup are not counted.
 */
#include "EditorFixture.h"

#include "ui/StepLane.h"

#include <thread>

using ChangeNotifications = EditorFixture;

namespace
{
// Sends count host-notifying changes to one parameter, cycling its normalised value through 0.0,
// 0.1 … 0.9. A count of 100 is ten passes over those ten values, so consecutive calls differ.
void automate (PluginProcessor& processor, const juce::String& id, int count)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;

    for (int i = 0; i < count; ++i)
        parameter->setValueNotifyingHost ((float) (i % 10) / 10.0f);
}
} // namespace

TEST_F (ChangeNotifications, ABurstOfLaneAutomationRecomputesOnce)
{
    // Lets startup updates run before the counters are zeroed, so only the automation below is
    // counted.
    pump (50);
    editor->kitModifiedUpdates = editor->beatModifiedUpdates = 0;

    // From the host's (audio) thread: only flags; the display timer starts the update.
    std::thread host ([this] { automate (*processor, "volume_3", 100); });
    // Nothing is pumped between the automation and these checks, so the flags set on the host
    // thread are still raised and no update has run yet.
    host.join();

    EXPECT_TRUE (editor->laneDirty.load());
    // Only bit 3 is set for volume_3: the number after the underscore picks the bit.
    EXPECT_EQ (editor->dirtyLanes.load(), 1 << 3);
    EXPECT_FALSE (editor->masterDirty.load());

    // Waits for the timer to run the deferred update; the extra pump then gives any further
    // updates a chance to appear, so a count of 1 shows the 100 changes were merged.
    ASSERT_TRUE (pumpUntil ([this] { return editor->kitModifiedUpdates > 0; }));
    pump (100);
    EXPECT_EQ (editor->kitModifiedUpdates, 1);
    EXPECT_EQ (editor->beatModifiedUpdates, 1);
    // The update itself clears the lane flag and the mask.
    EXPECT_FALSE (editor->laneDirty.load());
    EXPECT_EQ (editor->dirtyLanes.load(), 0);

    // On the message thread the same burst is one update too.
    automate (*processor, "pan_9", 100);
    // pan_9 was changed on the message thread itself; each counter must rise by exactly one more.
    pump (100);
    EXPECT_EQ (editor->kitModifiedUpdates, 2);
    EXPECT_EQ (editor->beatModifiedUpdates, 2);
}

TEST_F (ChangeNotifications, MasterParametersOnlyTouchTheBeat)
{
    pump (50);
    editor->kitModifiedUpdates = editor->beatModifiedUpdates = 0;

    // Neither id carries a lane number, so only masterDirty is raised; the expected counts show
    // this gives one beat update and leaves the kit untouched.
    automate (*processor, "masterVolume", 20);
    automate (*processor, "reverbType", 3);
    pump (100);

    EXPECT_EQ (editor->kitModifiedUpdates, 0);
    EXPECT_EQ (editor->beatModifiedUpdates, 1);
}

TEST_F (ChangeNotifications, IdsMarkTheirLaneOrNothing)
{
    // Expected result of one parameterChanged call: whether masterDirty is raised, and the exact
    // dirtyLanes mask, where zero means laneDirty stays clear.
    struct Case
    {
        const char* id;
        bool master;
        int lanes;
    };

    // lane_12 is out of range and marks nothing. odd_ and odd_x both mark lane 0, so a suffix that
    // is not a number counts as lane 0. The fourteen-digit suffix marks nothing. Of the ids
    // without a lane suffix, swing and masterPan raise masterDirty, while something raises
    // nothing.
    const Case cases[] {
        { "volume_3", false, 1 << 3 }, { "reverbLane_0", false, 1 }, { "mute_9", false, 1 << 9 },
        { "swing", true, 0 },          { "masterPan", true, 0 },     { "lane_12", false, 0 },
        { "something", false, 0 },     { "odd_", false, 1 },         { "odd_x", false, 1 },
        { "x_99999999999999", false, 0 },
    };

    // Stops the timer so no tick can clear the flags between the call and the checks.
    editor->stopTimer();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // Clears the flags before each case, so marks from one id cannot leak into the next.
        editor->masterDirty = false;
        editor->laneDirty = false;
        editor->dirtyLanes = 0;

        editor->parameterChanged (c.id, 0.5f);

        EXPECT_EQ (editor->masterDirty.load(), c.master);
        EXPECT_EQ (editor->laneDirty.load(), c.lanes != 0);
        EXPECT_EQ (editor->dirtyLanes.load(), c.lanes);
    }

    editor->masterDirty = false;
    editor->laneDirty = false;
}

TEST_F (ChangeNotifications, ApplyingAPresetClearsWithoutRecomputing)
{
    pump (50);
    editor->kitModifiedUpdates = editor->beatModifiedUpdates = 0;
    // While applyingPreset is set, the many per-lane changes a preset load makes must leave no
    // flags raised and produce no updates.
    processor->applyingPreset = true;

    // Five parameters for every lane, plus a master parameter below, cover both the lane and the
    // master paths.
    for (int lane = 0; lane < numLanes; ++lane)
        for (auto* prefix : { "volume_", "tune_", "punch_", "eqLow_", "attack_" })
            automate (*processor, prefix + juce::String (lane), 1);

    automate (*processor, "masterTune", 5);
    pump (100);

    EXPECT_EQ (editor->kitModifiedUpdates, 0);
    EXPECT_EQ (editor->beatModifiedUpdates, 0);
    EXPECT_FALSE (editor->laneDirty.load());
    EXPECT_FALSE (editor->masterDirty.load());
    EXPECT_EQ (editor->dirtyLanes.load(), 0);

    // After the flag is lowered, a single change again marks its lane and yields one kit update.
    processor->applyingPreset = false;
    processor->parameters.getParameter ("volume_1")->setValueNotifyingHost (0.77f);
    pump (100);
    EXPECT_EQ (editor->kitModifiedUpdates, 1);
}

TEST_F (ChangeNotifications, EverythingRefreshesRowsLabelsAndTheStoredWidth)
{
    // These fields are written directly; only the everything notification below may carry them to
    // the display.
    processor->patterns[0][6].numSteps = 12;
    processor->laneStepType[6] = 3;
    processor->soundDesignLocked = true;
    processor->kitLocked = true;
    processor->outputRouting[0] = 8;
    processor->windowWidth = 1100;

    processor->notifyStateListeners (PluginProcessor::everything);
    // The notification is delivered asynchronously, so the test pumps until the stored width is
    // applied.
    ASSERT_TRUE (pumpUntil ([this] { return editor->getWidth() == 1100; }));

    EXPECT_EQ (editor->getHeight(), 1010); // 1100 x 0.918 = 1009.8
    EXPECT_EQ (editor->stepLanes[6]->numSteps, 12);
    EXPECT_EQ (editor->stepLanes[6]->valueKind, 3);
    EXPECT_EQ (element ("lane6_param_menu").textContent, "TUNE");
    EXPECT_TRUE (element ("sd_lock").isOn);
    EXPECT_TRUE (element ("kit_lock").isOn);
    // Routing n is shown as the pair 2n+1/2n+2, so 8 shows as 17/18.
    EXPECT_EQ (element ("output").textContent, "17/18");

    // Two pixels or less: no resize. Out of range: within the limits.
    processor->windowWidth = 1102;
    // handleStateMessage is called directly, so each resize check takes effect before the
    // assertion.
    editor->handleStateMessage (PluginProcessor::everything);
    EXPECT_EQ (editor->getWidth(), 1100);

    // 250000 is held to the largest width, 1500; the height keeps the same ratio, 1500 x 0.918 =
    // 1377.
    processor->windowWidth = 250000;
    editor->handleStateMessage (PluginProcessor::everything);
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (editor->getHeight(), 1377);

    // A negative stored width must leave the current 1500 size in place.
    processor->windowWidth = -4;
    editor->handleStateMessage (PluginProcessor::everything);
    EXPECT_EQ (editor->getWidth(), 1500);
}

TEST_F (ChangeNotifications, PatternRefreshesRowsAndOtherCodesWait)
{
    // The lane starts with 8 steps; none of the codes below may carry the new value of 3 to the
    // display.
    processor->patterns[0][2].numSteps = 3;

    // transport and samples are real codes that do not refresh rows, while 17 and -3 lie outside
    // the known codes and must be ignored.
    for (int code : { (int) PluginProcessor::transport, (int) PluginProcessor::samples, 17, -3 })
        editor->handleStateMessage (code);

    EXPECT_EQ (editor->stepLanes[2]->numSteps, 8);

    // Only the pattern code refreshes the rows, and only once the message loop runs.
    processor->notifyStateListeners (PluginProcessor::pattern);
    ASSERT_TRUE (pumpUntil ([this] { return editor->stepLanes[2]->numSteps == 3; }));
}

TEST_F (ChangeNotifications, CodesFromOtherThreadsArriveOnTheMessageThread)
{
    processor->patterns[0][5].numSteps = 6;

    // The code is sent from a second thread; the lane changes only while the message loop is
    // pumped, so the code has been handed to the message thread.
    std::thread audio ([this] { processor->notifyStateListeners (PluginProcessor::pattern); });
    audio.join();

    ASSERT_TRUE (pumpUntil ([this] { return editor->stepLanes[5]->numSteps == 6; }));
}

TEST_F (ChangeNotifications, AMessageAfterTheEditorIsGoneDoesNothing)
{
    // Posted while the editor lives, delivered after it is deleted.
    editor->stateChanged (PluginProcessor::everything);
    // Together these queue every kind of pending work: two state codes, a raised lane flag and an
    // async update.
    editor->stateChanged (PluginProcessor::pattern);
    editor->parameterChanged ("volume_1", 0.2f);
    editor->triggerAsyncUpdate();
    // The editor is destroyed with all of that still queued; pumping afterwards must deliver
    // nothing into the deleted object.
    editor.reset();
    pump (50);

    // And notifications raised after it is gone reach nobody.
    processor->notifyStateListeners (PluginProcessor::everything);
    automate (*processor, "volume_1", 3);
    pump (50);
    // The test passes if the process survives; nothing else here can be observed.
    SUCCEED();
}
