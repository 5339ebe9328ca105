#pragma once

#include "PackWriter.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <vector>

/** Writes small packs from bare entry names for the sample-manager and pack-loading tests:
    every entry gets six channels of `numFrames` frames at 44100 Hz whose first sample holds the
    entry's index, so a sound can be traced back to its entry. Grids with holes are allowed. */
namespace LanePackBuilder
{
inline std::vector<PackWriter::Entry> makeEntries (const juce::StringArray& names, int numFrames = 64)
{
    std::vector<PackWriter::Entry> entries;
    for (int i = 0; i < names.size(); ++i)
    {
        PackWriter::Entry entry;
        entry.name = names[i];
        entry.sampleRate = 44100;
        entry.numChannels = 6;
        entry.numFrames = numFrames;
        entry.samples.assign ((size_t) numFrames * 6, (int16_t) 0);
        entry.samples[0] = (int16_t) (i + 1);
        entries.push_back (std::move (entry));
    }
    return entries;
}

/** Writes the pack; false when the file cannot be written. */
inline bool write (const juce::File& file, const juce::StringArray& names, int numFrames = 64)
{
    juce::String error;
    file.getParentDirectory().createDirectory();
    return PackWriter::writePackFile (makeEntries (names, numFrames), file, false, 0, error);
}

/** A file that starts like a pack but is not one. */
inline bool writeCorrupt (const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithText ("VOR3 this is not a sample pack");
}
} // namespace LanePackBuilder
