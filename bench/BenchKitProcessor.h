#pragma once

#include "platform/Platform.h"
#include "processor/PluginProcessor.h"
#include "tools/packwriter/PackWriter.h"

#include <juce_core/juce_core.h>

/** A plug-in processor for the audio-callback benchmarks that has loaded a pack with one sample
    per lane folder (6 channels at 44.1 kHz, `frames` frames long). The user folders point into a
    temporary folder for the whole run, so no real user folder is read or written. */
namespace BenchKitProcessor
{
inline juce::File root()
{
    struct Folder
    {
        juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getNonexistentChildFile ("vorn-bench-kit", {}, false);
        Folder()
        {
            dir.createDirectory();
            Platform::setDocumentsFolderOverride (dir.getChildFile ("Documents"));
        }
        ~Folder()
        {
            Platform::setDocumentsFolderOverride ({});
            dir.deleteRecursively();
        }
    };

    static Folder f;
    return f.dir;
}

inline std::unique_ptr<PluginProcessor> create (int64_t frames, double sampleRate, int blockSize)
{
    const auto packFolder = root().getChildFile ("pack" + juce::String (frames));
    packFolder.createDirectory();
    const auto packFile = packFolder.getChildFile ("samples.qpak");

    if (! packFile.existsAsFile())
    {
        const char* folders[] = { "1 Kick/A", "2 Snare/A", "3 Hat/A", "4 Tom/A", "5 Ride/A", "6 Crash/A", "7 Percussion/A" };
        std::vector<PackWriter::Entry> entries;
        int seed = 1;
        for (auto* folder : folders)
        {
            PackWriter::Entry e;
            e.name = juce::String (folder) + "/Hit_V1_RR1.wav";
            e.sampleRate = 44100;
            e.numChannels = 6;
            e.numFrames = frames;
            e.samples.resize ((size_t) (frames * 6));
            for (size_t s = 0; s < e.samples.size(); ++s)
                e.samples[s] = (int16_t) ((s * 7919 + (size_t) seed * 31) % 20000 - 10000);
            entries.push_back (std::move (e));
            ++seed;
        }

        juce::String error;
        PackWriter::writePackFile (entries, packFile, false, 0x5a, error);
    }

    auto settings = PluginProcessor::getSettingsFolder();
    settings.createDirectory();
    auto pathFile = settings.getChildFile ("samples_path.txt");
    pathFile.replaceWithText (packFolder.getFullPathName());

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<PluginProcessor>();
    pathFile.deleteFile();

    for (int i = 0; i < 2000 && processor->loadingInProgress.load(); ++i)
        juce::Thread::sleep (5);
    processor->sampleManager.waitForRoundRobinLoader();

    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}
} // namespace BenchKitProcessor
