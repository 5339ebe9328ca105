/*
 * Tests saving and loading MIDI mappings as XML files in the Mappings folder of PluginProcessor's
 * content folder, through saveMidiMapping and loadMidiMapping. The fixture removes the content
 * folder before and after each test. It also counts state notifications by their low two bits. A
 * success should notify once with PluginProcessor::everything, and a failure should notify nobody.
 * The cases cover how names become relative paths, refusing files that are no mapping or lie
 * outside the folder, replacing files, a failed write, and a reader thread looking notes up during
 * loads.
 */
#include "support/TestEnvironment.h"

#include "library/MidiMappingFile.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
struct CodeCounter : PluginProcessor::StateListener
{
    // Counts are indexed by code & 3, so codes that differ only above the low two bits share a
    // counter. total() sums all four counters.
    void stateChanged (int code) override { ++counts[code & 3]; }
    int counts[4] {};
    int total() const { return counts[0] + counts[1] + counts[2] + counts[3]; }
};

/** Each test starts with a fresh processor and no content folder, and leaves none behind. */
class MidiMappingFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        // Cleared first, so no folder from an earlier run can supply files to this test.
        contentFolder().deleteRecursively();
        processor = TestEnvironment::createProcessor();
        processor->addStateListener (&counter);
    }

    void TearDown() override
    {
        // The listener is removed before the processor it is registered with is destroyed.
        processor->removeStateListener (&counter);
        processor.reset();
        contentFolder().deleteRecursively();
    }

    static juce::File contentFolder() { return PluginProcessor::getContentFolder(); }
    static juce::File mappingsFolder() { return contentFolder().getChildFile ("Mappings"); }

    static void writeFile (const juce::File& file, const juce::String& text)
    {
        // A failed ASSERT here returns from this helper only, and the calling test then goes on.
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (text));
    }

    /** Every slot's note, for comparing a whole mapping. */
    std::vector<int> notes() const
    {
        std::vector<int> result;
        for (int i = 0; i < MidiMapping::numSlots; ++i)
            result.push_back (processor->midiMapping.getNote (i));
        return result;
    }

    std::unique_ptr<PluginProcessor> processor;
    CodeCounter counter;
};
} // namespace

TEST_F (MidiMappingFiles, SavingWritesTheMappingUnderItsLibraryNameAndLoadingReadsItBack)
{
    struct Case { const char* name; const char* savedName; const char* relativePath; };
    const Case cases[] = {
        { "My Pads", "My Pads", "My Pads.mapping" },
        { "Live/Pads", "Live/Pads", "Live/Pads.mapping" },
        { "Live/Deep/Pads", "Live/Deep/Pads", "Live/Deep/Pads.mapping" },
        { "Bad:Name?", "BadName", "BadName.mapping" },
        { "Live/Sub:Set", "Live/SubSet", "Live/SubSet.mapping" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Reset for each case, so a count of 1 belongs to this save alone.
        counter = {};
        processor->midiMapping.resetToDefaults();
        // The kick moves to 35 and slot 29 is cleared, so the saved mapping differs from the
        // factory one.
        processor->midiMapping.assignNote (0, 35);
        processor->midiMapping.assignNote (29, -1);
        const auto saved = notes();

        EXPECT_TRUE (processor->saveMidiMapping (c.name));
        // ':' and '?' are dropped from the name and '/' makes sub-folders, so "Bad:Name?" is saved
        // as "BadName.mapping".
        EXPECT_EQ (processor->midiMapping.getName(), c.savedName);
        EXPECT_EQ (counter.counts[PluginProcessor::everything], 1);

        const auto file = mappingsFolder().getChildFile (c.relativePath);
        ASSERT_TRUE (file.existsAsFile());
        const auto xml = juce::XmlDocument::parse (file);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "MidiMapping");
        EXPECT_EQ (xml->getStringAttribute ("name"), c.savedName);
        EXPECT_EQ (xml->getNumChildElements(), MidiMapping::numSlots);

        // Reset, so only the load can bring the saved notes back.
        processor->midiMapping.resetToDefaults();
        counter = {};
        EXPECT_TRUE (processor->loadMidiMapping (c.savedName));
        EXPECT_EQ (notes(), saved);
        EXPECT_EQ (processor->midiMapping.getName(), c.savedName);
        EXPECT_EQ (counter.counts[PluginProcessor::everything], 1);
    }
}

TEST_F (MidiMappingFiles, LoadingTakesTheLibraryNameAndFillsMissingSlotsWithTheirFactoryNotes)
{
    // The name attribute inside the file differs from the file's library name, and only the kick
    // is listed.
    writeFile (mappingsFolder().getChildFile ("Pads.mapping"),
               "<MidiMapping name=\"Something Else\" factory=\"1\"><Slot id=\"kick\" note=\"35\"/></MidiMapping>");

    // Slot 2 is given 70 first, to show that loading resets unlisted slots instead of keeping
    // their current notes.
    processor->midiMapping.assignNote (2, 70);
    EXPECT_TRUE (processor->loadMidiMapping ("Pads"));

    // The library name wins over the name attribute stored in the file.
    EXPECT_EQ (processor->midiMapping.getName(), "Pads");
    EXPECT_EQ (processor->midiMapping.getNote (0), 35);

    for (int i = 1; i < MidiMapping::numSlots; ++i)
        EXPECT_EQ (processor->midiMapping.getNote (i), DEFAULT_MIDI_MAPPING[i].defaultNote) << DEFAULT_MIDI_MAPPING[i].id;
}

TEST_F (MidiMappingFiles, LoadingSomethingThatIsNotAMappingInsideTheFolderChangesNothing)
{
    const auto valid = juce::String ("<MidiMapping><Slot id=\"kick\" note=\"20\"/></MidiMapping>");
    // The XML is cut off mid-attribute.
    writeFile (mappingsFolder().getChildFile ("Broken.mapping"), "<MidiMapping><Slot id=\"kick\" note=");
    // The root tag differs only in case.
    writeFile (mappingsFolder().getChildFile ("Foreign.mapping"), "<midimapping><Slot id=\"kick\" note=\"20\"/></midimapping>");
    writeFile (mappingsFolder().getChildFile ("Empty.mapping"), "");
    writeFile (mappingsFolder().getChildFile ("Huge.mapping"),
               "<MidiMapping><Slot id=\"kick\" note=\"20\"/>" + juce::String::repeatedString ("<Pad/>", 60000) + "</MidiMapping>");
    // A directory whose name ends in .mapping.
    ASSERT_TRUE (mappingsFolder().getChildFile ("Folder.mapping").createDirectory().wasOk());
    writeFile (mappingsFolder().getChildFile ("Live").getChildFile ("Pads.mapping"), valid);

    // A valid mapping, but outside the Mappings folder, reachable only through "..".
    writeFile (contentFolder().getChildFile ("Outside.mapping"), valid);
    writeFile (TestEnvironment::makeTempFolder ("elsewhere").getChildFile ("Abs.mapping"), valid);
    const auto absolute = TestEnvironment::makeTempFolder ("elsewhere2").getChildFile ("Abs");
    writeFile (absolute.withFileExtension (".mapping"), valid);

    // Each name either matches no file, matches an unusable one, or leads outside the folder.
    const char* names[] = { "Missing", "Live/Missing", "Broken", "Foreign", "Empty", "Huge", "Folder",
                            "Pads",          // only in a sub-folder: no search by leaf name
                            "../Outside", "Live/../../Outside", "Live/../../../../../../../../../../etc/passwd" };

    processor->midiMapping.assignNote (3, 90);
    processor->midiMapping.setName ("Mine");
    const auto before = notes();

    auto check = [&] (const juce::String& name)
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (processor->loadMidiMapping (name));
        // Every refusal must keep the notes, the name "Mine" and the silence of the counter.
        EXPECT_EQ (notes(), before);
        EXPECT_EQ (processor->midiMapping.getName(), "Mine");
        EXPECT_EQ (counter.total(), 0);
    };

    for (auto* name : names)
        check (name);

    // An absolute path is refused even though a valid mapping lies there.
    check (absolute.getFullPathName());
}

TEST_F (MidiMappingFiles, ReadingAMappingNeverOpensOtherFilesItNames)
{
    // A DOCTYPE naming another file whose entity would give the kick note 20.
    writeFile (mappingsFolder().getChildFile ("Notes.dtd"), "<!ENTITY kicknote \"20\">");
    writeFile (mappingsFolder().getChildFile ("External.mapping"),
               "<!DOCTYPE MidiMapping SYSTEM \"Notes.dtd\">\n"
               "<MidiMapping><Slot id=\"kick\" note=\"&kicknote;\"/><Slot id=\"snare\" note=\"33\"/></MidiMapping>");

    // No mapping of ours declares a DTD: the file is refused whole and the mapping kept.
    const auto kickBefore = processor->midiMapping.getNote (0);
    EXPECT_FALSE (processor->loadMidiMapping ("External"));
    EXPECT_EQ (processor->midiMapping.getNote (0), kickBefore);
    // Snare staying off 33 shows that no part of the refused file was applied.
    EXPECT_NE (processor->midiMapping.getNote (2), 33);
}

TEST_F (MidiMappingFiles, SavingUnderANameWithoutALegalLeafWritesAndChangesNothing)
{
    processor->midiMapping.setName ("Mine");

    // None of these names has a leaf left once illegal characters are dropped: it is empty, ends
    // in '/', or is all illegal.
    for (const auto* name : { "", "Live/", "???", "Live/::" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (processor->saveMidiMapping (name));
        EXPECT_EQ (processor->midiMapping.getName(), "Mine");
        EXPECT_EQ (counter.total(), 0);
    }

    // A refused save does not even create the folder.
    EXPECT_FALSE (mappingsFolder().exists());
}

TEST_F (MidiMappingFiles, SavingUnderANameThatLeadsOutsideStaysInsideTheFolder)
{
    const auto outside = TestEnvironment::makeTempFolder ("outside");

    struct Case { juce::String name; juce::String savedName; };
    const Case cases[] = {
        { "../Escape", "Escape" },
        { "Live/../../Escape", "Live/Escape" },
        { "../../../../../../../../../../../../tmp/Escape", "tmp/Escape" },
        { outside.getFullPathName() + "/Escape", outside.getFullPathName().trimCharactersAtStart ("/") + "/Escape" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_TRUE (processor->saveMidiMapping (c.name));
        EXPECT_EQ (processor->midiMapping.getName(), c.savedName);
        EXPECT_TRUE (mappingsFolder().getChildFile (c.savedName + ".mapping").existsAsFile());
    }

    EXPECT_FALSE (contentFolder().getChildFile ("Escape.mapping").exists());
    EXPECT_FALSE (contentFolder().getParentDirectory().getChildFile ("Escape.mapping").exists());
    // Nothing was written in the real folder the absolute path named.
    EXPECT_EQ (outside.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (MidiMappingFiles, AFailedWriteKeepsTheNewNameAndDoesNotNotify)
{
    // A plain file where the mappings folder should be.
    writeFile (mappingsFolder(), "not a folder");

    processor->midiMapping.setName ("Mine");
    // The folder can't be created, since a file holds its path.
    EXPECT_FALSE (processor->saveMidiMapping ("Live/Pads"));
    // The name is changed before the write is tried, so it stays changed after the failure.
    EXPECT_EQ (processor->midiMapping.getName(), "Live/Pads");
    EXPECT_EQ (counter.total(), 0);
    // The file that blocked the folder is left as it was.
    EXPECT_EQ (mappingsFolder().loadFileAsString(), "not a folder");
}

TEST_F (MidiMappingFiles, SavingReplacesAnExistingFile)
{
    const auto file = mappingsFolder().getChildFile ("Pads.mapping");
    // An old file holding a different kick note and an extra element.
    writeFile (file, "<MidiMapping name=\"Pads\"><Slot id=\"kick\" note=\"20\"/><Extra/></MidiMapping>");

    processor->midiMapping.assignNote (0, 33);
    EXPECT_TRUE (processor->saveMidiMapping ("Pads"));

    const auto xml = juce::XmlDocument::parse (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getNumChildElements(), MidiMapping::numSlots);
    EXPECT_EQ (xml->getChildElement (0)->getIntAttribute ("note"), 33);
    // The extra element is gone and exactly one file is in the folder.
    EXPECT_EQ (mappingsFolder().findChildFiles (juce::File::findFiles, true).size(), 1) << "no temporary file left";
}

TEST_F (MidiMappingFiles, TheAudioThreadLooksNotesUpWhileMappingsLoad)
{
    writeFile (mappingsFolder().getChildFile ("A.mapping"), "<MidiMapping><Slot id=\"kick\" note=\"30\"/></MidiMapping>");
    // The two files differ only in the kick's note.
    writeFile (mappingsFolder().getChildFile ("B.mapping"), "<MidiMapping><Slot id=\"kick\" note=\"31\"/></MidiMapping>");

    std::atomic<bool> stop { false };
    std::atomic<int> foundKick { 0 };
    std::thread audio ([&]
    {
        while (! stop.load())
        {
            // Each pass looks up every note number the reader can see.
            int lane = -1, articulation = -1;
            for (int note = 0; note < 128; ++note)
                if (processor->midiMapping.findDrumForNote (note, lane, articulation) && lane == 0)
                    foundKick.fetch_add (1, std::memory_order_relaxed);
        }
    });

    // The reader is stopped on every way out, a failed assertion too: a thread left running at
    // the end of the scope would end the whole test program instead of failing this test.
    struct JoinOnExit
    {
        std::atomic<bool>& stop;
        std::thread& thread;
        // Declared after the thread, this object is destroyed first, so the join runs before
        // std::thread's destructor. That destructor would terminate the program on a thread still
        // joinable.
        ~JoinOnExit()
        {
            stop = true;
            thread.join();
        }
    } joinOnExit { stop, audio };

    // On a busy machine the reader may not run before 200 loads are done: loading goes on until
    // it has looked at least once (for at most ten seconds).
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    // Even passes load A and odd passes load B.
    for (int i = 0; i < 200 || (foundKick.load() == 0 && juce::Time::getMillisecondCounter() < deadline); ++i)
        ASSERT_TRUE (processor->loadMidiMapping (i % 2 == 0 ? "A" : "B"));
    // The last load is always B, so the kick ends on 31 however many passes ran.
    ASSERT_TRUE (processor->loadMidiMapping ("B"));

    EXPECT_EQ (processor->midiMapping.getNote (0), 31);
    EXPECT_GT (foundKick.load(), 0);
}
