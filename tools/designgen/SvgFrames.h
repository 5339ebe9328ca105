#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace designdata
{
/** A multi-frame SVG document: frames of filled paths, stacked vertically in one root "svg"
    that holds one nested "svg" per frame (a single frame is written as an ordinary picture).
    The renderer draws each frame at the size the document declares, so a frame is exactly
    as large as the element that shows it. Generator thread only. */
class SvgFrames
{
public:
    SvgFrames (int width, int height);

    /** Starts a new frame; shapes added afterwards belong to it. */
    void beginFrame();

    /** Adds a filled shape to the current frame. */
    void fill (const juce::Path& path, juce::Colour colour);

    /** Adds the outline of a path, stroked with the given width and round joints. */
    void stroke (const juce::Path& path, float width, juce::Colour colour);

    int getNumFrames() const { return (int) frames.size(); }

    /** The document text. */
    juce::String toText() const;

private:
    struct Shape
    {
        juce::Path path;
        juce::Colour colour;
    };

    int width, height;
    std::vector<std::vector<Shape>> frames;
};

/** The path as SVG path data with absolute commands. */
juce::String svgPathData (const juce::Path& path);
} // namespace designdata
