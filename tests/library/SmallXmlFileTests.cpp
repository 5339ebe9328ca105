#include "support/TestEnvironment.h"

#include "library/LibraryXml.h"
#include "library/SmallXmlFile.h"

#include <gtest/gtest.h>

namespace
{
juce::String nested (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}
} // namespace

TEST (SmallXmlFile, ReadsOurFilesAndRefusesWhatCouldHurtTheParser)
{
    const auto folder = TestEnvironment::makeTempFolder ("xml");
    const auto sibling = folder.getChildFile ("entities.dtd");
    ASSERT_TRUE (sibling.replaceWithText ("<!ENTITY width \"777\">"));

    constexpr juce::int64 plenty = 4 * 1024 * 1024;

    struct Case { const char* what; juce::String text; juce::int64 maxBytes; bool parses; };
    const Case cases[] = {
        { "a settings file", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- saved -->\n<UserSettings>\n"
                             "  <WindowSize width=\"1000\"/>\n  <TopBar keyboardVisible=\"1\"/>\n</UserSettings>\n", plenty, true },
        { "nesting at the limit", nested (LibraryXml::maxNestingDepth), plenty, true },
        { "nesting beyond the limit", nested (LibraryXml::maxNestingDepth + 1), plenty, false },
        { "nesting deep enough to exhaust a thread's stack", juce::String::repeatedString ("<a>", 300000), plenty, false },
        { "larger than allowed", "<a>" + juce::String::repeatedString (" ", 2000) + "</a>", 1024, false },
        { "not XML", "just text", plenty, false },
        // Text the framework's parser never returns from.
        { "a processing instruction before text inside an element", "<UserSettings><??>x</UserSettings>", plenty, false },
        { "a stray ampersand before such text", "<UserSettings a=\"1\">&</p>;<??>r</UserSettings>", plenty, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = folder.getChildFile ("case.xml");
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_EQ (SmallXmlFile::read (file, c.maxBytes) != nullptr, c.parses);
    }

    EXPECT_EQ (SmallXmlFile::read (folder.getChildFile ("missing.xml"), 1024), nullptr);
    EXPECT_EQ (SmallXmlFile::read (folder, 1024), nullptr) << "a folder";

    // A DOCTYPE that names another file is never followed: no file of ours declares one, so
    // the whole document is refused.
    const auto withDoctype = folder.getChildFile ("doctype.xml");
    ASSERT_TRUE (withDoctype.replaceWithText ("<!DOCTYPE UserSettings SYSTEM \"entities.dtd\">\n"
                                              "<UserSettings><WindowSize width=\"&width;\"/></UserSettings>"));
    EXPECT_EQ (SmallXmlFile::read (withDoctype, 1024), nullptr);
}
