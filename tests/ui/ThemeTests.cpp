/*
 * Tests how FigmaRenderer::loadTheme copies a JSON theme into the process-wide DropdownMenu style
 * and the renderer's keyPillBrightness, and how missing, mistyped or extreme values end up as
 * zero, converted or bounded values. Also tests exact-name lookup of embedded resources and
 * registered typefaces. Each theme test holds a StyleGuard, because loadTheme writes into one
 * shared style object and a theme left there would change the next test's expectations.
 */
#include "ui/ColourParsers.h"
#include "ui/DropdownMenu.h"
#include "ui/FigmaRenderer.h"
#include "ui/ResourceByFileName.h"

#include <gtest/gtest.h>

namespace
{
// Text that is not JSON, or is empty, parses to a void var, which the tests use to hand loadTheme
// something that is not an object.
juce::var parse (const char* json)
{
    return juce::JSON::parse (juce::String (json));
}

/** Restores the process-wide style, so tests do not leak their themes into each other. */
struct StyleGuard
{
    // Resetting on both construction and destruction gives each test the defaults at its start,
    // even if an earlier test ended early on a failed assertion.
    StyleGuard() { DropdownMenu::getStyle() = {}; }
    ~StyleGuard() { DropdownMenu::getStyle() = {}; }
};

juce::Typeface::Ptr makeTypeface()
{
    // Any registered face will do; the system's default one is enough to tell faces apart.
    return juce::Font (12.0f).getTypefacePtr();
}
} // namespace

TEST (Theme, StyleStartsWithItsDefaults)
{
    const DropdownMenu::Style style;
    EXPECT_EQ (style.bg.getARGB(), 0xffd4d4d4u);
    EXPECT_EQ (style.text.getARGB(), 0xff1d1d1fu);
    EXPECT_EQ (style.border.getARGB(), 0xffc2c1c1u);
    EXPECT_EQ (style.hoverBg.getARGB(), 0x59007affu);
    EXPECT_EQ (style.selectedBg.getARGB(), 0xff007affu);
    EXPECT_EQ (style.selectedText.getARGB(), 0xffffffffu);
    EXPECT_EQ (style.disabledText.getARGB(), 0xff9e9e9eu);
    EXPECT_EQ (style.menuSize, 12.0f);
    EXPECT_EQ (style.menuHeaderSize, 10.0f);
    EXPECT_EQ (style.itemHeight, 24);
    EXPECT_EQ (style.headerHeight, 18);
    EXPECT_EQ (style.separatorHeight, 9);
    EXPECT_EQ (style.padding, 4);
    EXPECT_EQ (style.leftPad, 14);
    EXPECT_EQ (style.cornerRadius, 6);
    EXPECT_EQ (style.shadowMargin, 16);
    EXPECT_EQ (style.regularTypeface, nullptr);
    EXPECT_EQ (style.boldTypeface, nullptr);
}

TEST (Theme, ReadsEveryMenuKeyAndTheKeyPillBrightness)
{
    StyleGuard guard;
    FigmaRenderer renderer;
    const auto regular = makeTypeface();
    // loadTheme finds faces under this family at weight 400 for regular and 700 for bold, so
    // registering only 400 fills regularTypeface and leaves boldTypeface null.
    renderer.registerTypeface ("Helvetica Neue LT Com", 400, regular);

    renderer.loadTheme (parse (R"json({
        "menu": { "bg": "#101112", "text": "#202122", "border": "#303132",
                  "hoverBg": "rgba(0,122,255,0.35)", "selectedBg": "#404142", "selectedText": "#505152",
                  "itemHeight": 30, "headerHeight": 21.9, "padding": 5, "leftPad": 18,
                  "cornerRadius": 7, "shadowMargin": 12 },
        "fonts": { "menuSize": 14.7, "menuHeaderSize": 11, "menuTitleSize": 40 },
        "mapping": { "keyPillBrightness": 0.9 },
        "keyboard": { "white": "#ffffff" } })json"));

    const auto& style = DropdownMenu::getStyle();
    EXPECT_EQ (style.bg.getARGB(), 0xff101112u);
    EXPECT_EQ (style.text.getARGB(), 0xff202122u);
    EXPECT_EQ (style.border.getARGB(), 0xff303132u);
    // rgba(0,122,255,0.35) gives 0x59007aff: 0.35 times 255 is 89.25, stored as 89 (0x59), and 122
    // is 0x7a.
    EXPECT_EQ (style.hoverBg.getARGB(), 0x59007affu);
    EXPECT_EQ (style.selectedBg.getARGB(), 0xff404142u);
    EXPECT_EQ (style.selectedText.getARGB(), 0xff505152u);
    EXPECT_EQ (style.disabledText.getARGB(), 0xff9e9e9eu);
    EXPECT_EQ (style.itemHeight, 30);
    EXPECT_EQ (style.headerHeight, 21); // fractions truncate
    EXPECT_EQ (style.separatorHeight, 9);
    EXPECT_EQ (style.padding, 5);
    EXPECT_EQ (style.leftPad, 18);
    EXPECT_EQ (style.cornerRadius, 7);
    EXPECT_EQ (style.shadowMargin, 12);
    // 14.7 reads as 14, so font sizes truncate like the integer metrics.
    EXPECT_EQ (style.menuSize, 14.0f);
    EXPECT_EQ (style.menuHeaderSize, 11.0f);
    EXPECT_EQ (style.regularTypeface, regular);
    EXPECT_EQ (style.boldTypeface, nullptr); // weight 700 was never registered
    EXPECT_FLOAT_EQ (renderer.keyPillBrightness, 0.9f);
}

TEST (Theme, MissingKeysGiveClearColoursZeroMetricsAndKeepDefaultFonts)
{
    StyleGuard guard;
    FigmaRenderer renderer;

    // With a menu object present, every absent colour becomes transparent black and every absent
    // metric becomes zero rather than its default; separatorHeight is never set by the theme and
    // stays 9.
    renderer.loadTheme (parse (R"json({ "menu": { "bg": "#101112" } })json"));

    const auto& style = DropdownMenu::getStyle();
    EXPECT_EQ (style.bg.getARGB(), 0xff101112u);
    EXPECT_EQ (style.border.getARGB(), 0u);
    EXPECT_EQ (style.selectedText.getARGB(), 0u);
    EXPECT_EQ (style.itemHeight, 0);
    EXPECT_EQ (style.shadowMargin, 0);
    EXPECT_EQ (style.menuSize, 12.0f);        // no "fonts" object
    EXPECT_EQ (style.menuHeaderSize, 10.0f);
    EXPECT_EQ (style.separatorHeight, 9);
    EXPECT_EQ (renderer.keyPillBrightness, 1.0f);

    // Once a fonts object exists, each size missing from it becomes 0 instead of keeping its
    // default.
    renderer.loadTheme (parse (R"json({ "menu": {}, "fonts": { "menuHeaderSize": 9 } })json"));
    EXPECT_EQ (DropdownMenu::getStyle().menuSize, 0.0f); // "fonts" without "menuSize"
    EXPECT_EQ (DropdownMenu::getStyle().menuHeaderSize, 9.0f);
}

TEST (Theme, WithoutAMenuObjectTheStyleKeepsItsPreviousValues)
{
    StyleGuard guard;
    FigmaRenderer renderer;
    renderer.registerTypeface ("Helvetica Neue LT Com", 700, makeTypeface());

    auto& style = DropdownMenu::getStyle();
    style.bg = juce::Colour (0xff010203);
    style.itemHeight = 31;
    style.menuSize = 17.0f;
    style.regularTypeface = makeTypeface();

    // A string menu, a JSON array, and two texts that parse to nothing; with no menu object, the
    // fonts sizes are ignored too, so menuSize stays 17.
    for (const auto* json : { R"json({ "menu": "dark", "fonts": { "menuSize": 3 } })json", R"json([1, 2])json", "not json", "" })
    {
        SCOPED_TRACE (json);
        renderer.loadTheme (parse (json));

        EXPECT_EQ (style.bg.getARGB(), 0xff010203u);
        EXPECT_EQ (style.itemHeight, 31);
        EXPECT_EQ (style.menuSize, 17.0f);
        EXPECT_NE (style.regularTypeface, nullptr);
        EXPECT_EQ (style.boldTypeface, nullptr);
    }
}

TEST (Theme, GarbageValuesBecomeDrawableOnes)
{
    StyleGuard guard;
    FigmaRenderer renderer;
    // Preset so the last check shows that a non-number string overwrites the value with 0 instead
    // of leaving it alone.
    renderer.keyPillBrightness = 0.5f;

    // Colours of the wrong type read as 0, the string "18" and true convert to 18 and 1, and huge
    // or negative numbers are bounded instead of overflowing.
    renderer.loadTheme (parse (R"json({
        "menu": { "bg": 12, "text": ["#ffffff"], "border": "#zzzzzz", "hoverBg": "rgba(1,2)",
                  "itemHeight": -24, "headerHeight": "18", "padding": 1e300, "leftPad": true,
                  "cornerRadius": { "a": 1 }, "shadowMargin": 100000000000 },
        "fonts": { "menuSize": -3, "menuHeaderSize": 1e12 },
        "mapping": { "keyPillBrightness": "bright" } })json"));

    const auto& style = DropdownMenu::getStyle();
    EXPECT_EQ (style.bg.getARGB(), 0u);
    EXPECT_EQ (style.text.getARGB(), 0u);
    EXPECT_EQ (style.border.getARGB(), 0xff000000u); // "#" + six characters: non-hex digits read as nothing
    EXPECT_EQ (style.hoverBg.getARGB(), 0u);
    EXPECT_EQ (style.itemHeight, 0);
    EXPECT_EQ (style.headerHeight, 18);
    EXPECT_LE (style.padding, 100);
    EXPECT_EQ (style.leftPad, 1);
    EXPECT_EQ (style.cornerRadius, 0);
    EXPECT_LE (style.shadowMargin, 64); // the shadow is drawn once per pixel of margin
    EXPECT_GE (style.shadowMargin, 0);
    EXPECT_EQ (style.menuSize, 0.0f);
    EXPECT_LE (style.menuHeaderSize, 200.0f);
    EXPECT_EQ (renderer.keyPillBrightness, 0.0f); // a text that is no number reads as 0
}

TEST (Theme, ShippedThemeIsEmbeddedAndCarriesEveryKey)
{
    StyleGuard guard;
    // The shipped theme is read through the resource lookup, not from the disk.
    const auto resource = getResourceByFileName ("theme.json");
    ASSERT_NE (resource.data, nullptr);

    const auto theme = juce::JSON::parse (juce::String::fromUTF8 (static_cast<const char*> (resource.data), resource.size));
    ASSERT_TRUE (theme.isObject());

    for (const auto* key : { "bg", "text", "border", "hoverBg", "selectedBg", "selectedText" })
    {
        SCOPED_TRACE (key);
        EXPECT_TRUE (theme["menu"].hasProperty (key));
        // An alpha of 0 would mean a missing or unreadable colour, as the garbage test shows, so
        // every shipped colour must be visible.
        EXPECT_NE (parseColour (theme["menu"][key].toString()).getAlpha(), 0);
    }

    for (const auto* key : { "itemHeight", "headerHeight", "padding", "leftPad", "cornerRadius", "shadowMargin" })
    {
        SCOPED_TRACE (key);
        EXPECT_TRUE (theme["menu"][key].isInt() || theme["menu"][key].isDouble());
    }

    EXPECT_TRUE (theme["fonts"].hasProperty ("menuSize"));
    EXPECT_TRUE (theme["fonts"].hasProperty ("menuHeaderSize"));
    EXPECT_TRUE (theme["mapping"].hasProperty ("keyPillBrightness"));

    FigmaRenderer renderer;
    renderer.loadTheme (theme);
    const auto& style = DropdownMenu::getStyle();
    EXPECT_GT (style.itemHeight, 0);
    EXPECT_GT (style.menuSize, 0.0f);
    EXPECT_NE (style.bg, style.text);
    EXPECT_FLOAT_EQ (renderer.keyPillBrightness, 0.9f);
}

TEST (ResourceByFileName, FindsInterfaceFilesByTheirSourceFileNameOnly)
{
    // Only the exact source file name matches: case, a trailing space or an underscored form all
    // give null data and zero size.
    EXPECT_NE (getResourceByFileName ("theme.json").data, nullptr);
    EXPECT_GT (getResourceByFileName ("theme.json").size, 0);

    for (const auto* name : { "theme_json", "Theme.json", "", "dev_settings.xml", "theme.json ", "missing.png" })
    {
        SCOPED_TRACE (name);
        const auto found = getResourceByFileName (name);
        EXPECT_EQ (found.data, nullptr);
        EXPECT_EQ (found.size, 0);
    }
}

TEST (Typefaces, AreFoundOnlyUnderTheirExactFamilyAndWeight)
{
    FigmaRenderer renderer;
    const auto roman = makeTypeface();
    // The same face is registered under two weights; the map key joins family and weight with a
    // bar.
    renderer.registerTypeface ("Helvetica Neue LT Com", 400, roman);
    renderer.registerTypeface ("Helvetica Neue LT Com", 700, roman);

    EXPECT_EQ (renderer.getTypeface ("Helvetica Neue LT Com", 400), roman);
    EXPECT_EQ (renderer.typefaces.count ("Helvetica Neue LT Com|700"), 1u);
    // There is no fallback: a weight that is not registered, even one only 10 away, or a family
    // that differs only in case, gives null.
    EXPECT_EQ (renderer.getTypeface ("Helvetica Neue LT Com", 500), nullptr); // no nearest weight
    EXPECT_EQ (renderer.getTypeface ("helvetica neue lt com", 400), nullptr);
    EXPECT_EQ (renderer.getTypeface ("Helvetica Neue LT Com", 410), nullptr);
}
