/*
 * Turns colour text into juce::Colour values: parseColour reads theme strings in "rgba(r,g,b,a)"
 * or six-digit "#rrggbb" form, and hexToColour reads design-data hex digits combined with a
 * separate opacity.
 */
#include "ui/ColourParsers.h"

#include <cmath>
#include <cstdlib>

namespace
{
/** A decimal channel value the way C reads one (leading blanks, sign and digits), clamped to a
    byte: an out-of-range value means "as much as possible", not its low bits. */
juce::uint8 readChannel (const juce::String& part)
{
    // strtol stops at the first non-digit and gives 0 when there are no digits, so "abc" reads as
    // 0 and "300" clamps to 255.
    const auto value = std::strtol (part.trim().toRawUTF8(), nullptr, 10);
    return (juce::uint8) juce::jlimit (0L, 255L, value);
}

juce::uint8 readAlpha (const juce::String& part)
{
    const auto value = part.trim().getDoubleValue();

    if (! std::isfinite (value))
        return 0;

    // The scaled alpha is truncated rather than rounded: 0.5 gives 127.5, stored as 127.
    return (juce::uint8) (int) ((float) juce::jlimit (0.0, 1.0, value) * 255.0f);
}
} // namespace

juce::Colour parseColour (const juce::String& text)
{
    if (text.startsWith ("rgba("))
    {
        juce::StringArray parts;
        // substring (5) removes "rgba(" and dropLastCharacters (1) removes the final character,
        // the closing parenthesis in well-formed text.
        parts.addTokens (text.substring (5).dropLastCharacters (1), ",", {});

        if (parts.size() != 4)
            return juce::Colour();

        return juce::Colour (readChannel (parts[0]), readChannel (parts[1]), readChannel (parts[2]),
                             readAlpha (parts[3]));
    }

    if (text.startsWith ("#") && text.length() == 7)
        return juce::Colour (0xff000000u | (juce::uint32) text.substring (1).getHexValue32());

    return juce::Colour();
}

juce::Colour hexToColour (const juce::String& text, float opacity)
{
    if (text.isEmpty())
        return juce::Colour();

    auto digits = text;
    while (digits.startsWithChar ('#'))
        digits = digits.substring (1);

    // The "ff" prefix makes six digits opaque; with eight digits the prefix is shifted out of the
    // 32 bits, so the text's first pair becomes the alpha.
    const auto value = (juce::uint32) ("ff" + digits).getHexValue32();

    juce::uint8 alpha = 0;
    // Opacity 0.5 gives roundToInt (127.5) = 128; zero, negative and NaN opacities leave the alpha
    // at 0.
    if (opacity >= 1.0f)
        alpha = (juce::uint8) (value >> 24);
    else if (opacity > 0.0f)
        alpha = (juce::uint8) juce::roundToInt (opacity * 255.0f);

    return juce::Colour (((juce::uint32) alpha << 24) | (value & 0x00ffffffu));
}
