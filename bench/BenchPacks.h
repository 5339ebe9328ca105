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
} // namespace BenchPacks
