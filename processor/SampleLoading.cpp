/*
 * Finds the sample pack in the samples folder, either as one file or as numbered part files, and
 * loads it on a background thread. startInitialPackLoad and reloadSamples first check that a pack
 * exists. startBackgroundJob then raises loadingInProgress and replaces any running loader thread
 * with one that runs the job. The job stops round-robin loading, opens one reader per pack file
 * into packReaders, hands them to the sample manager and clears loadingInProgress when done, which
 * is the flag waitForLoadsOffline polls. samplesMissing is set when no pack is found or none
 * opens.
 */
#include "processor/PluginProcessor.h"

#include "processor/BackgroundLoadThread.h"
#include "samples/SamplePackReader.h"

namespace
{
void logLine (const juce::String& line)
{
    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog (line);
}

// Clamps a negative size to zero and gives megabytes with one decimal: 3145728 bytes gives 3.0.
juce::String sizeInMegabytes (juce::int64 bytes)
{
    return juce::String ((double) juce::jmax ((juce::int64) 0, bytes) / 1048576.0, 1);
}

juce::File mainPackFile()
{
    return PluginProcessor::getSamplesFolder().getChildFile ("samples.qpak");
}

// True for the single file or for part 0; part files without a part 0 count as no pack.
bool packOrFirstPartExists (const juce::File& packFile)
{
    return packFile.existsAsFile() || PluginProcessor::getPackPartFile (packFile, 0).existsAsFile();
}
} // namespace

// Inserts an underscore and the part number before the extension: samples.qpak with part 2 gives
// samples_2.qpak in the same folder.
juce::File PluginProcessor::getPackPartFile (const juce::File& packFile, int part)
{
    return packFile.getSiblingFile (packFile.getFileNameWithoutExtension() + "_" + juce::String (part)
                                    + packFile.getFileExtension());
}

void PluginProcessor::startBackgroundJob (std::function<void()> job)
{
    // Raised before the thread starts, so a caller checking the flag right after sees the load as
    // running.
    loadingInProgress = true;

    // A running job gets up to 5 seconds to stop before its thread object is replaced.
    if (backgroundLoadThread != nullptr && backgroundLoadThread->isThreadRunning())
        backgroundLoadThread->stopThread (5000);

    backgroundLoadThread = std::make_unique<BackgroundLoadThread> (std::move (job));
    backgroundLoadThread->startThread (juce::Thread::Priority::normal);
}

void PluginProcessor::startInitialPackLoad()
{
    const auto packFile = mainPackFile();
    // When neither form of the pack exists, no job starts and samplesMissing is set for the editor
    // to see.
    if (! packOrFirstPartExists (packFile))
    {
        samplesMissing = true;
        return;
    }

    startBackgroundJob ([this, packFile] { loadPacksJob (packFile); });
}

void PluginProcessor::reloadSamples()
{
    // Developer settings are reread even when the reload then finds no pack or finds a load
    // already running.
    devSettings.load (getSettingsFolder());

    const auto packFile = mainPackFile();
    if (! packOrFirstPartExists (packFile))
    {
        samplesMissing = true;
        logLine ("No sample pack found at: " + packFile.getFullPathName());
        return;
    }

    // A reload requested while a job runs is dropped, not queued.
    if (loadingInProgress.load())
        return;

    samplesMissing = false;
    sampleManager.loadProgress = 0.0f;
    startBackgroundJob ([this, packFile] { reloadSamplesJob (packFile); });
}

void PluginProcessor::loadPacksJob (const juce::File& packFile)
{
    // Round-robin loading is stopped before packReaders is cleared and refilled.
    sampleManager.stopRoundRobinLoading();
    loadSamplePacks (packFile);

    // A samples folder whose packs all fail to open is as good as none: the editor must ask.
    if (packReaders.empty() && ! shuttingDown.load())
        samplesMissing = true;

    // Cleared last, so waitForLoadsOffline returns only after the samples are handed over or the
    // load has given up.
    loadingInProgress = false;
}

void PluginProcessor::waitForLoadsOffline()
{
    // The job's thread may be replaced by the message thread at any time, so its end is seen
    // through the flag it clears rather than through the thread object. The same bound as the
    // round-robin loader's wait.
    constexpr int offlineLoadWaitMs = 10000;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) offlineLoadWaitMs;

    while (loadingInProgress.load() && ! shuttingDown.load() && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    if (sampleManager.isRoundRobinLoaderRunning())
        sampleManager.waitForRoundRobinLoader();
}

void PluginProcessor::reloadSamplesJob (const juce::File& packFile)
{
    loadPacksJob (packFile);
    logLine ("Samples reloaded from: " + getSamplesFolder().getFullPathName());
}

void PluginProcessor::loadSamplePacks (const juce::File& packFile)
{
    if (shuttingDown.load())
        return;

    // The sample manager and the sounds share these readers, so dropping them here frees
    // nothing that is still read.
    packReaders.clear();

    // Part files take precedence: when part 0 exists, the single file is ignored even if it is
    // also present.
    const bool usesParts = getPackPartFile (packFile, 0).existsAsFile();
    if (! usesParts)
    {
        if (! packFile.existsAsFile())
        {
            logLine ("Pack file not found: " + packFile.getFileName());
            // A missing or unreadable single file leaves packReaders empty, so loadPacksJob marks
            // the samples as missing.
            return;
        }

        auto reader = std::make_shared<SamplePackReader>();
        if (! reader->open (packFile))
        {
            logLine ("Failed to open pack file: " + packFile.getFileName());
            return;
        }

        logLine ("Loaded pack: " + packFile.getFileName() + " (" + juce::String ((juce::int64) reader->getEntries().size())
                 + " entries, " + sizeInMegabytes (packFile.getSize()) + " MB)");
        packReaders.push_back (std::move (reader));
    }
    else
    {
        // Parts are read from 0 up to the first missing number, so part 3 is never read when part
        // 2 is absent.
        for (int part = 0;; ++part)
        {
            if (shuttingDown.load())
                return;

            const auto partFile = getPackPartFile (packFile, part);
            if (! partFile.existsAsFile())
                break;

            auto reader = std::make_shared<SamplePackReader>();
            if (! reader->open (partFile))
            {
                logLine ("Failed to open pack file: " + partFile.getFileName());
                // A part that fails to open is skipped, and the next number is still tried.
                continue;
            }

            logLine ("Loaded pack " + juce::String (part) + ": " + partFile.getFileName() + " ("
                     + juce::String ((juce::int64) reader->getEntries().size()) + " entries, "
                     + sizeInMegabytes (partFile.getSize()) + " MB)");
            packReaders.push_back (std::move (reader));
        }
    }

    if (! packReaders.empty() && ! shuttingDown.load())
    {
        logLine ("Loading samples from " + juce::String ((int) packReaders.size()) + " pack file(s)...");
        sampleManager.loadFromPacks (packReaders);
        // A shutdown during the hand-over skips the summary line.
        if (shuttingDown.load())
            return;

        if (juce::Logger::getCurrentLogger() != nullptr)
            logLine ("Pack loading complete: " + juce::String (sampleManager.getNumFilledSlots()) + " samples, "
                     + juce::String ((juce::int64) (sampleManager.getLoadedBytes() / 1048576)) + " MB");
    }

    // Only the part form logs this; a failure of the single file was already logged above.
    if (packReaders.empty() && usesParts)
        logLine ("No valid pack files found");
}
