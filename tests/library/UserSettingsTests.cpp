/*
 * Tests how UserSettings reads and writes its XML file, each test on a file in a fresh temporary
 * folder. It covers defaults when the file is missing, the round trip, lenient reading of each
 * element with width clamping, and saving only from instances that changed something. It also
 * covers keeping an unreadable file beside the new one, reporting failed writes, and the processor
 * loading the settings at start and saving them when destroyed. Tests set the public file member
 * before calling load. Where a test must keep a file as written, it gives the instance an empty
 * File before the destructor runs.
 */
#include "support/TestEnvironment.h"

#include "library/UserSettings.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

namespace
{
/** A settings object on a file in a fresh temporary folder. */
struct SettingsFile
{
    // Each SettingsFile gets its own temporary folder, so cases never see each other's files. The
    // settings file sits one folder deeper, so the first save must also create the Settings
    // folder.
    juce::File folder = TestEnvironment::makeTempFolder ("settings");
    juce::File file = folder.getChildFile ("Settings").getChildFile ("user_settings.xml");

    void write (const juce::String& text) const
    {
        // replaceWithText needs the parent folder to exist. ASSERT_TRUE inside this void helper
        // only returns from write, not from the calling test.
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
    }
};

// Wraps the given children in the UserSettings root behind an XML declaration, the same layout a
// save produces.
juce::String document (const juce::String& children)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<UserSettings>" + children + "</UserSettings>\n";
}
} // namespace

TEST (UserSettings, WithoutAFileKeepsTheDefaultsAndTheFirstSaveCreatesFolderAndFile)
{
    SettingsFile settingsFile;
    {
        UserSettings settings;
        settings.file = settingsFile.file;
        settings.load();

        EXPECT_EQ (settings.width, 1000);
        EXPECT_TRUE (settings.keyboardVisible);
        EXPECT_TRUE (settings.getMidiMappingName().isEmpty());
        // A load from a missing file changes nothing on disk, not even the folder.
        EXPECT_FALSE (settingsFile.file.getParentDirectory().exists());

        EXPECT_TRUE (settings.save());
        EXPECT_TRUE (settingsFile.file.existsAsFile());
    }

    const auto xml = juce::XmlDocument::parse (settingsFile.file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "UserSettings");
    // Children are checked by position: WindowSize first, then TopBar with the boolean written as
    // "1".
    ASSERT_EQ (xml->getNumChildElements(), 2) << "no MidiMapping element for an empty name";
    EXPECT_EQ (xml->getChildElement (0)->getTagName(), "WindowSize");
    EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("width"), "1000");
    EXPECT_EQ (xml->getChildElement (1)->getTagName(), "TopBar");
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("keyboardVisible"), "1");
}

TEST (UserSettings, RoundTripsThroughTheFileAndTheDestructorSaves)
{
    SettingsFile settingsFile;
    {
        // No save is called in this block, so the file parsed below was written by the destructor
        // alone.
        UserSettings settings;
        settings.file = settingsFile.file;
        settings.width = 1234;
        settings.keyboardVisible = false;
        settings.setMidiMappingName ("Live/Pads");
    }

    const auto xml = juce::XmlDocument::parse (settingsFile.file);
    ASSERT_NE (xml, nullptr);
    ASSERT_EQ (xml->getNumChildElements(), 3);
    // false is written as "0". MidiMapping comes third and appears only because the name is not
    // empty.
    EXPECT_EQ (xml->getChildElement (1)->getStringAttribute ("keyboardVisible"), "0");
    EXPECT_EQ (xml->getChildElement (2)->getTagName(), "MidiMapping");
    EXPECT_EQ (xml->getChildElement (2)->getStringAttribute ("name"), "Live/Pads");

    UserSettings loaded;
    loaded.file = settingsFile.file;
    loaded.load();
    EXPECT_EQ (loaded.width, 1234);
    EXPECT_FALSE (loaded.keyboardVisible);
    EXPECT_EQ (loaded.getMidiMappingName(), "Live/Pads");
}

TEST (UserSettings, ReadsEachElementLenientlyAndKeepsWidthsUsable)
{
    // Before each load: width 1200, drawer closed, mapping "Old".
    struct Case { const char* what; juce::String text; int width; bool keyboard; const char* mapping; };
    // A WindowSize element that is present replaces the width even when its value is unusable. A
    // missing, non-numeric, zero, negative or infinite width gives the default 1000, "1100px"
    // keeps its leading number, and out-of-range values are clamped, so "12" becomes minWidth. An
    // absent element keeps the 1200 set before load. A file refused as a whole keeps all three
    // values: one with the wrong root case, not XML, empty, or too large (20000 Pad elements add
    // 120000 bytes).
    const Case cases[] = {
        { "all three", document ("<WindowSize width=\"900\"/><TopBar keyboardVisible=\"1\"/><MidiMapping name=\"Pads\"/>"), 900, true, "Pads" },
        { "drawer text starting with n", document ("<TopBar keyboardVisible=\"no\"/>"), 1200, false, "Old" },
        { "drawer text starting with Y", document ("<TopBar keyboardVisible=\"Yes\"/>"), 1200, true, "Old" },
        { "TopBar without the attribute", document ("<TopBar/>"), 1200, true, "Old" },
        { "WindowSize without width", document ("<WindowSize/>"), 1000, false, "Old" },
        { "MidiMapping without name", document ("<MidiMapping/>"), 1200, false, "" },
        { "tags in another case", document ("<windowsize width=\"800\"/><TOPBAR keyboardVisible=\"true\"/>"), 800, true, "Old" },
        { "first of two WindowSize elements", document ("<WindowSize width=\"810\"/><WindowSize width=\"820\"/>"), 810, false, "Old" },
        { "width with trailing text", document ("<WindowSize width=\"1100px\"/>"), 1100, false, "Old" },
        { "width not a number", document ("<WindowSize width=\"wide\"/>"), 1000, false, "Old" },
        { "width zero", document ("<WindowSize width=\"0\"/>"), 1000, false, "Old" },
        { "negative width", document ("<WindowSize width=\"-640\"/>"), 1000, false, "Old" },
        { "width not finite", document ("<WindowSize width=\"inf\"/>"), 1000, false, "Old" },
        { "tiny width", document ("<WindowSize width=\"12\"/>"), UserSettings::minWidth, false, "Old" },
        { "huge width", document ("<WindowSize width=\"99999999999999999999999999\"/>"), UserSettings::maxWidth, false, "Old" },
        { "foreign root", "<userSettings><WindowSize width=\"900\"/></userSettings>", 1200, false, "Old" },
        { "not XML", "\x01\x02 garbage <<<", 1200, false, "Old" },
        { "empty file", "", 1200, false, "Old" },
        { "oversized file", document ("<WindowSize width=\"900\"/>" + juce::String::repeatedString ("<Pad/>", 20000)), 1200, false, "Old" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SettingsFile settingsFile;
        settingsFile.write (c.text);

        UserSettings settings;
        settings.file = settingsFile.file;
        settings.width = 1200;
        settings.keyboardVisible = false;
        settings.setMidiMappingName ("Old");
        // TopBar and MidiMapping also overwrite their fields whenever they are present. A missing
        // keyboardVisible gives true, a missing name clears the mapping, "no" reads as false, and
        // "Yes" and "true" read as true. Child tags match in any case, and only the first of two
        // duplicates counts.
        settings.load();

        EXPECT_EQ (settings.width, c.width);
        EXPECT_EQ (settings.keyboardVisible, c.keyboard);
        EXPECT_EQ (settings.getMidiMappingName(), juce::String (c.mapping));
        // save refuses an empty File, as the failed-write test shows, so this destructor cannot
        // write over the case's file.
        settings.file = juce::File(); // leave the case's file as written
    }
}

TEST (UserSettings, AnInstanceThatChangedNothingDoesNotUndoAnotherInstancesSave)
{
    SettingsFile settingsFile;
    settingsFile.write (document ("<WindowSize width=\"900\"/><TopBar keyboardVisible=\"1\"/>"));

    auto loaded = [&]
    {
        // Every instance made here loads the same file, so each one's idea of "unchanged" is
        // measured against the same starting values.
        auto settings = std::make_unique<UserSettings>();
        settings->file = settingsFile.file;
        settings->load();
        return settings;
    };

    auto first = loaded();
    auto second = loaded();

    first->width = 1300;
    first->setMidiMappingName ("Pads");
    ASSERT_TRUE (first->save());
    first.reset();
    second.reset(); // still holds 900 and no mapping, unchanged since it loaded

    // second was destroyed after first saved, yet first's values survive. So a destructor writes
    // only when the instance's own fields differ from what it loaded.
    auto check = loaded();
    EXPECT_EQ (check->width, 1300);
    EXPECT_EQ (check->getMidiMappingName(), "Pads");

    // An instance that did change something still saves when it goes.
    check->keyboardVisible = false;
    // keyboardVisible differs from the loaded true, so the destructor saves with no explicit save
    // call.
    check.reset();
    EXPECT_FALSE (loaded()->keyboardVisible);

    // One that changed nothing writes nothing, even when the file has gone meanwhile.
    auto last = loaded();
    ASSERT_TRUE (settingsFile.file.deleteFile());
    last.reset();
    EXPECT_FALSE (settingsFile.file.existsAsFile());
}

TEST (UserSettings, InstancesStartedWithoutAFileKeepWhatTheOtherSaved)
{
    SettingsFile settingsFile;

    auto started = [&]
    {
        auto settings = std::make_unique<UserSettings>();
        settings->file = settingsFile.file;
        settings->load();
        return settings;
    };

    // All three load while no file exists, so all start from the defaults.
    auto first = started();
    auto second = started();
    auto third = started();

    first->width = 1300;
    first->setMidiMappingName ("Pads");
    first.reset(); // changed something: saves when it goes
    ASSERT_TRUE (settingsFile.file.existsAsFile());

    second.reset(); // changed nothing
    // If this save wrote third's unchanged defaults, the check below would find 1000 instead of
    // first's 1300.
    EXPECT_TRUE (third->save()) << "nothing to write is no failure"; // as the editor does when it closes
    third.reset();

    UserSettings check;
    check.file = settingsFile.file;
    check.load();
    EXPECT_EQ (check.width, 1300);
    EXPECT_EQ (check.getMidiMappingName(), "Pads");
    check.file = juce::File();

    // Without any file, an instance that changed nothing leaves none behind.
    ASSERT_TRUE (settingsFile.file.deleteFile());
    started().reset();
    EXPECT_FALSE (settingsFile.file.existsAsFile());
}

TEST (UserSettings, AnUnreadableFileIsKeptBesideTheNewOne)
{
    struct Case { const char* what; juce::String text; };
    // Three kinds of file that load refuses as a whole, each of which must survive under the kept
    // name.
    const Case cases[] = {
        { "not XML", "\x01\x02 garbage <<<" },
        { "a foreign document", "<Preferences><Width>1200</Width></Preferences>" },
        { "oversized", document ("<WindowSize width=\"900\"/>" + juce::String::repeatedString ("<Pad/>", 20000)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SettingsFile settingsFile;
        settingsFile.write (c.text);
        // Captured before any instance runs, to compare both the untouched file and the kept copy
        // against it.
        const auto original = settingsFile.file.loadFileAsString();
        const auto kept = UserSettings::keptFileFor (settingsFile.file);

        // Changing nothing touches nothing.
        {
            UserSettings settings;
            settings.file = settingsFile.file;
            settings.load();
        }
        EXPECT_EQ (settingsFile.file.loadFileAsString(), original);
        EXPECT_FALSE (kept.exists());

        {
            // Two saves from one instance. The first moves the unreadable file aside. The second
            // must not keep the now readable file over it, because kept still holds the original
            // afterwards.
            UserSettings settings;
            settings.file = settingsFile.file;
            settings.load();
            settings.width = 1250;
            EXPECT_TRUE (settings.save());
            settings.keyboardVisible = false;
            EXPECT_TRUE (settings.save());
        }

        ASSERT_TRUE (kept.existsAsFile());
        EXPECT_EQ (kept.getParentDirectory(), settingsFile.file.getParentDirectory());
        EXPECT_EQ (kept.loadFileAsString(), original);

        UserSettings check;
        check.file = settingsFile.file;
        check.load();
        // Both changes arrived, so the second save wrote over the first save's file.
        EXPECT_EQ (check.width, 1250);
        EXPECT_FALSE (check.keyboardVisible);
        check.file = juce::File();

        // Only the one unreadable file was kept, once.
        EXPECT_EQ (settingsFile.file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 2);
    }
}

TEST (UserSettings, AFailedWriteIsReportedAndLeavesTheOldFileWhole)
{
    SettingsFile settingsFile;
    {
        UserSettings settings;
        settings.file = settingsFile.file;
        settings.width = 900;
        // A good file written first. The last check shows that none of the failures below touch
        // it.
        ASSERT_TRUE (settings.save());
    }
    const auto saved = settingsFile.file.loadFileAsString();

    // A folder where the file's parent folder should be: nothing can be written.
    const auto blocked = settingsFile.folder.getChildFile ("blocked");
    // blocked is a plain file, so a path beneath it has a parent that can never be created as a
    // folder.
    ASSERT_TRUE (blocked.replaceWithText ("a file, not a folder"));
    UserSettings elsewhere;
    elsewhere.file = blocked.getChildFile ("user_settings.xml");
    EXPECT_FALSE (elsewhere.save());

    UserSettings unset;
    EXPECT_FALSE (unset.save()) << "no file set";

    // The file replaced by a folder of that name cannot be overwritten either; the write goes
    // through a temporary file, so no half-written file is left behind.
    const auto folderInTheWay = settingsFile.folder.getChildFile ("in the way.xml");
    // create() makes the folder named "in the way.xml" together with the file keep inside it.
    ASSERT_TRUE (folderInTheWay.getChildFile ("keep").create().wasOk());
    UserSettings blockedByFolder;
    blockedByFolder.file = folderInTheWay;
    EXPECT_FALSE (blockedByFolder.save());
    // Cleared so the destructor does not try the blocked path again.
    blockedByFolder.file = juce::File();
    EXPECT_TRUE (folderInTheWay.getChildFile ("keep").existsAsFile());
    // The one file counted is blocked. The good settings file lives one folder deeper, in
    // Settings.
    EXPECT_EQ (settingsFile.folder.findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file left";

    EXPECT_EQ (settingsFile.file.loadFileAsString(), saved);
}

TEST (UserSettings, TheProcessorLoadsThemAtStartAndSavesThemWhenDestroyed)
{
    // The processor's content folder is fixed, not temporary, so it is wiped before the test and
    // again at the end.
    const auto contentFolder = PluginProcessor::getContentFolder();
    contentFolder.deleteRecursively();

    // The path Mappings/Live/Pads.mapping is what the settings' name "Live/Pads" points to. The
    // mapping's own name attribute "Other" is not what the processor reports.
    const auto mappingFile = contentFolder.getChildFile ("Mappings").getChildFile ("Live").getChildFile ("Pads.mapping");
    ASSERT_TRUE (mappingFile.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (mappingFile.replaceWithText ("<MidiMapping name=\"Other\"><Slot id=\"kick\" note=\"35\"/></MidiMapping>"));

    const auto settingsFile = PluginProcessor::getSettingsFolder().getChildFile ("user_settings.xml");
    ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (settingsFile.replaceWithText (document ("<WindowSize width=\"1300\"/><TopBar keyboardVisible=\"0\"/>"
                                                        "<MidiMapping name=\"Live/Pads\"/>")));

    {
        auto processor = TestEnvironment::createProcessor();
        EXPECT_EQ (processor->userSettings.file, settingsFile);
        EXPECT_EQ (processor->userSettings.width, 1300);
        EXPECT_FALSE (processor->keyboardVisible.load());
        EXPECT_EQ (processor->midiMapping.getName(), "Live/Pads");
        // Slot 0 takes note 35 from the file. Slot 2, which the file does not list, reads 38.
        EXPECT_EQ (processor->midiMapping.getNote (0), 35);
        EXPECT_EQ (processor->midiMapping.getNote (2), 38);

        processor->userSettings.width = 1111;
        // The file is deleted and the width changed, so the processor's destructor must create the
        // file again.
        ASSERT_TRUE (settingsFile.deleteFile());
    }

    UserSettings written;
    written.file = settingsFile;
    written.load();
    EXPECT_EQ (written.width, 1111);
    EXPECT_FALSE (written.keyboardVisible);
    EXPECT_EQ (written.getMidiMappingName(), "Live/Pads");
    written.file = juce::File();

    // A settings file that names a mapping outside the mappings folder loads nothing.
    const auto outside = contentFolder.getChildFile ("Outside.mapping");
    ASSERT_TRUE (outside.replaceWithText ("<MidiMapping><Slot id=\"kick\" note=\"20\"/></MidiMapping>"));

    // A relative name climbing out of Mappings, and an absolute path with its 8-character
    // ".mapping" dropped. Each leaves the Default mapping, whose slot 0 plays 36.
    for (const auto& hostile : { juce::String ("../Outside"), outside.getFullPathName().dropLastCharacters (8) })
    {
        SCOPED_TRACE (hostile);
        ASSERT_TRUE (settingsFile.replaceWithText (document ("<MidiMapping name=\"" + hostile + "\"/>")));
        auto processor = TestEnvironment::createProcessor();
        EXPECT_EQ (processor->midiMapping.getName(), "Default");
        EXPECT_EQ (processor->midiMapping.getNote (0), 36);
    }

    contentFolder.deleteRecursively();
}
