#pragma once

#include <juce_core/juce_core.h>

/** The articulations a lane can play, in index order. The index is the articulation number
    stored in patterns and used everywhere else in the program; the names are the ones sample
    files carry. */
struct LaneArticulations
{
    int count = 0;
    const char* names[4] {};
};

/** Per lane (kick, snare, hi-hat, tom 1, tom 2, ride, crash, percussion 1 to 3). */
inline constexpr LaneArticulations LANE_ARTICULATION_NAMES[10] = {
    { 1, { "Default" } },
    { 3, { "Drag", "Sidestick", "Single" } },
    { 4, { "Open", "Side", "Stomp", "Tip" } },
    { 2, { "Drag", "Single" } },
    { 2, { "Drag", "Single" } },
    { 3, { "Bell", "Choke", "Normal" } },
    { 2, { "Choke", "Normal" } },
    { 1, { "Default" } },
    { 1, { "Default" } },
    { 1, { "Default" } }
};

/** The articulation names of a lane in index order; empty for a lane outside 0 to 9. */
inline juce::StringArray getLaneArticulationNames (int lane)
{
    juce::StringArray names;

    if (juce::isPositiveAndBelow (lane, 10))
        for (int i = 0; i < LANE_ARTICULATION_NAMES[lane].count; ++i)
            names.add (LANE_ARTICULATION_NAMES[lane].names[i]);

    return names;
}
