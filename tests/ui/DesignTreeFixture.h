#pragma once

#include "ui/FigmaRenderer.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

/** A renderer reading its design assets from a fresh temporary folder, with helpers that write
    PNG strips and SVG pictures there and build the tree from JSON text. */
struct DesignTreeFixture
{
    DesignTreeFixture()
    {
        renderer->useEmbeddedResources = false;
        renderer->assetFolder = folder;
    }

    /** Colour of frame j of a fixture strip: red = j + 1, so every frame, the first included,
        is told apart from an empty picture. */
    static juce::Colour frameColour (int j)
    {
        return juce::Colour ((juce::uint8) (j + 1), 0, 200);
    }

    /** Writes a PNG of frameCount solid frames of frameWidth x frameHeight, stacked or side by
        side. */
    void writeStrip (const juce::String& name, int frameCount, int frameWidth = 2, int frameHeight = 2,
                     bool horizontal = false) const
    {
        juce::Image strip (juce::Image::ARGB, horizontal ? frameWidth * frameCount : frameWidth,
                           horizontal ? frameHeight : frameHeight * frameCount, true);

        for (int j = 0; j < frameCount; ++j)
            strip.clear (horizontal ? juce::Rectangle<int> (j * frameWidth, 0, frameWidth, frameHeight)
                                    : juce::Rectangle<int> (0, j * frameHeight, frameWidth, frameHeight),
                         frameColour (j));

        juce::MemoryOutputStream out;
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (strip, out));
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (out.getData(), out.getDataSize()));
    }

    /** Writes a one-picture SVG filled with the colour. */
    void writeSvg (const juce::String& name, const juce::String& colour = "#ff0000") const
    {
        const juce::String text = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                  "<rect width=\"10\" height=\"10\" fill=\"" + colour + "\"/></svg>";
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (text));
    }

    /** Builds the tree from JSON text (single quotes stand for double quotes). */
    bool load (const juce::String& json)
    {
        return renderer->loadFromJson (juce::JSON::parse (json.replaceCharacter ('\'', '"')),
                                       juce::Time::getMillisecondCounterHiRes());
    }

    FigmaElement& element (const juce::String& name) const
    {
        auto* found = renderer->getElement (name);

        if (found == nullptr)
            throw std::runtime_error ("no element " + name.toStdString());

        return *found;
    }

    static bool interceptsOwnClicks (juce::Component& component)
    {
        bool self = false, children = false;
        component.getInterceptsMouseClicks (self, children);
        return self;
    }

    juce::File folder = TestEnvironment::makeTempFolder ("design");
    std::unique_ptr<FigmaRenderer> renderer = std::make_unique<FigmaRenderer>();
};
