/*
 * Builds the interface design as a tree of DesignNode elements and registers with the AssetSet the
 * painter of every image those nodes name. Each build method returns one top-level element whose
 * children are placed relative to their parent. Helpers such as knob, menuField and stepArrow
 * create a node, set its frame count and image file, and register an asset under a file name, so
 * elements that name the same file share one image. build resets the stored top-level list, fills
 * it and converts it to the JSON var, and listElements walks that same list for checking. Painters
 * run later, in AssetSet::writeAll, so the lambdas copy what they need.
 */
#include "DesignLayout.h"

#include "DesignElementTable.h"
#include "DesignPainters.h"
#include "DesignPalette.h"

namespace designdata
{
namespace
{
// pageTop is the height of the top bar. The pages start below it and end where the drawer begins,
// so pageHeight is 798 - 48 = 750.
constexpr int pageTop = 48;
constexpr int pageHeight = DESIGN_HEIGHT_WITHOUT_DRAWER - pageTop;

// Only the name and the bounds are set; every other field keeps DesignNode's default.
DesignNode element (const juce::String& name, juce::Rectangle<int> bounds)
{
    DesignNode node;
    node.name = name;
    node.bounds = bounds;
    return node;
}

/** Centres the text box (one font height high) vertically in the element, where the renderer
    has room for the line without making the element taller. */
void fitTextBox (DesignNode& node)
{
    // A zero-width box, which setText leaves on left-aligned text, is not fitted.
    auto& box = node.textStyle.box;
    if (box.getWidth() <= 0)
        return;

    // The descent is taken as a fifth of the font size, rounded up. Example: a 30-high field with
    // 13-point text gives height 13 and descent 3. Centring gives (30-13)/2 = 8, the bottom limit
    // is 30-13-3 = 14, so y = 8 and the box is {x, 8, w, 13}.
    const auto height = (int) std::ceil (node.textStyle.fontSize);
    const auto descent = (int) std::ceil (0.2f * node.textStyle.fontSize);
    // The jmax stops y from going negative when the element is shorter than the line. Example: a
    // 10-high element with 10-point text gives min(0, -2), so y is clamped to 0.
    const auto y = juce::jmax (0, juce::jmin ((node.bounds.getHeight() - height) / 2, node.bounds.getHeight() - height - descent));
    box = { box.getX(), y, box.getWidth(), height };

    // The element only grows downwards and never moves. In the 10-high example, 0 + 10 + 2 = 12,
    // so its height becomes 12.
    if (y + height + descent > node.bounds.getHeight())
        node.bounds.setHeight (y + height + descent);
}

/** Sets the element's text; centred and right-aligned texts get a text box of one font
    height in the vertical middle (the renderer top-aligns aligned texts in their box). */
void setText (DesignNode& node, const juce::String& text, float size, int weight, juce::Colour colour,
              const juce::String& align = "LEFT", float letterSpacing = 0.0f)
{
    node.hasText = true;
    node.text = text;
    node.textStyle.fontSize = size;
    node.textStyle.fontWeight = weight;
    node.textStyle.colour = colour;
    node.textStyle.align = align;
    node.textStyle.letterSpacing = letterSpacing;

    // Non-left text gets a box spanning the element's full width at zero height, and fitTextBox
    // then sets its top and height. Left text keeps whatever box it already had.
    if (align != "LEFT")
        node.textStyle.box = { 0, 0, node.bounds.getWidth(), 0 };
    fitTextBox (node);
}

DesignNode label (const juce::String& name, juce::Rectangle<int> bounds, const juce::String& text, float size,
                  int weight, juce::Colour colour, const juce::String& align = "LEFT", float letterSpacing = 0.0f)
{
    auto node = element (name, bounds);
    setText (node, text, size, weight, colour, align, letterSpacing);
    return node;
}

/** A small capitals heading of a panel or section. */
DesignNode heading (const juce::String& name, int x, int y, const juce::String& text, int width = 160)
{
    // Headings are left-aligned, so their 14-high bounds are never fitted or enlarged.
    return label (name, { x, y, width, 14 }, text, 10.0f, 700, palette::textDim, "LEFT", 1.4f);
}

/** A knob caption below a knob, centred on it. */
DesignNode caption (const juce::String& name, const DesignNode& knob, const juce::String& text, int gap = 4)
{
    // The caption is 28 units wider than the knob, 14 on each side, so its centred text stays
    // centred on the knob. Example: a 64-knob at x 486 with bottom 116 and gap 4 gives bounds
    // {472, 120, 92, 15}.
    const auto& k = knob.bounds;
    return label (name, { k.getX() - 14, k.getBottom() + gap, k.getWidth() + 28, 15 }, text, 10.0f, 700,
                  palette::textDim, "CENTER", 0.8f);
}

// One mapping slot: the name stem of its key element, the name of its learn toggle, and the title
// shown beside them.
struct SlotRow
{
    const char* id;
    const char* learn;
    const char* title;
};

// The order sets the layout: slot i goes to column i / 10 and row i % 10. The id and learn names
// must match the mapping rows of REQUIRED_ELEMENTS, or checkRequiredElements fails.
constexpr SlotRow mappingSlots[] {
    { "kick", "kick_learn", "Kick" },
    { "sidestick", "sidestick_learn", "Side Stick" },
    { "snare", "snare_learn", "Snare" },
    { "snare_roll", "snare_roll_learn", "Snare Roll" },
    { "snare_2", "snare_2_learn", "Snare 2" },
    { "tight_hat", "tight_hat_learn", "Tight Hat" },
    { "tight_hat_2", "tight_hat_2_learn", "Tight Hat 2" },
    { "loose_hat", "loose_hat_learn", "Loose Hat" },
    { "open_hat", "open_hat_learn", "Open Hat" },
    { "stomp_hat", "stomp_hat_learn", "Stomp Hat" },
    { "tom_1", "tom_1_learn", "Tom 1" },
    { "tom_1_roll", "tom_1_roll_learn", "Tom 1 Roll" },
    { "tom_2", "tom_2_learn", "Tom 2" },
    { "tom_2_roll", "tom_2_roll_learn", "Tom 2 Roll" },
    { "ride", "ride_key_learn", "Ride" },
    { "ride_bell", "ride_bell_learn", "Ride Bell" },
    { "ride_choke", "ride_choke_learn", "Ride Choke" },
    { "crash", "crash_learn", "Crash" },
    { "crash_choke", "crash_choke_learn", "Crash Choke" },
    { "perc1", "perc1_learn", "Perc 1" },
    { "perc2", "perc2_learn", "Perc 2" },
    { "perc3", "perc3_learn", "Perc 3" },
    { "measure1", "measure1_learn", "Bar 1" },
    { "measure2", "measure2_learn", "Bar 2" },
    { "measure3", "measure3_learn", "Bar 3" },
    { "measure4", "measure4_learn", "Bar 4" },
    { "measure5", "measure5_learn", "Bar 5" },
    { "measure6", "measure6_learn", "Bar 6" },
    { "measure7", "measure7_learn", "Bar 7" },
    { "measure8", "measure8_learn", "Bar 8" },
};

// The MIDI-mapping page: three columns of ten slots.
constexpr int columnWidth = 312;
// Three 312-wide columns with 16-unit gaps: 16 + 312 + 16 = 344 and 344 + 312 + 16 = 672. The last
// column ends at 984, leaving the same 16-unit margin to the 1000-unit canvas.
constexpr int columnX[] { 16, 344, 672 };
// Row r sits at rowTop + r * rowPitch. The background rule for each row after the first is drawn
// 17 units above it, so row 1 at 166 has its rule at 149.
constexpr int rowTop = 104;
constexpr int rowPitch = 62;

// laneTabs and laneTitles are indexed by the same lane number, 0 to 9, and laneTitles also names
// the lane rows of the beat-maker page.
const char* const laneTabs[10] { "kick_tab", "snare_tab", "hat_tab", "tom1_tab", "tom2_tab",
                                 "ride_tab", "crash_tab", "perc1_tab", "perc2_tab", "perc3_tab" };
const char* const laneTitles[10] { "KICK", "SNARE", "HI-HAT", "TOM 1", "TOM 2", "RIDE", "CRASH", "PERC 1", "PERC 2", "PERC 3" };

// The gradient runs from the raised colour at the panel's top to the plain panel colour 60 units
// down. The outline is inset by half a unit so the 1-unit line lies inside the area.
void fillPanel (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setGradientFill (juce::ColourGradient (palette::panelRaised, 0.0f, area.getY(), palette::panel, 0.0f,
                                             area.getY() + 60.0f, false));
    g.fillRoundedRectangle (area, 10.0f);
    g.setColour (palette::panelLine);
    g.drawRoundedRectangle (area.reduced (0.5f), 10.0f, 1.0f);
}

void fillPage (juce::Graphics& g, int width, int height)
{
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff121318), 0.0f, 0.0f, palette::page, 0.0f,
                                             (float) height, false));
    g.fillRect (0, 0, width, height);
}

// Draws a 1-unit vertical rule from y1 down to y2, so y2 must be greater than y1.
void divider (juce::Graphics& g, float x, float y1, float y2)
{
    g.setColour (palette::panelLine);
    g.fillRect (x, y1, 1.0f, y2 - y1);
}
} // namespace

// The typeface is kept for the step-count strip painter, which runs only when the assets are
// written.
DesignLayout::DesignLayout (juce::Typeface::Ptr digits) : digitFace (std::move (digits)) {}

// The strip is registered under the given file name, and the first call for a name decides size,
// accent and bipolar. Every knob that reuses a file must therefore pass the same size, or it is
// drawn from a strip of another size.
DesignNode DesignLayout::knob (const juce::String& name, int x, int y, const juce::String& file, int size,
                               juce::Colour accent, bool bipolar)
{
    assets.addPng (file, [=] { return paintKnobStrip (size, accent, bipolar); });
    auto node = element (name, { x, y, size, size });
    node.numFrames = KNOB_FRAMES;
    node.imgFile = file;
    return node;
}

DesignNode DesignLayout::menuField (const juce::String& name, juce::Rectangle<int> bounds, const juce::String& text,
                                    const juce::String& captionText, float fontSize)
{
    auto node = element (name, bounds);
    node.background = palette::field;
    node.stroke = palette::fieldLine;
    node.strokeWeight = 1.0f;
    node.radius = 6.0f;

    // Text starts 10 units in, or after the caption, which is allowed 7 units per character.
    // Example "KIT": 12 + 3 * 7 = 33, so the caption spans x 10 to 33 and the value text starts at
    // 33.
    const auto textLeft = captionText.isEmpty() ? 10 : 12 + 7 * captionText.length();
    setText (node, text, fontSize, 700, palette::text);
    // The box is set after setText because left-aligned text gets none there. Width leaves 20
    // units for the caret, so for the 164-wide kit field the width is 164 - 33 - 20 = 111.
    // fitTextBox then centres it vertically.
    node.textStyle.box = { textLeft, 0, bounds.getWidth() - textLeft - 20, 0 };
    fitTextBox (node);

    if (captionText.isNotEmpty())
        node.add (label (name + "_caption", { 10, 0, textLeft - 10, bounds.getHeight() }, captionText, 8.5f, 700,
                         palette::textFaint, "LEFT", 0.9f));

    // Every menu field shares caret.svg. The caret sits 17 units from the right edge and is
    // centred vertically, so a 28-high field puts it at y (28 - 5) / 2 = 11.
    assets.addSvg ("caret.svg", [] { return singlePicture (9, 5, iconArrow ({ 0.0f, 0.0f, 9.0f, 5.0f }, false), palette::textDim); });
    auto caret = element (name + "_caret", { bounds.getWidth() - 17, (bounds.getHeight() - 5) / 2, 9, 5 });
    caret.imgFile = "caret.svg";
    node.add (caret);
    return node;
}

// The file name encodes direction and size, for example step_up_large.svg, so each of the four
// variants is painted once. Callers place the down arrow 14 (small) or 15 (large) below the up
// arrow, so the pair spans the 28- or 30-high field beside it.
DesignNode DesignLayout::stepArrow (const juce::String& name, int x, int y, bool up, bool large)
{
    const auto w = large ? 18 : 16;
    const auto h = large ? 15 : 14;
    const auto file = juce::String (up ? "step_up" : "step_down") + (large ? "_large" : "") + ".svg";
    assets.addSvg (file, [=]
    {
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h);
        return iconButton (w, h, iconArrow (area.withSizeKeepingCentre (8.0f, 5.0f), up), false);
    });
    auto node = element (name, { x, y, w, h });
    node.numFrames = 3;
    node.imgFile = file;
    return node;
}

// The icon fills 62 percent of the shorter side, centred; a 28 by 28 button gets a 17.36-unit
// square. Buttons that share a file name must share a size.
DesignNode DesignLayout::iconButtonElement (const juce::String& name, juce::Rectangle<int> bounds, const juce::String& file,
                                            juce::Path (*icon) (juce::Rectangle<float>), bool framed)
{
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
    assets.addSvg (file, [=]
    {
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h);
        const auto iconSize = (float) juce::jmin (w, h) * 0.62f;
        return iconButton (w, h, icon (area.withSizeKeepingCentre (iconSize, iconSize)), framed);
    });
    auto node = element (name, bounds);
    node.numFrames = 3;
    node.imgFile = file;
    return node;
}

// All lock toggles share lock.svg, so every one of them is 24 by 24.
DesignNode DesignLayout::lockToggle (const juce::String& name, int x, int y)
{
    assets.addSvg ("lock.svg", []
    {
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, 24.0f, 24.0f).withSizeKeepingCentre (17.0f, 17.0f);
        return iconToggle (24, 24, iconLock (area, false), iconLock (area, true), palette::accent, false);
    });
    auto node = element (name, { x, y, 24, 24 });
    node.numFrames = 6;
    node.imgFile = "lock.svg";
    return node;
}

// The label is live text on the node, not in the image, so one pill image serves every button of a
// kind. The three save dialogs therefore share button.svg and button_primary.svg, with identical
// 102 by 34 bounds.
DesignNode DesignLayout::pillButtonElement (const juce::String& name, juce::Rectangle<int> bounds, const juce::String& file,
                                            const juce::String& text, bool primary)
{
    const auto w = bounds.getWidth();
    const auto h = bounds.getHeight();
    assets.addSvg (file, [=] { return pillButton (w, h, primary, {}); });
    auto node = element (name, bounds);
    node.numFrames = 3;
    node.imgFile = file;
    setText (node, text, 11.0f, 700, palette::white, "CENTER", 1.0f);
    node.dynamicText = true;
    return node;
}

//==============================================================================
DesignNode DesignLayout::buildTopBar()
{
    // The bar image is DESIGN_WIDTH by pageTop, with a 1-unit rule along its bottom edge.
    assets.addPng ("topbar.png", []
    {
        return paintPicture (DESIGN_WIDTH, pageTop, [] (juce::Graphics& g)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1b1c22), 0.0f, 0.0f, juce::Colour (0xff131418),
                                                     0.0f, (float) pageTop, false));
            g.fillRect (0, 0, DESIGN_WIDTH, pageTop);
            g.setColour (juce::Colour (0xff25262d));
            g.fillRect (0.0f, (float) pageTop - 1.0f, (float) DESIGN_WIDTH, 1.0f);
        });
    });

    auto bar = element ("topbar", { 0, 0, DESIGN_WIDTH, pageTop });
    bar.imgFile = "topbar.png";

    assets.addSvg ("logo.svg", [] { return singlePicture (80, 18, logoPath (1.0f, 0.0f, 18.0f), palette::white); });
    auto logo = element ("logo", { 20, 15, 80, 18 });
    logo.imgFile = "logo.svg";
    bar.add (logo);

    assets.addPng ("page_tab.png", [] { return paintTabStrip (96, 28, true); });
    // Both page tabs share page_tab.png and sit 96 wide with a 2-unit gap, at x 112 and 210.
    for (auto [name, title, x] : { std::tuple { "home", "HOME", 112 }, std::tuple { "beatmaker", "BEATMAKER", 210 } })
    {
        auto tab = element (name, { x, 10, 96, 28 });
        tab.numFrames = 6;
        tab.imgFile = "page_tab.png";
        setText (tab, title, 10.5f, 700, palette::text, "CENTER", 1.2f);
        tab.dynamicText = true;
        bar.add (tab);
    }

    // The field ends at x 486 and its arrows start at 488. The up arrow at y 10 and the down arrow
    // at y 24 together span the field's 28-unit height.
    bar.add (menuField ("kit_selection", { 322, 10, 164, 28 }, "Studio Maple", "KIT"));
    bar.add (stepArrow ("kit_inc", 488, 10, true, false));
    bar.add (stepArrow ("kit_dec", 488, 24, false, false));

    bar.add (lockToggle ("kit_lock", 506, 12));

    bar.add (menuField ("beat_selection", { 540, 10, 164, 28 }, "Groove 3", "BEAT"));
    bar.add (stepArrow ("beat_inc", 706, 10, true, false));
    bar.add (stepArrow ("beat_dec", 706, 24, false, false));

    assets.addSvg ("play.svg", []
    {
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, 32.0f, 32.0f);
        return iconToggle (32, 32, iconPlay (area), iconStop (area), palette::accent, true);
    });
    auto play = element ("play", { 732, 8, 32, 32 });
    play.numFrames = 6;
    play.imgFile = "play.svg";
    bar.add (play);

    // bpm has no image or frames; the renderer draws its background, stroke and centred text.
    auto bpm = element ("bpm", { 770, 10, 62, 28 });
    bpm.background = palette::field;
    bpm.stroke = palette::fieldLine;
    bpm.strokeWeight = 1.0f;
    bpm.radius = 6.0f;
    setText (bpm, "120 bpm", 12.0f, 700, palette::text, "CENTER");
    bar.add (bpm);
    bar.add (stepArrow ("bpm_arrow_up", 834, 10, true, false));
    bar.add (stepArrow ("bpm_arrow_down", 834, 24, false, false));

    assets.addSvg ("sync.svg", [] { return pillToggle (42, 24); });
    auto sync = element ("tempo_sync", { 854, 12, 42, 24 });
    sync.numFrames = 6;
    sync.imgFile = "sync.svg";
    setText (sync, "SYNC", 9.5f, 700, palette::white, "CENTER", 1.0f);
    sync.dynamicText = true;
    bar.add (sync);

    assets.addSvg ("midi_indicator.svg", [] { return activityLight (10); });
    auto midi = element ("midi_indicator", { 904, 19, 10, 10 });
    midi.numFrames = 2;
    midi.imgFile = "midi_indicator.svg";
    bar.add (midi);

    assets.addSvg ("keyboard_drawer_btn.svg", []
    {
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, 28.0f, 28.0f).withSizeKeepingCentre (20.0f, 20.0f);
        return iconToggle (28, 28, iconKeyboard (area), iconKeyboard (area), palette::accent, false);
    });
    auto drawer = element ("keyboard_drawer_btn", { 922, 10, 28, 28 });
    drawer.numFrames = 6;
    drawer.imgFile = "keyboard_drawer_btn.svg";
    bar.add (drawer);

    bar.add (iconButtonElement ("options", { 954, 10, 28, 28 }, "options.svg", iconMenu, false));
    return bar;
}

//==============================================================================
DesignNode DesignLayout::buildHomePage()
{
    // The three panel rectangles are captured by value into the painter, which runs only when the
    // assets are written.
    const juce::Rectangle<float> soundPanel { 16.0f, 16.0f, 700.0f, 284.0f };
    const juce::Rectangle<float> masterPanel { 732.0f, 16.0f, 252.0f, 284.0f };
    const juce::Rectangle<float> detailPanel { 16.0f, 356.0f, 968.0f, 378.0f };

    assets.addPng ("home_page.png", [=]
    {
        return paintPicture (DESIGN_WIDTH, pageHeight, [=] (juce::Graphics& g)
        {
            fillPage (g, DESIGN_WIDTH, pageHeight);
            fillPanel (g, soundPanel);
            fillPanel (g, masterPanel);
            fillPanel (g, detailPanel);
            // This rule at x 440 separates the macro knobs, which end at 300 + 110 = 410, from the
            // effect knobs, which start at 486.
            divider (g, 440.0f, 44.0f, 284.0f);
            divider (g, 348.0f, 416.0f, 716.0f);
            divider (g, 664.0f, 416.0f, 716.0f);
            g.setColour (palette::panelLine);
            g.fillRect (32.0f, 406.0f, 936.0f, 1.0f);
        });
    });

    auto page = element ("home_page", { 0, pageTop, DESIGN_WIDTH, pageHeight });
    page.imgFile = "home_page.png";

    // Sound design: the three microphone macros large, the four effects beside them.
    page.add (heading ("sound_design_heading", 32, 30, "SOUND DESIGN"));

    page.add (lockToggle ("sd_lock", 684, 24));

    struct Macro
    {
        const char* name;
        const char* title;
    };
    // Macro knobs are 110 units at x 40, 170 and 300, each with a 16-high caption 8 units below.
    const Macro macros[] { { "sd_punch", "PUNCH" }, { "sd_grit", "GRIT" }, { "sd_bloom", "BLOOM" } };
    for (int i = 0; i < 3; ++i)
    {
        auto k = knob (macros[i].name, 40 + i * 130, 92, "knob_macro.png", 110, palette::accent, false);
        auto c = label (juce::String (macros[i].name) + "_caption", { k.bounds.getX(), k.bounds.getBottom() + 8, 110, 16 },
                        macros[i].title, 12.0f, 700, palette::text, "CENTER", 1.6f);
        page.add (std::move (k));
        page.add (std::move (c));
    }

    const Macro effects[] { { "sd_distress", "DISTRESS" }, { "sd_saturation", "SATURATION" },
                            { "sd_flanger", "FLANGER" }, { "sd_reverb", "REVERB" } };
    for (int i = 0; i < 4; ++i)
    {
        // A 2 by 2 grid: x is 486 or 612 and y is 52 or 162. For example, the third effect (i = 2)
        // lands at (486, 162).
        const auto x = 486 + (i % 2) * 126;
        const auto y = 52 + (i / 2) * 110;
        auto k = knob (effects[i].name, x, y, "knob_fx.png", 64, palette::amber, false);
        auto c = caption (juce::String (effects[i].name) + "_caption", k, effects[i].title);
        page.add (std::move (k));
        page.add (std::move (c));
    }

    page.add (menuField ("reverb_menu", { 586, 252, 116, 24 }, "ROOM", "", 10.0f));

    // Master: volume, tune and pan with their readouts, the output meter and the engine status.
    page.add (heading ("master_heading", 748, 30, "MASTER"));

    struct Master
    {
        const char* name;
        const char* readout;
        const char* title;
        const char* file;
        bool bipolar;
    };
    // Tune and pan share the bipolar strip and volume has its own, so all three must stay 64 units
    // for the shared strips to match.
    const Master masters[] { { "master_vol", "master_vol_readout", "VOL", "knob_master.png", false },
                             { "master_tune", "master_tune_readout", "TUNE", "knob_master_bipolar.png", true },
                             { "master_pan", "master_pan_readout", "PAN", "knob_master_bipolar.png", true } };
    for (int i = 0; i < 3; ++i)
    {
        auto k = knob (masters[i].name, 750 + i * 78, 56, masters[i].file, 64, palette::white, masters[i].bipolar);
        auto r = caption (masters[i].readout, k, masters[i].title);
        page.add (std::move (k));
        page.add (std::move (r));
    }

    page.add (heading ("output_meter_heading", 748, 156, "OUTPUT"));
    auto meter = element ("master_level", { 748, 174, 220, 14 });
    meter.background = palette::control;
    meter.radius = 3.0f;
    page.add (meter);

    page.add (heading ("voices_heading", 748, 218, "VOICES", 100));
    page.add (label ("num_voices", { 748, 236, 100, 24 }, "0", 18.0f, 300, palette::text));
    page.add (heading ("memory_heading", 860, 218, "MEMORY", 100));
    page.add (label ("mem", { 860, 236, 108, 24 }, "0 MB", 18.0f, 300, palette::text));

    // Lane tabs.
    assets.addPng ("lane_tab.png", [] { return paintTabStrip (92, 34, false); });
    // Tabs are 92 wide at a pitch of 97, so the last one starts at 16 + 9 * 97 = 889 and ends at
    // 981.
    for (int i = 0; i < 10; ++i)
    {
        auto tab = element (laneTabs[i], { 16 + i * 97, 312, 92, 34 });
        tab.numFrames = 6;
        tab.imgFile = "lane_tab.png";
        setText (tab, laneTitles[i], 10.5f, 700, palette::text, "CENTER", 1.0f);
        tab.dynamicText = true;
        page.add (tab);
    }

    // Drum details of the selected lane.
    page.add (menuField ("select_drum", { 32, 370, 292, 30 }, "Maple 22 Kick", "DRUM", 13.0f));
    page.add (stepArrow ("drum_inc", 328, 370, true, true));
    page.add (stepArrow ("drum_dec", 328, 385, false, true));
    page.add (heading ("drum_details_heading", 780, 378, "DRUM DETAILS", 150));
    page.add (iconButtonElement ("drum_details_reset", { 946, 372, 26, 26 }, "drum_details_reset.svg", iconReset, true));

    struct Detail
    {
        const char* knob;
        const char* title;
        const char* file;
        juce::Colour accent;
        bool bipolar;
        int block, row, column;
    };
    // Each knob is placed by block, row and column rather than by coordinates. Knobs that share a
    // strip file must keep the same accent and bipolar setting, because only the first
    // registration is painted.
    const Detail details[] {
        { "drum_punch", "PUNCH", "knob_mic.png", palette::accent, false, 0, 0, 0 },
        { "drum_grit", "GRIT", "knob_mic.png", palette::accent, false, 0, 0, 1 },
        { "drum_bloom", "BLOOM", "knob_mic.png", palette::accent, false, 0, 0, 2 },
        { "drum_pan", "PAN", "knob_tone.png", palette::lemon, true, 0, 1, 0 },
        { "drum_tune", "TUNE", "knob_tone.png", palette::lemon, true, 0, 1, 1 },
        { "drum_low_db", "LF dB", "knob_eq_gain.png", palette::sky, true, 1, 0, 0 },
        { "drum_mid_db", "MF dB", "knob_eq_gain.png", palette::sky, true, 1, 0, 1 },
        { "drum_high_db", "HF dB", "knob_eq_gain.png", palette::sky, true, 1, 0, 2 },
        { "drum_low_freq", "FREQ", "knob_eq_freq.png", palette::sky, false, 1, 1, 0 },
        { "drum_mid_freq", "FREQ", "knob_eq_freq.png", palette::sky, false, 1, 1, 1 },
        { "drum_hi_freq", "FREQ", "knob_eq_freq.png", palette::sky, false, 1, 1, 2 },
        { "drum_attack", "ATTACK", "knob_shape.png", palette::violet, true, 2, 0, 0 },
        { "drum_sustain", "SUSTAIN", "knob_shape.png", palette::violet, true, 2, 0, 1 },
        { "drum_tighten", "TIGHTEN", "knob_tighten.png", palette::violet, false, 2, 0, 2 },
        { "drum_reverb", "REVERB", "knob_send.png", palette::amber, false, 2, 1, 0 },
    };

    constexpr int blockX[] { 32, 348, 664 };
    constexpr int knobSize = 64;
    for (const auto& d : details)
    {
        // Columns are 100 units apart, starting 52 units into the block. Example: drum_low_freq is
        // block 1, row 1, column 0, so centreX is 348 + 52 = 400, y is 590 and the knob's x is
        // 368.
        const auto centreX = blockX[d.block] + 52 + d.column * 100;
        const auto y = d.row == 0 ? 446 : 590;
        auto k = knob (d.knob, centreX - knobSize / 2, y, d.file, knobSize, d.accent, d.bipolar);
        // The caption is built with a 6-unit gap and then narrowed from 92 to the knob's 64 units,
        // flush with the knob. Its text box, set to the wider width by setText, is narrowed to
        // match.
        auto c = caption (juce::String (d.knob) + "_label", k, d.title, 6);
        c.bounds = c.bounds.withX (k.bounds.getX()).withWidth (knobSize);
        c.textStyle.box = c.textStyle.box.withWidth (knobSize);
        page.add (std::move (k));
        page.add (std::move (c));
    }

    page.add (heading ("mics_heading", 48, 420, "MICS", 120));
    page.add (heading ("pan_tune_heading", 48, 564, "PAN / TUNE", 160));
    page.add (heading ("eq_gain_heading", 364, 420, "EQ GAIN", 160));
    page.add (heading ("eq_freq_heading", 364, 564, "EQ FREQUENCY", 160));
    page.add (heading ("shape_heading", 680, 420, "SHAPE", 160));
    page.add (heading ("send_heading", 680, 564, "REVERB SEND", 120));
    page.add (heading ("output_heading", 802, 564, "OUTPUT", 120));

    assets.addSvg ("link.svg", []
    {
        const auto area = juce::Rectangle<float> (0.0f, 0.0f, 40.0f, 22.0f).withSizeKeepingCentre (22.0f, 16.0f);
        return iconToggle (40, 22, iconLink (area, false), iconLink (area, true), palette::accent, true);
    });
    auto link = element ("link", { 292, 414, 40, 22 });
    link.numFrames = 6;
    link.imgFile = "link.svg";
    page.add (link);

    page.add (menuField ("output", { 802, 602, 150, 30 }, "MAIN", "BUS", 12.0f));
    return page;
}

//==============================================================================
DesignNode DesignLayout::buildBeatmakerPage()
{
    // The four rules split the transport strip between the bar buttons, measure actions, speed,
    // swing and drag groups.
    assets.addPng ("beatmaker_page.png", []
    {
        return paintPicture (DESIGN_WIDTH, pageHeight, [] (juce::Graphics& g)
        {
            fillPage (g, DESIGN_WIDTH, pageHeight);
            fillPanel (g, { 16.0f, 12.0f, 968.0f, 48.0f });
            divider (g, 370.0f, 22.0f, 50.0f);
            divider (g, 520.0f, 22.0f, 50.0f);
            divider (g, 666.0f, 22.0f, 50.0f);
            divider (g, 790.0f, 22.0f, 50.0f);
        });
    });

    auto page = element ("beatmaker_page", { 0, pageTop, DESIGN_WIDTH, pageHeight });
    page.imgFile = "beatmaker_page.png";

    page.add (label ("bar_heading", { 28, 22, 36, 28 }, "BAR", 9.0f, 700, palette::textFaint, "LEFT", 1.2f));
    assets.addSvg ("bar_button.svg", [] { return pillToggle (34, 28); });
    for (int i = 0; i < 8; ++i)
    {
        // Bar buttons sit at a pitch of 38, from x 60 up to 326 + 34 = 360, ending before the rule
        // at 370.
        auto bar = element ("btn_bar" + juce::String (i + 1), { 60 + i * 38, 22, 34, 28 });
        bar.numFrames = 6;
        bar.imgFile = "bar_button.svg";
        setText (bar, juce::String (i + 1), 12.0f, 700, palette::white, "CENTER");
        bar.dynamicText = true;
        page.add (bar);
    }

    page.add (iconButtonElement ("measure_copy", { 382, 20, 32, 32 }, "measure_copy.svg", iconCopy, false));
    page.add (iconButtonElement ("measure_paste", { 416, 20, 32, 32 }, "measure_paste.svg", iconPaste, false));
    page.add (iconButtonElement ("measure_clear", { 450, 20, 32, 32 }, "measure_clear.svg", iconClear, false));
    page.add (iconButtonElement ("measure_clear_all", { 484, 20, 32, 32 }, "measure_clear_all.svg", iconClearAll, false));

    page.add (label ("speed_heading", { 532, 22, 40, 28 }, "SPEED", 9.0f, 700, palette::textFaint, "LEFT", 1.2f));
    assets.addSvg ("speed.svg", [] { return pillToggle (28, 28); });
    // The texts are UTF-8 byte strings, so they are converted with String::fromUTF8.
    for (auto [name, text, x] : { std::tuple { "time_half", "\xc2\xbd\xc3\x97", 574 }, std::tuple { "time_original", "1\xc3\x97", 604 },
                                  std::tuple { "time_double", "2\xc3\x97", 634 } })
    {
        auto speed = element (name, { x, 22, 28, 28 });
        speed.numFrames = 6;
        speed.imgFile = "speed.svg";
        setText (speed, juce::String::fromUTF8 (text), 11.0f, 700, palette::white, "CENTER");
        speed.dynamicText = true;
        page.add (speed);
    }

    page.add (knob ("swing_amount", 676, 16, "knob_swing.png", 40, palette::accent, false));
    page.add (label ("swing_heading", { 720, 18, 60, 12 }, "SWING", 9.0f, 700, palette::textFaint, "LEFT", 1.2f));
    page.add (menuField ("swing_menu", { 720, 32, 62, 22 }, "1/16", "", 10.5f));

    assets.addSvg ("midi_drag.svg", []
    {
        return pillButton (124, 32, false, iconDrag ({ 10.0f, 7.0f, 18.0f, 18.0f }));
    });
    auto drag = element ("midi_drag", { 804, 20, 124, 32 });
    drag.numFrames = 3;
    drag.imgFile = "midi_drag.svg";
    setText (drag, "DRAG MIDI", 10.0f, 700, palette::text, "CENTER", 1.0f);
    // The text box loses 24 units on the left, so the centred label clears the drag icon painted
    // at x 10 to 28 in the pill.
    drag.textStyle.box = drag.textStyle.box.withTrimmedLeft (24);
    drag.dynamicText = true;
    page.add (drag);

    page.add (iconButtonElement ("reset", { 940, 20, 32, 32 }, "reset.svg", iconPanic, false));

    // The ten lane rows: name and value kind, step count, step editor, lane actions.
    assets.addPng ("knob_steps.png", [this] { return paintStepCountStrip (36, 22, digitFace); });
    for (int i = 0; i < 10; ++i)
    {
        const auto prefix = "lane" + juce::String (i);
        // Rows are 64 high at a pitch of 67, so lane 9 starts at 68 + 603 = 671 and ends at 735,
        // inside the 750-unit page.
        auto row = element (prefix, { 16, 68 + i * 67, 968, 64 });
        row.background = palette::panel;
        row.stroke = palette::panelLine;
        row.strokeWeight = 1.0f;
        row.radius = 8.0f;

        auto name = label (prefix + "_name", { 12, 8, 120, 20 }, laneTitles[i], 12.0f, 700, palette::text, "LEFT", 1.0f);
        row.add (name);
        row.add (menuField (prefix + "_param_menu", { 12, 34, 84, 22 }, "VELOCITY", "", 9.0f));

        auto steps = element (prefix + "_numsteps", { 100, 34, 36, 22 });
        steps.numFrames = 16;
        steps.imgFile = "knob_steps.png";
        row.add (steps);

        auto editor = element (prefix + "_steps", { 146, 2, 682, 60 });
        editor.background = juce::Colour (0xff101115);
        editor.radius = 4.0f;
        row.add (editor);

        // The five lane action icons are shared files. Every row uses the same 22-unit size, as
        // the first-registered painter requires.
        row.add (iconButtonElement (prefix + "_dice", { 838, 21, 22, 22 }, "lane_dice.svg", iconDice, false));
        row.add (iconButtonElement (prefix + "_stepfill", { 862, 21, 22, 22 }, "lane_stepfill.svg", iconStepFill, false));
        row.add (iconButtonElement (prefix + "_reset", { 886, 21, 22, 22 }, "lane_reset.svg", iconReset, false));
        row.add (iconButtonElement (prefix + "_copy", { 914, 21, 22, 22 }, "lane_copy.svg", iconCopy, false));
        row.add (iconButtonElement (prefix + "_paste", { 938, 21, 22, 22 }, "lane_paste.svg", iconPaste, false));
        page.add (row);
    }

    return page;
}

//==============================================================================
DesignNode DesignLayout::buildKeyboardDrawer()
{
    // The drawer fills the canvas below the pages: 918 - 798 = 120 units.
    constexpr int drawerHeight = DESIGN_HEIGHT - DESIGN_HEIGHT_WITHOUT_DRAWER;
    assets.addPng ("keyboard_drawer.png", []
    {
        return paintPicture (DESIGN_WIDTH, drawerHeight, [] (juce::Graphics& g)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xff17181d), 0.0f, 0.0f, juce::Colour (0xff0c0d10),
                                                     0.0f, (float) drawerHeight, false));
            g.fillRect (0, 0, DESIGN_WIDTH, drawerHeight);
            g.setColour (juce::Colour (0xff25262d));
            g.fillRect (0.0f, 0.0f, (float) DESIGN_WIDTH, 1.0f);
            fillPanel (g, { 12.0f, 8.0f, 80.0f, 106.0f });
        });
    });

    auto drawer = element ("keyboard_drawer", { 0, DESIGN_HEIGHT_WITHOUT_DRAWER, DESIGN_WIDTH, drawerHeight });
    drawer.imgFile = "keyboard_drawer.png";

    assets.addPng ("pitchwheel.png", [] { return paintWheelStrip (22, 85, true); });
    assets.addPng ("modwheel.png", [] { return paintWheelStrip (22, 85, false); });
    for (auto [name, file, title, x] : { std::tuple { "pitchwheel", "pitchwheel.png", "PITCH", 26 },
                                         std::tuple { "modwheel", "modwheel.png", "MOD", 60 } })
    {
        auto wheel = element (name, { x, 14, 22, 85 });
        wheel.numFrames = KNOB_FRAMES;
        wheel.horizontal = true;
        wheel.imgFile = file;
        drawer.add (wheel);
        drawer.add (label (juce::String (name) + "_caption", { x - 8, 100, 38, 12 }, title, 8.0f, 700, palette::textDim,
                           "CENTER", 0.8f));
    }

    // The keyboard has no image or text; only its bounds are given.
    drawer.add (element ("keyboard", { 100, 8, 884, 106 }));
    return drawer;
}

//==============================================================================
DesignNode DesignLayout::buildMidiMapping()
{

    // Each column gets nine rules, one above each row after the first.
    assets.addPng ("midi_mapping.png", []
    {
        return paintPicture (DESIGN_WIDTH, pageHeight, [] (juce::Graphics& g)
        {
            fillPage (g, DESIGN_WIDTH, pageHeight);
            for (auto x : columnX)
            {
                fillPanel (g, { (float) x, 64.0f, (float) columnWidth, 668.0f });
                for (int r = 1; r < 10; ++r)
                {
                    g.setColour (palette::panelLine.withAlpha (0.6f));
                    g.fillRect ((float) x + 14.0f, (float) (rowTop + r * rowPitch - 17), (float) columnWidth - 28.0f, 1.0f);
                }
            }
        });
    });

    // The overlay covers the whole canvas from (0, 0), so the panel is placed at pageTop itself.
    // The save dialog is added after the panel.
    auto overlay = element ("midi_mapping", { 0, 0, DESIGN_WIDTH, DESIGN_HEIGHT });

    auto panel = element ("midi_mapping_panel", { 0, pageTop, DESIGN_WIDTH, pageHeight });
    panel.imgFile = "midi_mapping.png";
    panel.add (label ("midi_mapping_title", { 24, 14, 240, 20 }, "MIDI MAPPING", 15.0f, 700, palette::text, "LEFT", 1.5f));
    panel.add (label ("midi_mapping_hint", { 24, 36, 320, 16 }, "Press Learn, then play a key or pad.", 11.0f, 400,
                      palette::textDim));
    panel.add (menuField ("mapping_selection", { 360, 16, 260, 30 }, "Default", "PRESET", 13.0f));
    panel.add (stepArrow ("mapping_inc", 624, 16, true, true));
    panel.add (stepArrow ("mapping_dec", 624, 31, false, true));
    panel.add (iconButtonElement ("midi_mapping_close", { 952, 16, 30, 30 }, "close.svg", iconClose, true));

    assets.addSvg ("learn.svg", [] { return learnPill (84, 28); });
    for (int c = 0; c < 3; ++c)
    {
        const auto x = columnX[c];
        panel.add (label ("mapping_column_" + juce::String (c) + "_slot", { x + 16, 72, 120, 16 }, "SLOT", 9.0f, 700,
                          palette::textFaint, "LEFT", 1.2f));
        panel.add (label ("mapping_column_" + juce::String (c) + "_key", { x + 136, 72, 64, 16 }, "KEY", 9.0f, 700,
                          palette::textFaint, "CENTER", 1.2f));
        panel.add (label ("mapping_column_" + juce::String (c) + "_learn", { x + 212, 72, 84, 16 }, "LEARN", 9.0f, 700,
                          palette::textFaint, "CENTER", 1.2f));
    }

    // Example: slot 13 (tom_2_roll) goes to column 1 at x 344, row 3 at y 104 + 3 * 62 = 290.
    for (int i = 0; i < 30; ++i)
    {
        const auto& slot = mappingSlots[i];
        const auto x = columnX[i / 10];
        const auto y = rowTop + (i % 10) * rowPitch;

        panel.add (label (juce::String (slot.id) + "_title", { x + 16, y, 118, 28 }, slot.title, 12.0f, 400, palette::text));

        auto key = element (juce::String (slot.id) + "_key", { x + 136, y, 64, 28 });
        key.background = palette::keyPill;
        key.radius = 6.0f;
        setText (key, "---", 12.0f, 700, palette::keyPillText, "CENTER");
        panel.add (key);

        auto learn = element (slot.learn, { x + 212, y, 84, 28 });
        learn.numFrames = 2;
        learn.imgFile = "learn.svg";
        setText (learn, "Learn", 11.0f, 700, palette::white, "CENTER", 0.4f);
        learn.dynamicText = true;
        panel.add (learn);
    }

    overlay.add (panel);
    // The mapping save dialog is a child of the overlay, so listElements gives its elements
    // midi_mapping as their top level, as the table requires.
    overlay.add (buildSaveDialog ("save_mapping_as_dialog", "SAVE MAPPING AS", "save_mapping_as", "save_mapping",
                                  "cancel_mapping"));
    return overlay;
}

DesignNode DesignLayout::buildSaveDialog (const juce::String& name, const juce::String& title, const juce::String& prefix,
                                          const juce::String& saveName, const juce::String& cancelName)
{
    constexpr int w = 416;
    constexpr int h = 186;
    // All three dialogs share dialog.png and are painted once, so they must keep the same w and h.
    assets.addPng ("dialog.png", []
    {
        return paintPicture (w, h, [] (juce::Graphics& g)
        {
            paintDialogPanel (g, juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (10.0f), palette::panelRaised);
        });
    });

    // Centred horizontally: (1000 - 416) / 2 = 292.
    auto dialog = element (name, { (DESIGN_WIDTH - w) / 2, 330, w, h });
    dialog.imgFile = "dialog.png";
    dialog.add (label (prefix + "_title", { 34, 28, 300, 16 }, title, 11.0f, 700, palette::textDim, "LEFT", 1.4f));

    auto input = element (prefix + "_text_input", { 34, 56, 348, 36 });
    input.background = palette::white;
    input.radius = 6.0f;
    // The empty centred text still gives the field a fitted text box. For 36 high and 14 points:
    // height 14, descent 3, y = min(11, 19) = 11.
    setText (input, {}, 14.0f, 400, juce::Colour (0xff000000), "CENTER");
    dialog.add (input);

    dialog.add (pillButtonElement (cancelName, { 170, 118, 102, 34 }, "button.svg", "CANCEL", false));
    dialog.add (pillButtonElement (saveName, { 280, 118, 102, 34 }, "button_primary.svg", "SAVE", true));
    return dialog;
}

DesignNode DesignLayout::buildAbout()
{
    constexpr int w = 416;
    constexpr int h = 316;
    assets.addPng ("about_window.png", []
    {
        return paintPicture (w, h, [] (juce::Graphics& g)
        {
            const auto panel = juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h).reduced (10.0f);
            paintDialogPanel (g, panel, palette::panelRaised);
            g.setColour (palette::white);
            g.fillPath (logoPath ((float) w * 0.5f - 88.0f, 56.0f, 42.0f));
            g.setColour (palette::accent);
            g.fillRoundedRectangle ((float) w * 0.5f - 24.0f, 114.0f, 48.0f, 3.0f, 1.5f);
        });
    });

    auto about = element ("about", { 0, 0, DESIGN_WIDTH, DESIGN_HEIGHT });
    about.background = juce::Colour (0x99000000);

    // Centred at x (1000 - 416) / 2 = 292; the children below use coordinates inside the 416 by
    // 316 window.
    auto window = element ("about_window", { (DESIGN_WIDTH - w) / 2, 250, w, h });
    window.imgFile = "about_window.png";
    window.add (iconButtonElement ("about_close", { w - 46, 20, 28, 28 }, "about_close.svg", iconClose, false));
    window.add (label ("about_tagline", { 40, 134, w - 80, 18 }, "Acoustic drums, sequenced.", 13.0f, 400,
                       palette::text, "CENTER"));
    window.add (label ("version", { 40, 160, w - 80, 16 }, "Version", 11.0f, 400, palette::textDim, "CENTER"));
    window.add (label ("about_credits", { 40, 186, w - 80, 16 }, "Quorvane Audio", 11.0f, 700, palette::textDim,
                       "CENTER", 1.0f));
    window.add (pillButtonElement ("my_quorvane", { (w - 200) / 2, 236, 200, 34 }, "my_quorvane.svg", "MY QUORVANE", false));
    about.add (window);
    return about;
}

//==============================================================================
juce::var DesignLayout::build()
{
    // Clearing lets build run again without duplicating elements. The asset set is not cleared,
    // and repeat registrations keep their first painters.
    topLevel.clear();
    topLevel.push_back (buildHomePage());
    topLevel.push_back (buildBeatmakerPage());
    topLevel.push_back (buildTopBar());
    topLevel.push_back (buildKeyboardDrawer());
    topLevel.push_back (buildSaveDialog ("save_beat_as_dialog", "SAVE BEAT AS", "save_beat_as", "save_beat", "cancel_beat"));
    topLevel.push_back (buildSaveDialog ("save_kit_as_dialog", "SAVE KIT AS", "save_kit_as", "save_kit", "cancel_kit"));
    topLevel.push_back (buildMidiMapping());
    topLevel.push_back (buildAbout());

    // The var takes ownership of the DynamicObject at once, so root stays valid for as long as
    // result holds it.
    auto* root = new juce::DynamicObject();
    juce::var result (root);
    root->setProperty ("width", DESIGN_WIDTH);
    root->setProperty ("height", DESIGN_HEIGHT);

    juce::Array<juce::var> elements;
    for (const auto& node : topLevel)
        elements.add (node.toVar());
    root->setProperty ("elements", elements);
    return result;
}

std::vector<DesignLayout::Placed> DesignLayout::listElements() const
{
    std::vector<Placed> placed;

    // std::function lets the lambda call itself. Each node is recorded with the name of its
    // top-level root, and a root records itself, which gives the top bar's children "topbar".
    std::function<void (const DesignNode&, const juce::String&)> walk = [&] (const DesignNode& node, const juce::String& top)
    {
        placed.push_back ({ node.name, node.numFrames, top });
        for (const auto& child : node.children)
            walk (child, top);
    };

    for (const auto& node : topLevel)
        walk (node, node.name);

    return placed;
}
} // namespace designdata
