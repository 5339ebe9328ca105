#pragma once

#include "PackFixtures.h"

#include <juce_core/juce_core.h>

#include <vector>

/** Writes small packs from bare entry names for the sample-manager and pack-loading tests:
    every entry gets six channels of `numFrames` frames at 44100 Hz. Any names may be given,
    grids with holes included. */
namespace LanePackBuilder
{
inline std::vector<PackFixtures::EntrySpec> makeEntries (const juce::StringArray& names, int numFrames = 64)
{
    std::vector<PackFixtures::EntrySpec> entries;
    for (int i = 0; i < names.size(); ++i)
        entries.push_back ({ names[i], numFrames, 6, 44100, i + 1 });
    return entries;
}

/** The entry names of one articulation's full grid: V1..layers by RR1..roundRobins under
    "<lane folder>/<variation>", files "Hit[_articulation]_V<layer>_RR<rr>.wav". */
inline juce::StringArray grid (const juce::String& folder, const juce::String& articulation, int layers, int roundRobins)
{
    juce::StringArray names;
    const auto prefix = articulation.isEmpty() ? juce::String ("Hit") : "Hit_" + articulation;
    for (int layer = 1; layer <= layers; ++layer)
        for (int rr = 1; rr <= roundRobins; ++rr)
            names.add (folder + "/" + prefix + "_V" + juce::String (layer) + "_RR" + juce::String (rr) + ".wav");
    return names;
}

/** Writes the pack (replacing the file); false when it cannot be written. */
inline bool write (const juce::File& file, const juce::StringArray& names, int numFrames = 64)
{
    file.getParentDirectory().createDirectory();
    return PackFixtures::writePack (file, makeEntries (names, numFrames)).existsAsFile();
}

/** A file that is not a pack. */
inline bool writeCorrupt (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithText ("VOR3 this is not a sample pack");
}
} // namespace LanePackBuilder
