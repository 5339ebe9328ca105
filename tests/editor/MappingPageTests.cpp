/*
 * Checks the MIDI mapping page: learn buttons arming and moving processor->midiLearnSlot, the
 * page's pointer area, the preset menu built by showMappingMenu, the save-as dialog's name
 * cleaning, and deleting, resetting and stepping through presets. The fixture deletes the mappings
 * folder before and after each test, so every test starts with no user presets and leaves none.
 * Menu choices go through EditorMenus::choose with item ids, or straight into
 * applyMappingMenuResult with a preset list and current name, as a menu opened earlier would send
 * them. Saved files are checked on disk as well as through the processor.
 */
#include "EditorFixture.h"
#include "EditorMenus.h"

#include "library/MidiMappingFile.h"

namespace
{
// Appended to "Save as new preset" to form the expected menu text.
const juce::String ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);

// Deleting this folder removes every user and installed preset.
juce::File mappingsFolder()
{
    return MidiMappingFile::getFolder (PluginProcessor::getContentFolder());
}
} // namespace

class MappingPage : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The folder is deleted before the base set-up runs.
        mappingsFolder().deleteRecursively();
        EditorFixture::SetUp();
    }

    void TearDown() override
    {
        EditorFixture::TearDown();
        mappingsFolder().deleteRecursively();
    }

    DropdownMenu& openMappingMenu()
    {
        // gtest's ASSERT needs a void function, so this helper throws when it has to return a
        // reference and no menu opened.
        editor->showMappingMenu();
        auto* menu = EditorMenus::findOpen (*editor);

        if (menu == nullptr)
            throw std::runtime_error ("no mapping menu");

        return *menu;
    }

    void chooseMapping (int id)
    {
        ASSERT_TRUE (EditorMenus::choose (openMappingMenu(), id)) << id;
        // Menus are closed after each choice, so the next openMappingMenu finds only its own menu.
        dismissMenus();
    }

    void click (const juce::String& name)
    {
        auto& e = element (name);
        ASSERT_TRUE (e.onClick != nullptr) << name;
        e.onClick (&e, 1.0f);
    }

    juce::String mappingName() const
    {
        return processor->midiMapping.getName();
    }

    juce::TextEditor& saveField()
    {
        // The text field is looked up by name in the renderer. As above, a missing field throws.
        auto* found = editor->renderer->getTextEditor ("save_mapping_as_text_input");

        if (found == nullptr)
            throw std::runtime_error ("no mapping save field");

        return *found;
    }

    /** Copies the shipped factory mapping into the library; returns its library name. */
    juce::String installFactoryMapping()
    {
        // Copies the shipped file into Factory/ under the mappings folder. The returned name is
        // that relative path without its extension.
        const auto source = juce::File (VORN_FACTORY_LIBRARY).getChildFile ("Mappings/Factory/General MIDI.mapping");
        const auto target = mappingsFolder().getChildFile ("Factory/General MIDI.mapping");
        EXPECT_TRUE (target.getParentDirectory().createDirectory());
        EXPECT_TRUE (source.copyFileTo (target));
        return "Factory/General MIDI";
    }
};

TEST_F (MappingPage, LearnButtonsArmDisarmAndMoveTheArm)
{
    const int kick = processor->midiMapping.indexOfSlot ("kick");
    const int snare = processor->midiMapping.indexOfSlot ("snare");
    const int ride = processor->midiMapping.indexOfSlot ("ride");

    // Completion is set first, so the check can show that arming clears it.
    processor->midiLearnCompleted.store (true);
    click ("kick_learn");
    EXPECT_EQ (processor->midiLearnSlot.load(), kick);
    EXPECT_FALSE (processor->midiLearnCompleted.load());

    // A second click on the armed button disarms it, back to -1.
    click ("kick_learn");
    EXPECT_EQ (processor->midiLearnSlot.load(), -1);

    click ("kick_learn");
    // Clicking another slot's button moves the arm there in one click.
    click ("snare_learn");
    EXPECT_EQ (processor->midiLearnSlot.load(), snare);

    // The ride's learn element carries the key's name.
    click ("ride_key_learn");
    EXPECT_EQ (processor->midiLearnSlot.load(), ride);

    // Closing the page disarms it and hides it.
    element ("midi_mapping").setVisible (true);
    click ("midi_mapping_close");
    EXPECT_EQ (processor->midiLearnSlot.load(), -1);
    EXPECT_FALSE (element ("midi_mapping").isVisible());
}

TEST_F (MappingPage, TakesThePointerOnlyBetweenTopBarAndDrawer)
{
    auto& page = element ("midi_mapping");

    struct Case
    {
        int y;
        bool takes;
    };

    // At x 500, y from 48 to 797 is on the page, and y from 0 to 47 or 798 and above is not. The
    // editor's test and the page element's own hitTest must agree.
    for (const auto c : { Case { 0, false }, Case { 47, false }, Case { 48, true }, Case { 400, true }, Case { 797, true },
                          Case { 798, false }, Case { 900, false } })
    {
        SCOPED_TRACE (c.y);
        EXPECT_EQ (editor->mappingPageHitTest (500, c.y), c.takes);
        EXPECT_EQ (page.hitTest (500, c.y), c.takes);
    }
}

TEST_F (MappingPage, WithoutPresetsTheMenuOffersATickedDefaultAndTheCommands)
{
    auto& menu = openMappingMenu();
    const auto& items = menu.getItems();

    // With no presets, Default is the only preset item, with id 1. Command ids follow it: Save 2,
    // Save as new 3, Set as default 4, Delete 5, Reset 6. Save and Delete are disabled.
    ASSERT_EQ (items.size(), 9u);
    EXPECT_EQ (items[0].text, "Default");
    EXPECT_EQ (items[0].id, 1);
    EXPECT_TRUE (items[0].ticked);

    struct Row
    {
        size_t index;
        juce::String text;
        int id;
        bool enabled;
    };

    for (const auto& row : { Row { 2, "Save", 2, false }, Row { 3, "Save as new preset" + ellipsis, 3, true },
                             Row { 5, "Set as default", 4, true }, Row { 6, "Delete", 5, false },
                             Row { 8, "Reset to factory defaults", 6, true } })
    {
        SCOPED_TRACE (row.text);
        EXPECT_EQ (items[row.index].text, row.text);
        EXPECT_EQ (items[row.index].id, row.id);
        EXPECT_EQ (items[row.index].enabled, row.enabled);
    }

    // The separators sit at item indices 1, 4 and 7.
    for (const size_t separator : { 1u, 4u, 7u })
        EXPECT_TRUE (items[separator].separator) << separator;
}

TEST_F (MappingPage, AFactoryPresetCannotBeSavedOrDeletedButSavedAsNew)
{
    const auto name = installFactoryMapping();
    ASSERT_TRUE (processor->loadMidiMapping (name));

    auto& menu = openMappingMenu();
    // The loaded factory preset takes Default's place at the top, ticked. Save and Delete are
    // disabled for a factory preset.
    ASSERT_EQ (menu.getItems().size(), 9u);
    EXPECT_TRUE (menu.getItems()[0].ticked);
    EXPECT_EQ (menu.getItems()[0].text, name);
    EXPECT_FALSE (EditorMenus::findItem (menu, "Save")->enabled);
    EXPECT_FALSE (EditorMenus::findItem (menu, "Delete")->enabled);

    // "Save as new preset..." shows the dialog with the preset's name.
    ASSERT_TRUE (EditorMenus::choose (menu, 3));
    dismissMenus();
    EXPECT_TRUE (element ("save_mapping_as_dialog").isVisible());
    EXPECT_EQ (saveField().getText(), name);

    // A stale menu's Delete still leaves the factory file alone.
    editor->applyMappingMenuResult (5, { name }, name);
    EXPECT_TRUE (mappingsFolder().getChildFile ("Factory/General MIDI.mapping").existsAsFile());
}

TEST_F (MappingPage, SaveFieldKeepsPresetsDirectlyInTheMappingsFolder)
{
    struct Case
    {
        const char* typed;
        const char* savedAs;
    };

    // Path separators and dot segments are dropped and the ends trimmed: "../My Kit/Map" becomes
    // "My KitMap". A name left empty saves nothing, so the preset list stays as it was.
    for (const auto c : { Case { "../My Kit/Map", "My KitMap" }, Case { "  Live Set  ", "Live Set" },
                          Case { "..\\..\\Up", "Up" }, Case { "./.", nullptr }, Case { "   ", nullptr } })
    {
        SCOPED_TRACE (c.typed);
        const auto before = processor->listMidiMappings();

        editor->showMappingSaveDialog();
        EXPECT_TRUE (element ("save_mapping_as_dialog").isVisible());
        saveField().setText (c.typed);
        click ("save_mapping");

        // The dialog closes after Save whether or not a file was written.
        EXPECT_FALSE (element ("save_mapping_as_dialog").isVisible());

        if (c.savedAs != nullptr)
        {
            EXPECT_TRUE (mappingsFolder().getChildFile (juce::String (c.savedAs) + ".mapping").existsAsFile());
            EXPECT_EQ (mappingName(), juce::String (c.savedAs));
        }
        else
        {
            EXPECT_EQ (processor->listMidiMappings(), before);
        }
    }

    // No file may land beside the folder or in a subfolder of it.
    EXPECT_FALSE (mappingsFolder().getSiblingFile ("Up.mapping").exists());
    EXPECT_FALSE (mappingsFolder().getChildFile ("My Kit").exists());

    // Return saves, Escape only closes.
    editor->showMappingSaveDialog();
    // The field reopens with the current mapping's name, "Up", from the last save that succeeded.
    EXPECT_EQ (saveField().getText(), "Up");
    saveField().setText ("By Return");
    saveField().onReturnKey();
    EXPECT_TRUE (mappingsFolder().getChildFile ("By Return.mapping").existsAsFile());

    editor->showMappingSaveDialog();
    saveField().setText ("By Escape");
    saveField().onEscapeKey();
    EXPECT_FALSE (element ("save_mapping_as_dialog").isVisible());
    EXPECT_FALSE (mappingsFolder().getChildFile ("By Escape.mapping").exists());

    editor->showMappingSaveDialog();
    click ("cancel_mapping");
    EXPECT_FALSE (element ("save_mapping_as_dialog").isVisible());
}

TEST_F (MappingPage, DeletingTheStartUpDefaultClearsTheSetting)
{
    ASSERT_TRUE (processor->saveMidiMapping ("Live"));
    ASSERT_TRUE (processor->saveMidiMapping ("Studio"));
    ASSERT_TRUE (processor->loadMidiMapping ("Live"));

    // Two presets: s = 3; "Set as default" is s + 2, "Delete" s + 3.
    chooseMapping (5);
    EXPECT_EQ (processor->userSettings.getMidiMappingName(), "Live");

    // A fresh UserSettings read from the settings file shows the default was written to disk.
    UserSettings stored;
    stored.file = PluginProcessor::getSettingsFolder().getChildFile ("user_settings.xml");
    stored.load();
    EXPECT_EQ (stored.getMidiMappingName(), "Live");

    // Note 0 is changed before deleting, so the reset to Default can be seen to restore 36.
    processor->midiMapping.assignNote (0, 100);
    chooseMapping (6);

    EXPECT_FALSE (mappingsFolder().getChildFile ("Live.mapping").exists());
    EXPECT_TRUE (mappingsFolder().getChildFile ("Studio.mapping").existsAsFile());
    EXPECT_TRUE (processor->userSettings.getMidiMappingName().isEmpty());
    EXPECT_EQ (mappingName(), juce::String ("Default"));
    EXPECT_EQ (processor->midiMapping.getNote (0), 36);

    // Deleting a preset that is not the start-up default leaves the setting alone.
    processor->userSettings.setMidiMappingName ("Studio");
    ASSERT_TRUE (processor->saveMidiMapping ("Other"));
    // Deleting "Other" from a list of two, with "Other" as the current name, leaves the "Studio"
    // setting unchanged.
    editor->applyMappingMenuResult (6, { "Other", "Studio" }, "Other");
    EXPECT_FALSE (mappingsFolder().getChildFile ("Other.mapping").exists());
    EXPECT_EQ (processor->userSettings.getMidiMappingName(), "Studio");
}

TEST_F (MappingPage, PresetsLoadFromTheMenuAndStepWithWrapping)
{
    for (const auto* name : { "Alpha", "Beta", "Gamma" })
    {
        // Each preset stores note 0 as 40 plus its name's length: Alpha 45, Beta 44, Gamma 45.
        processor->midiMapping.assignNote (0, 40 + (int) juce::String (name).length());
        ASSERT_TRUE (processor->saveMidiMapping (name));
    }

    // Preset ids follow list order from 1, so id 2 loads Beta.
    chooseMapping (2);
    EXPECT_EQ (mappingName(), juce::String ("Beta"));

    struct Step
    {
        int direction;
        const char* expected;
    };

    // Stepping wraps at both ends: forward from Gamma to Alpha, back from Alpha to Gamma.
    for (const auto s : { Step { 1, "Gamma" }, Step { 1, "Alpha" }, Step { -1, "Gamma" }, Step { -1, "Beta" } })
    {
        click (s.direction > 0 ? "mapping_inc" : "mapping_dec");
        EXPECT_EQ (mappingName(), juce::String (s.expected));
    }

    // A current name not in the list: the next is the first, the previous the last.
    processor->midiMapping.resetToDefaults();
    editor->stepMapping (1);
    EXPECT_EQ (mappingName(), juce::String ("Alpha"));
    processor->midiMapping.resetToDefaults();
    editor->stepMapping (-1);
    EXPECT_EQ (mappingName(), juce::String ("Gamma"));
}

TEST_F (MappingPage, SaveWritesTheCurrentPresetAndResetGoesBackToFactory)
{
    ASSERT_TRUE (processor->saveMidiMapping ("Mine"));
    processor->midiMapping.assignNote (0, 99);

    auto& menu = openMappingMenu();
    EXPECT_TRUE (EditorMenus::findItem (menu, "Save")->enabled);
    EXPECT_TRUE (EditorMenus::findItem (menu, "Delete")->enabled);
    // With one preset, Save is id 2. It writes the changed note 99 into Mine.mapping, which the
    // reread confirms.
    ASSERT_TRUE (EditorMenus::choose (menu, 2));
    dismissMenus();

    MidiMapping reread;
    ASSERT_TRUE (MidiMappingFile::read (reread, mappingsFolder().getChildFile ("Mine.mapping")));
    EXPECT_EQ (reread.getNote (0), 99);

    // Learn is armed before Reset (id 6), so the reset can be seen to disarm it as it restores the
    // factory notes.
    processor->midiLearnSlot.store (4);
    chooseMapping (6);
    EXPECT_EQ (processor->midiMapping.getNote (0), 36);
    EXPECT_EQ (mappingName(), juce::String ("Default"));
    EXPECT_EQ (processor->midiLearnSlot.load(), -1);
}
