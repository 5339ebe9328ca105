#pragma once

#include "BinaryData.h"

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <vector>

/** Reads the design data as the editor finds it: among the embedded interface resources, by
    file name. Shared by the design-data tests. */
namespace EmbeddedDesign
{
struct Resource
{
    const char* data = nullptr;
    int size = 0;
};

inline Resource findByFileName (const juce::String& fileName)
{
    for (int i = 0; i < BinaryData::uiResourceCount; ++i)
    {
        if (fileName == BinaryData::uiOriginalFilenames[i])
        {
            Resource r;
            r.data = BinaryData::getUiResource (BinaryData::uiResourceNames[i], r.size);
            return r;
        }
    }
    return {};
}

inline juce::var parseDesign()
{
    const auto r = findByFileName ("figma-elements.json");
    if (r.data == nullptr)
        return {};
    return juce::JSON::parse (juce::String::fromUTF8 (r.data, r.size));
}

/** One element of the tree with where it sits. */
struct Placed
{
    juce::var object;
    juce::String name;
    juce::String topLevel;
    juce::Rectangle<int> bounds;
    juce::Rectangle<int> parentSize; // (0, 0, parent width, parent height); the design for top level
    int numFrames;
    bool horizontal;
    juce::String imgFile;
};

/** One frame of a multi-frame SVG as a document of its own, the way the interface cuts it:
    the frame's size, view box and fill, with copies of its drawing. */
inline std::unique_ptr<juce::XmlElement> frameDocument (const juce::XmlElement& nested)
{
    auto doc = std::make_unique<juce::XmlElement> ("svg");
    doc->setAttribute ("xmlns", "http://www.w3.org/2000/svg");
    doc->setAttribute ("width", nested.getStringAttribute ("width", "0"));
    doc->setAttribute ("height", nested.getStringAttribute ("height", "0"));
    if (nested.getStringAttribute ("viewBox").isNotEmpty())
        doc->setAttribute ("viewBox", nested.getStringAttribute ("viewBox"));
    if (nested.getStringAttribute ("fill").isNotEmpty())
        doc->setAttribute ("fill", nested.getStringAttribute ("fill"));
    for (auto* child : nested.getChildIterator())
        doc->addChildElement (new juce::XmlElement (*child));
    return doc;
}

inline int numFramesOf (const juce::var& object)
{
    return object.hasProperty ("numFrames") ? (int) object["numFrames"] : 1;
}

inline std::vector<Placed> flatten (const juce::var& design)
{
    std::vector<Placed> all;
    std::function<void (const juce::var&, const juce::String&, juce::Rectangle<int>)> walk =
        [&] (const juce::var& object, const juce::String& top, juce::Rectangle<int> parent)
    {
        if (! object.isObject())
            return;

        Placed p;
        p.object = object;
        p.name = object["name"].toString();
        p.topLevel = top.isEmpty() ? p.name : top;
        p.bounds = { (int) object["x"], (int) object["y"], (int) object["width"], (int) object["height"] };
        p.parentSize = parent;
        p.numFrames = numFramesOf (object);
        p.horizontal = (bool) object.getProperty ("isHorizontal", false);
        p.imgFile = object["imgFile"].toString();
        all.push_back (p);

        if (auto* children = object["children"].getArray())
            for (const auto& child : *children)
                walk (child, p.topLevel, { 0, 0, p.bounds.getWidth(), p.bounds.getHeight() });
    };

    if (auto* elements = design["elements"].getArray())
        for (const auto& element : *elements)
            walk (element, {}, { 0, 0, (int) design["width"], (int) design["height"] });

    return all;
}
} // namespace EmbeddedDesign
