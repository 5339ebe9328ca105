/*
 * Builds a Kit element from ten lane details and reads every readable Lane child back, both
 * through LaneElement, so kit files and a beat's DrumDetails share one lane format.
 */
#include "library/KitFile.h"

namespace KitFile
{
std::unique_ptr<juce::XmlElement> create (const juce::String& name, const std::array<LaneDetails, numLanes>& lanes)
{
    auto kit = std::make_unique<juce::XmlElement> ("Kit");
    kit->setAttribute ("name", name);

    for (const auto& lane : lanes)
        kit->addChildElement (LaneElement::create (lane).release());

    return kit;
}

std::vector<LaneDetails> readLanes (const juce::XmlElement& kit)
{
    std::vector<LaneDetails> lanes;

    for (auto* child : kit.getChildIterator())
        if (auto lane = LaneElement::read (*child))
            lanes.push_back (std::move (*lane));

    return lanes;
}
} // namespace KitFile
