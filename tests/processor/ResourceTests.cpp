/*
 * Checks the generated BinaryData tables against rules worked out here on their own: the content
 * set's rows and their byte order, each resource name made from its file name, and lookups through
 * getContentResource and getUiResource. A lookup must return the entry's own pointer and size for
 * its exact resource name, and a null pointer with size 0 for anything else. That includes null,
 * file names, near misses, names from the other set and strings that share a name's hash.
 */
#include "support/TestEnvironment.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
/** The lookup hash worked out by hand: h * 31 + byte, the byte as a signed 8-bit value. */
std::uint32_t referenceHash (const std::string& name)
{
    std::uint32_t h = 0;
    for (char c : name)
        h = h * 31u + (std::uint32_t) (std::int32_t) (signed char) c;
    return h;
}

/** The resource-name rule worked out independently of the generator. */
std::string referenceResourceName (const std::string& fileName)
{
    std::string name;
    for (char c : fileName)
    {
        // Spaces and dots become underscores, letters, digits and underscores stay, and every
        // other byte is dropped, so "Gated (Long).wav" gives Gated_Long_wav.
        if (c == ' ' || c == '.')
            name += '_';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            name += c;
    }
    // A leading digit gets an underscore in front, so "1st take.txt" gives _1st_take_txt. A name
    // whose bytes were all dropped stays empty.
    if (! name.empty() && name[0] >= '0' && name[0] <= '9')
        name = "_" + name;
    return name;
}

std::vector<std::string> contentFileNames()
{
    // Reads the filename array as a range of contentResourceCount pointers and copies them into
    // strings, so the vectors compare by text.
    return { BinaryData::contentOriginalFilenames,
             BinaryData::contentOriginalFilenames + BinaryData::contentResourceCount };
}

struct Lookup
{
    const char* data;
    int size;
};

Lookup lookUpContent (const char* name)
{
    // Starts at -1, so a lookup that leaves the size alone on a miss fails the tests that expect
    // 0.
    int size = -1;
    auto* data = BinaryData::getContentResource (name, size);
    return { data, size };
}

Lookup lookUpUi (const char* name)
{
    int size = -1;
    auto* data = BinaryData::getUiResource (name, size);
    return { data, size };
}
} // namespace

TEST (BinaryData, ContentSetHoldsItsFilesInByteOrderOfTheirNames)
{
    // Every row the instrument ships, in table order.
    const std::vector<std::string> expected { "Flutter.wav", "Gated (Long).wav", "Gated (Short).wav",
                                              "Plate.wav", "Room.wav", "Slap.wav", "Spring (Coil).wav",
                                              "Spring (Tank).wav", "Spring (Vintage).wav",
                                              "Stepfills.beat", "dev_settings.xml", "dice_pool.xml",
                                              "sample_names.tsv", "velocity_mappings.xml" };

    // The whole list is compared, so a missing, extra or reordered row fails; capitals come before
    // lower case.
    EXPECT_EQ (contentFileNames(), expected);
}

TEST (BinaryData, ResourceNamesFollowTheFileNames)
{
    for (int i = 0; i < BinaryData::contentResourceCount; ++i)
        EXPECT_EQ (BinaryData::contentResourceNames[i],
                   referenceResourceName (BinaryData::contentOriginalFilenames[i]));

    for (int i = 0; i < BinaryData::uiResourceCount; ++i)
        EXPECT_EQ (BinaryData::uiResourceNames[i],
                   referenceResourceName (BinaryData::uiOriginalFilenames[i]));

    EXPECT_EQ (referenceResourceName ("Gated (Long).wav"), "Gated_Long_wav");
    // Index 1 is "Gated (Long).wav", going by the expected order in the test above.
    EXPECT_STREQ (BinaryData::contentResourceNames[1], "Gated_Long_wav");
}

TEST (BinaryData, EveryEntryIsFoundByItsOwnNameWithItsNamedBytes)
{
    for (int i = 0; i < BinaryData::contentResourceCount; ++i)
    {
        SCOPED_TRACE (BinaryData::contentResourceNames[i]);
        const auto found = lookUpContent (BinaryData::contentResourceNames[i]);
        EXPECT_NE (found.data, nullptr);
        EXPECT_GT (found.size, 0);
    }

    for (int i = 0; i < BinaryData::uiResourceCount; ++i)
    {
        SCOPED_TRACE (BinaryData::uiResourceNames[i]);
        const auto found = lookUpUi (BinaryData::uiResourceNames[i]);
        EXPECT_NE (found.data, nullptr);
        EXPECT_GT (found.size, 0);
    }

    // Finding something is not enough: the named lookup must return the very symbol and size the
    // header exports, and the XML file's first bytes.
    const auto dice = lookUpContent ("dice_pool_xml");
    EXPECT_EQ (dice.data, BinaryData::dice_pool_xml);
    EXPECT_EQ (dice.size, BinaryData::dice_pool_xmlSize);
    ASSERT_NE (dice.data, nullptr);
    EXPECT_EQ (std::string (dice.data, 5), "<?xml");

    const auto plate = lookUpContent ("Plate_wav");
    EXPECT_EQ (plate.data, BinaryData::Plate_wav);
    EXPECT_EQ (plate.size, BinaryData::Plate_wavSize);
}

TEST (BinaryData, NamesThatAreNotResourceNamesFindNothing)
{
    struct Case { const char* what; const char* name; };
    // Each case is a near miss of a real name or not a name at all, and both sets must reject
    // every one, null included, with the size set to 0.
    const Case cases[] {
        { "null", nullptr },
        { "empty", "" },
        { "source file name", "dice_pool.xml" },
        { "wrong case", "plate_wav" },
        { "prefix", "Plate" },
        { "longer", "Plate_wav_" },
        { "unknown", "no_such_resource" },
        { "non-ASCII", "Pl\xc3\xa4te_wav" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto content = lookUpContent (c.name);
        EXPECT_EQ (content.data, nullptr);
        EXPECT_EQ (content.size, 0);

        const auto ui = lookUpUi (c.name);
        EXPECT_EQ (ui.data, nullptr);
        EXPECT_EQ (ui.size, 0);
    }
}

TEST (BinaryData, TheDesignFileIsAnInterfaceResourceOnly)
{
    const auto content = lookUpContent ("figmaelements_json");
    EXPECT_EQ (content.data, nullptr);
    EXPECT_EQ (content.size, 0);

    // The same name must miss in the content set and be found in the interface set.
    const auto ui = lookUpUi ("figmaelements_json");
    EXPECT_NE (ui.data, nullptr);
    EXPECT_GT (ui.size, 0);
}

TEST (BinaryData, NamesOfOneSetFindNothingInTheOther)
{
    // Each lookup must search only its own set's table, so every name from the other set misses.
    for (int i = 0; i < BinaryData::contentResourceCount; ++i)
    {
        SCOPED_TRACE (BinaryData::contentResourceNames[i]);
        const auto found = lookUpUi (BinaryData::contentResourceNames[i]);
        EXPECT_EQ (found.data, nullptr);
        EXPECT_EQ (found.size, 0);
    }

    for (int i = 0; i < BinaryData::uiResourceCount; ++i)
    {
        SCOPED_TRACE (BinaryData::uiResourceNames[i]);
        const auto found = lookUpContent (BinaryData::uiResourceNames[i]);
        EXPECT_EQ (found.data, nullptr);
        EXPECT_EQ (found.size, 0);
    }
}

TEST (BinaryData, AStringSharingANamesHashIsNotThatResource)
{
    // Raising one character by 1 and lowering the next by 31 keeps h * 31 + b unchanged.
    for (int i = 0; i < BinaryData::contentResourceCount; ++i)
    {
        const std::string name = BinaryData::contentResourceNames[i];
        SCOPED_TRACE (name);
        ASSERT_GE (name.size(), 2u);

        auto twin = name;
        // Worked example: Plate_wav becomes QMate_wav, since 'P' + 1 is 'Q' and 'l' (108) - 31 is
        // 'M' (77), and (c0 + 1) * 31 + (c1 - 31) equals c0 * 31 + c1.
        twin[0] = (char) (twin[0] + 1);
        twin[1] = (char) (twin[1] - 31);
        ASSERT_NE (twin, name);
        ASSERT_EQ (referenceHash (twin), referenceHash (name));

        // A lookup that went by the hash alone would return the original's entry; a miss shows
        // that the full name is compared.
        const auto found = lookUpContent (twin.c_str());
        EXPECT_EQ (found.data, nullptr);
        EXPECT_EQ (found.size, 0);
    }
}

TEST (BinaryData, TextResourcesAreTheirUtf8BytesWithNothingAppended)
{
    const auto names = lookUpContent ("sample_names_tsv");
    ASSERT_NE (names.data, nullptr);
    const std::string text (names.data, (size_t) names.size);
    // No zero byte lies within the reported size, so nothing is added inside it, and the tab shows
    // the TSV text came through.
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    EXPECT_NE (text.find ('\t'), std::string::npos);
}
