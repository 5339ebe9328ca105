#pragma once

#include <juce_graphics/juce_graphics.h>

/** Reads a theme colour: "#rrggbb" (opaque) or "rgba(r,g,b,a)" with 0..255 channels and an
    alpha of 0..1. Channels and alpha outside their ranges are clamped; anything unreadable is
    transparent black. */
juce::Colour parseColour (const juce::String& text);

/** Reads a design-data colour: hexadecimal digits after optional "#" characters, combined with
    a separate opacity (>= 1 keeps the alpha the text gives, 0..1 scales 255, <= 0 is clear).
    The empty text is transparent black. */
juce::Colour hexToColour (const juce::String& text, float opacity);
