#include "library/LibraryLists.h"
#include "processor/PluginProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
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

    EXPECT_TRUE (LibraryLists::list (folder, ".kit", LibraryLists::Order::natural).isEmpty());
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_TRUE (LibraryLists::list (folder, ".kit", LibraryLists::Order::natural).isEmpty());
}

TEST (LibraryLists, ListsEveryFileOfTheKindInNaturalOrder)
{
    const auto folder = TestEnvironment::makeTempFolder ("Kits");
    for (auto path : { "Kit 10.kit", "Kit 2.kit", "kit 1.kit", "Rock/Dry.kit", "Rock/Deep/Room.kit",
                       ".hidden.kit", "Rock.KIT.kit", "notes.txt", "Beat.beat" })
        touch (folder, path);
    folder.getChildFile ("Folder.kit").createDirectory();

    const juce::StringArray expected { ".hidden", "kit 1", "Kit 2", "Kit 10", "Rock.KIT", "Rock/Deep/Room", "Rock/Dry" };
    EXPECT_EQ (LibraryLists::list (folder, ".kit", LibraryLists::Order::natural), expected);
}

TEST (LibraryLists, MappingsSortWithoutTheNumberRule)
{
    const auto folder = TestEnvironment::makeTempFolder ("Mappings");
    for (auto path : { "Map 10.mapping", "Map 2.mapping", "map 1.mapping", "Pads/B.mapping" })
        touch (folder, path);

    const juce::StringArray expected { "map 1", "Map 10", "Map 2", "Pads/B" };
    EXPECT_EQ (LibraryLists::list (folder, ".mapping", LibraryLists::Order::caseInsensitive), expected);
}

TEST (LibraryLists, ASymbolicLinkLoopDoesNotHangTheWalk)
{
    const auto folder = TestEnvironment::makeTempFolder ("Kits");
    touch (folder, "Sub/A.kit");
    ASSERT_TRUE (folder.createSymbolicLink (folder.getChildFile ("Sub").getChildFile ("Loop"), true));

    const auto names = LibraryLists::list (folder, ".kit", LibraryLists::Order::natural);
    EXPECT_TRUE (names.contains ("Sub/A"));
    EXPECT_LE (names.size(), 2);
    EXPECT_EQ (juce::File (PluginProcessor::findKitFile (folder, "Nothing")), juce::File());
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

    EXPECT_EQ (processor->listKits(), (juce::StringArray { "Kit 9", "Kit 10" }));
    EXPECT_EQ (processor->listBeats(), (juce::StringArray { "Favorites/Groove 1" }));
    EXPECT_EQ (processor->listMidiMappings(), (juce::StringArray { "Pads" }));
    EXPECT_EQ (PluginProcessor::findBeatFile (PluginProcessor::getBeatsFolder(), "Groove 1"),
               PluginProcessor::getBeatsFolder().getChildFile ("Favorites/Groove 1.beat"));

    for (auto folder : { "Kits", "Beats", "Mappings" })
        content.getChildFile (folder).deleteRecursively();
}
