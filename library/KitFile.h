#pragma once

#include "library/LaneElement.h"

#include <array>
#include <vector>

/** The kit file: a Kit element with one Lane element per drum lane. Loading a kit applies only
    the lanes' variations; the sound values and output are a record of the kit when saved.
    Plain data in and out, no processor; any thread. */
namespace KitFile
{
constexpr int numLanes = 10;

/** Kit with name = the kit's file name (no folder part) and lanes 0..9 in order. */
std::unique_ptr<juce::XmlElement> create (const juce::String& name, const std::array<LaneDetails, numLanes>& lanes);

/** Every readable Lane child of the root in document order (the root's tag is not examined; a
    lane may come more than once or not at all). */
std::vector<LaneDetails> readLanes (const juce::XmlElement& kit);
} // namespace KitFile
