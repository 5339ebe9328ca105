/*
 * Checks, on a small pack, that the sample manager's trigger lookups and quick queries make no
 * heap calls, including a trigger that meets a busy lock. It also checks that no loader path
 * allocates while the current thread holds the manager's lock. The fixture connects the manager's
 * velocity-layer callbacks to a DevSettings loaded from the processor's settings folder. It then
 * loads kick, ride and percussion hits in three articulations, three layers and two round robins,
 * plus one lone hole sample.
 */
#include "HeapCounter.h"

#include "support/SampleManagerFixture.h"

#include "processor/DevSettings.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
class SampleManagerRealtime : public SampleManagerFixture
{
protected:
    void SetUp() override
    {
        // The processor's own velocity-layer lookups, on the embedded settings.
        devSettings.load (PluginProcessor::getSettingsFolder());
        // Captures this, so the manager's lookups read the fixture's devSettings member loaded
        // just above.
        manager->hasCustomVelocityLayers = [this] (const juce::String& l, const juce::String& v, const juce::String& a)
        {
            return devSettings.hasCustomVelocityLayers (l, v, a);
        };
        manager->getVelocityLayerBounds = [this] (const juce::String& l, const juce::String& v, const juce::String& a)
        {
            return devSettings.getVelocityLayerBounds (l, v, a);
        };

        juce::StringArray names;
        for (auto* folder : { "1 Kick/K", "5 Ride/R", "7 Percussion/P" })
            for (auto* articulation : { "", "_Bell", "_Rim" })
                for (int layer = 1; layer <= 3; ++layer)
                    for (int rr = 1; rr <= 2; ++rr)
                        names.add (juce::String (folder) + "/Hit" + articulation + "_V" + juce::String (layer) + "_RR"
                                   + juce::String (rr) + ".wav");
        names.add ("5 Ride/R/Hit_Hole_V3_RR2.wav"); // a group that is mostly holes
        loadPack (names);
    }

    DevSettings devSettings;
};
} // namespace

TEST_F (SampleManagerRealtime, PickingASampleNeverTouchesTheHeap)
{
    // The references a voice would keep live outside the counted calls.
    std::vector<SampleRef> voices (400);
    for (auto& voice : voices)
        voice = manager->getSampleForTrigger (0, 0, 64);

    long calls = 0;
    int found = 0;
    {
        HeapCounter counter;
        int i = 0;
        // The expected count leaves hits only for 16 lane and articulation pairs, each at all six
        // velocities, so 0 and 128 still find a sound wherever the lane and articulation do; lanes
        // 1, -1 and 10 find none.
        for (int lane : { 0, 5, 7, 8, 9, 1, -1, 10 })
            for (int articulation = -1; articulation <= 4; ++articulation)
                for (int velocity : { 0, 1, 40, 90, 127, 128 })
                {
                    voices[(size_t) i++ % voices.size()] = manager->getSampleForTrigger (lane, articulation, velocity);
                    // Reads back the slot just written, at index i - 1.
                    found += voices[(size_t) (i - 1) % voices.size()].sound != nullptr ? 1 : 0;
                }

        manager->getNumArticulations (5);
        manager->isRoundRobinLoaderRunning();
        manager->getLoadedBytes();
        // Read inside the counter's scope, because calls() returns the live thread tally.
        calls = counter.calls();
    }

    EXPECT_EQ (calls, 0);
    // Lanes 0, 7, 8 and 9 have 3 articulations, the ride 4 (with the holes); 6 velocities each.
    EXPECT_EQ (found, (4 * 3 + 4) * 6);
}

TEST_F (SampleManagerRealtime, ABusyLockReturnsAtOnceWithoutTouchingTheHeap)
{
    juce::WaitableEvent inside, release;
    std::atomic<bool> park { true };
    // Only the first call parks: the exchange turns park false, signals inside and waits up to 10
    // s for release. Later calls return the fixed bounds at once.
    manager->getVelocityLayerBounds = [&] (const juce::String&, const juce::String&, const juce::String&)
    {
        if (park.exchange (false))
        {
            inside.signal();
            release.wait (10000);
        }
        return SampleManager::LayerBounds { 25, 51, 76, 101, 127 };
    };
    // Reports custom layers for every lane, so a trigger can reach the parking bounds callback
    // above.
    manager->hasCustomVelocityLayers = [] (const juce::String&, const juce::String&, const juce::String&) { return true; };

    std::thread holder ([&] { manager->getSampleForTrigger (5, 0, 100); });
    ASSERT_TRUE (inside.wait (10000));

    SampleRef ref;
    long calls = 0;
    {
        HeapCounter counter;
        // Made while the holder thread is parked inside its own trigger; the expectations require
        // an empty reference with lane -1 instead of a wait.
        ref = manager->getSampleForTrigger (5, 0, 100);
        calls = counter.calls();
    }
    release.signal();
    holder.join();

    EXPECT_EQ (calls, 0);
    EXPECT_EQ (ref.sound, nullptr);
    EXPECT_EQ (ref.lane, -1);
}

namespace
{
// Atomic because the watch condition reads it from inside the allocator on any thread, loader
// threads included.
std::atomic<const SampleManager*> watchedManager { nullptr };

// Runs inside the allocator, so it only loads a pointer and asks the manager; it must not
// allocate.
bool watchedLockIsHeld() noexcept
{
    const auto* m = watchedManager.load();
    return m != nullptr && m->isLockHeldByCurrentThread();
}
} // namespace

TEST_F (SampleManagerRealtime, LoadersNeverTouchTheHeapWhileHoldingTheLock)
{
    watchedManager = manager.get();
    HeapCounter::watch (&watchedLockIsHeld);

    // Every loader path: a full load, lane loads with and without round robins 2 to 5, a reload
    // of the playing variation, the round-robin loader, and the readers of names and packs.
    const auto packs = manager->getPacks();
    manager->loadFromPacks (packs);
    EXPECT_TRUE (manager->loadLaneVariation (5, "R", true));
    // Asks for a variation that is not in the pack.
    manager->loadLaneVariation (0, "Missing", true);
    manager->loadLaneVariation (0, "K", false);
    manager->loadLaneVariation (0, "K", false);
    manager->loadRemainingRoundRobins();
    manager->waitForRoundRobinLoader();
    manager->getVariationNames (7);
    manager->getVariationIndex (7);
    manager->getLaneVariationName (5);
    manager->getNumFilledSlots();
    for (int i = 0; i < 20; ++i)
        manager->getSampleForTrigger (i % 10, i % 3, 20 + i * 5);

    // Read while the watch still runs; the condition is withdrawn before the manager pointer is
    // cleared.
    const auto underLock = HeapCounter::watchedCalls();
    HeapCounter::watch (nullptr);
    watchedManager = nullptr;

    EXPECT_EQ (underLock, 0);
    // Lanes 0, 5 and 7 to 9: three articulations of three layers by two round robins, and the hole.
    EXPECT_EQ (manager->getNumFilledSlots(), 5 * 3 * 3 * 2 + 1);
}
