/*
 * Tests the editor's options menu. Each test opens the menu on the fixture's editor, picks an item
 * by id through EditorMenus, and then checks processor state, files written under the kits and
 * beats folders, and the text of rendered elements. The OptionsMenu fixture adds helpers: one
 * picks a menu item, one finds a text field, one fires an element's click handler, and one sets
 * the kit and beat names under the processor's snapshot lock. TearDown deletes both library
 * folders, so saves and copies made by one test are gone before the next test starts.
 */
#include "EditorFixture.h"
#include "EditorMenus.h"

namespace
{
/** Every file below a folder, as full paths. */
juce::StringArray filesBelow (const juce::File& folder)
{
    juce::StringArray paths;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        paths.add (entry.getFile().getFullPathName());

    paths.sort (false);
    return paths;
}
} // namespace

class OptionsMenu : public EditorFixture
{
protected:
    void TearDown() override
    {
        // Both library folders are removed before the base fixture's own teardown runs, so every
        // test starts with no user kits, beats or favorites on disk.
        PluginProcessor::getKitsFolder().deleteRecursively();
        PluginProcessor::getBeatsFolder().deleteRecursively();
        EditorFixture::TearDown();
    }

    /** Opens the options menu and picks the item with that id. */
    void chooseOption (int id)
    {
        // The ASSERT macros in this void helper return only from the helper, not from the calling
        // test.
        editor->showOptionsMenu();
        auto* menu = EditorMenus::findOpen (*editor);
        ASSERT_NE (menu, nullptr);
        ASSERT_TRUE (EditorMenus::choose (*menu, id)) << id;
        dismissMenus();
    }

    juce::TextEditor& field (const char* name)
    {
        auto* found = editor->renderer->getTextEditor (name);

        // Throws instead of returning null, so a missing field fails the test with the field's
        // name rather than dereferencing a null pointer.
        if (found == nullptr)
            throw std::runtime_error (std::string ("no text field ") + name);

        return *found;
    }

    void click (const char* name)
    {
        auto& e = element (name);
        ASSERT_TRUE (e.onClick != nullptr) << name;
        // Calls the element's click handler directly, passing the element itself and 1.0f, instead
        // of simulating a mouse event.
        e.onClick (&e, 1.0f);
    }

    void setNames (const juce::String& kit, const juce::String& beat)
    {
        // The names are written under snapshotLock because the tests read kitName and beatName
        // under the same lock.
        const juce::ScopedLock lock (processor->snapshotLock);
        processor->kitName = kit;
        processor->beatName = beat;
    }
};

TEST_F (OptionsMenu, PlugInMenuListsTheCommandsWithoutAudioSettingsAndTheStandaloneAddsThem)
{
    struct Expected
    {
        const char* text;
        int id;
    };

    // An empty text marks a separator, and its id of 0 is not checked. "Zoom" also has id 0
    // because it only holds the submenu checked at index 10.
    const Expected common[] = {
        { "Initialize", 1 }, { "Reset Sound Design", 2 }, { "Reset All Drum Details", 3 }, { "", 0 },
        { "Save Beat As...", 4 }, { "Save Kit As...", 5 }, { "Favorite Beat", 8 }, { "", 0 },
        { "MIDI Mapping...", 7 }, { "User Manual", 6 }, { "Zoom", 0 },
    };

    // The first pass uses the editor as the fixture built it. The second pass calls open with the
    // standalone wrapper type before showing the menu.
    for (const bool standalone : { false, true })
    {
        SCOPED_TRACE (standalone ? "standalone" : "plug-in");

        if (standalone)
            open (juce::AudioProcessor::wrapperType_Standalone);

        editor->showOptionsMenu();
        auto* menu = EditorMenus::findOpen (*editor);
        ASSERT_NE (menu, nullptr);
        const auto& items = menu->getItems();

        // The standalone build adds two items after the eleven common ones: a separator at index
        // 11 and the Audio/MIDI Settings item with id 20 at index 12, giving 13 items in all.
        ASSERT_EQ (items.size(), std::size (common) + (standalone ? 2u : 0u));

        for (size_t i = 0; i < std::size (common); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (items[i].separator, common[i].text[0] == 0);

            if (! items[i].separator)
            {
                EXPECT_EQ (items[i].text, common[i].text);
                EXPECT_EQ (items[i].id, common[i].id);
                EXPECT_TRUE (items[i].enabled);
                EXPECT_FALSE (items[i].ticked);
            }
        }

        // Only the ends of the zoom submenu are checked here: 101 is 75% and 104 is 150%. The zoom
        // test below shows that 102 and 103 give the 100% and 125% sizes.
        const auto& zoom = items[10].subItems;
        ASSERT_EQ (zoom.size(), 4u);
        EXPECT_EQ (zoom[0].text, "75%");
        EXPECT_EQ (zoom[0].id, 101);
        EXPECT_EQ (zoom[3].text, "150%");
        EXPECT_EQ (zoom[3].id, 104);

        EXPECT_EQ (EditorMenus::findItem (*menu, "Audio/MIDI Settings...") != nullptr, standalone);

        if (standalone)
        {
            EXPECT_TRUE (items[11].separator);
            EXPECT_EQ (items[12].id, 20);
            // Outside the standalone program's window there is no device holder: nothing shows.
            EXPECT_TRUE (EditorMenus::choose (*menu, 20));
        }

        dismissMenus();
    }
}

TEST_F (OptionsMenu, SaveKitAsPrefillsTheLeafAndSavesIntoTheFolderTheNameGives)
{
    // The names carry a folder part. The dialogs are expected to prefill only the leaf after the
    // last slash, so "Rock/Big Room" becomes "Big Room".
    setNames ("Rock/Big Room", "Funk/Groove 3");
    chooseOption (5);

    EXPECT_TRUE (element ("save_kit_as_dialog").isVisible());
    EXPECT_FALSE (element ("save_beat_as_dialog").isVisible());
    EXPECT_FALSE (editor->saveDialogIsBeat);

    auto& kitField = field ("save_kit_as_text_input");
    EXPECT_EQ (kitField.getText(), "Big Room");
    // The whole prefilled text is highlighted, so typing replaces it.
    EXPECT_EQ (kitField.getHighlightedText(), "Big Room");

    // The surrounding spaces are trimmed. A name without a folder goes into "User Kits", so this
    // produces "User Kits/Big Room 2.kit".
    kitField.setText ("  Big Room 2 ");
    click ("save_kit");

    const auto kits = PluginProcessor::getKitsFolder();
    EXPECT_TRUE (kits.getChildFile ("User Kits/Big Room 2.kit").existsAsFile());
    EXPECT_FALSE (element ("save_kit_as_dialog").isVisible());

    // Return in the field saves as well; a name with a folder goes into that folder.
    chooseOption (5);
    // The reference taken from the first opening is reused, so this relies on the dialog keeping
    // the same TextEditor object across openings.
    kitField.setText ("Rock/Big Room 2");
    ASSERT_TRUE (kitField.onReturnKey != nullptr);
    kitField.onReturnKey();

    EXPECT_TRUE (kits.getChildFile ("Rock/Big Room 2.kit").existsAsFile());
    EXPECT_FALSE (element ("save_kit_as_dialog").isVisible());

    // The beat dialog pre-fills the beat's leaf and saves a beat.
    chooseOption (4);
    EXPECT_TRUE (editor->saveDialogIsBeat);
    auto& beatField = field ("save_beat_as_text_input");
    EXPECT_EQ (beatField.getText(), "Groove 3");
    beatField.setText ("Groove 4");
    click ("save_beat");
    EXPECT_TRUE (PluginProcessor::getBeatsFolder().getChildFile ("User Beats/Groove 4.beat").existsAsFile());
}

TEST_F (OptionsMenu, BlankNamesSaveNothingAndEscapeOrCancelClose)
{
    // A snapshot of every file under the documents root. The final comparison proves that none of
    // the three ways of leaving the dialog wrote anything.
    const auto before = filesBelow (TestEnvironment::getDocumentsRoot());

    chooseOption (4);
    // Only spaces trims to an empty name. The dialog still closes, but no file is written.
    field ("save_beat_as_text_input").setText ("   ");
    click ("save_beat");
    EXPECT_FALSE (element ("save_beat_as_dialog").isVisible());

    chooseOption (5);
    auto& kitField = field ("save_kit_as_text_input");
    kitField.setText ("Never Saved");
    ASSERT_TRUE (kitField.onEscapeKey != nullptr);
    kitField.onEscapeKey();
    EXPECT_FALSE (element ("save_kit_as_dialog").isVisible());

    chooseOption (5);
    click ("cancel_kit");
    EXPECT_FALSE (element ("save_kit_as_dialog").isVisible());

    EXPECT_EQ (filesBelow (TestEnvironment::getDocumentsRoot()), before);
}

TEST_F (OptionsMenu, TypedNamesNeverWriteOutsideTheLibrary)
{
    const auto outside = TestEnvironment::makeTempFolder ("outside");
    const auto documents = TestEnvironment::getDocumentsRoot();

    // Cases: parent-folder steps with both slash kinds, a step back out of a real subfolder, an
    // absolute path into a separate temp folder, and a root-anchored path.
    const juce::String names[] = {
        "../evil",
        "../../evil",
        "..\\evil",
        "Rock/../../evil",
        outside.getChildFile ("evil").getFullPathName(),
        "/evil",
    };

    for (const bool beat : { false, true })
    {
        const auto library = beat ? PluginProcessor::getBeatsFolder() : PluginProcessor::getKitsFolder();

        for (const auto& name : names)
        {
            SCOPED_TRACE ((beat ? "beat " : "kit ") + name.toStdString());
            const auto before = filesBelow (documents);

            chooseOption (beat ? 4 : 5);
            field (beat ? "save_beat_as_text_input" : "save_kit_as_text_input").setText (name);
            click (beat ? "save_beat" : "save_kit");

            EXPECT_TRUE (filesBelow (outside).isEmpty());
            EXPECT_FALSE (library.getSiblingFile ("evil.kit").exists());
            EXPECT_FALSE (library.getSiblingFile ("evil.beat").exists());
            EXPECT_FALSE (documents.getSiblingFile ("evil.kit").exists());
            EXPECT_FALSE (documents.getSiblingFile ("evil.beat").exists());

            // The test does not require a save to be refused. It only requires that any file that
            // did appear lies inside the library folder.
            for (const auto& path : filesBelow (documents))
                if (! before.contains (path))
                    EXPECT_TRUE (juce::File (path).isAChildOf (library)) << path;
        }
    }
}

TEST_F (OptionsMenu, FavoriteBeatSavesACopyAndKeepsTheBeatsIdentity)
{
    const auto beatFile = PluginProcessor::getBeatsFolder().getChildFile ("Funk/Groove 3.beat");
    // The beat has a name and a file but nothing on disk. The favorite is checked only under
    // "Favorites", named by the leaf of beatName.
    setNames ({}, "Funk/Groove 3");
    {
        const juce::ScopedLock lock (processor->snapshotLock);
        processor->beatFile = beatFile;
    }

    chooseOption (8);

    EXPECT_TRUE (PluginProcessor::getBeatsFolder().getChildFile ("Favorites/Groove 3.beat").existsAsFile());

    {
        const juce::ScopedLock lock (processor->snapshotLock);
        // Favoriting writes a copy only. The loaded beat keeps its own name and file and does not
        // become the favorite.
        EXPECT_EQ (processor->beatName, "Funk/Groove 3");
        EXPECT_EQ (processor->beatFile, beatFile);
    }

    // tick lets the editor refresh its elements. startsWith allows a suffix after the beat's leaf
    // name.
    tick();
    EXPECT_TRUE (element ("beat_selection").textContent.startsWith ("Groove 3"));

    // Without a beat name there is nothing to keep.
    PluginProcessor::getBeatsFolder().deleteRecursively();
    setNames ({}, {});
    chooseOption (8);
    EXPECT_FALSE (PluginProcessor::getBeatsFolder().getChildFile ("Favorites").exists());
}

TEST_F (OptionsMenu, SavingABeatKeepsTheKitsFlagWhileSavingTheKitClearsIt)
{
    // The kit as loaded, then another snare: the kit differs from its file.
    setNames ("Studio Kit", "Funk/Groove 3");
    // The kit reference is captured from the current samples. Loading another variation on lane 1
    // then makes updateKitModified report a difference.
    processor->captureKitReference();
    processor->sampleManager.loadLaneVariation (1, "Another Snare", true);
    processor->updateKitModified();
    ASSERT_TRUE (processor->kitModified.load());

    chooseOption (4);
    field ("save_beat_as_text_input").setText ("Groove 4");
    click ("save_beat");
    ASSERT_TRUE (PluginProcessor::getBeatsFolder().getChildFile ("User Beats/Groove 4.beat").existsAsFile());

    // Saving the beat clears only the beat flag, and the kit selection keeps its " *" suffix.
    EXPECT_TRUE (processor->kitModified.load());
    EXPECT_FALSE (processor->beatModified.load());
    tick();
    EXPECT_EQ (element ("kit_selection").textContent, "Studio Kit *");
    EXPECT_EQ (element ("beat_selection").textContent, "Groove 4");

    // Still measured against the kit's own file, not against the saved beat.
    processor->updateKitModified();
    EXPECT_TRUE (processor->kitModified.load());

    chooseOption (5);
    field ("save_kit_as_text_input").setText ("Studio Kit 2");
    click ("save_kit");
    // Saving the kit makes the current kit its new reference, so the flag clears and the suffix
    // goes away.
    EXPECT_FALSE (processor->kitModified.load());
    tick();
    EXPECT_EQ (element ("kit_selection").textContent, "Studio Kit 2");
}

TEST_F (OptionsMenu, FavoriteBeatKeepsBothModifiedFlagsAsTheyWere)
{
    const auto beatFile = PluginProcessor::getBeatsFolder().getChildFile ("Funk/Groove 3.beat");
    const auto snare = processor->sampleManager.getLaneVariationName (1);

    struct Case
    {
        bool kitChanged, beatChanged;
    };

    // All four combinations of changed and unchanged kit and beat are covered, so a Favorite that
    // cleared or set either flag would fail at least one case.
    for (const auto c : { Case { false, false }, Case { true, false }, Case { false, true }, Case { true, true } })
    {
        SCOPED_TRACE (testing::Message() << "kit changed " << c.kitChanged << ", beat changed " << c.beatChanged);

        // The beat and kit as loaded from their files.
        processor->sampleManager.loadLaneVariation (1, snare, true);
        processor->setSubstepVelocity (0, 0, 3, 0, 0.0f);
        setNames ("Studio Kit", "Funk/Groove 3");
        {
            const juce::ScopedLock lock (processor->snapshotLock);
            processor->beatFile = beatFile;
        }
        processor->captureKitReference();
        processor->captureBeatSnapshot();
        processor->kitModified = false;
        processor->beatModified = false;

        if (c.kitChanged)
        {
            processor->sampleManager.loadLaneVariation (1, "Another Snare", true);
            processor->updateKitModified();
        }

        if (c.beatChanged)
        {
            processor->setSubstepVelocity (0, 0, 3, 0, 0.9f);
            processor->updateBeatModified();
        }

        chooseOption (8);
        ASSERT_TRUE (PluginProcessor::getBeatsFolder().getChildFile ("Favorites/Groove 3.beat").existsAsFile());

        EXPECT_EQ (processor->kitModified.load(), c.kitChanged);
        EXPECT_EQ (processor->beatModified.load(), c.beatChanged);
        tick();
        EXPECT_EQ (element ("kit_selection").textContent, c.kitChanged ? "Studio Kit *" : "Studio Kit");
        EXPECT_EQ (element ("beat_selection").textContent, c.beatChanged ? "Groove 3 *" : "Groove 3");

        // Both flags still compare against the beat's and the kit's own files: undoing the
        // changes clears them, changing again sets them.
        processor->sampleManager.loadLaneVariation (1, snare, true);
        processor->setSubstepVelocity (0, 0, 3, 0, 0.0f);
        processor->updateKitModified();
        processor->updateBeatModified();
        EXPECT_FALSE (processor->kitModified.load());
        EXPECT_FALSE (processor->beatModified.load());

        processor->setSubstepVelocity (0, 0, 3, 0, 0.9f);
        processor->updateBeatModified();
        EXPECT_TRUE (processor->beatModified.load());
    }
}

TEST_F (OptionsMenu, ZoomScalesTheDesignSizeOfTheDrawersState)
{
    struct Case
    {
        int id;
        bool drawerOpen;
        int width, height;
    };

    // 798 x 1.25 = 997.5 and 918 x 0.75 = 688.5 round half to even.
    for (const auto c : { Case { 103, false, 1250, 998 }, Case { 101, true, 750, 688 }, Case { 104, true, 1500, 1377 },
                          Case { 102, false, 1000, 798 } })
    {
        SCOPED_TRACE (c.id);
        // keyboardVisible is set before the zoom is chosen, so the new size is computed for that
        // drawer state.
        processor->keyboardVisible.store (c.drawerOpen);
        chooseOption (c.id);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
    }
}

TEST_F (OptionsMenu, ResetSoundDesignPutsTheMacrosBackAndRoutesEveryLaneToMain)
{
    setParameter ("punch", 0.9f);
    setParameter ("reverbType", 3.0f);
    processor->micLinkEnabled.store (true);

    // Every lane is routed away from output 0. After the reset each one must read 0, which the
    // next test shows displayed as "MAIN".
    for (auto& routing : processor->outputRouting)
        routing.store (4);

    chooseOption (2);

    for (const auto* id : { "punch", "reverbType" })
    {
        auto* parameter = processor->parameters.getParameter (id);
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id;
    }

    EXPECT_FALSE (processor->micLinkEnabled.load());

    for (const auto& routing : processor->outputRouting)
        EXPECT_EQ (routing.load(), 0);
}

TEST_F (OptionsMenu, ResetAllDrumDetailsShowsTheSelectedLanesRouting)
{
    setParameter ("volume_3", 0.1f);
    processor->outputRouting[0].store (5);
    // The view is refreshed once before the reset, so the "MAIN" text afterwards comes from the
    // reset's own update.
    tick();

    chooseOption (3);

    auto* volume = processor->parameters.getParameter ("volume_3");
    EXPECT_FLOAT_EQ (volume->getValue(), volume->getDefaultValue());
    EXPECT_EQ (processor->outputRouting[0].load(), 0);
    EXPECT_EQ (element ("output").textContent, "MAIN");
}

TEST_F (OptionsMenu, InitializeWithoutAnInitBeatResetsInPlace)
{
    for (const bool standalone : { false, true })
    {
        SCOPED_TRACE (standalone ? "standalone" : "plug-in");

        if (standalone)
            open (juce::AudioProcessor::wrapperType_Standalone);

        // These arguments address patterns[3][2].substeps[1][0], which the check after Initialize
        // reads back as 0.
        processor->setSubstepVelocity (3, 2, 1, 0, 0.8f);
        processor->currentBar.set (3);
        processor->swingDivision.set (0);
        processor->playbackSpeed.set (2.0f);
        processor->kitLocked.store (true);
        // syncMode is set opposite to what Initialize is expected to leave: on in the plug-in and
        // off in the standalone. This way the check can see that it changed.
        processor->syncMode.store (standalone);
        processor->laneStepType[4].store (2);
        processor->outputRouting[4].store (2);
        setParameter ("mute_4", 1.0f);
        setParameter ("swing", 0.7f);
        setParameter ("masterVolume", 0.2f);
        setNames ("Rock/Big Room", "Funk/Groove 3");

        chooseOption (1);

        EXPECT_FLOAT_EQ (processor->patterns[3][2].substeps[1][0].velocity.get(), 0.0f);
        EXPECT_EQ (processor->currentBar.get(), 0);
        EXPECT_EQ (processor->swingDivision.get(), 2);
        EXPECT_FLOAT_EQ (processor->playbackSpeed.get(), 1.0f);
        EXPECT_FALSE (processor->kitLocked.load());
        EXPECT_EQ (processor->syncMode.load(), ! standalone);
        EXPECT_EQ (processor->laneStepType[4].load(), 0);
        EXPECT_EQ (processor->outputRouting[4].load(), 0);
        EXPECT_FLOAT_EQ (processor->parameters.getRawParameterValue ("mute_4")->load(), 0.0f);
        EXPECT_FLOAT_EQ (processor->parameters.getRawParameterValue ("swing")->load(), 0.0f);
        // Initialize must not leave applyingPreset set once it returns.
        EXPECT_FALSE (processor->applyingPreset.load());
        EXPECT_FALSE (processor->beatModified.load());

        const juce::ScopedLock lock (processor->snapshotLock);
        EXPECT_TRUE (processor->kitName.isEmpty());
        EXPECT_TRUE (processor->beatName.isEmpty());
    }
}

TEST_F (OptionsMenu, InitializeLoadsTheInitBeatWhenTheLibraryHasOne)
{
    // VORN_FACTORY_LIBRARY gives the factory library's root. Its init beat is copied into the user
    // beats folder, which is where Initialize looks for it.
    const juce::File factory (VORN_FACTORY_LIBRARY);
    const auto init = factory.getChildFile ("Beats/Basics/init.beat");
    ASSERT_TRUE (init.existsAsFile());
    const auto copy = PluginProcessor::getBeatsFolder().getChildFile ("Basics/init.beat");
    ASSERT_TRUE (copy.getParentDirectory().createDirectory());
    ASSERT_TRUE (init.copyFileTo (copy));

    setNames ({}, "Funk/Groove 3");
    chooseOption (1);

    // Loading finishes asynchronously, so the test pumps until the name becomes the beat's path
    // without its extension and loadingInProgress clears, or until the 30000 limit passes.
    EXPECT_TRUE (pumpUntil ([this]
                            {
                                const juce::ScopedLock lock (processor->snapshotLock);
                                return processor->beatName == "Basics/init" && ! processor->loadingInProgress.load();
                            },
                            30000));
}

// The factory "init" beat is a stored Initialize: loading it gives the pattern and the sound that
// Initialize resets to in place when the library has no such beat (only kit and beat names differ).
TEST_F (OptionsMenu, InitializeGivesTheSameBeatWithOrWithoutTheFactoryInitBeat)
{
    // Captures a snapshot under the lock and returns its own copy, so the later capture for the
    // loaded beat cannot overwrite the in-place result.
    const auto currentBeat = [this]
    {
        const juce::ScopedLock lock (processor->snapshotLock);
        processor->captureBeatSnapshot();
        return std::make_unique<BeatSnapshot> (processor->patternSnapshot);
    };
    // Changes a lane's step count, a substep velocity, a global parameter and a lane parameter, so
    // both Initialize paths have something to put back.
    const auto disturb = [this]
    {
        processor->setNumSteps (5, 2, 12);
        processor->setSubstepVelocity (5, 2, 1, 0, 0.8f);
        setParameter ("reverbType", 2.0f);
        setParameter ("eqMidFreq_7", 0.9f);
    };

    // The first run has no init beat on disk, because TearDown cleared the folder, so Initialize
    // resets in place.
    disturb();
    chooseOption (1);
    const auto inPlace = currentBeat();

    const auto copy = PluginProcessor::getBeatsFolder().getChildFile ("Basics/init.beat");
    ASSERT_TRUE (copy.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (VORN_FACTORY_LIBRARY).getChildFile ("Beats/Basics/init.beat").copyFileTo (copy));

    // The same changes are applied again, so the second run starts from the same state as the
    // first.
    disturb();
    chooseOption (1);
    ASSERT_TRUE (pumpUntil ([this]
                            {
                                const juce::ScopedLock lock (processor->snapshotLock);
                                return processor->beatName == "Basics/init" && ! processor->loadingInProgress.load();
                            },
                            30000));
    const auto loaded = currentBeat();

    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        {
            const auto& a = inPlace->bars[bar][lane];
            const auto& b = loaded->bars[bar][lane];
            // numSteps is cast to int so a mismatch prints as a number rather than as a character.
            EXPECT_EQ ((int) b.numSteps, (int) a.numSteps) << "bar " << bar << " lane " << lane;
            EXPECT_TRUE (BeatSnapshot::lanesMatch (a, b)) << "bar " << bar << " lane " << lane;
        }

    for (int i = 0; i < SoundSnapshot::numSoundDesignValues; ++i)
        EXPECT_FLOAT_EQ (loaded->soundDesign[i], inPlace->soundDesign[i]) << SOUND_DESIGN_PARAMETERS[i];

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        for (int i = 0; i < SoundSnapshot::numLaneValues; ++i)
            EXPECT_NEAR (loaded->laneValues[lane][i], inPlace->laneValues[lane][i], SoundSnapshot::tolerance)
                << SNAPSHOT_LANE_PARAMETERS[i] << lane;

    EXPECT_FLOAT_EQ (loaded->swingAmount, inPlace->swingAmount);
    EXPECT_EQ (loaded->swingDivision, inPlace->swingDivision);
    EXPECT_FLOAT_EQ (loaded->playbackSpeed, inPlace->playbackSpeed);
}
