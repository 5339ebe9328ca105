/*
 * Tests LibraryNames, which maps between files and library names. nameOfFile gives a file's path
 * relative to the library folder, less a fixed number of extension characters. findFile turns a
 * name back into a file, first by exact path and then by leaf name anywhere below the folder.
 * resolveSaveTarget cleans a typed name into a library name, a leaf and a file inside the folder.
 * indexOfContentFile ties a file to its entry in a list of names.
 */
#include "library/LibraryNames.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Writes a small file at the relative path, creating its parents, and returns it so that cases can
// compare found files against it.
juce::File makeFile (const juce::File& folder, const juce::String& relativePath)
{
    auto file = folder.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<Kit/>");
    return file;
}
} // namespace

TEST (LibraryNames, NamesAFileByItsPathInsideTheFolder)
{
    const auto folder = TestEnvironment::makeTempFolder ("Kits");

    // extensionLength characters come off the end of the relative path.
    struct Case { const char* path; int extensionLength; const char* name; };
    const Case cases[] = {
        { "Dry.kit", 4, "Dry" },
        { "Rock/Dry Kit.kit", 4, "Rock/Dry Kit" },
        { "a/b/c/Deep.kit", 4, "a/b/c/Deep" },
        { "Rock.KIT.kit", 4, "Rock.KIT" },          // only the last 4 characters go
        { "Favorites/Groove 1.beat", 5, "Favorites/Groove 1" },
        { "My Map.mapping", 8, "My Map" },
        { "x", 4, "" },                             // never below an empty name
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (LibraryNames::nameOfFile (folder.getChildFile (c.path), folder, c.extensionLength), c.name);
    }
}

TEST (LibraryNames, FindsAKitByPathOrByItsLeafName)
{
    const auto folder = TestEnvironment::makeTempFolder ("Kits");
    const auto dry = makeFile (folder, "Old/Dry.kit");
    const auto top = makeFile (folder, "Top.kit");
    const auto nested = makeFile (folder, "Rock/Live/Room.kit");
    folder.getChildFile ("Folder.kit").createDirectory();
    makeFile (folder, "Wrong/Beat Only.beat");

    // Names are tried as a path first and then by leaf; a miss returns an empty File.
    struct Case { const char* name; juce::File expected; };
    const Case cases[] = {
        { "Old/Dry", dry },
        { "New/Dry", dry },        // moved to another folder: found by its leaf
        { "Dry", dry },
        { "new/dry", {} },         // the leaf compares with case
        { "Dry ", {} },
        { "Top", top },
        { "Rock/Live/Room", nested },
        { "Room", nested },
        { "Folder", {} },          // a directory is no kit
        { "Beat Only", {} },       // another extension
        { "Missing", {} },
        { "Old/", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (LibraryNames::findFile (folder, c.name, ".kit"), c.expected);
    }

    // A folder that does not exist yields no file.
    EXPECT_EQ (LibraryNames::findFile (folder.getChildFile ("Nowhere"), "Top", ".kit"), juce::File());
}

TEST (LibraryNames, NamesFromOutsideNeverLeadOutOfTheFolder)
{
    const auto root = TestEnvironment::makeTempFolder ("Library");
    const auto folder = root.getChildFile ("Kits");
    folder.createDirectory();
    const auto outside = makeFile (root, "Secret.kit");
    const auto inside = makeFile (folder, "Sub/Secret.kit");

    // Relative climbs and an absolute path all point at Secret.kit beside the folder.
    for (auto name : { juce::String ("../Secret"), juce::String ("Sub/../../Secret"),
                       outside.getFullPathName().dropLastCharacters (4) })
    {
        SCOPED_TRACE (name);
        const auto found = LibraryNames::findFile (folder, name, ".kit");
        EXPECT_EQ (found, inside); // the leaf walk stays below the folder
        EXPECT_TRUE (found.isAChildOf (folder));
    }

    inside.deleteFile();
    // With the inside copy gone, the outside file is still not returned.
    EXPECT_EQ (LibraryNames::findFile (folder, "../Secret", ".kit"), juce::File());
}

TEST (LibraryNames, SavingPutsTypedNamesIntoTheirFolderInsideTheLibrary)
{
    const auto folder = TestEnvironment::makeTempFolder ("Kits");

    // Typed names lose characters such as ?, colon and backslash, along with "." and ".." segments
    // and leading slashes. A name with no folder gets the "User Kits/" prefix, and the file is the
    // library name plus the extension.
    struct Case { const char* typed; const char* libraryName; const char* leaf; };
    const Case cases[] = {
        { "My Kit", "User Kits/My Kit", "My Kit" },
        { "Rock/My Kit", "Rock/My Kit", "My Kit" },
        { "Rock/Live/My Kit", "Rock/Live/My Kit", "My Kit" },
        { "Ro?ck/My:Kit", "Rock/MyKit", "MyKit" },
        { "../../Escape", "Escape", "Escape" },
        { "/etc/passwd", "etc/passwd", "passwd" },
        { "a/./b/../Kit", "a/b/Kit", "Kit" },
        { "//Kit", "Kit", "Kit" },
        { "C:\\Windows/Kit", "CWindows/Kit", "Kit" },
        { "..", "User Kits/..", ".." },              // a plain file name once the extension is on
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto target = LibraryNames::resolveSaveTarget (folder, c.typed, "User Kits/", ".kit");
        EXPECT_EQ (target.libraryName, c.libraryName);
        EXPECT_EQ (target.leafName, c.leaf);
        EXPECT_EQ (target.file, folder.getChildFile (juce::String (c.libraryName) + ".kit"));
        EXPECT_TRUE (target.file.isAChildOf (folder));
    }

    // Each of these leaves no usable leaf, so the target comes back empty.
    for (auto typed : { "", "a/??", "Rock/", "::" })
    {
        SCOPED_TRACE (typed);
        const auto target = LibraryNames::resolveSaveTarget (folder, typed, "User Kits/", ".kit");
        EXPECT_EQ (target.file, juce::File());
        EXPECT_TRUE (target.libraryName.isEmpty());
    }

    const auto longLeaf = juce::String::repeatedString ("x", 300);
    // The leaf is cut to 128 characters: 300 x's become 128.
    EXPECT_EQ (LibraryNames::resolveSaveTarget (folder, longLeaf, "User Kits/", ".kit").leafName.length(), 128);
}

TEST (LibraryNames, IndexOfContentFileMatchesTheListEntry)
{
    const auto folder = TestEnvironment::makeTempFolder ("Kits");
    const auto file = makeFile (folder, "Rock/Dry.kit");
    const auto outside = makeFile (folder.getParentDirectory(), "Dry.kit");
    const juce::StringArray names { "Dry", "Rock/Dry", "rock/dry" };

    // The file's name is "Rock/Dry" once 4 characters are dropped, so it matches index 1, with
    // case compared.
    EXPECT_EQ (indexOfContentFile (names, file, folder, 4), 1);
    EXPECT_EQ (indexOfContentFile (names, {}, folder, 4), -1);
    EXPECT_EQ (indexOfContentFile (names, folder.getChildFile ("Gone.kit"), folder, 4), -1);
    EXPECT_EQ (indexOfContentFile (names, outside, folder, 4), -1); // "../Dry" is no entry
    // The match uses the computed name alone, so an entry spelled "../Dry" matches the outside
    // file.
    EXPECT_EQ (indexOfContentFile ({ "../Dry" }, outside, folder, 4), 0);
}
