/*
 * Tests FigmaRenderer's asset loading and filmstrip cutting, together with ImageHeader's size
 * checks. makeStrip builds images whose every pixel encodes its own coordinates, so a frame's
 * pixels can be traced back to their place in the strip. FolderRenderer points a renderer at a
 * fresh temporary folder instead of at embedded resources. pngClaimingSize rewrites the size
 * fields of a valid PNG so the checks can be fed sizes no decoder would accept. The tests show
 * getImage caching each name, failures included, and getFilmstripFrames caching per name and frame
 * count.
 */
#include "ui/FigmaRenderer.h"
#include "ui/ImageHeader.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
/** A colour that tells every pixel of a strip apart: red = x, green = y low byte, blue = y high. */
juce::Colour pixelColour (int x, int y)
{
    // x must stay below 256 for red to be unique. y is split across green and blue, so it stays
    // unique up to 65535 rows.
    return juce::Colour ((juce::uint8) x, (juce::uint8) (y & 0xff), (juce::uint8) (y >> 8), (juce::uint8) 0xff);
}

juce::Image makeStrip (int width, int height)
{
    juce::Image strip (juce::Image::ARGB, width, height, true);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            strip.setPixelAt (x, y, pixelColour (x, y));

    return strip;
}

juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A renderer that reads its assets from a fresh temporary folder. */
struct FolderRenderer
{
    FolderRenderer()
    {
        // With embedded resources off, getImage reads from assetFolder on disk.
        renderer.useEmbeddedResources = false;
        renderer.assetFolder = folder;
    }

    void write (const juce::String& name, const juce::MemoryBlock& bytes) const
    {
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // folder is declared before renderer, so it already exists when the constructor assigns it.
    juce::File folder = TestEnvironment::makeTempFolder ("assets");
    FigmaRenderer renderer;
};

/** A PNG whose header claims the given size, followed by nothing the decoder could use. */
juce::MemoryBlock pngClaimingSize (juce::uint32 width, juce::uint32 height)
{
    auto bytes = encodePng (makeStrip (2, 2));
    auto* p = static_cast<juce::uint8*> (bytes.getData());

    // PNG stores the IHDR width in bytes 16 to 19 and the height in bytes 20 to 23, big-endian, so
    // byte i takes bits 24 - 8i and up. The chunk's CRC is left unchanged.
    for (int i = 0; i < 4; ++i)
    {
        p[16 + i] = (juce::uint8) (width >> (24 - 8 * i));
        p[20 + i] = (juce::uint8) (height >> (24 - 8 * i));
    }

    return bytes;
}
} // namespace

TEST (ImageAssets, LoadsAPngFromTheAssetFolderOnceAndKeepsIt)
{
    FolderRenderer f;
    const auto original = makeStrip (7, 5);
    f.write ("knob.png", encodePng (original));

    const auto first = f.renderer.getImage ("knob.png");
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getWidth(), 7);
    EXPECT_EQ (first.getHeight(), 5);
    EXPECT_EQ (first.getPixelAt (6, 4), pixelColour (6, 4));

    // The file may change or go: the cached picture is what the renderer keeps showing.
    ASSERT_TRUE (f.folder.getChildFile ("knob.png").deleteFile());
    const auto second = f.renderer.getImage ("knob.png");
    EXPECT_EQ (second, first); // the same pixel data, not a second decode
    // There is one cache entry for the one name.
    EXPECT_EQ (f.renderer.imageCache.size(), 1u);
}

TEST (ImageAssets, AMissingImageIsNullAndRememberedAsNull)
{
    FolderRenderer f;
    EXPECT_FALSE (f.renderer.getImage ("later.png").isValid());

    // Writing the file after a failed lookup changes nothing, because the null result stays cached
    // under that name.
    f.write ("later.png", encodePng (makeStrip (3, 3)));
    EXPECT_FALSE (f.renderer.getImage ("later.png").isValid());
    EXPECT_EQ (f.renderer.imageCache.count ("later.png"), 1u);
}

TEST (ImageAssets, EmbeddedModeFindsNoAssetThatIsNotEmbedded)
{
    FigmaRenderer renderer;
    renderer.useEmbeddedResources = true;
    // Both lookups fail, and both failures are cached, which gives two entries.
    EXPECT_FALSE (renderer.getImage ("Knob_Large_Red.png").isValid());
    EXPECT_FALSE (renderer.getImage ("theme.json").isValid()); // embedded, but no picture
    EXPECT_EQ (renderer.imageCache.size(), 2u);
}

TEST (ImageAssets, BrokenOrHostileFilesGiveNullImages)
{
    FolderRenderer f;
    const auto good = encodePng (makeStrip (40, 40));

    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock noise (500);
    juce::Random random (7);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (makeStrip (40, 40), jpeg);
    juce::MemoryBlock truncatedJpeg (jpeg.getData(), jpeg.getDataSize() / 2);

    auto corrupt = good;
    // Every seventh byte from offset 60 on is XORed, leaving the start of the file and its last 20
    // bytes as they were.
    for (size_t i = 60; i < corrupt.getSize() - 20; i += 7)
        corrupt[i] = (char) (corrupt[i] ^ 0x5a);

    struct Case { const char* name; juce::MemoryBlock bytes; };
    const Case cases[] {
        { "empty.png", {} },
        { "corrupt.png", corrupt },
        { "truncated.jpg", truncatedJpeg },
        { "noise.png", noise },
        { "truncated.png", truncated },
        { "huge.png", pngClaimingSize (100000, 100000) },        // would ask for 40 GB
        { "tall.png", pngClaimingSize (1, 70000) },               // taller than any strip
        { "zero.png", pngClaimingSize (0, 10) },
        { "negative.png", pngClaimingSize (0x80000000u, 1) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        f.write (c.name, c.bytes);
        EXPECT_FALSE (f.renderer.getImage (c.name).isValid());
    }
}

TEST (ImageAssets, NamesThatLeaveTheAssetFolderFindNothing)
{
    FolderRenderer f;
    const auto outside = f.folder.getParentDirectory().getChildFile ("outside.png");
    // A real PNG is placed beside the asset folder, so any lookup that left the folder would find
    // it.
    ASSERT_TRUE (outside.replaceWithData (encodePng (makeStrip (2, 2)).getData(), encodePng (makeStrip (2, 2)).getSize()));

    for (const auto* name : { "../outside.png", "sub/../../outside.png", "..", "" })
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (f.renderer.getImage (name).isValid());
    }

    // A default-constructed renderer also returns null for a plain name.
    FigmaRenderer noFolder;
    EXPECT_FALSE (noFolder.getImage ("outside.png").isValid());
}

TEST (ImageHeader, ReadsPngSizesAndRefusesOversizedPictures)
{
    const auto png = encodePng (makeStrip (180, 300));
    int width = 0, height = 0;
    ASSERT_TRUE (ImageHeader::readDimensions (png.getData(), png.getSize(), width, height));
    EXPECT_EQ (width, 180);
    EXPECT_EQ (height, 300);
    EXPECT_TRUE (ImageHeader::isDecodable (png.getData(), png.getSize()));

    // JPEG is no asset format: the framework's reader crashes on damaged files.
    juce::MemoryOutputStream jpeg;
    juce::JPEGImageFormat().writeImageToStream (makeStrip (33, 17), jpeg);
    EXPECT_FALSE (ImageHeader::readDimensions (jpeg.getData(), jpeg.getDataSize(), width, height));

    // The largest shipped strips (180 x 23040, 5632 x 170) pass; 65536 rows or 2^25 pixels do not.
    EXPECT_TRUE (ImageHeader::isDecodable (pngClaimingSize (180, 23040).getData(), 33));
    EXPECT_TRUE (ImageHeader::isDecodable (pngClaimingSize (5632, 170).getData(), 33));
    EXPECT_FALSE (ImageHeader::isDecodable (pngClaimingSize (1, 65536).getData(), 33));
    // 8192 x 4097 = 33,562,624 pixels, just over 2^25 = 33,554,432.
    EXPECT_FALSE (ImageHeader::isDecodable (pngClaimingSize (8192, 4097).getData(), 33));
    EXPECT_FALSE (ImageHeader::isDecodable (png.getData(), 20)); // header cut short
    EXPECT_FALSE (ImageHeader::isDecodable (nullptr, 100));
}

//==============================================================================
TEST (Filmstrip, VerticalStripIsCutIntoEqualFramesWithExactPixels)
{
    FigmaRenderer renderer;
    // A height of 23 in 3 frames gives 23 / 3 = 7 rows per frame.
    const auto strip = makeStrip (5, 3 * 7 + 2); // two rows left over

    const auto frames = renderer.getFilmstripFrames ("strip.png", strip, 3, false);
    ASSERT_EQ (frames.size(), 3);

    for (int j = 0; j < 3; ++j)
    {
        SCOPED_TRACE (j);
        ASSERT_EQ (frames[j].getWidth(), 5);
        ASSERT_EQ (frames[j].getHeight(), 7);

        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x)
                ASSERT_EQ (frames[j].getPixelAt (x, y), pixelColour (x, j * 7 + y));
    }
}

TEST (Filmstrip, HorizontalStripIsCutSideBySideWithExactPixels)
{
    FigmaRenderer renderer;
    // A width of 27 in 4 frames gives 6 columns each with 3 left over. Column x of frame j comes
    // from strip column j x 6 + x.
    const auto strip = makeStrip (4 * 6 + 3, 5);

    const auto frames = renderer.getFilmstripFrames ("wheel.png", strip, 4, true);
    ASSERT_EQ (frames.size(), 4);

    for (int j = 0; j < 4; ++j)
    {
        SCOPED_TRACE (j);
        ASSERT_EQ (frames[j].getWidth(), 6);
        ASSERT_EQ (frames[j].getHeight(), 5);

        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x)
                ASSERT_EQ (frames[j].getPixelAt (x, y), pixelColour (j * 6 + x, y));
    }
}

TEST (Filmstrip, FramesShareTheStripsPixelsCachedPerFrameCount)
{
    FigmaRenderer renderer;
    auto strip = makeStrip (100, 1290);

    // 1290 / 128 gives 10 rows per frame, so frame 127 covers rows 1270 to 1279.
    const auto frames = renderer.getFilmstripFrames ("knob.png", strip, 128, false);
    ASSERT_EQ (frames.size(), 128);
    EXPECT_EQ (frames[127].getBounds(), juce::Rectangle<int> (0, 0, 100, 10));
    EXPECT_EQ (frames[127].getPixelAt (0, 9), pixelColour (0, 1279)); // rows 1280..1289 are in no frame

    // No pixel copy per frame: a frame is a view of the decoded strip.
    strip.setPixelAt (0, 10, juce::Colours::white);
    EXPECT_EQ (frames[1].getPixelAt (0, 0), juce::Colours::white);

    const auto again = renderer.getFilmstripFrames ("knob.png", strip, 128, false);
    ASSERT_EQ (again.size(), 128);
    EXPECT_EQ (again[5], frames[5]); // shares the cached pixels

    // A different count for the same name cuts again, at 1290 / 16 = 80 rows. The cache key joins
    // the name and the count.
    const auto sixteen = renderer.getFilmstripFrames ("knob.png", strip, 16, false);
    EXPECT_EQ (sixteen.size(), 16);
    EXPECT_EQ (sixteen[0].getHeight(), 1290 / 16);
    EXPECT_EQ (renderer.filmstripCache.size(), 2u);
    EXPECT_EQ (renderer.filmstripCache.count ("knob.png|128"), 1u);
    EXPECT_EQ (renderer.filmstripCache.count ("knob.png|16"), 1u);
}

TEST (Filmstrip, FrameCountsTheStripCannotHoldGiveNoFrames)
{
    FigmaRenderer renderer;
    const auto strip = makeStrip (4, 10);

    struct Case { int frames; bool horizontal; int expected; };
    // Vertical counts above the 10 rows, horizontal counts above the 4 columns, and zero, negative
    // and extreme counts all give no frames. Exactly 10 rows or 4 columns give one-pixel frames.
    const Case cases[] { { 0, false, 0 }, { -3, false, 0 }, { 11, false, 0 }, { 10, false, 10 },
                         { 5, true, 0 }, { 4, true, 4 }, { std::numeric_limits<int>::max(), false, 0 },
                         { std::numeric_limits<int>::min(), true, 0 }, { 1, false, 1 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frames << (c.horizontal ? " horizontal" : " vertical"));
        // Each case gets its own key, so no case reads a result cached by another.
        EXPECT_EQ (renderer.getFilmstripFrames ("s" + juce::String (c.frames) + (c.horizontal ? "h" : "v"),
                                                strip, c.frames, c.horizontal).size(),
                   c.expected);
    }

    // A null strip is not remembered: the loaded strip can still be cut later under the same key.
    EXPECT_TRUE (renderer.getFilmstripFrames ("late.png", juce::Image(), 2, false).isEmpty());
    EXPECT_EQ (renderer.getFilmstripFrames ("late.png", strip, 2, false).size(), 2);
}
