#include "ui/FigmaRenderer.h"

#include "ui/ColourParsers.h"
#include "ui/DropdownMenu.h"

#include <cmath>

namespace
{
/** The family under which the editor registers the menu typefaces. */
const char* const menuFontFamily = "Helvetica Neue LT Com";

/** A theme number as an integer (fractions truncated), held to a range a menu can draw with:
    an absurd metric must not become a huge loop or allocation while painting. Anything that is
    not a finite number reads as 0 first. */
int readMetric (const juce::var& value, int maximum)
{
    const auto number = (double) value;

    if (! std::isfinite (number))
        return 0;

    return (int) juce::jlimit (0.0, (double) maximum, number);
}
} // namespace

void FigmaRenderer::loadTheme (const juce::var& theme)
{
    const auto menu = theme["menu"];

    if (menu.isObject())
    {
        DropdownMenu::Style style;

        style.bg = parseColour (menu["bg"].toString());
        style.text = parseColour (menu["text"].toString());
        style.border = parseColour (menu["border"].toString());
        style.hoverBg = parseColour (menu["hoverBg"].toString());
        style.selectedBg = parseColour (menu["selectedBg"].toString());
        style.selectedText = parseColour (menu["selectedText"].toString());

        style.itemHeight = readMetric (menu["itemHeight"], 200);
        style.headerHeight = readMetric (menu["headerHeight"], 200);
        style.padding = readMetric (menu["padding"], 100);
        style.leftPad = readMetric (menu["leftPad"], 200);
        style.cornerRadius = readMetric (menu["cornerRadius"], 100);
        style.shadowMargin = readMetric (menu["shadowMargin"], 64);

        const auto fonts = theme["fonts"];

        if (fonts.isObject())
        {
            style.menuSize = (float) readMetric (fonts["menuSize"], 200);
            style.menuHeaderSize = (float) readMetric (fonts["menuHeaderSize"], 200);
        }

        style.regularTypeface = getTypeface (menuFontFamily, 400);
        style.boldTypeface = getTypeface (menuFontFamily, 700);

        DropdownMenu::getStyle() = style;
    }

    const auto mapping = theme["mapping"];

    if (mapping.isObject() && mapping.hasProperty ("keyPillBrightness"))
    {
        const auto brightness = (double) mapping["keyPillBrightness"];

        if (std::isfinite (brightness))
            keyPillBrightness = (float) juce::jlimit (0.0, 10.0, brightness);
    }
}
