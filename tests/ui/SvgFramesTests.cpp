#include "ui/FigmaRenderer.h"
#include "ui/SvgGuard.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
/** Colour of frame k in the fixtures: distinct for every frame. */
juce::String frameColour (int k)
{
    return "#" + juce::String::toHexString (0x102030 + k * 0x100000).paddedLeft ('0', 6);
}

/** A multi-frame SVG strip: a root as large as the strip holding one nested "svg" per frame,
    each filled with its own colour. */
juce::String makeStripSvg (int frames, int frameWidth = 20, int frameHeight = 10)
{
    juce::String text;
    text << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << frameWidth << "\" height=\""
         << frameHeight * frames << "\">\n";

    for (int k = 0; k < frames; ++k)
        text << "  <svg x=\"0\" y=\"" << k * frameHeight << "\" width=\"" << frameWidth << "\" height=\""
             << frameHeight << "\" viewBox=\"0 0 " << frameWidth << " " << frameHeight << "\" fill=\"none\">"
             << "<rect width=\"" << frameWidth << "\" height=\"" << frameHeight << "\" fill=\""
             << frameColour (k) << "\"/></svg>\n";

    text << "</svg>\n";
    return text;
}

juce::Colour centreColourOf (const juce::Drawable& drawable)
{
    juce::Image image (juce::Image::ARGB, 20, 10, true);
    {
        juce::Graphics g (image);
        drawable.drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit, 1.0f);
    }
    return image.getPixelAt (10, 5);
}

struct SvgFolder
{
    SvgFolder()
    {
        renderer.useEmbeddedResources = false;
        renderer.assetFolder = folder;
    }

    void write (const juce::String& name, const juce::String& text) const
    {
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (text));
    }

    void writeBytes (const juce::String& name, const void* data, size_t size) const
    {
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (data, size));
    }

    juce::File folder = TestEnvironment::makeTempFolder ("svg");
    FigmaRenderer renderer;
};
} // namespace

TEST (SvgFrames, NestedFramesBecomeOneDrawableEachInOrder)
{
    SvgFolder f;
    f.write ("strip.svg", makeStripSvg (6));

    struct Case { int requested; int drawables; };
    for (const auto c : { Case { 6, 6 }, Case { 3, 3 }, Case { 7, 1 } })
    {
        SCOPED_TRACE (c.requested);
        const auto frames = f.renderer.getSvgFrames ("strip.svg", c.requested);
        ASSERT_EQ ((int) frames.size(), c.drawables);

        if (c.drawables > 1)
        {
            for (int k = 0; k < c.drawables; ++k)
                EXPECT_EQ (centreColourOf (*frames[(size_t) k]), juce::Colour::fromString ("ff" + frameColour (k).substring (1)));
        }
    }
}

TEST (SvgFrames, ASinglePictureIsOneDrawableWhateverTheFrameCount)
{
    SvgFolder f;
    f.write ("play.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                         "<rect width=\"20\" height=\"10\" fill=\"#ff0000\"/></svg>");

    for (const auto frames : { 1, 3, 129, 0, -4 })
    {
        SCOPED_TRACE (frames);
        const auto drawables = f.renderer.getSvgFrames ("play.svg", frames);
        ASSERT_EQ (drawables.size(), 1u);
        EXPECT_EQ (centreColourOf (*drawables[0]), juce::Colour (0xffff0000));
    }
}

TEST (SvgFrames, CachedFramesAreHandedOutAsFreshCopies)
{
    SvgFolder f;
    f.write ("bars.svg", makeStripSvg (2));

    const auto first = f.renderer.getSvgFrames ("bars.svg", 2);
    ASSERT_TRUE (f.folder.getChildFile ("bars.svg").deleteFile());
    const auto second = f.renderer.getSvgFrames ("bars.svg", 2);

    ASSERT_EQ (first.size(), 2u);
    ASSERT_EQ (second.size(), 2u);
    EXPECT_NE (first[0].get(), second[0].get()); // every element owns its drawables
    EXPECT_EQ (centreColourOf (*second[1]), centreColourOf (*first[1]));
    EXPECT_EQ (f.renderer.svgCache.count ("bars.svg|2"), 1u);
}

TEST (SvgFrames, FailuresAreEmptyAndNotRemembered)
{
    SvgFolder f;
    EXPECT_TRUE (f.renderer.getSvgFrames ("later.svg", 2).empty());
    EXPECT_TRUE (f.renderer.svgCache.empty());

    f.write ("later.svg", makeStripSvg (2));
    EXPECT_EQ (f.renderer.getSvgFrames ("later.svg", 2).size(), 2u);

    FigmaRenderer embedded;
    embedded.useEmbeddedResources = true;
    EXPECT_TRUE (embedded.getSvgFrames ("no-such-picture.svg", 1).empty());
    EXPECT_TRUE (embedded.getSvgFrames ("theme.json", 1).empty()); // embedded, but not XML
}

TEST (SvgFrames, FrameDocumentCarriesOnlySizeViewBoxAndFill)
{
    const auto nested = juce::parseXML (R"svg(<svg x="4" y="8" height="10" viewBox="" fill="#123456" transform="scale(2)">)svg"
                                        R"svg(<rect width="3" height="4"/><circle r="1"/></svg>)svg");
    ASSERT_NE (nested, nullptr);

    const auto frame = FigmaRenderer::makeSvgFrameDocument (*nested);
    ASSERT_NE (frame, nullptr);
    EXPECT_EQ (frame->getTagName(), "svg");
    ASSERT_EQ (frame->getNumAttributes(), 4);
    EXPECT_EQ (frame->getAttributeName (0), "xmlns");
    EXPECT_EQ (frame->getAttributeValue (0), "http://www.w3.org/2000/svg");
    EXPECT_EQ (frame->getAttributeName (1), "width");
    EXPECT_EQ (frame->getAttributeValue (1), "0"); // missing width
    EXPECT_EQ (frame->getAttributeName (2), "height");
    EXPECT_EQ (frame->getAttributeValue (2), "10");
    EXPECT_EQ (frame->getAttributeName (3), "fill"); // empty viewBox left out
    ASSERT_EQ (frame->getNumChildElements(), 2);
    EXPECT_EQ (frame->getChildElement (0)->getTagName(), "rect");
    EXPECT_EQ (frame->getChildElement (1)->getTagName(), "circle");
}

TEST (SvgFrames, HostileOrBrokenFilesFailWithoutCrashOrHang)
{
    SvgFolder f;

    const auto deep = "<svg>" + juce::String::repeatedString ("<g>", 100000) + "</svg>";

    juce::String laughs = "<?xml version=\"1.0\"?><!DOCTYPE svg [<!ENTITY a \"lol\">";
    laughs << "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
           << "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>"
           << "<svg><text>&e;&e;&e;&e;&e;&e;&e;&e;</text></svg>";

    struct Case { const char* name; juce::String text; };
    const Case cases[] {
        { "deep.svg", deep },
        { "entities.svg", laughs },
        { "selfuse.svg", R"svg(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><use id="a" xlink:href="#a"/></svg>)svg" },
        { "loopuse.svg", R"svg(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><use id="a" xlink:href="#b"/><use id="b" xlink:href="#a"/></svg>)svg" },
        { "clip.svg", R"svg(<svg><clipPath id="c"><rect width="5" height="5" clip-path="url(#c)"/></clipPath><rect width="5" height="5" clip-path="url(#c)"/></svg>)svg" },
        { "gradient.svg", R"svg(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><linearGradient id="g" xlink:href="#g"/><rect width="5" height="5" fill="url(#g)"/></svg>)svg" },
        { "notxml.svg", "this is not an svg" },
        { "unclosed.svg", "<svg><rect width=\"5\"" },
        { "empty.svg", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        f.write (c.name, c.text);
        EXPECT_TRUE (f.renderer.getSvgFrames (c.name, 1).empty());
    }

    const char invalidUtf8[] = "<svg width=\"5\" height=\"5\"><text>\xff\xfe\xc3</text></svg>";
    f.writeBytes ("bytes.svg", invalidUtf8, sizeof (invalidUtf8) - 1);
    EXPECT_TRUE (f.renderer.getSvgFrames ("bytes.svg", 1).empty());
}

TEST (SvgFrames, OddGeometryConvertsAndDrawsWithoutTrouble)
{
    SvgFolder f;

    const char* const texts[] {
        R"svg(<svg width="1e30" height="1e30" viewBox="0 0 0 0"><path d="M0 0 L1e38 1e38 Z"/></svg>)svg",
        R"svg(<svg width="-5" height="nan"><rect width="inf" height="-inf" rx="1e300"/></svg>)svg",
        R"svg(<svg width="10" height="10"><path d="M 0 0 A 1e-30 1e-30 0 1 1 5 5 Q 1 C 2 3 Z Z M"/></svg>)svg",
        R"svg(<svg width="10" height="10"><circle r="-3"/><polygon points="1,2,3"/><text font-size="1e9">x</text></svg>)svg",
        R"svg(<svg width="10" height="10" transform="scale(1e30) rotate(nan)"><g opacity="-2"><rect width="5" height="5" stroke-width="1e30" stroke="red"/></g></svg>)svg",
    };

    int index = 0;
    for (const auto* text : texts)
    {
        const auto name = "odd" + juce::String (index++) + ".svg";
        SCOPED_TRACE (name);
        f.write (name, text);

        for (const auto& drawable : f.renderer.getSvgFrames (name, 1))
        {
            juce::Image image (juce::Image::ARGB, 16, 16, true);
            juce::Graphics g (image);
            drawable->drawWithin (g, image.getBounds().toFloat(), juce::RectanglePlacement::centred, 1.0f);
            drawable->draw (g, 1.0f);
        }
    }
}

TEST (SvgFrames, PicturesAnSvgNamesFromDiskAreDropped)
{
    SvgFolder f;

    // An image element could read any file on the machine and hand it to the bitmap decoder.
    const auto secret = f.folder.getChildFile ("secret.png");
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (juce::Image (juce::Image::ARGB, 4, 4, true), png);
    ASSERT_TRUE (secret.replaceWithData (png.getData(), png.getDataSize()));

    auto document = juce::parseXML ("<svg xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"4\" height=\"4\">"
                                    "<image width=\"4\" height=\"4\" xlink:href=\"" + secret.getFullPathName() + "\"/>"
                                    "<image width=\"4\" height=\"4\" xlink:href=\"data:image/png;base64,"
                                    + juce::Base64::toBase64 (png.getData(), png.getDataSize()) + "\"/>"
                                    "<g><image xlink:href=\"data:image/png;base64,AAAA\"/>"
                                    "<image xlink:href=\"data:image/png;base64,"
                                    + juce::Base64::toBase64 (png.getData(), png.getDataSize() / 2) + "\"/></g></svg>");
    ASSERT_NE (document, nullptr);
    ASSERT_TRUE (SvgGuard::makeSafeToConvert (*document));

    ASSERT_EQ (document->getNumChildElements(), 2);
    EXPECT_TRUE (document->getChildElement (0)->getStringAttribute ("xlink:href").startsWith ("data:image/png"));
    EXPECT_EQ (document->getChildElement (1)->getNumChildElements(), 0);
}

TEST (SvgGuard, AcceptsOrdinaryDesignSvgs)
{
    EXPECT_TRUE (SvgGuard::isTextSafeToParse (makeStripSvg (129)));
    EXPECT_TRUE (SvgGuard::isTextSafeToParse ("<?xml version=\"1.0\"?><!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                                              "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\"><svg/>"));
    EXPECT_FALSE (SvgGuard::isTextSafeToParse ("<!DOCTYPE svg [<!ENTITY a \"b\">]><svg>&a;</svg>"));
    EXPECT_FALSE (SvgGuard::isTextSafeToParse ("<!ELEMENT svg ANY><svg/>"));
    EXPECT_TRUE (SvgGuard::isTextSafeToParse (R"svg(<?xml version="1.0"?><!-- a > b --><svg a="/>"><![CDATA[<<<]]><g/></svg>)svg"));

    auto shared = juce::parseXML (R"svg(<svg xmlns:xlink="http://www.w3.org/1999/xlink"><defs>)svg"
                                  R"svg(<linearGradient id="base"><stop offset="0"/></linearGradient>)svg"
                                  R"svg(<linearGradient id="g" xlink:href="#base"/><path id="p" d="M0 0L1 1"/></defs>)svg"
                                  R"svg(<rect fill="url(#g)" stroke="url( #g )"/><use xlink:href="#p"/><use xlink:href="#p"/>)svg"
                                  R"svg(<rect x="-12.5" y=".5e1" fill="#ff3e40" style="fill:#1e9999;stroke-width:2" transform="matrix(1,0,0,1,-3e2,4)"/></svg>)svg");
    ASSERT_NE (shared, nullptr);
    EXPECT_TRUE (SvgGuard::makeSafeToConvert (*shared));

    const auto nesting = [] (int depth)
    {
        return "<svg>" + juce::String::repeatedString ("<g>", depth - 1) + juce::String::repeatedString ("</g>", depth - 1) + "</svg>";
    };
    EXPECT_TRUE (SvgGuard::isTextSafeToParse (nesting (SvgGuard::maxNesting)));
    EXPECT_FALSE (SvgGuard::isTextSafeToParse (nesting (SvgGuard::maxNesting + 1)));
}

TEST (SvgGuard, RefusesTextThatIsNoWellFormedTree)
{
    // The first two make the framework's parser loop for ever.
    for (const juce::String text : { "<svg><g><??>x</g></svg>",
                                     "<svg a=\"1\">&</p>;<??>r</svg>",
                                     "<svg><g></svg>",
                                     "<svg><rect width=\"1\"",
                                     "<svg><rect width=1/></svg>",
                                     "<!-- first --><!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\"><svg/>",
                                     "<?xml version=\"1.0\"?><!DOCTYPE svg SYSTEM \"x.dtd\" [<!ENTITY a \"b\">]><svg/>" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (SvgGuard::isTextSafeToParse (text));
    }
}
