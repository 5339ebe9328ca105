#pragma once

#include "BenchDemoKit.h"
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

/** A processor that has loaded the pack in `packFolder` (through "samples_path.txt"), with every
    round robin, prepared for the rate and block size. */
inline std::unique_ptr<PluginProcessor> createFromFolder (const juce::File& packFolder, double sampleRate, int blockSize)
{
    root();
    auto settings = PluginProcessor::getSettingsFolder();
    settings.createDirectory();
    auto pathFile = settings.getChildFile ("samples_path.txt");
    pathFile.replaceWithText (packFolder.getFullPathName());

    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    auto processor = std::make_unique<PluginProcessor>();
    pathFile.deleteFile();

    for (int i = 0; i < 6000 && processor->loadingInProgress.load(); ++i)
        juce::Thread::sleep (5);
    processor->sampleManager.waitForRoundRobinLoader();

    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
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

    return createFromFolder (packFolder, sampleRate, blockSize);
}

/** The demo kit when it is installed (see BenchDemoKit), else the kit of create() with samples of
    96,000 frames. */
inline std::unique_ptr<PluginProcessor> createWithDemoKit (double sampleRate, int blockSize, bool& isDemoKit)
{
    isDemoKit = BenchDemoKit::isInstalled();
    return isDemoKit ? createFromFolder (BenchDemoKit::packFile().getParentDirectory(), sampleRate, blockSize)
                     : create (96000, sampleRate, blockSize);
}

/** Every lane plays all 16 steps with four substeps each (articulation 0), the lane equaliser
    and transient shaper in use, at 160 BPM in free mode; bar 0 is queued. */
inline void setUpDenseBeat (PluginProcessor& p)
{
    p.syncMode = false;
    p.freeBpm = 160.0f;
    p.devSettings.sampleStartOffsetMs = 0;

    for (int lane = 0; lane < 10; ++lane)
    {
        p.setNumSteps (0, lane, 16);
        for (int step = 0; step < 16; ++step)
        {
            p.patterns[0][lane].numSubsteps[step] = 4;
            for (int substep = 0; substep < 4; ++substep)
                p.setSubstepVelocity (0, lane, step, substep, 0.5f + 0.1f * (float) substep);
        }

        for (auto* id : { "eqMid_", "attack_" })
            if (auto* parameter = p.parameters.getParameter (id + juce::String (lane)))
                parameter->setValueNotifyingHost (0.7f);
    }
    p.devSettings.bypassTransientShaper = false;
    p.queuedBar = 0;
}

/** Every master effect engaged: Glue, Saturation, Flanger and the reverb. */
inline void engageMasterEffects (PluginProcessor& p)
{
    for (auto* id : { "distress", "saturation", "flanger", "reverb" })
        if (auto* parameter = p.parameters.getParameter (id))
            parameter->setValueNotifyingHost (0.7f);
}
} // namespace BenchKitProcessor
