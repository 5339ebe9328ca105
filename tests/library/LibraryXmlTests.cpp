#include "library/LibraryXml.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <limits>

TEST (LibraryXml, ReadsIntegersTheWayAtoiDoesWithoutOverflowing)
{
    struct Case { const char* text; int expected; };
    const Case cases[] = {
        { "7", 7 }, { "  -3", -3 }, { "+4", 4 }, { "12abc", 12 }, { "1.9", 1 }, { "abc", 0 }, { "", 0 },
        { "- 5", 0 }, { "0x10", 0 }, { "99999999999999999999", std::numeric_limits<int>::max() },
        { "-99999999999999999999", std::numeric_limits<int>::min() }, { "2147483647", 2147483647 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::XmlElement e ("Step");
        e.setAttribute ("index", c.text);
        EXPECT_EQ (LibraryXml::readInt (e, "index", -1), c.expected);
    }

    EXPECT_EQ (LibraryXml::readInt (juce::XmlElement ("Step"), "index", -1), -1);
}

TEST (LibraryXml, NumbersThatAreNotFiniteCountAsMissing)
{
    struct Case { const char* text; double expected; bool finite; };
    const Case cases[] = {
        { "0.25", 0.25, true }, { "-1e3", -1000.0, true }, { "junk", 0.0, true }, { "nan", 9.0, false },
        { "inf", 9.0, false }, { "-inf", 9.0, false }, { "1e999", 9.0, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        juce::XmlElement e ("Substep");
        e.setAttribute ("feel", c.text);
        EXPECT_EQ (LibraryXml::readDouble (e, "feel", 9.0), c.expected);
        EXPECT_EQ (LibraryXml::hasFiniteDouble (e, "feel"), c.finite);
    }

    EXPECT_EQ (LibraryXml::readDouble (juce::XmlElement ("Substep"), "feel", 9.0), 9.0);
}

TEST (LibraryXml, RefusesDocumentsThatCouldExhaustTheReader)
{
    const auto nested = [] (int depth)
    {
        return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
    };

    EXPECT_NE (LibraryXml::parseText (nested (LibraryXml::maxNestingDepth)), nullptr);
    EXPECT_EQ (LibraryXml::parseText (nested (LibraryXml::maxNestingDepth + 1)), nullptr);
    EXPECT_EQ (LibraryXml::parseText (nested (200000)), nullptr);
    EXPECT_EQ (LibraryXml::parseText ("<a>" + juce::String::repeatedString ("<b>", 100000)), nullptr);

    // Flat documents of any length are fine: siblings and self-closed elements add no depth.
    EXPECT_NE (LibraryXml::parseText ("<a>" + juce::String::repeatedString ("<b x=\"1>\"/><c></c>", 10000) + "</a>"), nullptr);
    EXPECT_NE (LibraryXml::parseText ("<?xml version=\"1.0\"?><!-- <a><a><a> --><a><![CDATA[<b><b>]]></a>"), nullptr);
    const auto escaped = LibraryXml::parseText ("<Kit name=\"&quot;A&amp;B&#x263A;&#65;&lt;\">&gt;</Kit>");
    ASSERT_NE (escaped, nullptr);
    EXPECT_EQ (escaped->getStringAttribute ("name"), juce::String::fromUTF8 ("\"A&B\xe2\x98\xba" "A<"));

    // The framework's parser never returns from these, or recurses once per '<a>' after the
    // stray quote.
    for (auto endless : { "<P><??>=", "<Kit><Lane index=\"0\"><?pi data?>text</Lane></Kit>",
                          "<??><t e=\"\"><S\"<??>a", "<??><t e=\"\" k=\"\">&</p>;<??>r" })
        EXPECT_EQ (LibraryXml::parseText (endless), nullptr) << endless;
    EXPECT_EQ (LibraryXml::parseText ("<r><a \"" + nested (100000)), nullptr);
    EXPECT_EQ (LibraryXml::parseText ("<r><a x=\"" + juce::String::repeatedString ("/>", 1000) + "\">" + nested (100000) + "</r>"), nullptr);

    const char* entityBomb = "<?xml version=\"1.0\"?><!DOCTYPE k [<!ENTITY a \"aaaaaaaaaa\">"
                             "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]><Kit name=\"&b;\"/>";
    EXPECT_EQ (LibraryXml::parseText (entityBomb), nullptr);

    for (auto malformed : { "", "garbage", "<Kit", "<Kit><Lane></Kit>", "<Kit name=\"x/>", "<Kit name=x/>",
                            "<Kit a=\"1\"b=\"2\"/>", "< Kit/>", "<Kit>a<b</Kit>", "<Kit><!-- open</Kit>",
                            "<1Kit/>", "<Kit 2a=\"1\"/>", "<Kit>&unknown;</Kit>", "<Kit a=\"&#0;\"/>", "<Kit>&#xD800;</Kit>",
                            "<Kit>&#99999999999;</Kit>", "<Kit>&amp</Kit>" })
        EXPECT_EQ (LibraryXml::parseText (juce::String::fromUTF8 (malformed)), nullptr) << malformed;
}

TEST (LibraryXml, RefusesFilesTooLargeForTheLibrary)
{
    const auto folder = TestEnvironment::makeTempFolder ("Xml");
    const auto file = folder.getChildFile ("Huge.kit");

    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out << "<Kit>";
        const juce::String block = juce::String::repeatedString (" ", 1 << 16);
        for (juce::int64 written = 0; written <= LibraryXml::maxDocumentBytes; written += block.length())
            out << block;
        out << "</Kit>";
    }

    EXPECT_EQ (LibraryXml::parseFile (file), nullptr);
    EXPECT_EQ (LibraryXml::parseFile (folder.getChildFile ("Missing.kit")), nullptr);
    EXPECT_EQ (LibraryXml::parseFile (folder), nullptr);
}

TEST (LibraryXml, WritesTheDefaultTextFormatAndReportsFailedWrites)
{
    const auto folder = TestEnvironment::makeTempFolder ("Xml");
    juce::XmlElement kit ("Kit");
    kit.setAttribute ("name", "My Kit");
    kit.createNewChildElement ("Lane")->setAttribute ("index", 0);

    const auto file = folder.getChildFile ("My Kit.kit");
    ASSERT_TRUE (LibraryXml::writeFile (kit, file));
    EXPECT_EQ (file.loadFileAsString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<Kit name=\"My Kit\">\r\n  <Lane index=\"0\"/>\r\n</Kit>\r\n");

    // A file standing where a folder should be: nothing can be written below it.
    const auto blocker = folder.getChildFile ("Blocker");
    blocker.replaceWithText ("keep");
    EXPECT_FALSE (LibraryXml::writeFile (kit, blocker.getChildFile ("x.kit")));
    EXPECT_EQ (blocker.loadFileAsString(), "keep");

    // A folder standing where the file should be is not replaced.
    const auto folderTarget = folder.getChildFile ("Taken.kit");
    folderTarget.createDirectory();
    folderTarget.getChildFile ("inside.txt").replaceWithText ("keep");
    EXPECT_FALSE (LibraryXml::writeFile (kit, folderTarget));
    EXPECT_EQ (folderTarget.getChildFile ("inside.txt").loadFileAsString(), "keep");

    // Nothing but the written file is left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}
