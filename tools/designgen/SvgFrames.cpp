/*
 * Turns JUCE paths into the text of an SVG document. Each shape is stored as a filled path with
 * one colour, and stroke turns its line into a filled outline first, so the output holds only
 * "path" fills. Shapes go into the last frame begun, and the first fill opens a frame if none
 * exists yet. toText writes the frames one below another, each in a nested "svg" that is offset by
 * the frame height.
 */
#include "SvgFrames.h"

#include "DesignNode.h"

namespace designdata
{
namespace
{
juce::String coordinate (float value)
{
    // Rounds to two decimals, then strips trailing zeros while a point remains: 3.10 becomes
    // "3.1", and "20.00" stops at "20". A tiny negative value that rounds to -0 is written as 0.
    auto text = juce::String (std::round (value * 100.0f) / 100.0f, 2);
    // Trailing zeros only make the file larger.
    while (text.containsChar ('.') && (text.endsWithChar ('0') || text.endsWithChar ('.')))
        text = text.dropLastCharacters (1);
    return text == "-0" ? juce::String ("0") : text;
}

juce::String point (float x, float y)
{
    return coordinate (x) + " " + coordinate (y);
}
} // namespace

juce::String svgPathData (const juce::Path& path)
{
    juce::String data;
    juce::Path::Iterator it (path);

    while (it.next())
    {
        switch (it.elementType)
        {
            // Every command uses absolute coordinates, and the numbers are separated by spaces.
            case juce::Path::Iterator::startNewSubPath: data << "M" << point (it.x1, it.y1); break;
            case juce::Path::Iterator::lineTo: data << "L" << point (it.x1, it.y1); break;
            case juce::Path::Iterator::quadraticTo:
                data << "Q" << point (it.x1, it.y1) << " " << point (it.x2, it.y2);
                break;
            case juce::Path::Iterator::cubicTo:
                data << "C" << point (it.x1, it.y1) << " " << point (it.x2, it.y2) << " " << point (it.x3, it.y3);
                break;
            case juce::Path::Iterator::closePath: data << "Z"; break;
            default: break;
        }
    }

    return data;
}

SvgFrames::SvgFrames (int w, int h) : width (w), height (h) {}

void SvgFrames::beginFrame()
{
    frames.emplace_back();
}

void SvgFrames::fill (const juce::Path& path, juce::Colour colour)
{
    // A shape added before any beginFrame call opens the first frame, so a one-picture document
    // needs no beginFrame.
    if (frames.empty())
        beginFrame();
    frames.back().push_back ({ path, colour });
}

void SvgFrames::stroke (const juce::Path& path, float strokeWidth, juce::Colour colour)
{
    juce::Path outline;
    // Curved joints and rounded ends. The stroke is stored as a fill, so its colour and opacity
    // follow the same rules as every other shape.
    juce::PathStrokeType (strokeWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (outline, path);
    fill (outline, colour);
}

juce::String SvgFrames::toText() const
{
    auto shapeText = [] (const Shape& shape)
    {
        juce::String text;
        text << "<path d=\"" << svgPathData (shape.path) << "\" fill=\"" << hexOf (shape.colour) << "\"";
        // Partial alpha goes into fill-opacity, written between 0 and 1.
        if (shape.colour.getAlpha() < 255)
            text << " fill-opacity=\"" << coordinate (shape.colour.getFloatAlpha()) << "\"";
        // SVG fills with nonzero winding by default, so only even-odd paths need this attribute.
        if (! shape.path.isUsingNonZeroWinding())
            text << " fill-rule=\"evenodd\"";
        text << "/>";
        return text;
    };

    // Never less than one, so a document with no frames still declares one frame's height.
    const auto numFrames = juce::jmax (1, (int) frames.size());
    juce::String text;
    text << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
         << height * numFrames << "\" viewBox=\"0 0 " << width << " " << height * numFrames << "\" fill=\"none\">\n";

    // A single frame is written flat, with no nested "svg". With zero frames the loop below writes
    // nothing.
    if (frames.size() == 1)
    {
        for (const auto& shape : frames.front())
            text << shapeText (shape) << "\n";
    }
    else
    {
        for (size_t i = 0; i < frames.size(); ++i)
        {
            // Frame i sits at y = i * height, so with a height of 40 the third frame starts at 80.
            text << "<svg x=\"0\" y=\"" << (int) i * height << "\" width=\"" << width << "\" height=\"" << height
                 << "\" viewBox=\"0 0 " << width << " " << height << "\" fill=\"none\">";
            for (const auto& shape : frames[i])
                text << shapeText (shape);
            text << "</svg>\n";
        }
    }

    text << "</svg>\n";
    return text;
}
} // namespace designdata
