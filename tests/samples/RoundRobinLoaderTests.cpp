/*
 * Tests the background loader that adds the remaining round robins after a lane variation was
 * loaded with only its first ones. Each test loads a pack and a first-round-robin variation
 * through the fixture. It then installs a LoaderProbe, which counts the sounds made on the loader
 * thread and can park that thread inside the first one. While the loader is parked, a test can
 * restart it, stop it or replace the variation. Afterwards the test checks sound counts, filled
 * slots and the round-robin order that triggers give.
 */
#include "support/SampleManagerFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
constexpr int kick = 0, snare = 1;

using LanePackBuilder::grid;

// True only on a juce::Thread named "RR Loader". Threads JUCE did not start have no current
// juce::Thread, so the check against null comes first.
bool onLoaderThread()
{
    auto* thread = juce::Thread::getCurrentThread();
    return thread != nullptr && thread->getThreadName() == "RR Loader";
}

/** Counts the sounds the loader thread creates and can hold it inside the first one until
    released or asked to stop. */
struct LoaderProbe
{
    std::atomic<int> sounds { 0 };
    std::atomic<bool> holdFirst { false };
    juce::WaitableEvent inside, release;

    void install (SampleManager& manager)
    {
        // The probe only hooks in through this callback, which the manager calls for each sound it
        // creates.
        manager.getSampleStartOffsetMs = [this]
        {
            // Calls from other threads, such as the first-round-robin loads on the test thread,
            // are not counted. The increment runs before holdFirst is checked, so every loader
            // sound is counted even when nothing is held.
            if (onLoaderThread() && ++sounds == 1 && holdFirst.load())
            {
                inside.signal();
                // Waits in 1 ms steps so that either release or a stop request on the loader
                // thread ends the hold. That is how stopRoundRobinLoading can finish a parked
                // loader that was never released.
                while (! release.wait (1) && ! juce::Thread::currentThreadShouldExit())
                {
                }
            }
            return 95;
        };
    }
};

class RoundRobinLoaderTest : public SampleManagerFixture
{
protected:
    /** Loads the pack and then the lane's variation with its first round robin only. */
    void loadFirstRoundRobins (const juce::StringArray& names, int lane, const juce::String& variation)
    {
        loadPack (names);
        // An empty name empties the lane, so the next call reloads it instead of keeping the
        // sounds loadPack installed for the same variation.
        manager->loadLaneVariation (lane, {}, false);
        ASSERT_TRUE (manager->loadLaneVariation (lane, variation, true));
    }

    // Triggers the lowest velocity layer `hits` times and keeps only the file names, so the result
    // shows the round-robin order.
    juce::StringArray rotation (int lane, int articulation, int hits)
    {
        juce::StringArray entries;
        for (int i = 0; i < hits; ++i)
            entries.add (entryOf (manager->getSampleForTrigger (lane, articulation, 10)).fromLastOccurrenceOf ("/", false, false));
        return entries;
    }

    LoaderProbe probe;
};
} // namespace

TEST_F (RoundRobinLoaderTest, NeverStartedIsNotRunningAndWaitReturnsAtOnce)
{
    EXPECT_FALSE (manager->isRoundRobinLoaderRunning());
    manager->waitForRoundRobinLoader();
    EXPECT_FALSE (manager->isRoundRobinLoaderRunning());
}

TEST_F (RoundRobinLoaderTest, AddsRoundRobinsTwoToFiveOfTheLoadedVariation)
{
    juce::StringArray names;
    names.addArray (grid ("1 Kick/A", "", 2, 4));
    names.addArray (grid ("1 Kick/A", "Rim", 1, 2));
    names.addArray (grid ("1 Kick/B", "", 1, 5)); // another variation: never loaded
    loadFirstRoundRobins (names, kick, "A");
    probe.install (*manager);

    EXPECT_EQ (manager->getNumFilledSlots(), 3);
    EXPECT_EQ (rotation (kick, 0, 3), juce::StringArray ({ "Hit_V1_RR1.wav", "Hit_V1_RR1.wav", "Hit_V1_RR1.wav" }));

    manager->loadRemainingRoundRobins();
    manager->waitForRoundRobinLoader();

    EXPECT_FALSE (manager->isRoundRobinLoaderRunning());
    // Each of the 2 plain layers has round robins 2 to 4 (3 sounds each, 6 in all), and the Rim
    // layer adds its round robin 2, giving 7. Variation B adds nothing.
    EXPECT_EQ (probe.sounds.load(), 2 * 3 + 1);
    // Slots filled: 2 layers × 4 round robins, plus the Rim layer's 2.
    EXPECT_EQ (manager->getNumFilledSlots(), 2 * 4 + 2);
    EXPECT_EQ (rotation (kick, 0, 5),
               juce::StringArray ({ "Hit_V1_RR1.wav", "Hit_V1_RR2.wav", "Hit_V1_RR3.wav", "Hit_V1_RR4.wav", "Hit_V1_RR1.wav" }));
    EXPECT_EQ (rotation (kick, 1, 3), juce::StringArray ({ "Hit_Rim_V1_RR1.wav", "Hit_Rim_V1_RR2.wav", "Hit_Rim_V1_RR1.wav" }));
}

TEST_F (RoundRobinLoaderTest, AVariationWithOnlyFirstRoundRobinsGivesNoWork)
{
    loadFirstRoundRobins (grid ("2 Snare/S", "", 3, 1), snare, "S");
    probe.install (*manager);

    manager->loadRemainingRoundRobins();
    manager->waitForRoundRobinLoader();

    // Each slot already holds its only round robin, so the loader creates no sound.
    EXPECT_EQ (probe.sounds.load(), 0);
    EXPECT_EQ (manager->getNumFilledSlots(), 3);
}

TEST_F (RoundRobinLoaderTest, ARestartStopsTheRunningLoaderAndLoadsOnlyWhatIsMissing)
{
    loadFirstRoundRobins (grid ("1 Kick/A", "", 3, 5), kick, "A");
    probe.holdFirst = true;
    probe.install (*manager);

    manager->loadRemainingRoundRobins();
    // The loader is now parked inside its first sound, so the restart below meets a running
    // loader.
    ASSERT_TRUE (probe.inside.wait (10000));
    EXPECT_TRUE (manager->isRoundRobinLoaderRunning());

    // The held loader sees its stop request, installs the sound it made and ends.
    manager->loadRemainingRoundRobins();
    manager->waitForRoundRobinLoader();

    // There are 3 layers with round robins 2 to 5, so 12 sounds. The held sound is installed by
    // the first run and not made again by the second.
    EXPECT_EQ (probe.sounds.load(), 3 * 4) << "no slot is loaded twice";
    EXPECT_EQ (manager->getNumFilledSlots(), 3 * 5);
}

TEST_F (RoundRobinLoaderTest, AStopRequestEndsTheRunBeforeTheNextSound)
{
    loadFirstRoundRobins (grid ("1 Kick/A", "", 5, 5), kick, "A");
    probe.holdFirst = true;
    probe.install (*manager);

    manager->loadRemainingRoundRobins();
    ASSERT_TRUE (probe.inside.wait (10000));

    // The stop returns only after the loader has ended. The probe left its hold because the thread
    // was asked to exit.
    manager->stopRoundRobinLoading();

    EXPECT_FALSE (manager->isRoundRobinLoaderRunning());
    EXPECT_EQ (probe.sounds.load(), 1);
    // The 5 first round robins plus the one sound made before the stop.
    EXPECT_EQ (manager->getNumFilledSlots(), 5 + 1);
}

TEST_F (RoundRobinLoaderTest, SoundsOfAVariationReplacedMeanwhileAreDropped)
{
    juce::StringArray names;
    names.addArray (grid ("1 Kick/A", "", 2, 3));
    names.addArray (grid ("1 Kick/B", "", 2, 3));
    loadFirstRoundRobins (names, kick, "A");
    probe.holdFirst = true;
    probe.install (*manager);

    manager->loadRemainingRoundRobins();
    ASSERT_TRUE (probe.inside.wait (10000));

    // Variation B replaces A while A's loader is parked. After release, the sound it made for A
    // must not land in B's lane.
    ASSERT_TRUE (manager->loadLaneVariation (kick, "B", true));
    probe.release.signal();
    manager->waitForRoundRobinLoader();

    // Only B's 2 first round robins, so the filled-slot count is 2.
    EXPECT_EQ (manager->getNumFilledSlots(), 2);
    for (int hit = 0; hit < 6; ++hit)
        EXPECT_TRUE (entryOf (manager->getSampleForTrigger (kick, 0, hit * 20)).startsWith ("1 Kick/B/"));
}

TEST_F (RoundRobinLoaderTest, WaitingReturnsWhenTheLoaderEnds)
{
    loadFirstRoundRobins (grid ("1 Kick/A", "", 1, 3), kick, "A");
    probe.holdFirst = true;
    probe.install (*manager);

    manager->loadRemainingRoundRobins();
    ASSERT_TRUE (probe.inside.wait (10000));

    // The release comes from another thread while this one is blocked in the wait, so the wait has
    // to return when the loader ends.
    std::thread releaser ([this] { probe.release.signal(); });
    manager->waitForRoundRobinLoader();
    releaser.join();

    EXPECT_FALSE (manager->isRoundRobinLoaderRunning());
    EXPECT_EQ (manager->getNumFilledSlots(), 3);
}

TEST_F (RoundRobinLoaderTest, RunningFlagCanBePolledWhileLoadersAreReplaced)
{
    loadFirstRoundRobins (grid ("1 Kick/A", "", 5, 5), kick, "A");

    std::atomic<bool> done { false };
    std::atomic<int> polls { 0 };
    // Polls the running flag and triggers hits the whole time loaders are started and stopped from
    // two other threads.
    std::thread audio ([&]
    {
        while (! done.load())
        {
            manager->isRoundRobinLoaderRunning();
            manager->getSampleForTrigger (kick, 0, 64);
            ++polls;
        }
    });
    std::thread loadThread ([&]
    {
        for (int i = 0; i < 10; ++i)
            manager->stopRoundRobinLoading();
    });

    for (int i = 0; i < 10; ++i)
        manager->loadRemainingRoundRobins();

    loadThread.join();
    // A final uninterrupted run finishes whatever the earlier stopped runs left, giving 5 layers ×
    // 5 round robins = 25.
    manager->loadRemainingRoundRobins();
    manager->waitForRoundRobinLoader();
    done = true;
    audio.join();

    EXPECT_GT (polls.load(), 0);
    EXPECT_FALSE (manager->isRoundRobinLoaderRunning());
    EXPECT_EQ (manager->getNumFilledSlots(), 25);
}
