/*
 * Exercises the transport, bar and tempo controls by calling element callbacks directly. Where the
 * audio thread has a part, the test renders 512-sample blocks through processBlock, between
 * prepareToPlay and releaseResources. Several tests check a split between threads: a click on the
 * message thread only sets a request (queuedBar, stopRequested), and the next rendered block
 * serves it. fillBar writes bar contents whose every value differs by lane, step and substep, and
 * sameLane compares them exactly, so copy, paste and clear can be told apart.
 */
#include "HandlerTestSupport.h"

using namespace HandlerTestSupport;

namespace
{
class Transport : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Every test starts in free tempo at 120 bpm, with the host also at 120.
        processor->syncMode = false;
        processor->setFreeBpm (120.0f);
        processor->hostBpm = 120.0;
    }

    /** Empties the BPM field as a user would before typing (the field's value follows a
        setText through a posted message, which must arrive before the keys do). */
    void clearField (juce::TextEditor& field)
    {
        field.setText ({});
        pump (5);
    }

    void click (const juce::String& name)
    {
        auto& e = element (name);
        ASSERT_TRUE (e.onClick) << name;
        // The callback receives the element itself and 1.0f.
        e.onClick (&e, 1.0f);
    }

    /** One audio block, as the host would ask for it. */
    void renderBlock()
    {
        // One buffer per output channel, 512 samples long, with an empty MIDI buffer.
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    void fillBar (int bar, float seed)
    {
        for (int l = 0; l < numLanes; ++l)
        {
            auto& lane = processor->patterns[bar][l];
            // Lane l gets 3 + l steps, so lane 9 has 12, which the paste test checks.
            lane.numSteps = 3 + l;

            for (int s = 0; s < 16; ++s)
            {
                // Subdivisions cycle through 1..4 and articulations alternate 0 and 1 across steps
                // and lanes.
                lane.numSubsteps[s] = 1 + (s + l) % 4;
                lane.articulation[s] = (s + l) % 2;

                for (int j = 0; j < 4; ++j)
                {
                    auto& substep = lane.substeps[s][j];
                    // For example, l = 1, s = 2, j = 3 gives seed + 0.001 x 75, so every substep
                    // in a bar is distinct.
                    const float v = seed + 0.001f * (float) (l * 64 + s * 4 + j);
                    substep.velocity = v;
                    substep.feel = -v;
                    substep.spread = v * 0.5f;
                    substep.tune = -v * 0.25f;
                }
            }
        }
    }

    static bool sameLane (const LanePattern& a, const LanePattern& b)
    {
        // Exact comparison is used because a paste should copy values unchanged.
        if (a.numSteps.get() != b.numSteps.get())
            return false;

        for (int s = 0; s < 16; ++s)
        {
            if (a.numSubsteps[s].get() != b.numSubsteps[s].get() || a.articulation[s].get() != b.articulation[s].get())
                return false;

            for (int j = 0; j < 4; ++j)
            {
                const auto& x = a.substeps[s][j];
                const auto& y = b.substeps[s][j];

                if (x.velocity.get() != y.velocity.get() || x.feel.get() != y.feel.get()
                    || x.spread.get() != y.spread.get() || x.tune.get() != y.tune.get())
                    return false;
            }
        }

        return true;
    }
};
} // namespace

TEST_F (Transport, BarButtonsSelectWhenStoppedAndSwitchWhilePlaying)
{
    processor->prepareToPlay (48000.0, 512);

    click ("btn_bar3");
    // Buttons are numbered from 1 and bars from 0, so btn_bar3 selects bar 2. While stopped
    // nothing is queued (-1).
    EXPECT_EQ (processor->currentBar.get(), 2);
    EXPECT_EQ (processor->queuedBar.load(), -1);
    EXPECT_FALSE (processor->isPlaying.get());

    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (element ("btn_bar" + juce::String (i + 1)).isOn, i == 2) << i;

    click ("play");
    // Play queues the current bar, and the first block starts it.
    EXPECT_EQ (processor->queuedBar.load(), 2);
    renderBlock();
    ASSERT_TRUE (processor->isPlaying.get());
    EXPECT_EQ (processor->playingBar.get(), 2);

    // Playing bar 3, bar 6 is clicked: current at once, the audio thread switches at its next block.
    click ("btn_bar6");
    EXPECT_EQ (processor->currentBar.get(), 5);
    EXPECT_EQ (processor->queuedBar.load(), 5);
    EXPECT_EQ (processor->playingBar.get(), 2);
    renderBlock();
    EXPECT_EQ (processor->playingBar.get(), 5);
    EXPECT_TRUE (processor->isPlaying.get());

    click ("play");
    // Play while playing only requests a stop; isPlaying turns false at the next block.
    EXPECT_TRUE (processor->stopRequested.load());
    renderBlock();
    EXPECT_FALSE (processor->isPlaying.get());

    processor->releaseResources();
}

TEST_F (Transport, SwitchingSyncOffKeepsTheTempoJustPlayed)
{
    processor->syncMode = true;
    processor->hostBpm = 97.6;

    click ("tempo_sync");
    EXPECT_FALSE (processor->syncMode.load());
    // Turning sync off takes the host tempo rounded to a whole bpm: 97.6 becomes 98. Turning sync
    // back on leaves freeBpm at 98.
    EXPECT_EQ (processor->freeBpm.load(), 98.0f);
    EXPECT_FALSE (element ("tempo_sync").isOn);
    EXPECT_EQ (element ("bpm").getAlpha(), 1.0f);

    processor->hostBpm = 150.0;
    click ("tempo_sync");
    EXPECT_TRUE (processor->syncMode.load());
    EXPECT_EQ (processor->freeBpm.load(), 98.0f);
    EXPECT_TRUE (element ("tempo_sync").isOn);
    EXPECT_NEAR (element ("bpm").getAlpha(), 0.35f, 0.01f);
}

TEST_F (Transport, DraggingTheBpmLabelChangesTheFreeTempo)
{
    auto& bpm = element ("bpm");
    ASSERT_TRUE (bpm.onMouseDown);
    ASSERT_TRUE (bpm.onMouseDrag);

    struct Case
    {
        const char* what;
        bool synced;
        juce::ModifierKeys mods;
        int pixelsUp;
        float expected;
    };

    // At 0.5 bpm per pixel, 40 px up gives 120 + 20 = 140; with Shift (0.1 per pixel) it gives
    // 124; 30 px down gives 105; 1000 px down gives -380, which is clamped to 10.
    const Case cases[] = {
        { "40 px up", false, {}, 40, 140.0f },           // 0.5 bpm per pixel
        { "40 px up with Shift", false, juce::ModifierKeys::shiftModifier, 40, 124.0f }, // 0.1
        { "30 px down", false, {}, -30, 105.0f },
        { "far down clamps", false, {}, -1000, 10.0f },
        { "synced: nothing", true, {}, 40, 120.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->setFreeBpm (120.0f);
        processor->syncMode = c.synced;

        bpm.onMouseDown (&bpm, mouseAt (bpm, { 5, 5 }, c.mods));
        bpm.onMouseDrag (&bpm, mouseAt (bpm, { 5, 5 - c.pixelsUp / 2 }, c.mods));
        bpm.onMouseDrag (&bpm, mouseAt (bpm, { 5, 5 - c.pixelsUp }, c.mods));
        EXPECT_EQ (processor->freeBpm.load(), c.expected);
    }

    // The arrows change the free tempo even while synced.
    processor->syncMode = true;
    processor->setFreeBpm (120.0f);
    // Each arrow moves by 1: 120 to 121, then down twice to 119.
    click ("bpm_arrow_up");
    EXPECT_EQ (processor->freeBpm.load(), 121.0f);
    click ("bpm_arrow_down");
    click ("bpm_arrow_down");
    EXPECT_EQ (processor->freeBpm.load(), 119.0f);
}

TEST_F (Transport, BpmFieldCommitsDigitsAndEscapeKeepsTheTempo)
{
    auto& bpm = element ("bpm");
    ASSERT_TRUE (bpm.onDoubleClick);

    // Not while synced.
    processor->syncMode = true;
    bpm.onDoubleClick (&bpm, mouseAtCentre (bpm));
    EXPECT_EQ (editor->bpmEditor, nullptr);
    processor->syncMode = false;

    bpm.onDoubleClick (&bpm, mouseAtCentre (bpm));
    ASSERT_NE (editor->bpmEditor, nullptr);
    auto& field = *editor->bpmEditor;
    EXPECT_TRUE (field.isVisible());
    EXPECT_EQ (field.getParentComponent(), &bpm);
    EXPECT_EQ (field.getText(), "120");
    EXPECT_EQ (bpm.textContent, "");

    // The field is at least 22 px tall and centred on the label. For a label 18 px tall, extra =
    // 2, so the field sits at y = -2 with height 22.
    const int extra = juce::jmax (22 - bpm.getHeight(), 0) / 2;
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (0, -extra, bpm.getWidth(), bpm.getHeight() + 2 * extra));

    // A fourth digit is refused.
    clearField (field);
    field.insertTextAtCaret ("1234");
    EXPECT_EQ (field.getText(), "123");

    // "5" commits as the lowest tempo.
    clearField (field);
    // 5 is below the lowest tempo, so it commits as 10.
    field.insertTextAtCaret ("5");
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // The field hides through the message loop, so the test pumps until it has gone.
    ASSERT_TRUE (pumpUntil ([&field] { return ! field.isVisible(); }));
    EXPECT_EQ (processor->freeBpm.load(), 10.0f);
    EXPECT_FALSE (field.isVisible());
    EXPECT_EQ (bpm.textContent, "120 bpm"); // the tempo last played, until the next block

    // Escape keeps the tempo.
    bpm.onDoubleClick (&bpm, mouseAtCentre (bpm));
    ASSERT_TRUE (field.isVisible());
    clearField (field);
    field.insertTextAtCaret ("200");
    field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (pumpUntil ([&field] { return ! field.isVisible(); }));
    EXPECT_EQ (processor->freeBpm.load(), 10.0f);
    EXPECT_FALSE (field.isVisible());

    // Text that is not a number is discarded; switching sync on closes the field unsaved.
    bpm.onDoubleClick (&bpm, mouseAtCentre (bpm));
    field.setText ("9a");
    editor->closeBpmEditor (true);
    EXPECT_EQ (processor->freeBpm.load(), 10.0f);

    bpm.onDoubleClick (&bpm, mouseAtCentre (bpm));
    field.setText ("300");
    click ("tempo_sync");
    EXPECT_FALSE (field.isVisible());
    EXPECT_EQ (processor->freeBpm.load(), 10.0f);
}

TEST_F (Transport, CopyingABarAndPastingItMakesTheBarsEqual)
{
    // Different seeds make the two bars differ in every substep.
    fillBar (1, 0.1f);
    fillBar (4, 0.5f);

    // Paste before any copy changes nothing.
    processor->currentBar = 4;
    // Nothing has been copied yet, so bar 5 stays unlike bar 2.
    click ("measure_paste");
    EXPECT_FALSE (sameLane (processor->patterns[4][0], processor->patterns[1][0]));

    click ("btn_bar2");
    click ("measure_copy");
    EXPECT_TRUE (processor->barClipboardFilled);
    click ("btn_bar5");
    click ("measure_paste");

    for (int l = 0; l < numLanes; ++l)
        EXPECT_TRUE (sameLane (processor->patterns[4][l], processor->patterns[1][l])) << l;

    // Lane 9 of bar 2 had 3 + 9 = 12 steps, and the paste carried that over.
    EXPECT_EQ ((int) processor->patterns[4][9].numSteps, 12);
}

TEST_F (Transport, ClearingTakesTheCurrentBarOrAllBars)
{
    fillBar (3, 0.2f);
    fillBar (6, 0.2f);
    processor->currentBar = 3;

    // Clears only current bar 3; bar 6, filled the same way, keeps its notes until Clear All.
    click ("measure_clear");
    EXPECT_EQ ((float) processor->patterns[3][0].substeps[0][0].velocity, 0.0f);
    EXPECT_EQ ((int) processor->patterns[3][2].articulation[0], 3); // the hat's default, Tip
    EXPECT_GT ((float) processor->patterns[6][0].substeps[0][0].velocity, 0.0f);

    click ("measure_clear_all");
    EXPECT_EQ ((float) processor->patterns[6][0].substeps[0][0].velocity, 0.0f);
}

TEST_F (Transport, SpeedButtonsAndTheSwingMenu)
{
    struct Case
    {
        const char* button;
        float speed;
    };

    for (const auto& c : { Case { "time_half", 0.5f }, Case { "time_double", 2.0f }, Case { "time_original", 1.0f } })
    {
        SCOPED_TRACE (c.button);
        click (c.button);
        EXPECT_EQ (processor->playbackSpeed.get(), c.speed);

        // Exactly one speed button is on: the one just clicked.
        for (const auto& b : PLAYBACK_SPEED_BUTTONS)
            EXPECT_EQ (element (b.element).isOn, juce::String (b.element) == c.button) << b.element;
    }

    processor->swingDivision = 1;
    auto& swing = element ("swing_menu");
    ASSERT_TRUE (swing.onMouseDown);
    swing.onMouseDown (&swing, mouseAtCentre (swing));
    auto* menu = findOpenMenu (*editor);
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (itemTexts (menu->getItems()), juce::StringArray ({ "1/4", "1/8", "1/16", "1/32" }));
    // swingDivision 1 ticks the second item, "1/8". Item ids are the index plus 1, so choosing id
    // 4 stores 3 and labels the menu "1/32".
    EXPECT_TRUE (menu->getItems()[1].ticked);
    EXPECT_EQ (menu->getItems()[3].id, 4);

    ASSERT_TRUE (choose (*menu, 4));
    EXPECT_EQ (processor->swingDivision.get(), 3);
    EXPECT_EQ (swing.textContent, "1/32");
}

TEST_F (Transport, ResetIsServedByTheAudioCallbackAtItsNextBlock)
{
    processor->prepareToPlay (48000.0, 512);
    processor->isPlaying = true;
    processor->voiceSlots[7].active = true;
    processor->voiceSlots[9].releasing = true;
    processor->playPosition = 1234.0;
    // A non-zero mask, so the test can see whether the reset clears it.
    processor->triggeredMasks[2] = 0x55;

    click ("reset");

    // The message thread leaves what the audio thread renders from alone.
    EXPECT_FALSE (processor->isPlaying.get());
    EXPECT_TRUE (processor->stopRequested.load());
    EXPECT_TRUE (processor->voiceSlots[7].active);
    EXPECT_EQ (processor->playPosition.get(), 1234.0);

    renderBlock();

    EXPECT_FALSE (processor->isPlaying.get());
    EXPECT_FALSE (processor->stopRequested.load());
    EXPECT_FALSE (processor->voiceSlots[7].active);
    EXPECT_FALSE (processor->voiceSlots[9].releasing);
    EXPECT_EQ (processor->playPosition.get(), 0.0);
    EXPECT_EQ (processor->triggeredMasks[2], 0u);
    EXPECT_EQ (processor->getActiveVoiceCount(), 0);

    // Served once: the next block leaves the masks alone.
    processor->triggeredMasks[2] = 0x55;
    renderBlock();
    EXPECT_EQ (processor->triggeredMasks[2], 0x55u);

    processor->releaseResources();
}
