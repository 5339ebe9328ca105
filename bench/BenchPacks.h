#pragma once

#include "tools/packwriter/PackWriter.h"

#include <juce_core/juce_core.h>

/** Packs for the sample-engine benchmarks, written once per run into a temporary folder that is
    removed at exit. */
namespace BenchPacks
{
inline juce::File folder()
{
    struct Folder
    {
        juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("vorn-bench-packs", {}, false);
        Folder() { dir.createDirectory(); }
        ~Folder() { dir.deleteRecursively(); }
    };

    static Folder f;
    return f.dir;
}

/** A pack of `entries` 6-channel entries of `frames` frames each, named as a kit would name them
    ("1 Kick/Var<n>/Hit_V<l>_RR<r>.wav", 25 per variation), filled with a ramp. */
inline juce::File write (const juce::String& name, int entries, int64_t frames, bool scramble = false)
{
    auto file = folder().getChildFile (name + ".qpak");

    if (file.existsAsFile())
        return file;

    std::vector<PackWriter::Entry> list ((size_t) entries);

    for (int i = 0; i < entries; ++i)
    {
        auto& e = list[(size_t) i];
        e.name = "1 Kick/Var" + juce::String (i / 25) + "/Hit_V" + juce::String (i % 25 / 5 + 1) + "_RR"
                 + juce::String (i % 5 + 1) + ".wav";
        e.sampleRate = 44100;
        e.numChannels = 6;
        e.numFrames = frames;
        e.samples.resize ((size_t) (frames * 6));

        for (size_t s = 0; s < e.samples.size(); ++s)
            e.samples[s] = (int16_t) (s * 7 + (size_t) i);
    }

    juce::String error;

    if (! PackWriter::writePackFile (list, file, scramble, 0x5a, error))
        return {};

    return file;
}

/** A kit-shaped pack at `file`: seven lane folders with two variations each, three articulations,
    five velocity layers and five round robins of `frames` 6-channel frames (each entry holds one
    value, so layers and round robins can be told apart). */
inline bool writeKit (const juce::File& file, int frames)
{
    std::vector<PackWriter::Entry> entries;

    for (auto* laneFolder : { "1 Kick", "2 Snare", "3 Hat", "4 Tom", "5 Ride", "6 Crash", "7 Percussion" })
        for (auto* variation : { "Bench A", "Bench B" })
            for (auto* articulation : { "Hit", "Hit_Rim", "Hit_Edge" })
                for (int layer = 1; layer <= 5; ++layer)
                    for (int rr = 1; rr <= 5; ++rr)
                    {
                        PackWriter::Entry entry;
                        entry.name = juce::String (laneFolder) + "/" + variation + "/" + articulation + "_V"
                                     + juce::String (layer) + "_RR" + juce::String (rr) + ".wav";
                        entry.sampleRate = 44100;
                        entry.numChannels = 6;
                        entry.numFrames = frames;
                        entry.samples.assign ((size_t) frames * 6, (int16_t) (layer * 1000 + rr));
                        entries.push_back (std::move (entry));
                    }

    juce::String error;
    return PackWriter::writePackFile (entries, file, false, 0, error);
}
} // namespace BenchPacks
