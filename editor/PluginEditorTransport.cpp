// Bars, transport and tempo: bar buttons, play, the measure commands, speed, swing division, sync and the BPM controls.

#include "editor/PluginEditor.h"

#include "editor/EditorMath.h"
#include "platform/Platform.h"

namespace
{
// Opacity of the BPM label while synced. It dims the label while double-click editing and dragging
// are refused.
constexpr float syncedBpmAlpha = 0.35f;
// Least height of the BPM field, in label units; see the centring in bpmDoubleClicked.
constexpr int minimumBpmFieldHeight = 22;
// BPM change per screen pixel of vertical drag, normal and with Shift: 20 pixels up adds 10 BPM,
// or 2 with Shift.
constexpr float bpmPerPixel = 0.5f, fineBpmPerPixel = 0.1f;

// Sets an element's on state and redraws it; a missing element is skipped.
void showToggle (FigmaElement* element, bool on)
{
    if (element != nullptr)
    {
        element->isOn = on;
        element->updateFrame();
    }
}

/** Digits only, read without overflowing (the field takes three, but its text can be set from
    anywhere); -1 when the text holds anything else or nothing. */
int readWholeBpm (const juce::String& text)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789"))
        return -1;

    juce::int64 value = 0;

    // Each step saturates at 1000000, so a long digit string cannot overflow: "120" reads 120, and
    // "99999999" reads 1000000.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
        value = juce::jmin ((juce::int64) 1000000, value * 10 + (juce::int64) (*p - '0'));

    return (int) value;
}
} // namespace

void PluginEditor::barClicked (int bar)
{
    if (! PatternStore::isValidBar (bar))
        return;

    // Listeners hear of the new bar first. The bar buttons are named from 1, so index 0 lights
    // btn_bar1, and only the selected button is on.
    processorRef.currentBar = bar;
    processorRef.notifyStateListeners (PluginProcessor::everything);

    // While playing the audio thread switches bars in place at its next block.
    if (processorRef.isPlaying.get())
        processorRef.queuedBar.store (bar);

    if (renderer == nullptr)
        return;

    for (int i = 0; i < PatternStore::numBars; ++i)
        showToggle (renderer->getElement ("btn_bar" + juce::String (i + 1)), i == bar);
}

void PluginEditor::playClicked()
{
    // A running transport is stopped through stopRequested. Starting only stores the current bar
    // in queuedBar; isPlaying is not set here.
    if (processorRef.isPlaying.get())
    {
        processorRef.stopRequested.store (true);
        return;
    }

    if (const int bar = processorRef.currentBar.get(); PatternStore::isValidBar (bar))
        processorRef.queuedBar.store (bar);
}

void PluginEditor::clearCurrentBar()
{
    processorRef.clearBar (processorRef.currentBar.get());

    for (int lane = 0; lane < numLanes; ++lane)
        refreshLaneRow (lane);

    processorRef.notifyHostStateChanged();
}

void PluginEditor::clearAllBars()
{
    processorRef.clearAllBars();

    for (int lane = 0; lane < numLanes; ++lane)
        refreshLaneRow (lane);

    processorRef.notifyHostStateChanged();
}

void PluginEditor::copyCurrentBar()
{
    const int bar = processorRef.currentBar.get();

    if (! PatternStore::isValidBar (bar))
        return;

    // The clipboard takes a copy of every lane of the current bar, and barClipboardFilled is what
    // lets pasteIntoCurrentBar use it.
    for (int lane = 0; lane < numLanes; ++lane)
        processorRef.barClipboard[lane] = processorRef.patterns[bar][lane];

    processorRef.barClipboardFilled = true;
}

void PluginEditor::pasteIntoCurrentBar()
{
    const int bar = processorRef.currentBar.get();

    // Pasting needs a valid bar and a filled clipboard, but the rows are redrawn and the host told
    // either way.
    if (PatternStore::isValidBar (bar) && processorRef.barClipboardFilled)
    {
        for (int lane = 0; lane < numLanes; ++lane)
            processorRef.patterns[bar][lane] = processorRef.barClipboard[lane];

        processorRef.updateBeatModified();
        processorRef.notifyStateListeners (PluginProcessor::pattern);
    }

    for (int lane = 0; lane < numLanes; ++lane)
        refreshLaneRow (lane);

    processorRef.notifyHostStateChanged();
}

void PluginEditor::speedClicked (int buttonIndex)
{
    // An index outside the button table is ignored, and the table's speed is clamped to 0.5..2.0
    // before use.
    if (! juce::isPositiveAndBelow (buttonIndex, (int) std::size (PLAYBACK_SPEED_BUTTONS)))
        return;

    processorRef.playbackSpeed = juce::jlimit (0.5f, 2.0f, PLAYBACK_SPEED_BUTTONS[buttonIndex].speed);
    processorRef.updateBeatModified();
    processorRef.notifyHostStateChanged();

    if (renderer == nullptr)
        return;

    for (int i = 0; i < (int) std::size (PLAYBACK_SPEED_BUTTONS); ++i)
        showToggle (renderer->getElement (PLAYBACK_SPEED_BUTTONS[i].element), i == buttonIndex);
}

void PluginEditor::showSwingMenu()
{
    auto* anchor = renderer != nullptr ? renderer->getElement ("swing_menu") : nullptr;

    if (anchor == nullptr)
        return;

    const int current = processorRef.swingDivision.get();
    std::vector<DropdownMenu::Item> items;

    for (int i = 0; i < (int) std::size (SWING_DIVISION_LABELS); ++i)
    {
        DropdownMenu::Item item;
        item.text = SWING_DIVISION_LABELS[i];
        // Menu ids run from 1, one above the label index. The handler subtracts one and drops any
        // id outside 1..the label count.
        item.id = i + 1;
        item.ticked = i == current;
        items.push_back (std::move (item));
    }

    auto* menu = new DropdownMenu();
    // The menu may report after the editor is gone, so the handler holds a SafePointer and does
    // nothing once it is null.
    juce::Component::SafePointer<PluginEditor> safeEditor (this);

    menu->onResult = [safeEditor] (int id, bool)
    {
        if (safeEditor == nullptr || id < 1 || id > (int) std::size (SWING_DIVISION_LABELS))
            return;

        auto& editor = *safeEditor;
        editor.processorRef.swingDivision = id - 1;
        editor.processorRef.updateBeatModified();
        editor.processorRef.notifyHostStateChanged();

        if (auto* label = editor.renderer != nullptr ? editor.renderer->getElement ("swing_menu") : nullptr)
        {
            label->textContent = swingDivisionLabelFor (id - 1);
            label->repaint();
        }
    };

    menu->showAt (anchor, items, renderer->uiScale, false, this);
}

void PluginEditor::tempoSyncClicked()
{
    const bool sync = ! processorRef.syncMode.load();

    // Leaving the host's tempo: the free tempo goes on at the tempo just played.
    if (! sync)
        processorRef.setFreeBpm ((float) processorRef.hostBpm.load());

    processorRef.syncMode.store (sync);
    processorRef.notifyHostStateChanged();

    if (renderer == nullptr)
        return;

    showToggle (renderer->getElement ("tempo_sync"), sync);

    if (auto* bpm = renderer->getElement ("bpm"))
        bpm->setAlpha (sync ? syncedBpmAlpha : 1.0f);

    // Turning sync on while the field is open closes it without committing what was typed.
    if (sync && bpmEditor != nullptr && bpmEditor->isVisible())
        closeBpmEditor (false);
}

void PluginEditor::bpmDoubleClicked (const juce::MouseEvent&)
{
    auto* label = renderer != nullptr ? renderer->getElement ("bpm") : nullptr;

    if (label == nullptr || processorRef.syncMode.load())
        return;

    // The field is made once, as a hidden child of the label, and is reused by later
    // double-clicks. It accepts at most three digits.
    if (bpmEditor == nullptr)
    {
        bpmEditor = std::make_unique<juce::TextEditor>();
        auto& field = *bpmEditor;
        label->addChildComponent (field);

        field.setJustification (juce::Justification::centred);
        field.setInputRestrictions (3, "0123456789");

        const float size = label->fontSize > 0.0f ? label->fontSize : 10.0f;
        field.setFont (label->typeface != nullptr ? juce::Font (label->typeface).withHeight (size) : juce::Font (size));

        field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1a1a2e));
        field.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
        field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
        field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff4488ff));
        field.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff4488ff));
        field.setIndents (0, 0);
        field.setBorder ({});

        auto* self = this;
        field.onReturnKey = [self] { self->closeBpmEditor (true); };
        field.onFocusLost = [self] { self->closeBpmEditor (true); };
        field.onEscapeKey = [self] { self->closeBpmEditor (false); };
    }

    auto& field = *bpmEditor;
    // The field starts at hostBpm rounded half to even, so both 119.5 and 120.5 show 120.
    field.setText (juce::String (roundHalfToEven (processorRef.hostBpm.load())), juce::dontSendNotification);

    // At least minimumBpmFieldHeight units high, centred on the label.
    const int extra = juce::jmax (minimumBpmFieldHeight - label->getHeight(), 0) / 2;
    field.setBounds (0, -extra, label->getWidth(), label->getHeight() + 2 * extra);
    field.setVisible (true);
    field.selectAll();

    // Focus can only go to a field on the screen (a hidden window has none to give).
    if (field.isShowing())
        field.grabKeyboardFocus();

    // The label's text is emptied so it does not show through the field.
    label->textContent = {};
    label->repaint();
}

void PluginEditor::closeBpmEditor (bool commit)
{
    if (bpmEditor == nullptr || ! bpmEditor->isVisible())
        return;

    // Return and focus loss commit, while Escape does not. readWholeBpm returns -1 for empty or
    // non-digit text, which leaves the tempo unchanged.
    if (commit)
        if (const int typed = readWholeBpm (bpmEditor->getText().trim()); typed >= 0)
            processorRef.setFreeBpm ((float) typed);

    // Hiding takes the focus away, which comes back here and finds the field hidden.
    bpmEditor->setVisible (false);

    if (auto* label = renderer != nullptr ? renderer->getElement ("bpm") : nullptr)
    {
        // The label is restored from hostBpm, rounded the same way as the field, with " bpm"
        // added.
        label->textContent = juce::String (roundHalfToEven (processorRef.hostBpm.load())) + " bpm";
        label->repaint();
    }
}

void PluginEditor::bpmMouseDown (const juce::MouseEvent& event)
{
    if (processorRef.syncMode.load())
        return;

    // The drag is measured from the press: the screen Y and the free tempo at that moment.
    bpmDragStartY = event.getScreenY();
    bpmDragStartValue = processorRef.freeBpm.load();
}

void PluginEditor::bpmMouseDrag (const juce::MouseEvent& event)
{
    if (processorRef.syncMode.load())
        return;

    const bool fine = event.mods.isShiftDown() || Platform::isShiftKeyDown();
    const float perPixel = fine ? fineBpmPerPixel : bpmPerPixel;
    // Moving up raises the tempo: from 120, 40 pixels up asks for 140, or 124 with Shift. Shift is
    // read both from the event and from Platform.
    processorRef.setFreeBpm (bpmDragStartValue + (float) (bpmDragStartY - event.getScreenY()) * perPixel);
}

void PluginEditor::nudgeBpm (int delta)
{
    // Adds delta whole BPM to the free tempo through setFreeBpm, the same path that typing and
    // dragging use.
    processorRef.setFreeBpm (processorRef.freeBpm.load() + (float) delta);
}

void PluginEditor::resetClicked()
{
    // Playback is marked stopped at once and a stop is requested, before the reset request and the
    // sample reload.
    processorRef.isPlaying = false;
    processorRef.stopRequested.store (true);

    // The voices, the play position and the fired-hit masks belong to the audio thread: it
    // clears them at its next block.
    processorRef.requestReset();
    processorRef.reloadSamples();
}
