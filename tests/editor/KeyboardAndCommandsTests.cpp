/*
 * Calls the editor's keyboard, wheel, drawer, menu, about-box, page and samples-folder handlers
 * directly. It then checks processor atomics, the settings files and what the fake platform
 * recorded. Notes are looked up through the processor's MIDI mapping by slot id. Teardown waits
 * for any background load, then deletes the samples-path file, so a folder chosen in one test
 * cannot affect the next.
 */
#include "EditorFixture.h"
#include "EditorMenus.h"

#include "ui/PianoKeyboard.h"

namespace
{
// The exact alert text expected when the chosen folder holds no pack files directly inside it.
const char* const invalidFolderText = "The selected folder doesn't contain a valid Samples folder with .qpak files.\n\n"
                                      "Please select the folder containing your VORN samples.";

juce::File samplesPathFile()
{
    return PluginProcessor::getSettingsFolder().getChildFile ("samples_path.txt");
}

// 128 notes are spread over two 64-bit words: word note >> 6, bit note & 63. Note 70 is word 1,
// bit 6.
bool noteBitSet (const std::atomic<uint64_t> (&mask)[2], int note)
{
    return (mask[note >> 6].load() >> (note & 63) & 1u) != 0;
}
} // namespace

class KeyboardAndCommands : public EditorFixture
{
protected:
    // Choosing a folder can start a load; teardown waits for it before the path file and the
    // fixture go away.
    void TearDown() override
    {
        if (processor != nullptr)
            waitForLoad();

        samplesPathFile().deleteRecursively();
        EditorFixture::TearDown();
    }

    // Returns the slot's note, or -1 once the slot has lost its key, as the learn test expects.
    int noteOf (const char* slotId) const
    {
        return processor->midiMapping.getNote (processor->midiMapping.indexOfSlot (slotId));
    }
};

TEST_F (KeyboardAndCommands, LearningMovesAKeyBetweenSlots)
{
    const int kickNote = noteOf ("kick");
    ASSERT_GE (kickNote, 0);

    // Learning on snare and then pressing the kick's note moves that note to snare. Kick is left
    // at -1, the learn slot is cleared, completion is flagged, and activity is stamped from the
    // fake clock.
    editor->learnClicked ("snare");
    platform.milliseconds = 5000;
    editor->keyboardNoteOn (kickNote, 100);

    EXPECT_EQ (noteOf ("snare"), kickNote);
    EXPECT_EQ (noteOf ("kick"), -1);
    EXPECT_EQ (processor->midiLearnSlot.load(), -1);
    EXPECT_TRUE (processor->midiLearnCompleted.load());
    EXPECT_EQ (processor->lastMidiActivityTime.load(), 5000);
    EXPECT_TRUE (noteBitSet (processor->noteOnMask, kickNote));

    // A learned key does nothing else: no lane selection, no bar switch.
    EXPECT_EQ (editor->selectedLane, 0);
}

TEST_F (KeyboardAndCommands, BarKeysQueueTheBarAndReleasingStopsUnlessSustained)
{
    const int bar3 = noteOf ("measure3");
    ASSERT_GE (bar3, 0);

    editor->keyboardNoteOn (bar3, 90);
    // measure3 is queued as zero-based bar 2, and currentBar follows at once.
    EXPECT_EQ (processor->queuedBar.load(), 2);
    EXPECT_EQ (processor->currentBar.get(), 2);

    editor->keyboardNoteOff (bar3);
    EXPECT_TRUE (processor->stopRequested.load());
    EXPECT_TRUE (noteBitSet (processor->noteOffMask, bar3));

    // The stop flag is cleared so the sustained case starts clean; with sustain held, a release
    // must not request a stop.
    processor->stopRequested.store (false);
    processor->sustainHeld.store (true);
    editor->keyboardNoteOn (bar3, 90);
    editor->keyboardNoteOff (bar3);
    EXPECT_FALSE (processor->stopRequested.load());

    // A drum key's release never stops anything.
    processor->sustainHeld.store (false);
    editor->keyboardNoteOff (noteOf ("snare"));
    EXPECT_FALSE (processor->stopRequested.load());
}

TEST_F (KeyboardAndCommands, DrumKeysSelectTheirLaneOnlyOnTheHomePageWhileStopped)
{
    // Snare is lane 1; its tab turns on and the kick tab turns off.
    editor->keyboardNoteOn (noteOf ("snare"), 100);
    EXPECT_EQ (editor->selectedLane, 1);
    EXPECT_EQ (processor->selectedDrumLane.load(), 1);
    EXPECT_TRUE (element ("snare_tab").isOn);
    EXPECT_FALSE (element ("kick_tab").isOn);

    // While playing, or on the beatmaker page, a drum key leaves the lane alone. Only home while
    // stopped lets ride select lane 5.
    processor->isPlaying.set (true);
    editor->keyboardNoteOn (noteOf ("ride"), 100);
    EXPECT_EQ (editor->selectedLane, 1);
    processor->isPlaying.set (false);

    editor->renderer->showPage ("beatmaker");
    editor->keyboardNoteOn (noteOf ("ride"), 100);
    EXPECT_EQ (editor->selectedLane, 1);

    editor->renderer->showPage ("home");
    editor->keyboardNoteOn (noteOf ("ride"), 100);
    EXPECT_EQ (editor->selectedLane, 5);
}

TEST_F (KeyboardAndCommands, WheelsWriteTheProcessorWithinTheirRanges)
{
    struct Case
    {
        double value;
        float mod, pitch;
    };

    // Each case checks clamping: 2.0 becomes 1 on both wheels, -3 becomes 0 for mod and -1 for
    // pitch, and NaN becomes 0 for both.
    for (const auto c : { Case { 0.25, 0.25f, 0.25f }, Case { 2.0, 1.0f, 1.0f }, Case { -3.0, 0.0f, -1.0f },
                          Case { std::nan (""), 0.0f, 0.0f } })
    {
        SCOPED_TRACE (c.value);
        // pitchActive is set before every case, so each wheel move must clear it again.
        processor->pitchActive.store (true);
        editor->modWheelMoved (c.value);
        editor->pitchWheelMoved (c.value);
        EXPECT_FLOAT_EQ (processor->modwheel.get(), c.mod);
        EXPECT_FLOAT_EQ (processor->pitchwheel.get(), c.pitch);
        EXPECT_FALSE (processor->pitchActive.load());
    }
}

TEST_F (KeyboardAndCommands, DrawerToggleResizesSetsTheLimitsAndSavesTheChoice)
{
    const auto settingsFile = PluginProcessor::getSettingsFolder().getChildFile ("user_settings.xml");
    ASSERT_TRUE (processor->keyboardVisible.load());

    element ("keyboard_drawer_btn").onClick (&element ("keyboard_drawer_btn"), 1.0f);

    EXPECT_FALSE (processor->keyboardVisible.load());
    EXPECT_FALSE (element ("keyboard_drawer_btn").isOn);
    EXPECT_FALSE (element ("keyboard_drawer").isVisible());
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 798);
    // 798 x 0.75 = 598.5 and 798 x 1.5 = 1197.
    EXPECT_EQ (editor->constrainer.getMinimumHeight(), 598);
    EXPECT_EQ (editor->constrainer.getMaximumHeight(), 1197);

    // Reading the settings file back proves the choice was written to disk, not just held in
    // memory.
    UserSettings stored;
    stored.file = settingsFile;
    stored.load();
    EXPECT_FALSE (stored.keyboardVisible);

    editor->toggleKeyboardDrawer();
    EXPECT_TRUE (processor->keyboardVisible.load());
    EXPECT_TRUE (element ("keyboard_drawer").isVisible());
    // Showing the drawer adds 120 px, from 798 back to 918.
    EXPECT_EQ (editor->getHeight(), 918);

    UserSettings reopened;
    reopened.file = settingsFile;
    reopened.load();
    EXPECT_TRUE (reopened.keyboardVisible);
}

TEST_F (KeyboardAndCommands, ReverbMenuTicksTheRoomAndChoosesOneInAGesture)
{
    const auto& rooms = processor->getImpulseResponses();
    ASSERT_GE (rooms.size(), 3u);
    // reverbType 1 should tick the second room, because item ids are the room index plus one.
    setParameter ("reverbType", 1.0f);

    editor->showReverbMenu();
    auto* menu = EditorMenus::findOpen (*editor);
    ASSERT_NE (menu, nullptr);
    ASSERT_EQ (menu->getItems().size(), rooms.size());

    for (size_t i = 0; i < rooms.size(); ++i)
    {
        EXPECT_EQ (menu->getItems()[i].text, rooms[i].displayName);
        EXPECT_EQ (menu->getItems()[i].id, (int) i + 1);
        EXPECT_EQ (menu->getItems()[i].ticked, i == 1);
    }

    // Counts gesture begins and ends, so the test can prove the menu choice is wrapped in exactly
    // one gesture.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        int begins = 0, ends = 0;
    } counter;

    auto* parameter = processor->parameters.getParameter ("reverbType");
    parameter->addListener (&counter);

    ASSERT_TRUE (EditorMenus::choose (*menu, 3));
    // Choosing id 3 stores room index 2, which is the id minus one.
    EXPECT_FLOAT_EQ (processor->parameters.getRawParameterValue ("reverbType")->load(), 2.0f);
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    parameter->removeListener (&counter);
}

TEST_F (KeyboardAndCommands, AboutShowsTheVersionAndAnyClickHidesIt)
{
    editor->showAbout();
    EXPECT_TRUE (element ("about").isVisible());
    // The version text is the plug-in version followed by a bracketed suffix.
    EXPECT_TRUE (element ("version").textContent.startsWith (juce::String (JucePlugin_VersionString) + " ("));
    EXPECT_TRUE (element ("version").textContent.endsWith (")"));

    element ("about_close").onClick (&element ("about_close"), 1.0f);
    EXPECT_FALSE (element ("about").isVisible());

    editor->showAbout();
    // While the about box shows, a mouse-down handler is installed on it, so a click anywhere on
    // it can close it.
    ASSERT_TRUE (element ("about").onMouseDown != nullptr);
    editor->hideAbout();
    EXPECT_FALSE (element ("about").isVisible());

    element ("my_quorvane").onClick (&element ("my_quorvane"), 1.0f);
    // The link opens exactly one https URL through the fake platform.
    ASSERT_EQ (platform.openedUrls.size(), 1);
    EXPECT_TRUE (platform.openedUrls[0].startsWith ("https://"));
}

TEST_F (KeyboardAndCommands, PageChangesAreStoredAndAnUnknownRestoredPageShowsHome)
{
    editor->renderer->showPage ("beatmaker");
    {
        const juce::ScopedLock lock (processor->snapshotLock);
        EXPECT_EQ (processor->currentPage, "beatmaker");
    }

    // A state written elsewhere may name a page this editor does not have.
    for (const auto* restored : { "mapping", "", "beatmaker" })
    {
        SCOPED_TRACE (restored);
        editor.reset();
        {
            const juce::ScopedLock lock (processor->snapshotLock);
            processor->currentPage = restored;
        }
        createEditor();

        const bool beatmaker = juce::String (restored) == "beatmaker";
        EXPECT_EQ (element ("home_page").isVisible(), ! beatmaker);
        EXPECT_EQ (element ("beatmaker_page").isVisible(), beatmaker);

        if (juce::String (restored).isNotEmpty())
        {
            const juce::ScopedLock lock (processor->snapshotLock);
            EXPECT_EQ (processor->currentPage, beatmaker ? "beatmaker" : "home");
        }
    }
}

TEST_F (KeyboardAndCommands, SamplesFolderChooserAcceptsPackFoldersAndWritesTheExactPath)
{
    const auto root = TestEnvironment::makeTempFolder ("chooser");
    const auto packs = root.getChildFile ("Packs");
    const auto inside = packs.getChildFile ("Inside");
    ASSERT_TRUE (inside.createDirectory());
    // The pack file's extension is upper-case, so this folder must still count as a pack folder.
    ASSERT_TRUE (packs.getChildFile ("samples.QPAK").replaceWithText ("not a real pack"));

    editor->showSamplesFolderPicker();
    ASSERT_EQ (platform.folderRequests.size(), 1u);
    EXPECT_EQ (platform.folderRequests[0].title, "Select Samples Folder");

    const auto alertsBefore = platform.alerts.size();

    // Cancelled, and a folder holding only a sub-folder with the packs: nothing is written.
    platform.folderRequests[0].onChosen ({});
    EXPECT_FALSE (samplesPathFile().exists());

    // root holds the packs only inside a sub-folder, so it is rejected with an alert inside the
    // editor.
    editor->samplesFolderChosen (root);
    EXPECT_FALSE (samplesPathFile().exists());
    ASSERT_EQ (platform.alerts.size(), alertsBefore + 1);
    EXPECT_EQ (platform.alerts.back().title, "Invalid Samples Folder");
    EXPECT_EQ (platform.alerts.back().message, invalidFolderText);
    EXPECT_FALSE (platform.alerts.back().okCancel);
    EXPECT_EQ (platform.alerts.back().inside, editor.get());

    struct Case
    {
        juce::File chosen;
        juce::File stored;
    };

    // Choosing a sub-folder of a pack folder stores the pack folder itself, as the second case
    // expects.
    for (const auto& c : { Case { packs, packs }, Case { inside, packs } })
    {
        SCOPED_TRACE (c.chosen.getFullPathName());
        samplesPathFile().deleteFile();
        // Waits for the previous choice's load to finish before choosing again.
        waitForLoad();

        editor->samplesFolderChosen (c.chosen);
        EXPECT_EQ (samplesPathFile().loadFileAsString(), c.stored.getFullPathName());
        EXPECT_EQ (PluginProcessor::getSamplesFolder(), c.stored);
        // Valid choices add no alerts beyond the one from the rejected root.
        EXPECT_EQ (platform.alerts.size(), alertsBefore + 1);
    }
}

TEST_F (KeyboardAndCommands, SamplesFolderThatCannotBeStoredShowsTheError)
{
    const auto packs = TestEnvironment::makeTempFolder ("packs");
    ASSERT_TRUE (packs.getChildFile ("samples.qpak").replaceWithText ("x"));

    // A folder that is not empty where the file should go: the path cannot be written.
    ASSERT_TRUE (samplesPathFile().createDirectory());
    ASSERT_TRUE (samplesPathFile().getChildFile ("inside").replaceWithText ("x"));
    const auto alertsBefore = platform.alerts.size();

    editor->samplesFolderChosen (packs);

    ASSERT_EQ (platform.alerts.size(), alertsBefore + 1);
    EXPECT_EQ (platform.alerts.back().title, "Error");
    EXPECT_EQ (platform.alerts.back().message, "Failed to save the content folder path. Check file permissions.");
    EXPECT_FALSE (processor->loadingInProgress.load());
}
