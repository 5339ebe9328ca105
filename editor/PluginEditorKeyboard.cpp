// On-screen keyboard, wheels, keyboard drawer, reverb menu, about overlay, page changes and the samples-folder chooser result.

#include "editor/PluginEditor.h"

#include "platform/Platform.h"

#include <cmath>

namespace
{
const char* const accountPageAddress = "https://quorvane.audio/account";

#if defined(NDEBUG)
const char* const buildIdentifier = "Linux, release build";
#else
const char* const buildIdentifier = "Linux, debug build";
#endif

// Writes the line only when a logger has been set; with none set, the line is dropped.
void logIfLogging (const juce::String& line)
{
    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog (line);
}

/** Replaces the file's whole content through a fresh file moved over it; false when anything
    failed (the old file is then left as it was). */
bool replaceFileText (const juce::File& file, const juce::String& text)
{
    // The hidden temporary file is created beside the target, so the final move stays within one
    // folder. If the move never happens, the temporary file is removed when it goes out of scope.
    juce::TemporaryFile fresh (file, juce::TemporaryFile::useHiddenFile);

    {
        // The stream is scoped so that it is closed before the temporary file is moved over the
        // target.
        juce::FileOutputStream out (fresh.getFile());

        if (! out.openedOk() || ! out.writeText (text, false, false, nullptr))
            return false;

        // Flushing and then reading the status catches a write that failed only when buffered data
        // was pushed out, not just one that failed at once.
        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return fresh.overwriteTargetFileWithTemporary();
}

/** A wheel value from a slider, limited to its range; anything not finite rests at zero. */
float wheelValue (double value, float low, float high)
{
    // Example: 1.7 for the pitch wheel gives 1.0, and a NaN or infinity gives 0.0 rather than
    // reaching the processor.
    return std::isfinite (value) ? juce::jlimit (low, high, (float) value) : 0.0f;
}

/** The pages the editor can show; anything else (an older or foreign state) shows home. */
bool isKnownPage (const juce::String& page)
{
    return page == "home" || page == "beatmaker";
}
} // namespace

// Does one of three things with a note: completes a pending MIDI learn, switches bars through a
// bar slot, or triggers a lane through a drum slot. Only the first of these that applies happens.
void PluginEditor::keyboardNoteOn (int note, int velocity)
{
    auto& p = processorRef;

    p.lastMidiActivityTime.store ((int32_t) Platform::getMillisecondCounter());
    p.markNoteOn (note);

    // Taken with one exchange: a note-on from MIDI input may be learning the same slot.
    if (const int slot = p.midiLearnSlot.exchange (-1); slot >= 0)
    {
        // A learn slot that is out of range still ends the learn without assigning anything, so
        // learn mode never stays armed.
        if (slot < MidiMapping::numSlots && note >= 0)
            p.midiMapping.assignNote (slot, note);

        p.midiLearnCompleted.store (true);
        return;
    }

    // Bar slots are searched before drum slots, so a note mapped to both only switches the bar.
    for (int slot = MidiMapping::numDrumSlots; slot < MidiMapping::numSlots; ++slot)
    {
        if (p.midiMapping.getNote (slot) != note)
            continue;

        const int bar = p.midiMapping.slots[slot].measure;

        // The first bar slot with this note decides. A slot with no bar (negative measure) stops
        // this search and lets the drum slots below take the note.
        if (bar < 0)
            break;

        // A measure above 7 makes the note do nothing at all: no bar switch and no drum trigger.
        if (bar > 7)
            return;

        // Both the queued bar and the current bar are set, and every listener is told, so the
        // whole editor shows the new bar.
        p.queuedBar.store (bar);
        p.currentBar.set (bar);
        p.notifyStateListeners (PluginProcessor::everything);
        return;
    }

    for (int slot = 0; slot < MidiMapping::numDrumSlots; ++slot)
    {
        if (p.midiMapping.getNote (slot) != note)
            continue;

        const int lane = p.midiMapping.slots[slot].lane;
        // Velocity is held to 1..127, so a velocity of 0 still sounds at 1.
        p.queueUiTrigger (lane, juce::jlimit (1, 127, velocity), p.midiMapping.slots[slot].articulation, 0.0f, 0.0f);

        // The played lane is shown only when neither the plugin nor the host is playing, on the
        // home page, and when it is not already selected. This way, playing along during playback
        // does not rebind the drum knobs.
        if (! p.isPlaying.get() && ! p.hostPlaying.load() && getCurrentPage() == "home" && lane != selectedLane
            && lane >= 0 && lane < numLanes)
            showLane (lane);

        return;
    }
}

void PluginEditor::keyboardNoteOff (int note)
{
    auto& p = processorRef;

    p.lastMidiActivityTime.store ((int32_t) Platform::getMillisecondCounter());
    p.markNoteOff (note);

    // Only bar slots react to a note-off; releasing a drum key does nothing here.
    for (int slot = MidiMapping::numDrumSlots; slot < MidiMapping::numSlots; ++slot)
    {
        if (p.midiMapping.getNote (slot) != note)
            continue;

        // Releasing a key that switched bars asks the processor to stop, unless the sustain pedal
        // is held.
        if (p.midiMapping.slots[slot].measure >= 0 && ! p.sustainHeld.load())
            p.stopRequested.store (true);

        return;
    }
}

void PluginEditor::modWheelMoved (double value)
{
    processorRef.modwheel.set (wheelValue (value, 0.0f, 1.0f));
}

void PluginEditor::pitchWheelMoved (double value)
{
    processorRef.pitchActive.store (false);
    processorRef.pitchwheel.set (wheelValue (value, -1.0f, 1.0f));
}

void PluginEditor::toggleKeyboardDrawer()
{
    auto& p = processorRef;
    // The new drawer state is kept in the processor and also saved in the user settings.
    const bool visible = ! p.keyboardVisible.load();

    p.keyboardVisible.store (visible);
    p.userSettings.keyboardVisible = visible;
    p.userSettings.save();

    if (renderer != nullptr)
    {
        if (auto* button = renderer->getElement ("keyboard_drawer_btn"))
        {
            button->isOn = visible;
            button->updateFrame();
        }

        if (auto* drawer = renderer->getElement ("keyboard_drawer"))
            drawer->setVisible (visible);
    }

    // The editor is resized only after the drawer's button and visibility have been updated.
    updateEditorSize (visible);
}

void PluginEditor::showReverbMenu()
{
    if (renderer == nullptr)
        return;

    auto* anchor = renderer->getElement ("reverb_menu");

    if (anchor == nullptr)
        return;

    int current = 0;

    if (auto* parameter = processorRef.parameters.getParameter ("reverbType"))
    {
        const auto& range = parameter->getNormalisableRange();
        // The normalised value is clamped, mapped to the plain range and snapped to get the
        // response index. Example: with a linear range 0..4, a value of 0.5 gives 2, which is the
        // third menu entry.
        current = (int) range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
    }

    std::vector<DropdownMenu::Item> items;
    const auto& responses = processorRef.getImpulseResponses();

    for (size_t i = 0; i < responses.size(); ++i)
    {
        DropdownMenu::Item item;
        item.text = responses[i].displayName;
        // Menu ids are 1-based, so id 1 selects response 0.
        item.id = (int) i + 1;
        item.ticked = (int) i == current;
        items.push_back (item);
    }

    auto* menu = new DropdownMenu();
    menu->onResult = [safeThis = juce::Component::SafePointer<PluginEditor> (this)] (int id, bool)
    {
        if (auto* editor = safeThis.getComponent())
            editor->chooseReverb (id);
    };

    menu->showAt (anchor, items, renderer->uiScale, false, this);
}

void PluginEditor::chooseReverb (int id)
{
    auto* parameter = processorRef.parameters.getParameter ("reverbType");

    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    // Example: id 3 gives index 2, which in a linear 0..4 range is written as 0.5.
    const auto value = range.convertTo0to1 (range.snapToLegalValue ((float) (id - 1)));

    // The write is wrapped in one change gesture, so the host records a single user edit.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (value);
    parameter->endChangeGesture();
}

void PluginEditor::showAbout()
{
    if (renderer == nullptr)
        return;

    // The overlay's deferred images are loaded before it is looked up and shown.
    renderer->loadDeferredImages ("about");
    auto* about = renderer->getElement ("about");

    if (about == nullptr)
        return;

    if (auto* version = renderer->getElement ("version"))
    {
        // The version text combines the plugin version with the build kind chosen at compile time.
        version->textContent = juce::String (JucePlugin_VersionString) + " (" + buildIdentifier + ")";
        version->repaint();
    }

    about->setVisible (true);
    // Raised above its siblings without taking keyboard focus.
    about->toFront (false);
}

void PluginEditor::hideAbout()
{
    if (renderer != nullptr)
        if (auto* about = renderer->getElement ("about"))
            about->setVisible (false);
}

void PluginEditor::openAccountPage()
{
    // Opens the account page through the platform layer.
    Platform::openUrl (juce::URL (accountPageAddress));
}

void PluginEditor::pageChanged (const juce::String& page)
{
    // A state from elsewhere may name a page this editor does not have: showing it would hide
    // both pages and leave an empty window, so home is shown (and stored) instead.
    if (! isKnownPage (page) && renderer != nullptr)
    {
        renderer->showPage ("home");
        return;
    }

    // The state writer reads the page on whatever thread the host asks from.
    const juce::ScopedLock lock (processorRef.snapshotLock);
    processorRef.currentPage = isKnownPage (page) ? page : juce::String ("home");
}

void PluginEditor::samplesFolderChosen (const juce::File& chosen)
{
    // Accepts either the chosen folder or its parent, whichever holds sample packs. The chosen
    // folder itself is checked first, so choosing a folder one level inside selects the level
    // above.
    auto folder = chosen;

    if (folder == juce::File() || ! folder.isDirectory())
        return;

    if (! PluginProcessor::containsSamplePacks (folder))
    {
        if (! PluginProcessor::containsSamplePacks (folder.getParentDirectory()))
        {
            logIfLogging ("Invalid samples folder: " + folder.getFullPathName());
            Platform::showWarning ("Invalid Samples Folder",
                                   "The selected folder doesn't contain a valid Samples folder with .qpak files.\n\n"
                                   "Please select the folder containing your VORN samples.",
                                   alertParent());
            return;
        }

        folder = folder.getParentDirectory();
    }

    const auto settings = PluginProcessor::getSettingsFolder();

    if (! settings.isDirectory())
        settings.createDirectory();

    // The chosen path goes into a text file in the settings folder. Because it is written through
    // replaceFileText, a failed write leaves the previously stored path as it was.
    const auto linkFile = settings.getChildFile ("samples_path.txt");
    const auto path = folder.getFullPathName();

    // The directory is checked again because createDirectory above may have failed.
    if (settings.isDirectory() && replaceFileText (linkFile, path))
    {
        logIfLogging ("Samples folder set to: " + path);
        // Samples are reloaded only after the new path has been stored.
        processorRef.reloadSamples();
        return;
    }

    logIfLogging ("Failed to write linker file for: " + linkFile.getFullPathName());
    Platform::showWarning ("Error", "Failed to save the content folder path. Check file permissions.", alertParent());
}

void PluginEditor::bringWindowToFront()
{
    // With no native window (peer) there is nothing to raise.
    if (getPeer() == nullptr)
        return;

    if (auto* window = getTopLevelComponent())
        window->toFront (true);
}
