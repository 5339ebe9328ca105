/*
 * Tests the processor's pack discovery and background loading against packs written into a samples
 * folder made for each test. Each test points the settings file samples_path.txt at a fresh
 * temporary folder and writes either a single samples.qpak or a series samples_0.qpak,
 * samples_1.qpak and so on. It then creates a processor, which starts the load thread by itself
 * when it finds a pack, and polls until loadingInProgress clears and the thread stops. Captured
 * log lines show which packs were opened, skipped or failed. Log callbacks can park the loading
 * thread to test reloads and destruction during a load.
 */
#include "support/LanePackBuilder.h"
#include "support/LogCapture.h"
#include "support/TestEnvironment.h"

#include "processor/BackgroundLoadThread.h"
#include "processor/PluginProcessor.h"
#include "samples/SamplePackReader.h"

#include <gtest/gtest.h>

namespace
{
/** One variation per lane folder, 2 layers by 2 round robins each. */
juce::StringArray kitNames (const juce::String& variationSuffix = {})
{
    // Seven folders give 7 × 2 × 2 = 28 names, yet the tests expect ten loaded lanes of 4 slots
    // each (40), so some of these folders fill more than one lane.
    juce::StringArray names;
    for (auto* folder : { "1 Kick/Kick", "2 Snare/Snare", "3 Hat/Hat", "4 Tom/Tom", "5 Ride/Ride", "6 Crash/Crash",
                          "7 Percussion/Perc" })
        for (int layer = 1; layer <= 2; ++layer)
            for (int rr = 1; rr <= 2; ++rr)
                names.add (juce::String (folder) + variationSuffix + "/Hit_V" + juce::String (layer) + "_RR"
                           + juce::String (rr) + ".wav");
    return names;
}

/** Every test gets its own samples folder, named by "samples_path.txt". */
class PackLoading : public testing::Test
{
protected:
    void SetUp() override
    {
        // Starts each test with no content folder left over from an earlier one; TearDown clears
        // it again.
        PluginProcessor::getContentFolder().deleteRecursively();
        samplesFolder = TestEnvironment::makeTempFolder ("samples");
        auto pathFile = PluginProcessor::getSettingsFolder().getChildFile ("samples_path.txt");
        // Makes sure the settings folder exists before the path file is written into it.
        pathFile.getParentDirectory().createDirectory();
        ASSERT_TRUE (pathFile.replaceWithText (samplesFolder.getFullPathName()));
    }

    void TearDown() override { PluginProcessor::getContentFolder().deleteRecursively(); }

    juce::File pack (const juce::String& name) const { return samplesFolder.getChildFile (name); }

    /** Waits (bounded) until the background job is over. */
    static void waitForLoad (PluginProcessor& processor)
    {
        // At most 4000 polls of 5 ms, about 20 s; a timeout records a non-fatal failure, so the
        // test's expectations still run.
        for (int i = 0; i < 4000; ++i)
        {
            // A null thread pointer means no load ever started, which counts as finished.
            const bool threadRunning = processor.backgroundLoadThread != nullptr
                                       && processor.backgroundLoadThread->isThreadRunning();
            if (! processor.loadingInProgress.load() && ! threadRunning)
                return;
            juce::Thread::sleep (5);
        }
        ADD_FAILURE() << "the load did not end";
    }

    static int countLoadedLanes (PluginProcessor& processor)
    {
        // A lane counts as loaded once it has at least one articulation.
        int lanes = 0;
        for (int lane = 0; lane < 10; ++lane)
            if (processor.sampleManager.getNumArticulations (lane) > 0)
                ++lanes;
        return lanes;
    }

    juce::File samplesFolder;
};
} // namespace

TEST_F (PackLoading, WithoutAPackSamplesAreMissingAndNoLoadStarts)
{
    // The second pass keeps other.qpak from the first and adds a directory named samples.qpak.
    // Neither the wrongly named pack nor the directory counts, so no load thread is made.
    for (bool folderNamedLikeThePack : { false, true })
    {
        SCOPED_TRACE (folderNamedLikeThePack ? "folder named samples.qpak" : "empty folder");
        if (folderNamedLikeThePack)
            ASSERT_TRUE (pack ("samples.qpak").createDirectory());
        ASSERT_TRUE (LanePackBuilder::write (pack ("other.qpak"), kitNames()));

        auto processor = TestEnvironment::createProcessor();
        EXPECT_TRUE (processor->samplesMissing.load());
        EXPECT_FALSE (processor->loadingInProgress.load());
        EXPECT_EQ (processor->backgroundLoadThread, nullptr);
    }
}

TEST_F (PackLoading, APackOrItsPartsLoadEveryLaneInTheBackground)
{
    for (bool asParts : { false, true })
    {
        SCOPED_TRACE (asParts ? "parts" : "single pack");
        samplesFolder.deleteRecursively();
        samplesFolder.createDirectory();

        auto names = kitNames();
        if (asParts)
        {
            juce::StringArray first, second;
            // Even indexes go to the first part and odd ones to the second, so each folder's
            // entries are split across both parts.
            for (int i = 0; i < names.size(); ++i)
                (i % 2 == 0 ? first : second).add (names[i]);
            ASSERT_TRUE (LanePackBuilder::write (pack ("samples_0.qpak"), first));
            ASSERT_TRUE (LanePackBuilder::write (pack ("samples_1.qpak"), second));
        }
        else
        {
            ASSERT_TRUE (LanePackBuilder::write (pack ("samples.qpak"), names));
        }

        auto processor = TestEnvironment::createProcessor();
        EXPECT_FALSE (processor->samplesMissing.load());
        // The processor starts the load itself on construction, and samplesMissing is already
        // false before the load ends.
        ASSERT_NE (processor->backgroundLoadThread, nullptr);
        waitForLoad (*processor);

        EXPECT_FALSE (processor->samplesMissing.load());
        EXPECT_EQ (processor->packReaders.size(), asParts ? 2u : 1u);
        EXPECT_EQ (countLoadedLanes (*processor), 10);
        EXPECT_EQ (processor->sampleManager.getLaneVariationName (4), "Tom");
        EXPECT_EQ (processor->sampleManager.getLaneVariationName (9), "Perc");
        EXPECT_EQ (processor->sampleManager.loadProgress.load(), 1.0f);
        // 40 filled slots: ten lanes, each with 2 layers by 2 round robins.
        EXPECT_EQ (processor->sampleManager.getNumFilledSlots(), 10 * 4);
        EXPECT_NE (processor->sampleManager.getSampleForTrigger (5, 0, 100).sound, nullptr);
    }
}

TEST_F (PackLoading, PackFilesAndPartSeriesAreLoggedLineByLine)
{
    // One processor serves every case. Each case rebuilds the folder and calls loadSamplePacks
    // directly.
    auto processor = TestEnvironment::createProcessor(); // no pack yet: nothing loads
    const auto two = juce::StringArray ({ "1 Kick/A/Hit_V1_RR1.wav", "1 Kick/A/Hit_V2_RR1.wav" });
    const auto one = juce::StringArray ({ "2 Snare/B/Hit_V1_RR1.wav" });

    struct Case
    {
        const char* what;
        std::function<void()> makeFiles;
        juce::StringArray expectedLines;
        juce::StringArray absentStarts;
        size_t readers;
    };

    // Each case gives its files, the exact log lines it needs, the line starts it forbids and how
    // many pack readers should remain.
    const Case cases[] = {
        { "parts 0, 1 and 3: the series ends at the gap",
          [&] {
              LanePackBuilder::write (pack ("samples_0.qpak"), two);
              LanePackBuilder::write (pack ("samples_1.qpak"), one);
              // Part 3 comes after the gap at 2, so only parts 0 and 1 load: 2 + 1 = 3 samples
              // from 2 readers.
              LanePackBuilder::write (pack ("samples_3.qpak"), one);
          },
          { "Loaded pack 0: samples_0.qpak (2 entries, 0.0 MB)", "Loaded pack 1: samples_1.qpak (1 entries, 0.0 MB)",
            "Loading samples from 2 pack file(s)...", "Pack loading complete: 3 samples, 0 MB" },
          { "Loaded pack 3", "Loaded pack 2", "Failed" },
          2 },
        { "a single pack beside parts is ignored",
          [&] {
              LanePackBuilder::write (pack ("samples.qpak"), two);
              // When parts exist the single pack is not opened, so only part 0's one entry loads.
              LanePackBuilder::write (pack ("samples_0.qpak"), one);
          },
          { "Loaded pack 0: samples_0.qpak (1 entries, 0.0 MB)", "Loading samples from 1 pack file(s)..." },
          { "Loaded pack:", "Loaded pack 1" },
          1 },
        { "a corrupt part does not end the series",
          [&] {
              // The failed part 0 is logged and skipped, and part 1 still loads, leaving one
              // reader.
              LanePackBuilder::writeCorrupt (pack ("samples_0.qpak"));
              LanePackBuilder::write (pack ("samples_1.qpak"), two);
          },
          { "Failed to open pack file: samples_0.qpak", "Loaded pack 1: samples_1.qpak (2 entries, 0.0 MB)" },
          { "No valid pack files found" },
          1 },
        { "only corrupt parts",
          [&] {
              // When every part fails, the "No valid pack files found" line appears and no loading
              // starts.
              LanePackBuilder::writeCorrupt (pack ("samples_0.qpak"));
              LanePackBuilder::writeCorrupt (pack ("samples_1.qpak"));
          },
          { "Failed to open pack file: samples_0.qpak", "Failed to open pack file: samples_1.qpak",
            "No valid pack files found" },
          { "Loading samples from" },
          0 },
        { "a single pack",
          [&] { LanePackBuilder::write (pack ("samples.qpak"), two); },
          { "Loaded pack: samples.qpak (2 entries, 0.0 MB)", "Loading samples from 1 pack file(s)...",
            "Pack loading complete: 2 samples, 0 MB" },
          {},
          1 },
        { "only a corrupt single pack",
          [&] { LanePackBuilder::writeCorrupt (pack ("samples.qpak")); },
          { "Failed to open pack file: samples.qpak" },
          { "No valid pack files found", "Loading samples from" },
          0 },
        { "no pack at all",
          [] {},
          { "Pack file not found: samples.qpak" },
          { "No valid pack files found" },
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        samplesFolder.deleteRecursively();
        samplesFolder.createDirectory();
        c.makeFiles();

        LogCapture log;
        // Always passed samples.qpak's path; the part files are found beside it.
        processor->loadSamplePacks (pack ("samples.qpak"));

        const auto lines = log.getLines();
        for (const auto& expected : c.expectedLines)
            EXPECT_TRUE (lines.contains (expected)) << expected << "\nlogged:\n" << lines.joinIntoString ("\n");
        for (const auto& absent : c.absentStarts)
            EXPECT_FALSE (log.hasLineStartingWith (absent)) << absent;
        EXPECT_EQ (processor->packReaders.size(), c.readers);
    }
}

TEST_F (PackLoading, PackSizesAreLoggedInMegabytesWithOneDecimal)
{
    auto processor = TestEnvironment::createProcessor();

    // 10485760 bytes are 10 × 1048576 and 1572864 bytes are 1.5 × 1048576, so with 1048576 bytes
    // to the megabyte the logs read 10.0 MB and 1.5 MB.
    for (auto size : { (juce::int64) 10485760, (juce::int64) 1572864 })
    {
        SCOPED_TRACE (size);
        const auto file = pack ("samples.qpak");
        ASSERT_TRUE (LanePackBuilder::write (file, { "1 Kick/A/Hit_V1_RR1.wav" }));
        {
            // Pads the written pack with zero bytes up to the exact target size; the pack still
            // reads as one entry.
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            out.setPosition (file.getSize());
            out.writeRepeatedByte (0, (size_t) (size - file.getSize()));
        }
        ASSERT_EQ (file.getSize(), size);

        LogCapture log;
        processor->loadSamplePacks (file);
        const auto expected = size == 10485760 ? "Loaded pack: samples.qpak (1 entries, 10.0 MB)"
                                               : "Loaded pack: samples.qpak (1 entries, 1.5 MB)";
        EXPECT_TRUE (log.getLines().contains (expected)) << log.getLines().joinIntoString ("\n");
    }
}

TEST_F (PackLoading, ASamplesFolderWhosePacksAllFailToOpenCountsAsMissing)
{
    for (bool asParts : { false, true })
    {
        SCOPED_TRACE (asParts ? "parts" : "single pack");
        samplesFolder.deleteRecursively();
        samplesFolder.createDirectory();
        // The corrupt file is found, so a load thread still starts; only after it fails do
        // samplesMissing and the empty lanes show.
        LanePackBuilder::writeCorrupt (pack (asParts ? "samples_0.qpak" : "samples.qpak"));

        auto processor = TestEnvironment::createProcessor();
        ASSERT_NE (processor->backgroundLoadThread, nullptr);
        waitForLoad (*processor);

        EXPECT_TRUE (processor->samplesMissing.load());
        EXPECT_EQ (countLoadedLanes (*processor), 0);
    }
}

TEST_F (PackLoading, ReloadWithoutAPackKeepsTheLoadedSamples)
{
    ASSERT_TRUE (LanePackBuilder::write (pack ("samples.qpak"), kitNames()));
    auto processor = TestEnvironment::createProcessor();
    waitForLoad (*processor);
    ASSERT_EQ (countLoadedLanes (*processor), 10);

    pack ("samples.qpak").deleteFile();
    LogCapture log;
    // With the pack gone, the reload logs that it is absent, marks samples as missing and starts
    // no load, but the lanes from the first load stay playable.
    processor->reloadSamples();

    EXPECT_TRUE (processor->samplesMissing.load());
    EXPECT_FALSE (processor->loadingInProgress.load());
    EXPECT_TRUE (log.getLines().contains ("No sample pack found at: " + pack ("samples.qpak").getFullPathName()));
    EXPECT_EQ (countLoadedLanes (*processor), 10);
    EXPECT_NE (processor->sampleManager.getSampleForTrigger (0, 0, 100).sound, nullptr);
}

TEST_F (PackLoading, ReloadReplacesTheSamplesWhileVoicesKeepTheOldOnes)
{
    ASSERT_TRUE (LanePackBuilder::write (pack ("samples.qpak"), kitNames(), 100000));
    auto processor = TestEnvironment::createProcessor();
    waitForLoad (*processor);

    // Velocity 100 on lane 0 picks layer 2, round robin 1, as the entry name shows.
    auto voice = processor->sampleManager.getSampleForTrigger (0, 0, 100);
    ASSERT_NE (voice.sound, nullptr);
    EXPECT_EQ (voice.sound->getEntryName(), "1 Kick/Kick/Hit_V2_RR1.wav");

    // The old pack is gone from disk and from the processor; the voice's sound still has it open.
    pack ("samples.qpak").deleteFile();
    // The new kit is a part series whose variation folders end in " New", so lane 0's variation
    // name becomes "Kick New".
    ASSERT_TRUE (LanePackBuilder::write (pack ("samples_0.qpak"), kitNames (" New")));

    LogCapture log;
    processor->reloadSamples();
    // samplesMissing is cleared as soon as the reload finds the part, before its load ends.
    EXPECT_FALSE (processor->samplesMissing.load());
    waitForLoad (*processor);

    EXPECT_TRUE (log.getLines().contains ("Samples reloaded from: " + samplesFolder.getFullPathName()));
    EXPECT_EQ (processor->sampleManager.getLaneVariationName (0), "Kick New");
    EXPECT_EQ (countLoadedLanes (*processor), 10);

    // The old SampleRef still reads block 0 through its own pack reader, whose pack file is the
    // deleted samples.qpak, after the processor has moved to the new pack.
    const auto block = voice.sound->getBlock (0);
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (block->samples.getNumChannels(), 6);
    EXPECT_EQ (voice.sound->getPackReader()->getPackFile(), pack ("samples.qpak"));
}

TEST_F (PackLoading, AReloadRequestedWhileALoadRunsIsDropped)
{
    ASSERT_TRUE (LanePackBuilder::write (pack ("samples.qpak"), kitNames()));
    auto processor = TestEnvironment::createProcessor();
    waitForLoad (*processor);

    // Hold the first reload inside its pack loading.
    juce::WaitableEvent inside, release;
    // Only the first matching line parks the thread that logs it; the exchange lets the load's
    // second "Loading samples from" line pass.
    std::atomic<bool> hold { true };
    LogCapture log ([&] (const juce::String& line)
    {
        if (line.startsWith ("Loading samples from") && hold.exchange (false))
        {
            inside.signal();
            release.wait (10000);
        }
    });

    processor->reloadSamples();
    ASSERT_TRUE (inside.wait (10000));
    EXPECT_TRUE (processor->loadingInProgress.load());

    // Issued while the first reload is parked with loadingInProgress set; the counts below show
    // that it starts no second load.
    processor->reloadSamples();
    release.signal();
    waitForLoad (*processor);

    EXPECT_EQ (log.countLinesStartingWith ("Samples reloaded from: "), 1);
    EXPECT_EQ (log.countLinesStartingWith ("Loading samples from"), 2) << "one load: the manager's and the processor's line";
    EXPECT_EQ (countLoadedLanes (*processor), 10);
}

TEST_F (PackLoading, DestroyingTheProcessorMidLoadEndsTheLoad)
{
    ASSERT_TRUE (LanePackBuilder::write (pack ("samples.qpak"), kitNames()));

    // Hold the load until the destructor asks the load thread to stop.
    juce::WaitableEvent inside;
    LogCapture log ([&] (const juce::String& line)
    {
        if (line.startsWith ("Loading samples from 1 pack file(s)"))
        {
            inside.signal();
            // Sleeps in 1 ms steps, for up to 10 s, until the thread is told to exit, which
            // happens when the processor is destroyed.
            for (int i = 0; i < 10000 && ! juce::Thread::currentThreadShouldExit(); ++i)
                juce::Thread::sleep (1);
        }
    });

    auto processor = TestEnvironment::createProcessor();
    ASSERT_TRUE (inside.wait (10000));
    // Destroys the processor while its load thread is parked mid-load; no completion line or lane
    // line may follow.
    processor.reset();

    EXPECT_FALSE (log.hasLineStartingWith ("Pack loading complete"));
    EXPECT_FALSE (log.hasLineStartingWith ("Loaded lane"));
}

TEST_F (PackLoading, TheProcessorsVelocityMappingsChooseTheLayers)
{
    // The embedded mappings give the demo ride's Bell the bounds 36, 73, 111, 121, 127; another
    // ride variation splits velocity evenly (121 x 5 / 128 = 4).
    juce::StringArray names;
    // Five Bell layers with one round robin each, for two ride variations in the same lane folder.
    for (auto* variation : { "Demo Ride", "Other Ride" })
        for (int layer = 1; layer <= 5; ++layer)
            names.add (juce::String ("5 Ride/") + variation + "/Hit_Bell_V" + juce::String (layer) + "_RR1.wav");
    ASSERT_TRUE (LanePackBuilder::write (pack ("samples.qpak"), names));

    auto processor = TestEnvironment::createProcessor();
    waitForLoad (*processor);
    auto& manager = processor->sampleManager;

    ASSERT_TRUE (manager.loadLaneVariation (5, "Demo Ride", false));
    // Each of the bounds 36, 73, 111, 121 and 127 is the top velocity of its layer: 36 is layer 0
    // and 37 is layer 1, 121 is layer 3 and 122 is layer 4.
    EXPECT_EQ (manager.getSampleForTrigger (5, 0, 121).velocityLayer, 3);
    EXPECT_EQ (manager.getSampleForTrigger (5, 0, 122).velocityLayer, 4);
    EXPECT_EQ (manager.getSampleForTrigger (5, 0, 36).velocityLayer, 0);
    EXPECT_EQ (manager.getSampleForTrigger (5, 0, 37).velocityLayer, 1);

    ASSERT_TRUE (manager.loadLaneVariation (5, "Other Ride", false));
    // These agree with the split 121 × 5 / 128 = 4: likewise 37 × 5 / 128 = 185 / 128 = 1 and 25 ×
    // 5 / 128 = 125 / 128 = 0.
    EXPECT_EQ (manager.getSampleForTrigger (5, 0, 121).velocityLayer, 4);
    EXPECT_EQ (manager.getSampleForTrigger (5, 0, 37).velocityLayer, 1);
    EXPECT_EQ (manager.getSampleForTrigger (5, 0, 25).velocityLayer, 0);
}
