#pragma once

#include "library/LaneValueAttributes.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>

/** What a kit or beat file's Lane element holds for one drum lane: its sound values (in
    LANE_VALUE_ATTRIBUTES order; missing ones stay empty), its output routing and its sample
    variation (empty when the lane has none or the file names none). */
struct LaneDetails
{
    int lane = 0;
    std::optional<double> values[numLaneValueAttributes];
    std::optional<int> output;
    juce::String variation;
};

/** Writing and reading the Lane element that kit files and a beat's DrumDetails share. Any
    thread. */
namespace LaneElement
{
/** Lane with index, the values that are present, output when present, then variation (always
    written, empty text when none). */
std::unique_ptr<juce::XmlElement> create (const LaneDetails& details);

/** The element read leniently: nothing unless its tag is exactly "Lane" and its index reads
    (like atoi) as 0..9. Values that are missing or not finite stay empty; output is never
    read. */
std::optional<LaneDetails> read (const juce::XmlElement& element);
} // namespace LaneElement
