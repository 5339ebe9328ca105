/*
 * Writes and reads one Lane element, walking LANE_VALUE_ATTRIBUTES by position so that values[i]
 * pairs with the same attribute name on both sides.
 */
#include "library/LaneElement.h"

#include "library/LibraryXml.h"
#include "processor/PatternStore.h"

namespace LaneElement
{
std::unique_ptr<juce::XmlElement> create (const LaneDetails& details)
{
    auto element = std::make_unique<juce::XmlElement> ("Lane");
    element->setAttribute ("index", details.lane);

    for (int i = 0; i < numLaneValueAttributes; ++i)
        if (details.values[i].has_value())
            element->setAttribute (LANE_VALUE_ATTRIBUTES[i].attribute, *details.values[i]);

    if (details.output.has_value())
        element->setAttribute ("output", *details.output);

    element->setAttribute ("variation", details.variation);
    return element;
}

std::optional<LaneDetails> read (const juce::XmlElement& element)
{
    if (element.getTagName() != "Lane" || ! element.hasAttribute ("index"))
        return std::nullopt;

    LaneDetails details;
    details.lane = LibraryXml::readInt (element, "index", -1);

    // Indexes outside the lanes isValidLane accepts, such as 10, make the element unreadable.
    if (! PatternStore::isValidLane (details.lane))
        return std::nullopt;

    for (int i = 0; i < numLaneValueAttributes; ++i)
        if (LibraryXml::hasFiniteDouble (element, LANE_VALUE_ATTRIBUTES[i].attribute))
            details.values[i] = LibraryXml::readDouble (element, LANE_VALUE_ATTRIBUTES[i].attribute, 0.0);

    details.variation = element.getStringAttribute ("variation");
    return details;
}
} // namespace LaneElement
