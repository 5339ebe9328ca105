/*
 * Reads a Hydrogen kit from its drumkit.xml into plain structs. load() takes the kit's name,
 * author and licence, then each instrument's name and gain. It gathers layers from any nesting of
 * component elements, keeps only layers whose audio file exists, and orders them softest first.
 * findInstrument() then looks instruments up by exact name.
 */
#include "HydrogenDrumkit.h"

#include <algorithm>

namespace demokit
{
namespace
{
// Uses the first child with the tag and its whole trimmed text. A missing child gives an empty
// string.
juce::String childText (const juce::XmlElement& parent, const char* tag)
{
    if (auto* child = parent.getChildByName (tag))
        return child->getAllSubText().trim();

    return {};
}

// Only a missing or empty element uses the fallback. Text that is not a number parses as 0, so
// "<gain>x</gain>" gives gain 0, not 1.
float childNumber (const juce::XmlElement& parent, const char* tag, float fallback)
{
    const auto text = childText (parent, tag);
    return text.isEmpty() ? fallback : text.getFloatValue();
}

// Newer kits wrap the layers of an instrument in <instrumentComponent>; older ones list them
// directly. Both are collected, in document order.
void collectLayers (const juce::XmlElement& element, const juce::File& kitFolder,
                    std::vector<HydrogenDrumkit::Layer>& layers)
{
    // The recursion lets layers sit at any depth of component nesting. A layer without a filename,
    // or whose file is absent, is dropped, so an instrument can end up with no layers.
    for (auto* child : element.getChildIterator())
    {
        if (child->hasTagName ("layer"))
        {
            const auto fileName = childText (*child, "filename");
            if (fileName.isEmpty())
                continue;

            HydrogenDrumkit::Layer layer;
            // File names are taken relative to the kit folder.
            layer.file = kitFolder.getChildFile (fileName);
            layer.minVelocity = childNumber (*child, "min", 0.0f);
            layer.maxVelocity = childNumber (*child, "max", 1.0f);
            layer.gain = childNumber (*child, "gain", 1.0f);
            layer.pitchSemitones = childNumber (*child, "pitch", 0.0f);

            if (layer.file.existsAsFile())
                layers.push_back (layer);
        }
        else if (child->hasTagName ("instrumentComponent"))
        {
            collectLayers (*child, kitFolder, layers);
        }
    }
}
} // namespace

std::optional<HydrogenDrumkit> HydrogenDrumkit::load (const juce::File& kitFolder)
{
    const auto xmlFile = kitFolder.getChildFile ("drumkit.xml");
    if (! xmlFile.existsAsFile())
        return std::nullopt;

    // An unparsable file, or a root other than drumkit_info, means the folder is not a kit.
    auto root = juce::XmlDocument::parse (xmlFile);
    if (root == nullptr || ! root->hasTagName ("drumkit_info"))
        return std::nullopt;

    HydrogenDrumkit kit;
    kit.folder = kitFolder;
    kit.name = childText (*root, "name");
    kit.author = childText (*root, "author");
    kit.license = childText (*root, "license");

    // A kit without an instrument list is still returned, with no instruments.
    if (auto* list = root->getChildByName ("instrumentList"))
    {
        for (auto* element : list->getChildWithTagNameIterator ("instrument"))
        {
            Instrument instrument;
            instrument.name = childText (*element, "name");
            instrument.gain = childNumber (*element, "gain", 1.0f);
            collectLayers (*element, kitFolder, instrument.layers);

            // The stable sort keeps document order for equal bounds. Layers (0.5–1.0) then (0–0.5)
            // come out as (0–0.5), (0.5–1.0).
            std::stable_sort (instrument.layers.begin(), instrument.layers.end(),
                              [] (const Layer& a, const Layer& b)
                              {
                                  if (a.minVelocity != b.minVelocity)
                                      return a.minVelocity < b.minVelocity;
                                  return a.maxVelocity < b.maxVelocity;
                              });

            kit.instruments.push_back (std::move (instrument));
        }
    }

    return kit;
}

// The match is case-sensitive and returns the first of any duplicate names. The pointer stays
// valid only while the kit and its vector are unchanged.
const HydrogenDrumkit::Instrument* HydrogenDrumkit::findInstrument (const juce::String& instrumentName) const
{
    for (auto& instrument : instruments)
        if (instrument.name == instrumentName)
            return &instrument;

    return nullptr;
}
} // namespace demokit
