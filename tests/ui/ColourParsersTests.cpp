#include "ui/ColourParsers.h"

#include <gtest/gtest.h>

TEST (ParseColour, ReadsHashAndRgbaTextsAndRejectsEverythingElse)
{
    struct Case { const char* text; juce::uint32 argb; };
    const Case cases[] {
        { "rgba(0,122,255,0.35)", 0x59007aff },        // 0.35 x 255 = 89.25 -> 89
        { "rgba(255,105,180,0.32)", 0x51ff69b4 },      // 81.6 -> 81
        { "rgba( 10 , 20 , 30 , 1 )", 0xff0a141e },
        { "rgba(1,2,3,0)", 0x00010203 },
        { "rgba(12abc,7,8,0.5)", 0x7f0c0708 },         // leading digits only; 127.5 -> 127
        { "rgba(0,122,255)", 0x00000000 },             // three parts
        { "rgba(1,2,3,4,5)", 0x00000000 },             // five parts
        { "#1d1d1f", 0xff1d1d1f },
        { "#ABCDEF", 0xffabcdef },                     // upper case reads like lower case
        { "#abcdef", 0xffabcdef },
        { "#fff", 0x00000000 },                        // four characters
        { "#ff00ff00", 0x00000000 },                   // nine characters
        { "red", 0x00000000 },
        { "", 0x00000000 },
        { "RGBA(1,2,3,1)", 0x00000000 },               // the prefix is case-sensitive
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (parseColour (c.text).getARGB(), c.argb);
    }
}

TEST (ParseColour, ClampsChannelsAndAlphaOutsideTheirRanges)
{
    // Low-bit wrapping would turn 300 into 44 and an alpha of 1.5 into 126: a different colour.
    struct Case { const char* text; juce::uint32 argb; };
    const Case cases[] {
        { "rgba(300,0,0,1)", 0xffff0000 },
        { "rgba(-5,0,0,1)", 0xff000000 },
        { "rgba(0,0,99999999999999999999,1)", 0xff0000ff },
        { "rgba(0,0,0,1.5)", 0xff000000 },
        { "rgba(0,0,0,-0.5)", 0x00000000 },
        { "rgba(0,0,0,nan)", 0x00000000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (parseColour (c.text).getARGB(), c.argb);
    }
}

TEST (HexToColour, CombinesTheHexTextWithTheOpacity)
{
    struct Case { const char* text; float opacity; juce::uint32 argb; };
    const Case cases[] {
        { "#ffffff", 0.05f, 0x0dffffff },   // round (12.75) = 13
        { "#ff3939", 1.0f, 0xffff3939 },
        { "", 1.0f, 0x00000000 },
        { "#123456", 0.0f, 0x00123456 },    // opacity 0 clears alpha, keeps the colour
        { "#123456", -1.0f, 0x00123456 },
        { "#123456", 2.0f, 0xff123456 },
        { "##123456", 1.0f, 0xff123456 },   // every leading '#' goes
        { "80123456", 1.0f, 0x80123456 },   // eight digits: the first two give the alpha
        { "#80123456", 0.5f, 0x80123456 },  // 127.5 rounds to 128
        { "#abcdef", 1.0f, 0xffabcdef },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.text << " @ " << c.opacity);
        EXPECT_EQ (hexToColour (c.text, c.opacity).getARGB(), c.argb);
    }
}
