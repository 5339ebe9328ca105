/*
 * Renders the embedded design into PNG files through PreviewPainter, which walks an element's JSON
 * tree depth first. For each element it paints the box and a picture or text at the element's
 * offset, then its children, then its stroke over them. The painter caches decoded images and
 * typefaces per instance, and its public frameOverrides map picks the frame shown for named
 * elements. One test composes page layers into a 2x canvas image; the other lays every SVG file's
 * frames out in rows. Both are skipped unless the environment variable names a folder.
 */
#include "EmbeddedDesign.h"

#include "tools/designgen/DesignElementTable.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

// Pictures of the embedded design for a person to look at, not a check: set
// VORN_DESIGN_PREVIEW to a folder and run this test to get one PNG per page or overlay there.
// Each element is drawn at its rectangle from its own data (box, one frame, text), the way
// the interface draws it; knobs show a mid value and a few toggles their on state. A sheet of
// every SVG button in all its frames comes with them.

namespace
{
using namespace EmbeddedDesign;

class PreviewPainter
{
public:
    // Weights whose font file is not embedded get no entry, and paintElement then falls back to a
    // default font of the same size.
    PreviewPainter()
    {
        for (const auto& font : designdata::DESIGN_FONTS)
        {
            const auto r = findByFileName (juce::String (font.fileName.data(), font.fileName.size()));
            if (r.data != nullptr)
                typefaces[font.weight] = juce::Typeface::createSystemTypefaceFor (r.data, (size_t) r.size);
        }
    }

    void paintTree (juce::Graphics& g, const juce::var& object)
    {
        if (! object.isObject())
            return;

        // Coordinates are relative to the parent, because the origin of the graphics context has
        // already been moved to the parent's corner.
        const juce::Rectangle<int> bounds { (int) object["x"], (int) object["y"], (int) object["width"], (int) object["height"] };
        // Restoring the saved state after the children keeps this element's origin shift from
        // reaching its siblings.
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (bounds.getPosition());
        paintElement (g, object, bounds.withZeroOrigin());

        if (auto* children = object["children"].getArray())
            for (const auto& child : *children)
                paintTree (g, child);

        // Painted after the children so a border lies over their content.
        paintStroke (g, object, bounds.withZeroOrigin());
    }

    // Keyed by element name and set by the test before painting; values are clamped to the
    // element's frame range in frameFor.
    std::map<juce::String, int> frameOverrides;

private:
    static juce::Colour colourOf (const juce::var& text, float alpha = 1.0f)
    {
        // Drops the first character of a "#336699"-style string and prefixes "ff", giving an
        // opaque colour that then takes the given alpha.
        return juce::Colour::fromString ("ff" + text.toString().substring (1)).withAlpha (alpha);
    }

    int frameFor (const juce::String& name, int numFrames) const
    {
        if (const auto it = frameOverrides.find (name); it != frameOverrides.end())
            return juce::jlimit (0, numFrames - 1, it->second);
        // Strips of 128 or more frames show frame numFrames*5/8, e.g. 80 of 128; all other
        // elements show frame 0.
        return numFrames >= 128 ? numFrames * 5 / 8 : 0;
    }

    void paintElement (juce::Graphics& g, const juce::var& e, juce::Rectangle<int> area)
    {
        const auto visuals = e["visuals"];
        // The box is filled only when the element has a bg colour, and it is rounded only when the
        // radius is above zero.
        if (visuals.isObject() && visuals.hasProperty ("bg"))
        {
            g.setColour (colourOf (visuals["bg"], (float) visuals.getProperty ("bgOpacity", 1.0)));
            const auto radius = (float) visuals.getProperty ("radius", 0.0);
            if (radius > 0.0f)
                g.fillRoundedRectangle (area.toFloat(), radius);
            else
                g.fillRect (area);
        }

        const auto name = e["name"].toString();
        const auto file = e["imgFile"].toString();
        const auto numFrames = numFramesOf (e);
        const auto frame = frameFor (name, numFrames);
        bool hasPicture = false;

        if (file.endsWithIgnoreCase (".svg"))
        {
            const auto r = findByFileName (file);
            if (auto xml = r.data != nullptr ? juce::XmlDocument::parse (juce::String::fromUTF8 (r.data, r.size)) : nullptr)
            {
                std::unique_ptr<juce::XmlElement> frameDoc;
                int index = 0;
                // index advances only on svg children, so the frame-th nested svg is picked; a
                // file with none leaves frameDoc null and the whole document is drawn.
                for (auto* child : xml->getChildIterator())
                    if (child->getTagName() == "svg" && index++ == frame)
                        frameDoc = frameDocument (*child);
                if (auto drawable = juce::Drawable::createFromSVG (frameDoc != nullptr ? *frameDoc : *xml))
                {
                    // Resets the alpha left over from a translucent box colour so the picture is
                    // drawn opaque.
                    g.setOpacity (1.0f);
                    drawable->draw (g, 1.0f);
                    hasPicture = true;
                }
            }
        }
        else if (file.isNotEmpty())
        {
            auto& strip = images[file];
            if (strip.isNull())
            {
                const auto r = findByFileName (file);
                if (r.data != nullptr)
                    strip = juce::ImageFileFormat::loadFrom (r.data, (size_t) r.size);
            }
            if (strip.isValid())
            {
                const auto horizontal = (bool) e.getProperty ("isHorizontal", false);
                // The frame size is the strip divided by numFrames along its axis: a 2816 x 85
                // horizontal strip of 128 frames at frame 80 reads x 1760, 22 wide.
                const auto fw = horizontal ? strip.getWidth() / numFrames : strip.getWidth();
                const auto fh = horizontal ? strip.getHeight() : strip.getHeight() / numFrames;
                const auto source = horizontal ? juce::Rectangle<int> (frame * fw, 0, fw, fh)
                                               : juce::Rectangle<int> (0, frame * fh, fw, fh);
                // The source frame is stored at up to twice the element size and is shrunk into
                // area, hence high-quality resampling.
                g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                g.setOpacity (1.0f);
                g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(), source.getX(),
                             source.getY(), source.getWidth(), source.getHeight());
                hasPicture = true;
            }
        }

        const auto text = e["text"];
        const auto content = e["textContent"].toString();
        const auto dynamic = (bool) e.getProperty ("dynamicText", false);
        // Text needs a style and content; a fixed label is skipped when a picture was drawn, while
        // dynamic text is drawn over it.
        if (! text.isObject() || content.isEmpty() || (hasPicture && ! dynamic))
            return;

        const auto size = (float) text["fontSize"];
        juce::Font font (size);
        if (const auto it = typefaces.find ((int) text["fontWeight"]); it != typefaces.end() && it->second != nullptr)
            font = juce::Font (it->second).withHeight (size);
        if (text.hasProperty ("letterSpacing"))
            font.setExtraKerningFactor ((float) text["letterSpacing"] / size);

        // centredLeft applies only without an alignment; any given alignment uses a top-aligned
        // variant.
        auto justification = juce::Justification (juce::Justification::centredLeft);
        if (text.hasProperty ("textAlignHorizontal"))
        {
            const auto align = text["textAlignHorizontal"].toString();
            justification = align == "CENTER" ? juce::Justification::centredTop
                                              : (align == "RIGHT" ? juce::Justification::topRight : juce::Justification::topLeft);
        }

        auto box = area;
        if (text.hasProperty ("height"))
        {
            box = { (int) text["x"], (int) text["y"], (int) text["width"], (int) text["height"] };
            if (dynamic)
            {
                // The dynamic box grows to at least the font size plus a fifth: height 10 at size
                // 14 becomes 14 + 3 = 17, moved up 2 when over a picture so it stays centred.
                const auto h = juce::jmax (box.getHeight(), (int) size);
                auto y = box.getY();
                if (hasPicture)
                    y -= juce::jmax (h - box.getHeight(), 0) / 2;
                box = { box.getX(), y, box.getWidth(), h + (int) std::ceil (0.2f * size) };
            }
        }

        g.setColour (colourOf (text["color"]));
        g.setFont (font);
        // The final argument shortens text that does not fit with an ellipsis.
        g.drawText (content, box, justification, true);
    }

    static void paintStroke (juce::Graphics& g, const juce::var& e, juce::Rectangle<int> area)
    {
        const auto visuals = e["visuals"];
        if (! visuals.isObject() || ! visuals["strokes"].isArray())
            return;
        const auto weight = (float) visuals.getProperty ("strokeWeight", 0.0);
        const auto radius = (float) visuals.getProperty ("radius", 0.0);
        // Elements with stroke entries but no positive weight draw no border.
        if (weight <= 0.0f)
            return;
        g.setColour (colourOf (visuals["strokes"][0]["color"]));
        // Reduced by half the weight so the whole line falls inside the element; only the first
        // stroke's colour is used.
        g.drawRoundedRectangle (area.toFloat().reduced (weight * 0.5f), radius, weight);
    }

    std::map<int, juce::Typeface::Ptr> typefaces;
    std::map<juce::String, juce::Image> images;
};

// Returns a void var when no top-level element has the name, which paintTree then ignores.
juce::var findTopLevel (const juce::var& design, const juce::String& name)
{
    if (auto* elements = design["elements"].getArray())
        for (const auto& e : *elements)
            if (e["name"].toString() == name)
                return e;
    return {};
}
} // namespace

TEST (DesignPreview, WritesEveryPageAsAPicture)
{
    const auto folderName = juce::SystemStats::getEnvironmentVariable ("VORN_DESIGN_PREVIEW", {});
    if (folderName.isEmpty())
        GTEST_SKIP() << "set VORN_DESIGN_PREVIEW to a folder to get the pictures";

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (folderName));
    ASSERT_TRUE (folder.createDirectory());

    const auto design = parseDesign();
    ASSERT_TRUE (design.isObject());

    struct Picture
    {
        const char* file;
        std::vector<const char*> layers;
    };
    const Picture pictures[] {
        { "home.png", { "home_page", "topbar", "keyboard_drawer" } },
        { "beatmaker.png", { "beatmaker_page", "topbar", "keyboard_drawer" } },
        { "midi_mapping.png", { "home_page", "topbar", "keyboard_drawer", "midi_mapping" } },
        { "dialogs.png", { "beatmaker_page", "topbar", "keyboard_drawer", "save_beat_as_dialog" } },
        { "about.png", { "home_page", "topbar", "keyboard_drawer", "about" } },
    };

    for (const auto& picture : pictures)
    {
        // A fresh painter per picture reloads its caches, and the same overrides give every page
        // matching frames.
        PreviewPainter painter;
        painter.frameOverrides = { { "home", 1 }, { "snare_tab", 1 }, { "btn_bar1", 1 }, { "time_original", 1 },
                                   { "kit_lock", 1 }, { "link", 1 }, { "keyboard_drawer_btn", 1 }, { "midi_indicator", 1 },
                                   { "snare_learn", 1 }, { "lane3_numsteps", 15 }, { "sd_grit", 30 }, { "drum_pan", 40 } };

        // Twice the 1000 x 918 canvas; the scale transform lets painting use design coordinates.
        juce::Image image (juce::Image::RGB, 1000 * 2, 918 * 2, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        g.fillAll (juce::Colour (0xff0d0d1a));
        // Layers are painted in list order, so later ones, like the overlays, lie on top.
        for (auto* layer : picture.layers)
            painter.paintTree (g, findTopLevel (design, layer));

        juce::FileOutputStream out (folder.getChildFile (picture.file));
        ASSERT_TRUE (out.openedOk());
        // FileOutputStream opens an existing file at its end, so it is rewound and truncated to
        // replace an older picture.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat png;
        EXPECT_TRUE (png.writeImageToStream (image, out));
    }
}

TEST (DesignPreview, WritesEverySvgFrameOnOneSheet)
{
    const auto folderName = juce::SystemStats::getEnvironmentVariable ("VORN_DESIGN_PREVIEW", {});
    if (folderName.isEmpty())
        GTEST_SKIP() << "set VORN_DESIGN_PREVIEW to a folder to get the sheet";

    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (folderName));
    ASSERT_TRUE (folder.createDirectory());

    // Keyed by file, so each SVG gets one row in name order even when several elements share it.
    std::map<juce::String, int> files;
    for (const auto& p : flatten (parseDesign()))
        if (p.imgFile.endsWithIgnoreCase (".svg"))
            files[p.imgFile] = p.numFrames;

    constexpr float scale = 3.0f;
    constexpr int rowHeight = 130;
    // One row per file plus a small margin.
    juce::Image image (juce::Image::RGB, 2400, rowHeight * (int) files.size() + 20, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff16171c));

    int row = 0;
    for (const auto& [file, numFrames] : files)
    {
        const auto r = findByFileName (file);
        auto xml = juce::XmlDocument::parse (juce::String::fromUTF8 (r.data, r.size));
        ASSERT_NE (xml, nullptr);

        std::vector<std::unique_ptr<juce::XmlElement>> frames;
        for (auto* child : xml->getChildIterator())
            if (child->getTagName() == "svg")
                frames.push_back (frameDocument (*child));

        const auto y = (float) (row * rowHeight + 10);
        g.setColour (juce::Colours::grey);
        g.setFont (14.0f);
        g.drawText (file, 8, (int) y, 220, 30, juce::Justification::centredLeft);

        float x = 240.0f;
        // Runs at least once, so a file without nested frames draws its whole document once.
        for (size_t k = 0; k < juce::jmax ((size_t) 1, frames.size()); ++k)
        {
            auto drawable = juce::Drawable::createFromSVG (frames.empty() ? *xml : *frames[k]);
            if (drawable == nullptr)
                continue;
            drawable->draw (g, 1.0f, juce::AffineTransform::scale (scale).translated (x, y));
            // Advances by the frame's declared width at the sheet scale plus a 16-pixel gap.
            x += (float) (frames.empty() ? *xml : *frames[k]).getIntAttribute ("width") * scale + 16.0f;
        }
        ++row;
    }

    juce::FileOutputStream out (folder.getChildFile ("icons.png"));
    ASSERT_TRUE (out.openedOk());
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat png;
    EXPECT_TRUE (png.writeImageToStream (image, out));
}
