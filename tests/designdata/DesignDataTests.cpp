/*
 * Checks the embedded design JSON against what the editor relies on: canvas size, element count,
 * unique names, frame counts and pages, embedded files, decoded bitmap sizes, SVG frame structure,
 * fonts, containment and text fit. The helpers parse the design once and flatten its element tree
 * into a cached list of Placed records. Every test walks that same list and uses SCOPED_TRACE with
 * the element name, so a failure points at one element. The tests share no state beyond that
 * read-only list and need no order.
 */
#include "EmbeddedDesign.h"

#include "tools/designgen/DesignElementTable.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <set>

using namespace EmbeddedDesign;

namespace
{
juce::String str (std::string_view text)
{
    // A string_view need not end in a null character, so its length is passed explicitly instead
    // of relying on data() alone.
    return juce::String (text.data(), text.size());
}

const std::vector<Placed>& designElements()
{
    // Function-local static: parsed and flattened on the first call only, so pointers into this
    // vector, like those kept in byName, stay valid for the whole run.
    static const auto all = flatten (parseDesign());
    return all;
}

bool isSvg (const juce::String& file)
{
    // Case-insensitive, so ".SVG" counts too; any other non-empty file name is treated as a bitmap
    // by the tests below.
    return file.endsWithIgnoreCase (".svg");
}
} // namespace

TEST (DesignData, ParsesIntoTheDesignCanvas)
{
    const auto design = parseDesign();
    ASSERT_TRUE (design.isObject());
    // The 1000 x 918 canvas is the design coordinate space; flatten uses it as the parent
    // rectangle of every top-level element.
    EXPECT_EQ ((int) design["width"], 1000);
    EXPECT_EQ ((int) design["height"], 918);
    ASSERT_TRUE (design["elements"].isArray());

    // Roughly three hundred elements make the interface; far fewer means a part is missing.
    EXPECT_GT (designElements().size(), 250u);
}

TEST (DesignData, EveryBoundElementIsPresentOnceWithItsKindAndPage)
{
    // Grouping every element by name makes both missing and duplicated names visible in one pass.
    std::map<juce::String, std::vector<const Placed*>> byName;
    for (const auto& p : designElements())
        byName[p.name].push_back (&p);

    for (const auto& required : designdata::REQUIRED_ELEMENTS)
    {
        SCOPED_TRACE (str (required.name));
        const auto found = byName.find (str (required.name));
        ASSERT_NE (found, byName.end());
        // ASSERT leaves the test at the first required name that is absent or appears more than
        // once.
        ASSERT_EQ (found->second.size(), 1u);
        EXPECT_EQ (found->second.front()->numFrames, required.numFrames);
        // flatten sets topLevel to the name of the outermost ancestor, and a top-level element is
        // its own topLevel.
        EXPECT_EQ (found->second.front()->topLevel, str (required.topLevel));
    }

    // The editor finds elements by name: a second element of any name would shadow the first.
    for (const auto& [name, list] : byName)
    {
        SCOPED_TRACE (name);
        EXPECT_FALSE (name.isEmpty());
        EXPECT_EQ (list.size(), 1u);
    }

    // Only these top-level names decide which page an element's images wait for.
    const std::set<juce::String> topLevels { "home_page", "beatmaker_page", "topbar", "keyboard_drawer", "midi_mapping",
                                             "save_beat_as_dialog", "save_kit_as_dialog", "about" };
    for (const auto& p : designElements())
        EXPECT_EQ (topLevels.count (p.topLevel), 1u) << p.name;
}

TEST (DesignData, EveryImageFileIsEmbedded)
{
    for (const auto& p : designElements())
    {
        if (p.imgFile.isEmpty())
            continue;
        SCOPED_TRACE (p.name + " -> " + p.imgFile);
        // findByFileName compares the original file name exactly and returns null data when
        // nothing matches.
        const auto r = findByFileName (p.imgFile);
        EXPECT_NE (r.data, nullptr);
        EXPECT_GT (r.size, 0);
    }
}

TEST (DesignData, BitmapsHoldTwiceTheDesignSizeAndKnobStripsTheDesignSize)
{
    std::map<juce::String, juce::Image> decoded;

    for (const auto& p : designElements())
    {
        if (p.imgFile.isEmpty() || isSvg (p.imgFile))
            continue;
        SCOPED_TRACE (p.name + " -> " + p.imgFile);

        // operator[] inserts an empty Image on first use, so isNull marks the first time a file is
        // seen and each shared file is decoded once.
        auto& image = decoded[p.imgFile];
        if (image.isNull())
        {
            const auto r = findByFileName (p.imgFile);
            ASSERT_NE (r.data, nullptr);
            image = juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size);
        }
        ASSERT_TRUE (image.isValid());

        // Frames lie along one axis: a 40 x 20 button with 2 vertical frames must decode to 40*2*1
        // = 80 wide and 20*2*2 = 80 high.
        const auto framesAcross = p.horizontal ? p.numFrames : 1;
        const auto framesDown = p.horizontal ? 1 : p.numFrames;
        // Strips of 128 or more frames are stored at design size; all others at twice the design
        // size.
        const auto scale = p.numFrames >= 128 ? 1 : 2;
        EXPECT_EQ (image.getWidth(), p.bounds.getWidth() * scale * framesAcross);
        EXPECT_EQ (image.getHeight(), p.bounds.getHeight() * scale * framesDown);
    }

    // A 22 x 85 wheel of 128 frames is a horizontal strip of 2816 x 85.
    const auto pitch = decoded.find ("pitchwheel.png");
    // Fixed numbers here still fail if the scale rule above changed together with the data.
    ASSERT_NE (pitch, decoded.end());
    EXPECT_EQ (pitch->second.getWidth(), 2816);
    EXPECT_EQ (pitch->second.getHeight(), 85);
}

TEST (DesignData, SvgFilesHoldOneNestedFramePerFrameAtTheElementSize)
{
    for (const auto& p : designElements())
    {
        if (! isSvg (p.imgFile))
            continue;
        SCOPED_TRACE (p.name + " -> " + p.imgFile);

        const auto r = findByFileName (p.imgFile);
        ASSERT_NE (r.data, nullptr);
        auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (r.data, r.size));
        ASSERT_NE (xml, nullptr);
        ASSERT_TRUE (xml->hasTagName ("svg"));

        std::vector<juce::XmlElement*> nested;
        // Only direct children named svg count as frames; deeper elements and other drawing
        // children are not counted.
        for (auto* child : xml->getChildIterator())
            if (child->getTagName() == "svg")
                nested.push_back (child);

        // Frames are drawn at the size their document declares, never scaled to the element.
        if (p.numFrames > 1)
        {
            ASSERT_EQ ((int) nested.size(), p.numFrames);
            for (auto* frame : nested)
            {
                EXPECT_EQ (frame->getIntAttribute ("width"), p.bounds.getWidth());
                EXPECT_EQ (frame->getIntAttribute ("height"), p.bounds.getHeight());
                // frameDocument turns the nested frame into a standalone svg root, so this checks
                // each frame renders on its own.
                EXPECT_NE (juce::Drawable::createFromSVG (*frameDocument (*frame)), nullptr);
            }
        }
        else
        {
            // A single-frame file must have no nested svg children, and its root size must equal
            // the element size.
            EXPECT_TRUE (nested.empty());
            EXPECT_EQ (xml->getIntAttribute ("width"), p.bounds.getWidth());
            EXPECT_EQ (xml->getIntAttribute ("height"), p.bounds.getHeight());
            EXPECT_NE (juce::Drawable::createFromSVG (*xml), nullptr);
        }
    }
}

TEST (DesignData, AllFiveFontFilesAreEmbeddedAndEveryTextUsesOne)
{
    std::set<int> weights;
    for (const auto& font : designdata::DESIGN_FONTS)
    {
        SCOPED_TRACE (str (font.fileName));
        const auto r = findByFileName (str (font.fileName));
        ASSERT_NE (r.data, nullptr);
        EXPECT_NE (juce::Typeface::createSystemTypefaceFor (r.data, (size_t) r.size), nullptr);
        weights.insert (font.weight);
    }
    // Duplicate weights would collapse in the set, so this holds only if all five distinct weights
    // are present.
    EXPECT_EQ (weights, (std::set<int> { 300, 400, 410, 700, 710 }));
    EXPECT_NE (findByFileName ("Inter-OFL.txt").data, nullptr);

    for (const auto& p : designElements())
    {
        const auto text = p.object["text"];
        if (! text.isObject())
            continue;
        SCOPED_TRACE (p.name);
        EXPECT_EQ (text["fontFamily"].toString(), str (designdata::DESIGN_FONT_FAMILY));
        // A text weight must be one of the embedded fonts' weights; the set count is 0 or 1.
        EXPECT_EQ (weights.count ((int) text["fontWeight"]), 1u);
        EXPECT_GT ((float) text["fontSize"], 0.0f);
    }
}

TEST (DesignData, ElementsLieInsideTheirParentsAndTextFitsWithoutGrowingThem)
{
    for (const auto& p : designElements())
    {
        SCOPED_TRACE (p.name);
        // A child outside its parent could not be clicked there.
        EXPECT_TRUE (p.parentSize.contains (p.bounds)) << p.bounds.toString() << " in " << p.parentSize.toString();

        // The renderer makes an element taller when its text box needs more room.
        const auto text = p.object["text"];
        // Only text boxes with both y and height are checked; others are skipped.
        if (text.isObject() && text.hasProperty ("y") && text.hasProperty ("height"))
        {
            const auto size = (float) text["fontSize"];
            // The need is the larger of the box height and the rounded-up font size, plus a fifth
            // of the size, plus the box offset: size 12, height 10, y 3 gives 12 + 3 + 3 = 18.
            const auto need = juce::jmax ((int) text["height"], (int) std::ceil (size)) + (int) std::ceil (0.2f * size)
                              + (int) text["y"];
            EXPECT_LE (need, p.bounds.getHeight());
        }
    }
}

TEST (DesignData, NoPictureSitsOnATranslucentBox)
{
    // An element paints its box first; a translucent box colour would also fade the picture
    // drawn over it, so boxes and pictures share an element only when the box is opaque.
    for (const auto& p : designElements())
    {
        const auto visuals = p.object["visuals"];
        if (p.imgFile.isEmpty() || ! visuals.isObject() || ! visuals.hasProperty ("bg"))
            continue;
        SCOPED_TRACE (p.name);
        // A missing bgOpacity defaults to 1.0 and passes; any stored value below 1 fails.
        EXPECT_GE ((double) visuals.getProperty ("bgOpacity", 1.0), 1.0);
    }
}
