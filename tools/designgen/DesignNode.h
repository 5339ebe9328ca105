#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace designdata
{
/** Text style of a design element: what the "text" object of the design file holds. */
struct TextStyle
{
    juce::Colour colour { 0xffe8e9ee };
    float fontSize = 12.0f;
    int fontWeight = 400;

    /** "LEFT" (vertically centred when there is no text box), "CENTER" or "RIGHT". */
    juce::String align = "LEFT";

    /** Design letter spacing in design units (the renderer divides it by the font size). */
    float letterSpacing = 0.0f;

    /** The text box inside the element; empty for none. */
    juce::Rectangle<int> box;
};

/** One element of the design tree, written as one object of figma-elements.json.
    Built and serialised by the generator on its one thread. */
struct DesignNode
{
    juce::String name;
    juce::Rectangle<int> bounds;
    int numFrames = 1;
    bool horizontal = false;
    juce::String imgFile;

    juce::String text;
    bool dynamicText = false;
    bool hasText = false;
    TextStyle textStyle;

    juce::Colour background { 0x00000000 };
    float radius = 0.0f;
    juce::Colour stroke { 0x00000000 };
    float strokeWeight = 0.0f;
    float opacity = 1.0f;

    std::vector<DesignNode> children;

    DesignNode& add (DesignNode child)
    {
        children.push_back (std::move (child));
        return children.back();
    }

    /** The element as the design file's object. */
    juce::var toVar() const;
};

/** "#rrggbb" of a colour (its alpha goes to a separate opacity). */
juce::String hexOf (juce::Colour colour);
} // namespace designdata
