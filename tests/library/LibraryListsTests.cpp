/*
 * Tests LibraryLists::list, which walks a library folder and its subfolders and returns each file
 * of one extension as its relative path without the extension, in natural or case-insensitive
 * order. Several tests plant symbolic links that loop back into the folder, chain through one
 * another or reach folders elsewhere. They require the walk to end and to list each real folder's
 * files once, and require PluginProcessor::findKitFile and findBeatFile to end on the same
 * layouts. The last tests check that a processor restoring state beside such links still returns,
 * and that its list functions read the Kits, Beats and Mappings folders under the content folder.
 */
#include "library/LibraryLists.h"
#include "processor/PluginProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Creates the file and any missing parents with small XML content; only the name matters to the
// listing.
void touch (const juce::File& folder, const juce::String& relativePath)
{
    auto file = folder.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<x/>");
}
} // namespace

TEST (LibraryLists, AMissingFolderListsEmptyAndIsCreated)
{
    const auto folder = TestEnvironment::makeTempFolder ("Lib").getChildFile ("Deep").getChildFile ("Kits");
    ASSERT_FALSE (folder.exists());

    // Listing a missing folder creates it, and a second call on the now empty folder also returns
    // nothing.
    EXPECT_TRUE (LibraryLists::list (folder, ".kit", LibraryLists::Order::natural).isEmpty());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (LibraryLists::list (folder, ".kit", LibraryLists::Order::natural).isEmpty());
}

TEST (LibraryLists, ListsEveryFileOfTheKindInNaturalOrder)
{
    const auto folder = TestEnvironment::makeTempFolder ("Kits");
    // Rock.KIT.kit keeps its inner ".KIT"; notes.txt, Beat.beat and the directory Folder.kit are
    // left out, and .hidden.kit is listed.
    for (auto path : { "Kit 10.kit", "Kit 2.kit", "kit 1.kit", "Rock/Dry.kit", "Rock/Deep/Room.kit",
                       ".hidden.kit", "Rock.KIT.kit", "notes.txt", "Beat.beat" })
        touch (folder, path);
    folder.getChildFile ("Folder.kit").createDirectory();

    // Natural order ignores case and compares runs of digits as numbers, giving "kit 1", "Kit 2",
    // "Kit 10"; nested files are listed with their folder path.
    const juce::StringArray expected { ".hidden", "kit 1", "Kit 2", "Kit 10", "Rock.KIT", "Rock/Deep/Room", "Rock/Dry" };
    EXPECT_EQ (LibraryLists::list (folder, ".kit", LibraryLists::Order::natural), expected);
}

TEST (LibraryLists, MappingsSortWithoutTheNumberRule)
{
    const auto folder = TestEnvironment::makeTempFolder ("Mappings");
    for (auto path : { "Map 10.mapping", "Map 2.mapping", "map 1.mapping", "Pads/B.mapping" })
        touch (folder, path);

    // Without the number rule, digits compare as characters, so "Map 10" sorts before "Map 2".
    const juce::StringArray expected { "map 1", "Map 10", "Map 2", "Pads/B" };
    EXPECT_EQ (LibraryLists::list (folder, ".mapping", LibraryLists::Order::caseInsensitive), expected);
}

TEST (LibraryLists, ASymbolicLinkLoopDoesNotHangTheWalk)
{
    const auto folder = TestEnvironment::makeTempFolder ("Kits");
    touch (folder, "Sub/A.kit");
    // Sub/Loop points back at the folder, so following it blindly would revisit Sub without end.
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("Sub").getChildFile ("Loop"), true));

    const auto names = LibraryLists::list (folder, ".kit", LibraryLists::Order::natural);
    EXPECT_TRUE (names.contains ("Sub/A"));
    // The walk may reach A once more through the link, but it must end with at most two entries.
    EXPECT_LE (names.size(), 2);
    EXPECT_EQ (juce::File (PluginProcessor::findKitFile (folder, "Nothing")), juce::File());
}

namespace
{
/** A link to a link to the folder, named first and second inside it. */
void linkChain (const juce::File& folder, const juce::String& first, const juce::String& second)
{
    // second points at the folder and first points at second, so reaching the folder through first
    // takes two links.
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile (second), true));
    ASSERT_TRUE (folder.getChildFile (second).createSymbolicLink (folder.getChildFile (first), true));
}
} // namespace

TEST (LibraryLists, ChainsOfLinksListEachRealFolderOnce)
{
    // The framework's own cycle check compares link targets as written: one such chain listed
    // the kits dozens of times, two made the walk branch until the system's link limit.
    for (int chains : { 1, 2 })
    {
        SCOPED_TRACE (chains);
        const auto folder = TestEnvironment::makeTempFolder ("Kits");
        touch (folder, "Sub/A.kit");
        touch (folder, "B.kit");
        linkChain (folder, "L1", "L2");
        // The two-chain case gives the walk two looping routes at once.
        if (chains == 2)
            linkChain (folder, "M1", "M2");

        // Both chains lead back to the folder itself, so each of its two kits appears once.
        EXPECT_EQ (LibraryLists::list (folder, ".kit", LibraryLists::Order::natural), (juce::StringArray { "B", "Sub/A" }));
        EXPECT_EQ (PluginProcessor::findKitFile (folder, "Nothing"), juce::File());
        // "Moved/A" matches no path and is found through its leaf at Sub/A.kit.
        EXPECT_EQ (PluginProcessor::findKitFile (folder, "Moved/A").getFileName(), "A.kit");
        EXPECT_EQ (PluginProcessor::findBeatFile (folder, "Nothing"), juce::File());
    }
}

TEST (LibraryLists, LinksToFoldersElsewhereAreFollowedOnce)
{
    const auto folder = TestEnvironment::makeTempFolder ("Kits");
    const auto elsewhere = TestEnvironment::makeTempFolder ("Shared kits");
    touch (folder, "Own.kit");
    touch (elsewhere, "Deep/Shared.kit");

    // Two ways into the same outside folder, and a way back from it into the library.
    ASSERT_TRUE (elsewhere.createSymbolicLink (folder.getChildFile ("Shared"), true));
    ASSERT_TRUE (elsewhere.createSymbolicLink (folder.getChildFile ("Z Again"), true));
    ASSERT_TRUE (folder.createSymbolicLink (elsewhere.getChildFile ("Back"), true));

    // Whichever way in the directory yields first names the shared kit.
    const auto names = LibraryLists::list (folder, ".kit", LibraryLists::Order::natural);
    ASSERT_EQ (names.size(), 2) << names.joinIntoString (", ");
    EXPECT_EQ (names[0], "Own");
    // Only one route names the shared kit; which one depends on directory order.
    EXPECT_TRUE (names[1] == "Shared/Deep/Shared" || names[1] == "Z Again/Deep/Shared") << names[1];
    EXPECT_EQ (PluginProcessor::findKitFile (folder, "Shared").getParentDirectory().getFileName(), "Deep");
}

TEST (LibraryLists, AStateNamingAMissingKitBesideLinkChainsRestores)
{
    auto processor = TestEnvironment::createProcessor();
    const auto kits = PluginProcessor::getKitsFolder();
    const auto beats = PluginProcessor::getBeatsFolder();
    touch (kits, "Rock/Dry.kit");
    ASSERT_TRUE (beats.createDirectory().wasOk());
    linkChain (kits, "L1", "L2");
    linkChain (kits, "M1", "M2");
    linkChain (beats, "L1", "L2");
    linkChain (beats, "M1", "M2");

    // A minimal saved state naming a kit and a beat that do not exist, fed through
    // setStateInformation while both folders hold two link chains each.
    juce::XmlElement state ("VORNState");
    auto* kitInfo = state.createNewChildElement ("KitInfo");
    kitInfo->setAttribute ("kitName", "Gone/Missing");
    kitInfo->setAttribute ("beatName", "Gone/Groove");
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);
    processor->setStateInformation (block.getData(), (int) block.getSize());

    {
        const juce::ScopedLock lock (processor->snapshotLock);
        // The stored name is kept even though no file was found for it.
        EXPECT_EQ (processor->kitName, "Gone/Missing");
        EXPECT_EQ (processor->kitFile, juce::File());
        EXPECT_EQ (processor->beatFile, juce::File());
    }

    EXPECT_EQ (processor->listKits(), (juce::StringArray { "Rock/Dry" }));
    EXPECT_TRUE (processor->listBeats().isEmpty());

    // Removes the processor's library folders so that their files and links do not reach other
    // tests.
    kits.deleteRecursively();
    beats.deleteRecursively();
}

TEST (LibraryLists, TheProcessorListsItsLibraryFolders)
{
    auto processor = TestEnvironment::createProcessor();
    const auto content = PluginProcessor::getContentFolder();
    EXPECT_EQ (PluginProcessor::getKitsFolder(), content.getChildFile ("Kits"));
    EXPECT_EQ (PluginProcessor::getBeatsFolder(), content.getChildFile ("Beats"));

    touch (PluginProcessor::getKitsFolder(), "Kit 10.kit");
    touch (PluginProcessor::getKitsFolder(), "Kit 9.kit");
    touch (PluginProcessor::getBeatsFolder(), "Favorites/Groove 1.beat");
    touch (content.getChildFile ("Mappings"), "Pads.mapping");

    // Natural order puts Kit 9 before Kit 10.
    EXPECT_EQ (processor->listKits(), (juce::StringArray { "Kit 9", "Kit 10" }));
    EXPECT_EQ (processor->listBeats(), (juce::StringArray { "Favorites/Groove 1" }));
    EXPECT_EQ (processor->listMidiMappings(), (juce::StringArray { "Pads" }));
    // The beat is found by its leaf name inside Favorites.
    EXPECT_EQ (PluginProcessor::findBeatFile (PluginProcessor::getBeatsFolder(), "Groove 1"),
               PluginProcessor::getBeatsFolder().getChildFile ("Favorites/Groove 1.beat"));

    for (auto folder : { "Kits", "Beats", "Mappings" })
        content.getChildFile (folder).deleteRecursively();
}
