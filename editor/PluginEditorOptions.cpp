// Options menu and the kit and beat save dialogs.

#include "editor/PluginEditor.h"

#include "editor/EditorMath.h"
#include "platform/Platform.h"
#include "wrappers/StandaloneAudioSettings.h"

namespace
{
// Unscaled editor heights with and without the keyboard drawer; zoomTo multiplies them by the zoom
// factor.
constexpr int designHeightWithDrawer = 918, designHeightWithoutDrawer = 798;

/** The macro knobs that "Reset Sound Design" and an in-place initialise put back. */
constexpr const char* SOUND_DESIGN_PARAMETER_IDS[8] = {
    "punch", "grit", "bloom", "distress", "saturation", "flanger", "reverb", "reverbType",
};

// Opened through Platform::openUrl by the User Manual entry.
const char* const userManualAddress = "https://quorvane.audio/vorn/manual";

void setToDefault (PluginProcessor& processor, const juce::String& id)
{
    // An ID with no matching parameter is skipped. The default is set with host notification.
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

void setPlainValue (PluginProcessor& processor, const juce::String& id, float plainValue)
{
    // plainValue is in the parameter's own range and is converted to 0..1 before it is set.
    if (auto* parameter = processor.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Only text and ID are set; every other field keeps the Item defaults.
DropdownMenu::Item menuItem (const juce::String& text, int id)
{
    DropdownMenu::Item item;
    item.text = text;
    item.id = id;
    return item;
}

DropdownMenu::Item menuSeparator()
{
    DropdownMenu::Item item;
    item.separator = true;
    return item;
}

/** The part after the last "/" (all of it when there is none). */
juce::String leafOf (const juce::String& libraryName)
{
    // For example, "Rock/Groove 1" gives "Groove 1", and a name with no slash comes back whole.
    return libraryName.fromLastOccurrenceOf ("/", false, false);
}

void styleSaveField (juce::TextEditor& field)
{
    field.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xffffffff));
    field.setColour (juce::TextEditor::textColourId, juce::Colour (0xff000000));
    field.setColour (juce::TextEditor::highlightColourId, juce::Colour (0xff007aff));
    field.setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xffffffff));
    field.setJustification (juce::Justification::centred);
}
} // namespace

// IDs are not in display order (Favorite Beat is 8, User Manual 6) and must match
// applyOptionsMenuResult. The Zoom parent has ID 0, which that switch ignores.
std::vector<DropdownMenu::Item> PluginEditor::buildOptionsMenu() const
{
    std::vector<DropdownMenu::Item> items;
    items.push_back (menuItem ("Initialize", 1));
    items.push_back (menuItem ("Reset Sound Design", 2));
    items.push_back (menuItem ("Reset All Drum Details", 3));
    items.push_back (menuSeparator());
    items.push_back (menuItem ("Save Beat As...", 4));
    items.push_back (menuItem ("Save Kit As...", 5));
    items.push_back (menuItem ("Favorite Beat", 8));
    items.push_back (menuSeparator());
    items.push_back (menuItem ("MIDI Mapping...", 7));
    items.push_back (menuItem ("User Manual", 6));

    auto zoom = menuItem ("Zoom", 0);
    zoom.subItems = { menuItem ("75%", 101), menuItem ("100%", 102), menuItem ("125%", 103), menuItem ("150%", 104) };
    items.push_back (zoom);

    // ID 20 is offered only when running under the standalone wrapper.
    if (isStandaloneWrapper())
    {
        items.push_back (menuSeparator());
        items.push_back (menuItem ("Audio/MIDI Settings...", 20));
    }

    return items;
}

void PluginEditor::showOptionsMenu()
{
    if (renderer == nullptr)
        return;

    auto* anchor = renderer->getElement ("options");

    if (anchor == nullptr)
        return;

    // Deleted by the modal machinery once dismissed; the result comes back through a safe pointer.
    auto* menu = new DropdownMenu();
    menu->gap = 3.0f;
    menu->rightMargin = 3;
    menu->onResult = [safeThis = juce::Component::SafePointer<PluginEditor> (this)] (int id, bool)
    {
        if (auto* editor = safeThis.getComponent())
            editor->applyOptionsMenuResult (id);
    };

    menu->showAt (anchor, buildOptionsMenu(), renderer->uiScale, false, this);
}

void PluginEditor::applyOptionsMenuResult (int id)
{
    switch (id)
    {
        case 1: initialiseEverything(); break;
        case 2: resetSoundDesign(); break;
        // Resets every lane's drum details, then refreshes the output display for the selected
        // lane.
        case 3:
            for (int lane = 0; lane < numLanes; ++lane)
                processorRef.resetDrumDetails (lane);

            showSelectedLaneOutput();
            break;
        case 4: showSaveDialog (true); break;
        case 5: showSaveDialog (false); break;
        case 6: Platform::openUrl (juce::URL (userManualAddress)); break;
        case 7:
            // The page's deferred images are loaded before the page is shown and raised.
            if (renderer != nullptr)
            {
                renderer->loadDeferredImages ("midi_mapping");

                if (auto* page = renderer->getElement ("midi_mapping"))
                {
                    page->setVisible (true);
                    page->toFront (false);
                }
            }
            break;
        case 8: saveFavouriteBeat(); break;
        case 20: showStandaloneAudioSettings(); break;
        case 101: zoomTo (0.75); break;
        case 102: zoomTo (1.0); break;
        case 103: zoomTo (1.25); break;
        case 104: zoomTo (1.5); break;
        default: break;
    }
}

void PluginEditor::initialiseEverything()
{
    auto& p = processorRef;

    p.soundDesignLocked.exchange (false);
    p.kitLocked.exchange (false);

    for (const auto* id : { "masterVolume", "masterTune", "masterPan" })
        setToDefault (p, id);

    // Sync is switched on inside a plugin host and off in the standalone wrapper.
    p.syncMode.exchange (! isStandaloneWrapper());
    p.currentBar.set (0);
    p.playingBar.set (0);
    p.selectedDrumLane.exchange (0);
    p.micLinkEnabled.exchange (false);
    p.modwheel.set (0.0f);

    // For each lane, the step type and output routing go to 0 and the mute parameter goes to off.
    for (int lane = 0; lane < numLanes; ++lane)
    {
        p.laneStepType[lane].exchange (0);
        p.outputRouting[lane].exchange (0);

        if (auto* mute = p.parameters.getParameter ("mute_" + juce::String (lane)))
            mute->setValueNotifyingHost (0.0f);
    }

    // The editor follows the lane the processor now shows.
    showLane (0);

    // When an init beat file exists, the rest is left to loading it asynchronously and the method
    // returns at once.
    const auto initBeat = PluginProcessor::findBeatFile (PluginProcessor::getBeatsFolder(), "init");

    if (initBeat != juce::File() && initBeat.existsAsFile())
    {
        p.loadBeatAsync ("init");
        return;
    }

    // While applyingPreset is set, handleAsyncUpdate skips recomputing the kit and beat modified
    // flags, so the in-place reset is not flagged as an edit. The flag is cleared only after the
    // new references are captured.
    p.applyingPreset.exchange (true);
    p.clearAllBars();

    for (const auto* id : SOUND_DESIGN_PARAMETER_IDS)
        setToDefault (p, id);

    for (int lane = 0; lane < numLanes; ++lane)
        p.resetDrumDetails (lane);

    // Swing is given as the plain value 0 and normalised by setPlainValue.
    setPlainValue (p, "swing", 0.0f);
    p.swingDivision.set (2);
    p.playbackSpeed.set (1.0f);

    {
        // Names and files are cleared together under the snapshot lock, the same lock
        // showSaveDialog and saveFavouriteBeat take to read them.
        const juce::ScopedLock lock (p.snapshotLock);
        p.beatName.clear();
        p.kitName.clear();
        p.beatFile = juce::File();
        p.kitFile = juce::File();
    }

    p.currentBar.set (0);
    p.playingBar.set (0);
    p.selectedDrumLane.exchange (0);

    for (auto& type : p.laneStepType)
        type.exchange (0);

    // The modified flags are cleared, and the kit reference and beat snapshot are retaken from the
    // reset state, so later edits compare against it.
    p.kitModified.exchange (false);
    p.beatModified.exchange (false);
    p.captureKitReference();
    p.captureBeatSnapshot();
    p.applyingPreset.exchange (false);
    // A single notification with code everything makes handleStateMessage refresh every lane row,
    // the lock buttons, the output display and the window width.
    p.notifyStateListeners (PluginProcessor::everything);
}

void PluginEditor::resetSoundDesign()
{
    auto& p = processorRef;

    for (const auto* id : SOUND_DESIGN_PARAMETER_IDS)
        setToDefault (p, id);

    // Mic link and each lane's output routing go back to 0 along with the macro knobs, and the
    // host is told of the state change.
    p.micLinkEnabled.exchange (false);
    p.notifyHostStateChanged();

    for (int lane = 0; lane < numLanes; ++lane)
    {
        p.outputRouting[lane].exchange (0);
        p.notifyHostStateChanged();
    }

    showSelectedLaneOutput();
}

void PluginEditor::saveFavouriteBeat()
{
    auto& p = processorRef;
    juce::String beatName;
    juce::File beatFile;

    {
        const juce::ScopedLock lock (p.snapshotLock);
        beatName = p.beatName;
        beatFile = p.beatFile;
    }

    // Without a current beat name there is nothing to add to favourites.
    if (beatName.isEmpty())
        return;

    // The copy is saved under Favorites/ by its leaf name, so "Rock/Groove 1" becomes
    // "Favorites/Groove 1". The folder is created first.
    const auto name = "Favorites/" + leafOf (beatName);
    PluginProcessor::getBeatsFolder().getChildFile (name + ".beat").getParentDirectory().createDirectory();

    // The beat's reference too: its "modified" flag keeps comparing against its own file, not
    // against the copy. About 90 kB, so off the stack.
    auto reference = std::make_unique<BeatSnapshot>();
    // The snapshot and the modified flag are read together under the lock, so they belong to the
    // same moment.
    bool wasModified = false;

    {
        const juce::ScopedLock lock (p.snapshotLock);
        *reference = p.patternSnapshot;
        wasModified = p.beatModified.load();
    }

    // When the save fails, the method returns before the restore below.
    if (! p.saveBeatAs (name))
        return;

    // The copy under "Favorites/" exists now; the beat being worked on keeps its own identity.
    {
        const juce::ScopedLock lock (p.snapshotLock);
        p.beatName = beatName;
        p.beatFile = beatFile;
        p.patternSnapshot = *reference;
        p.beatModified = wasModified;
    }
}

void PluginEditor::zoomTo (double factor)
{
    const int designHeight = processorRef.keyboardVisible.load() ? designHeightWithDrawer : designHeightWithoutDrawer;
    // Width scales 1000 and height scales the design height, with halves rounding to even. At 0.75
    // with the drawer this gives 750 by 688 (from 688.5); at 1.25 without it, 1250 by 998 (from
    // 997.5).
    setBounds (getX(), getY(), roundHalfToEven (1000.0 * factor), roundHalfToEven (designHeight * factor));
}

void PluginEditor::showSaveDialog (bool isBeat)
{
    // Set before the renderer check. The Return handler reads it when the key is pressed, so it
    // follows whichever dialog was shown last.
    saveDialogIsBeat = isBeat;

    if (renderer == nullptr)
        return;

    const juce::String dialogName = isBeat ? "save_beat_as_dialog" : "save_kit_as_dialog";
    renderer->loadDeferredImages (dialogName);

    if (auto* dialog = renderer->getElement (dialogName))
    {
        dialog->setVisible (true);
        dialog->toFront (false);
    }

    auto* field = renderer->getTextEditor (isBeat ? "save_beat_as_text_input" : "save_kit_as_text_input");

    if (field == nullptr)
        return;

    juce::Component::SafePointer<PluginEditor> safeThis (this);
    // Both handlers are replaced each time a save dialog opens. The safe pointer makes a key press
    // after the editor has gone do nothing.
    field->onReturnKey = [safeThis, field]
    {
        if (auto* editor = safeThis.getComponent())
            editor->saveFromField (field->getText(), editor->saveDialogIsBeat);
    };
    field->onEscapeKey = [safeThis]
    {
        if (auto* editor = safeThis.getComponent())
            editor->hideSaveDialogs();
    };
    styleSaveField (*field);

    juce::String current;
    {
        const juce::ScopedLock lock (processorRef.snapshotLock);
        // The name is read under the snapshot lock, and only its leaf fills the field:
        // "Rock/Groove 1" shows as "Groove 1".
        current = isBeat ? processorRef.beatName : processorRef.kitName;
    }

    field->setText (leafOf (current), false);
    field->selectAll();

    if (field->isShowing())
        field->grabKeyboardFocus();
}

void PluginEditor::hideSaveDialogs()
{
    if (renderer == nullptr)
        return;

    // Both save dialogs are hidden, whichever one is open.
    for (const auto* name : { "save_beat_as_dialog", "save_kit_as_dialog" })
        if (auto* dialog = renderer->getElement (name))
            dialog->setVisible (false);
}

void PluginEditor::commitSaveDialog (bool isBeat)
{
    // With no renderer or no field, an empty name is passed on, which saves nothing but still
    // hides the dialogs.
    auto* field = renderer != nullptr ? renderer->getTextEditor (isBeat ? "save_beat_as_text_input" : "save_kit_as_text_input")
                                      : nullptr;
    saveFromField (field != nullptr ? field->getText() : juce::String(), isBeat);
}

void PluginEditor::saveFromField (const juce::String& typed, bool asBeat)
{
    // The savers keep every name inside their library folder, whatever was typed ("../x", an
    // absolute path): the typed text goes to them unaltered apart from the trim.
    const auto name = typed.trim();

    // A blank or all-space entry saves nothing.
    if (name.isNotEmpty())
    {
        if (asBeat)
            processorRef.saveBeatAs (name);
        else
            processorRef.saveKitAs (name);
    }

    // The dialogs close whether or not a save was attempted.
    hideSaveDialogs();
}
