// MIDI mapping page and MIDI learn.

#include "editor/PluginEditor.h"

#include "library/MidiMappingFile.h"
#include "library/SmallXmlFile.h"

namespace
{
/** The page takes the pointer only between the top bar and the keyboard drawer. */
constexpr int pageTop = 48, pageBottom = 797;

// The name the menu, the save dialog and the stepping treat as the built-in mapping. The save
// dialog shows it as an empty field.
const juce::String defaultMappingName ("Default");

juce::String mappingNameOf (const MidiMapping& mapping)
{
    return mapping.getName();
}

// Builds one menu entry. The enabled and ticked arguments have defaults, so a plain entry needs
// only its text and ID.
DropdownMenu::Item menuItem (const juce::String& text, int id, bool enabled = true, bool ticked = false)
{
    DropdownMenu::Item item;
    item.text = text;
    item.id = id;
    item.enabled = enabled;
    item.ticked = ticked;
    return item;
}

DropdownMenu::Item menuSeparator()
{
    DropdownMenu::Item item;
    item.separator = true;
    return item;
}

/** Empty and "Default" stand for the built-in mapping, which is never saved or deleted. */
bool isBuiltInName (const juce::String& name)
{
    return name.isEmpty() || name == defaultMappingName;
}

/** Whether the file holds a mapping marked factory; a file that does not parse is not. */
bool fileIsMarkedFactory (const juce::File& file)
{
    // Reads at most MidiMappingFile::maxFileSize bytes. A root without a factory attribute reads
    // as false.
    const auto root = SmallXmlFile::read (file, MidiMappingFile::maxFileSize);
    return root != nullptr && root->getBoolAttribute ("factory", false);
}

juce::File mappingFileFor (const juce::String& name)
{
    // Resolves the name inside the mappings folder under the content folder. Callers treat a
    // default-constructed File as meaning there is no file.
    return MidiMappingFile::resolve (MidiMappingFile::getFolder (PluginProcessor::getContentFolder()), name);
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

// Only the vertical band counts: x is ignored and both bounds are inclusive, so y = 48 and y = 797
// both hit.
bool PluginEditor::mappingPageHitTest (int, int y)
{
    return y >= pageTop && y <= pageBottom;
}

void PluginEditor::learnClicked (const juce::String& slotId)
{
    auto& p = processorRef;
    // The value is -1 when nothing is armed. Any value outside 0..numSlots-1 is read as no armed
    // slot, giving an empty current ID.
    const int armed = p.midiLearnSlot.load();
    const juce::String current = armed >= 0 && armed < MidiMapping::numSlots ? juce::String (p.midiMapping.slots[armed].id)
                                                                             : juce::String();

    // A second click on the slot that is already armed disarms it, so the learn button toggles.
    if (current.isNotEmpty() && current == slotId)
    {
        p.midiLearnSlot.store (-1);
        return;
    }

    // An unknown slotId changes nothing and leaves any earlier arming in place.
    if (const int slot = p.midiMapping.indexOfSlot (slotId); slot >= 0)
    {
        // The completed flag is cleared before the slot is stored, so the new learn does not start
        // out marked as done.
        p.midiLearnCompleted.store (false);
        p.midiLearnSlot.store (slot);
    }
}

bool PluginEditor::isFactoryMapping (const juce::String& name) const
{
    // The built-in mapping counts as factory, so Save and Delete are never enabled for it.
    if (isBuiltInName (name))
        return true;

    const auto file = mappingFileFor (name);
    // A name that resolves to no file, or to a missing or unparsable file, is not factory. The
    // file is read again on every call.
    return file != juce::File() && file.existsAsFile() && fileIsMarkedFactory (file);
}

std::vector<DropdownMenu::Item> PluginEditor::buildMappingMenu (const juce::StringArray& names, const juce::String& current) const
{
    std::vector<DropdownMenu::Item> items;

    // IDs start at 1, one per name in list order, and only the entry equal to current gets the
    // tick.
    for (int i = 0; i < names.size(); ++i)
        items.push_back (menuItem (names[i], i + 1, true, names[i] == current));

    // With no saved mappings, a single ticked Default entry takes ID 1. The action IDs below
    // therefore start at 2 either way, matching applyMappingMenuResult.
    if (names.isEmpty())
        items.push_back (menuItem (defaultMappingName, 1, true, true));

    // The action IDs follow the names. With three names, Save is 4, Save as 5, Set as default 6,
    // Delete 7 and Reset 8.
    const int s = (int) items.size() + 1;
    // Save and Delete are disabled for Default, for an empty name, and for any mapping whose file
    // is marked factory.
    const bool editable = current != defaultMappingName && ! isFactoryMapping (current);

    items.push_back (menuSeparator());
    items.push_back (menuItem ("Save", s, editable));
    // The label ends with the single ellipsis character U+2026.
    items.push_back (menuItem (juce::String ("Save as new preset") + juce::String::charToString ((juce::juce_wchar) 0x2026), s + 1));
    items.push_back (menuSeparator());
    items.push_back (menuItem ("Set as default", s + 2));
    items.push_back (menuItem ("Delete", s + 3, editable));
    items.push_back (menuSeparator());
    items.push_back (menuItem ("Reset to factory defaults", s + 4));
    return items;
}

void PluginEditor::showMappingMenu()
{
    if (renderer == nullptr)
        return;

    auto* anchor = renderer->getElement ("mapping_selection");

    if (anchor == nullptr)
        return;

    const auto names = processorRef.listMidiMappings();
    const auto current = mappingNameOf (processorRef.midiMapping);

    auto* menu = new DropdownMenu();
    // names and current are captured by value, so the chosen ID is matched against the list the
    // menu actually showed. The safe pointer drops the result if the editor has gone.
    menu->onResult = [safeThis = juce::Component::SafePointer<PluginEditor> (this), names, current] (int id, bool)
    {
        if (auto* editor = safeThis.getComponent())
            editor->applyMappingMenuResult (id, names, current);
    };

    menu->showAt (anchor, buildMappingMenu (names, current), renderer->uiScale, false, this);
}

void PluginEditor::applyMappingMenuResult (int id, const juce::StringArray& names, const juce::String& current)
{
    auto& p = processorRef;
    // Mirrors buildMappingMenu: an empty list still has one entry, so n is at least 1 and s is the
    // Save ID.
    const int n = juce::jmax (1, names.size());
    const int s = n + 1;

    if (id >= 1 && id <= n)
    {
        // On an empty list, ID 1 loads the built-in Default mapping.
        p.loadMidiMapping (names.isEmpty() ? defaultMappingName : names[id - 1]);
        refreshKeyboardMapping();
    }
    else if (id == s)
    {
        // The item is disabled for factory presets; the check stands for a stale menu too.
        if (! isBuiltInName (current) && ! isFactoryMapping (current))
            p.saveMidiMapping (current);
    }
    else if (id == s + 1)
    {
        showMappingSaveDialog();
    }
    else if (id == s + 2)
    {
        // Stores whatever mapping is current, Default included, and writes the settings at once.
        p.userSettings.setMidiMappingName (current);
        p.userSettings.save();
    }
    else if (id == s + 3)
    {
        if (! isBuiltInName (current))
        {
            const auto file = mappingFileFor (current);

            // When the file is gone, settings and mapping are left alone. A factory file is kept
            // on disk, but it is still cleared as the saved default and the in-memory mapping
            // still goes back to defaults.
            if (file != juce::File() && file.existsAsFile())
            {
                if (! fileIsMarkedFactory (file))
                    file.deleteFile();

                if (p.userSettings.getMidiMappingName() == current)
                {
                    p.userSettings.setMidiMappingName ({});
                    p.userSettings.save();
                }

                p.midiMapping.resetToDefaults();
            }
        }

        refreshKeyboardMapping();
    }
    else if (id == s + 4)
    {
        // Resets only the mapping in memory and writes no file. Any armed learn slot is cancelled
        // as well.
        p.midiMapping.resetToDefaults();
        p.midiLearnSlot.store (-1);
        refreshKeyboardMapping();
    }
}

void PluginEditor::stepMapping (int direction)
{
    auto& p = processorRef;
    const auto names = p.listMidiMappings();

    if (! names.isEmpty())
    {
        const int n = names.size();
        const int i = names.indexOf (mappingNameOf (p.midiMapping));
        // Wraps at both ends. With n = 3 and i = 2, forward gives 0. A current name missing from
        // the list (i = -1) steps forward to the first name and back to the last.
        const int next = direction > 0 ? (i + 1) % n : (i > 0 ? i - 1 : n - 1);
        p.loadMidiMapping (names[next]);
    }

    // The keyboard mapping is refreshed even when there are no saved mappings.
    refreshKeyboardMapping();
}

void PluginEditor::closeMappingPage()
{
    // Disarms learn so that no slot stays armed while the page is hidden.
    processorRef.midiLearnSlot.store (-1);

    if (renderer != nullptr)
        if (auto* page = renderer->getElement ("midi_mapping"))
            page->setVisible (false);
}

void PluginEditor::showMappingSaveDialog()
{
    if (renderer == nullptr)
        return;

    // The dialog's deferred images are loaded before it is made visible.
    renderer->loadDeferredImages ("save_mapping_as_dialog");

    if (auto* dialog = renderer->getElement ("save_mapping_as_dialog"))
    {
        dialog->setVisible (true);
        dialog->toFront (false);
    }

    auto* field = renderer->getTextEditor ("save_mapping_as_text_input");

    if (field == nullptr)
        return;

    juce::Component::SafePointer<PluginEditor> safeThis (this);
    // The handlers are replaced each time the dialog opens. The safe pointer makes a key press
    // after the editor has gone do nothing.
    field->onReturnKey = [safeThis]
    {
        if (auto* editor = safeThis.getComponent())
            editor->commitMappingSave();
    };
    field->onEscapeKey = [safeThis]
    {
        if (auto* editor = safeThis.getComponent())
            editor->hideMappingSaveDialog();
    };
    styleSaveField (*field);

    const auto current = mappingNameOf (processorRef.midiMapping);
    // Default shows as an empty field, so the built-in name is not offered as the name to save
    // under.
    field->setText (current == defaultMappingName ? juce::String() : current, false);
    field->selectAll();

    // Only a component that is showing can take keyboard focus, so the grab is skipped otherwise.
    if (field->isShowing())
        field->grabKeyboardFocus();
}

void PluginEditor::hideMappingSaveDialog()
{
    if (renderer != nullptr)
        if (auto* dialog = renderer->getElement ("save_mapping_as_dialog"))
            dialog->setVisible (false);
}

void PluginEditor::commitMappingSave()
{
    auto* field = renderer != nullptr ? renderer->getTextEditor ("save_mapping_as_text_input") : nullptr;
    auto name = field != nullptr ? field->getText().trim() : juce::String();

    // Presets live directly in the mappings folder: no separators, no way up.
    name = name.removeCharacters ("/\\").replace ("..", "");

    // Stripping runs before the empty check. "../x" becomes "..x" and then "x", while "/.." ends
    // up empty and nothing is saved.
    if (name.isNotEmpty())
        processorRef.saveMidiMapping (name);

    // The dialog closes whether or not anything was saved.
    hideMappingSaveDialog();
}
