#pragma once

#include "SvgFrames.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>

namespace designdata
{
/** The image files of the design, by file name, each with the painter that makes it. Files
    are painted only when written, once each. Generator thread only. */
class AssetSet
{
public:
    /** A PNG made from the image the painter returns. A second request for the same name
        keeps the first painter: elements share a file by naming it. */
    void addPng (const juce::String& fileName, std::function<juce::Image()> painter);

    /** An SVG document made from the frame set the painter returns. */
    void addSvg (const juce::String& fileName, std::function<SvgFrames()> painter);

    bool contains (const juce::String& fileName) const { return entries.count (fileName) > 0; }

    juce::StringArray getFileNames() const;

    /** Paints every file and writes it into the folder (replacing files of the same name, and
        leaving files whose bytes would not change untouched). False, with the reason, when a
        file cannot be written. */
    bool writeAll (const juce::File& folder, juce::String& error) const;

private:
    struct Entry
    {
        std::function<juce::Image()> png;
        std::function<SvgFrames()> svg;
    };

    std::map<juce::String, Entry> entries;
};

/** Writes the bytes unless the file already holds exactly them, so that an unchanged asset
    does not make the embedded resources compile again. */
bool writeIfChanged (const juce::File& file, const juce::MemoryBlock& bytes);
} // namespace designdata
