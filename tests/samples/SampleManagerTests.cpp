/*
 * Tests how SampleManager builds lanes from packs made with LanePackBuilder::grid. It covers which
 * lane folders feed which lanes, how variations and articulations are ordered, and how the
 * velocity layer is chosen, either by an even split or by bounds from hooks. It also covers
 * round-robin rotation and how holes in the grid are filled. Further tests cover reloading one
 * lane, superseded and stopped loads, and hits that answer with nothing while the lock is busy.
 * The rest check byte accounting and that sounds held by voices outlive a reload. Each test loads
 * a pack through the fixture and reads the results back through getSampleForTrigger and the lane
 * queries.
 */
#include "support/LogCapture.h"
#include "support/SampleManagerFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using SampleManagerTest = SampleManagerFixture;

// Lane indices used below. A folder numbered N feeds lane N-1. The shared folders "4 Tom A" and "7
// Percussion" feed tom1 and tom2, and perc1 to perc3, as the first test shows.
constexpr int kick = 0, snare = 1, hat = 2, tom1 = 3, tom2 = 4, ride = 5, perc1 = 7, perc2 = 8, perc3 = 9;

using LanePackBuilder::grid;
} // namespace

TEST_F (SampleManagerTest, SharedLaneFoldersFeedEveryLaneWhichChoosesItsOwnVariation)
{
    manager->loadSampleNameMappings (juce::String()); // alphabetical lists, whatever the embedded table names
    juce::StringArray names;
    names.addArray (grid ("1 Kick/Kick A", "", 1, 1));
    names.addArray (grid ("4 Tom A/Floor", "", 1, 1));
    names.addArray (grid ("4 Tom A/Rack", "", 1, 1));
    names.addArray (grid ("7 Percussion/Shaker", "", 1, 1));
    names.addArray (grid ("7 Percussion/Tambourine", "", 1, 1));
    names.addArray (grid ("9 Unknown/Thing", "", 1, 1));
    loadPack (names);

    EXPECT_EQ (manager->getLaneVariationName (kick), "Kick A");
    // No "2 Snare" folder is present, so the snare lane names no variation and has no
    // articulations.
    EXPECT_EQ (manager->getLaneVariationName (snare), "");
    EXPECT_EQ (manager->getNumArticulations (snare), 0);

    // Lanes fed by a shared folder start on a drum each: the folder's first lane on the lowest
    // variation name, the next lane on the next name, wrapping round when names run out.
    EXPECT_EQ (manager->getLaneVariationName (tom1), "Floor");
    EXPECT_EQ (manager->getLaneVariationName (tom2), "Rack");
    EXPECT_EQ (manager->getLaneVariationName (perc1), "Shaker");
    EXPECT_EQ (manager->getLaneVariationName (perc2), "Tambourine");
    // Only two percussion names exist, so the third lane wraps back to the first one, Shaker.
    EXPECT_EQ (manager->getLaneVariationName (perc3), "Shaker");

    EXPECT_EQ (manager->getVariationNames (tom2).joinIntoString ("|"), "Floor|Rack");
    EXPECT_EQ (manager->getVariationNames (perc3).joinIntoString ("|"), "Shaker|Tambourine");

    // The lane already holds Rack, so the call keeps its sounds and reports success.
    ASSERT_TRUE (manager->loadLaneVariation (tom2, "Rack", false));
    ASSERT_TRUE (manager->loadLaneVariation (perc2, "Tambourine", false));

    EXPECT_EQ (entryOf (manager->getSampleForTrigger (tom1, 0, 100)), "4 Tom A/Floor/Hit_V1_RR1.wav");
    EXPECT_EQ (entryOf (manager->getSampleForTrigger (tom2, 0, 100)), "4 Tom A/Rack/Hit_V1_RR1.wav");
    EXPECT_EQ (entryOf (manager->getSampleForTrigger (perc1, 0, 100)), "7 Percussion/Shaker/Hit_V1_RR1.wav");
    EXPECT_EQ (entryOf (manager->getSampleForTrigger (perc2, 0, 100)), "7 Percussion/Tambourine/Hit_V1_RR1.wav");
    EXPECT_EQ (entryOf (manager->getSampleForTrigger (perc3, 0, 100)), "7 Percussion/Shaker/Hit_V1_RR1.wav");
    // The index is the position in the lane's variation list: Rack is second in "Floor|Rack".
    EXPECT_EQ (manager->getVariationIndex (tom2), 1);
    EXPECT_EQ (manager->getVariationIndex (tom1), 0);
}

TEST_F (SampleManagerTest, ArticulationsAreOrderedIgnoringCase)
{
    juce::StringArray names;
    for (auto* articulation : { "snare", "Drag", "Single" })
        names.addArray (grid ("2 Snare/Maple", articulation, 1, 1));

    // Both loaders order the groups the same way.
    for (bool viaLaneLoad : { false, true })
    {
        SCOPED_TRACE (viaLaneLoad ? "loadLaneVariation" : "loadFromPacks");
        // A fresh manager for each pass, so the second pass cannot reuse lanes the first one
        // loaded.
        manager = std::make_unique<SampleManager> (&streaming);
        loadPack (names);
        if (viaLaneLoad)
        {
            // An empty name returns false and empties the lane, so the next call really loads
            // Maple.
            ASSERT_TRUE (manager->loadLaneVariation (snare, "", false) == false);
            ASSERT_TRUE (manager->loadLaneVariation (snare, "Maple", true));
        }

        ASSERT_EQ (manager->getNumArticulations (snare), 3);
        EXPECT_EQ (entryOf (manager->getSampleForTrigger (snare, 0, 100)), "2 Snare/Maple/Hit_Drag_V1_RR1.wav");
        EXPECT_EQ (entryOf (manager->getSampleForTrigger (snare, 1, 100)), "2 Snare/Maple/Hit_Single_V1_RR1.wav");
        EXPECT_EQ (entryOf (manager->getSampleForTrigger (snare, 2, 100)), "2 Snare/Maple/Hit_snare_V1_RR1.wav");
    }
}

TEST_F (SampleManagerTest, VelocitySplitsEvenlyOverTheLayersPresentWithoutCustomBounds)
{
    juce::StringArray names;
    names.addArray (grid ("1 Kick/Five", "", 5, 1));
    names.addArray (grid ("2 Snare/Three", "", 3, 1));
    names.addArray (grid ("3 Hat/One", "", 1, 1));
    loadPack (names);

    struct Case { int lane, velocity, layer; };
    const Case cases[] = {
        // 5 layers: 1-25, 26-51, 52-76, 77-102, 103-127
        { kick, 1, 0 }, { kick, 25, 0 }, { kick, 26, 1 }, { kick, 51, 1 }, { kick, 52, 2 },
        { kick, 76, 2 }, { kick, 77, 3 }, { kick, 102, 3 }, { kick, 103, 4 }, { kick, 127, 4 },
        // 3 layers: 42 x 3 = 126 < 128, 43 x 3 = 129
        { snare, 42, 0 }, { snare, 43, 1 }, { snare, 85, 1 }, { snare, 86, 2 }, { snare, 127, 2 },
        { hat, 1, 0 }, { hat, 127, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "lane " << c.lane << " velocity " << c.velocity);
        const auto ref = manager->getSampleForTrigger (c.lane, 0, c.velocity);
        EXPECT_EQ (ref.velocityLayer, c.layer);
        // File names number layers from 1, so layer index 2 appears as "_V3_".
        EXPECT_TRUE (entryOf (ref).contains ("_V" + juce::String (c.layer + 1) + "_"));
        EXPECT_EQ (ref.lane, c.lane);
        EXPECT_EQ (ref.articulation, 0);
        EXPECT_EQ (ref.roundRobin, 0);
        EXPECT_EQ (ref.numFrames, 64);
        EXPECT_EQ (ref.sampleRate, 44100.0);
        // getSampleForTrigger leaves the name and group fields of the ref empty.
        EXPECT_TRUE (ref.name.isEmpty() && ref.group.isEmpty());
    }
}

TEST_F (SampleManagerTest, CustomBoundsPickTheLayerAndAreLimitedToTheLayersPresent)
{
    struct Query { juce::String laneFolder, variation, articulation; };
    std::vector<Query> customQueries, boundQueries;

    // Returning true makes the manager use the bounds hook for every group. Both hooks record what
    // they are asked, so the test can check which names reach them.
    manager->hasCustomVelocityLayers = [&] (const juce::String& l, const juce::String& v, const juce::String& a)
    {
        customQueries.push_back ({ l, v, a });
        return true;
    };
    manager->getVelocityLayerBounds = [&] (const juce::String& l, const juce::String& v, const juce::String& a)
    {
        boundQueries.push_back ({ l, v, a });
        // The bounds are upper limits per layer. For example, velocity 36 gives layer 0, 37 gives
        // 1, 121 gives 3 and 122 gives 4. Bell has only 3 layers, so 121 and 122 both land on its
        // top layer, 2.
        return SampleManager::LayerBounds { 36, 73, 111, 121, 127 };
    };

    juce::StringArray names;
    names.addArray (grid ("5 Ride/Bright", "", 5, 1));
    names.addArray (grid ("5 Ride/Bright", "Bell", 3, 1));
    loadPack (names);
    // Groups: 0 = "" (asked for as "Default"), 1 = "Bell".

    struct Case { int articulation, velocity, layer; };
    const Case cases[] = {
        { 0, 36, 0 }, { 0, 37, 1 }, { 0, 73, 1 }, { 0, 74, 2 }, { 0, 111, 2 }, { 0, 112, 3 },
        { 0, 121, 3 }, { 0, 122, 4 }, { 0, 127, 4 },
        { 1, 121, 2 }, { 1, 122, 2 }, { 1, 36, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "articulation " << c.articulation << " velocity " << c.velocity);
        EXPECT_EQ (manager->getSampleForTrigger (ride, c.articulation, c.velocity).velocityLayer, c.layer);
    }

    // The empty articulation is passed to the hook as "Default", and the last bounds query comes
    // from the Bell group.
    ASSERT_FALSE (customQueries.empty());
    EXPECT_EQ (customQueries.front().laneFolder, "5 Ride");
    EXPECT_EQ (customQueries.front().variation, "Bright");
    EXPECT_EQ (customQueries.front().articulation, "Default");
    EXPECT_EQ (boundQueries.back().articulation, "Bell");
}

TEST_F (SampleManagerTest, RoundRobinsRotatePerGroupWhateverTheVelocity)
{
    juce::StringArray names;
    names.addArray (grid ("2 Snare/Maple", "", 2, 3));
    names.addArray (grid ("2 Snare/Maple", "Rim", 1, 2));
    loadPack (names);

    // The velocities jump between both layers, yet the count goes 0, 1, 2, 0 and so on. The
    // counter belongs to the group, not the layer.
    const int velocities[] = { 10, 120, 64, 1, 127, 90, 30 };
    const int expected[] = { 0, 1, 2, 0, 1, 2, 0 };
    for (int i = 0; i < 7; ++i)
    {
        const auto ref = manager->getSampleForTrigger (snare, 0, velocities[i]);
        EXPECT_EQ (ref.roundRobin, expected[i]) << i;
        EXPECT_TRUE (entryOf (ref).endsWith ("_RR" + juce::String (expected[i] + 1) + ".wav")) << entryOf (ref);

        // Another group keeps its own counter.
        EXPECT_EQ (manager->getSampleForTrigger (snare, 1, 100).roundRobin, i % 2) << i;
    }
}

TEST_F (SampleManagerTest, HolesInTheGridPlayTheNearestFilledRoundRobinThenLayer)
{
    // Layer 1: RR1-RR3; layer 2: RR1 only; layer 3: empty; layer 4: RR2 and RR3.
    loadPack ({ "1 Kick/K/Hit_V1_RR1.wav", "1 Kick/K/Hit_V1_RR2.wav", "1 Kick/K/Hit_V1_RR3.wav",
                "1 Kick/K/Hit_V2_RR1.wav", "1 Kick/K/Hit_V4_RR2.wav", "1 Kick/K/Hit_V4_RR3.wav" });

    // 4 layers present: velocity x 4 / 128 -> 1-31, 32-63, 64-95, 96-127; 3 round robins.
    struct Case { int velocity; juce::String expected; };
    const Case cases[] = {
        { 100, "Hit_V4_RR2" }, // layer 3, RR1 empty: RR2 is nearest
        { 40, "Hit_V2_RR1" },  // layer 1, RR2 empty: RR1 is nearest
        { 70, "Hit_V2_RR1" },  // layer 2 empty: layer 1 (lower of the two nearest), its only RR
        { 10, "Hit_V1_RR1" },  // full layer
        { 10, "Hit_V1_RR2" },
        { 100, "Hit_V4_RR3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.velocity);
        const auto ref = manager->getSampleForTrigger (kick, 0, c.velocity);
        ASSERT_NE (ref.sound, nullptr);
        EXPECT_EQ (entryOf (ref), "1 Kick/K/" + c.expected + ".wav");
        // Character 5 is the layer digit after "Hit_V" and the last character is the round-robin
        // digit. For "Hit_V4_RR2" that gives layer 3 and round robin 1.
        EXPECT_EQ (ref.velocityLayer, c.expected.substring (5, 6).getIntValue() - 1);
        EXPECT_EQ (ref.roundRobin, c.expected.getLastCharacters (1).getIntValue() - 1);
    }
}

TEST_F (SampleManagerTest, VariationsFollowTheSampleNamesTableThenTheAlphabet)
{
    // Only lines of the form "display name<tab>folder" map a name. Comment, blank, tab-less and
    // empty-folder lines are skipped, and fields after the second are ignored. The indented "#"
    // line is also not a mapping, since "Kick Beta" keeps its own name below.
    manager->loadSampleNameMappings ("# Kick\n"
                                     "Big Boom\tKick Zeta\r\n"
                                     "  \n"
                                     "No tab here\n"
                                     "Empty folder\t  \n"
                                     "Small Boom\tKick Alpha\tignored field\n"
                                     "   # indented comment\tKick Beta\n");

    juce::StringArray names;
    for (auto* variation : { "kick gamma", "Kick Alpha", "Kick Beta", "Kick Zeta", "Kick delta" })
        names.addArray (grid (juce::String ("1 Kick/") + variation, "", 1, 1));
    // A file without name marks still makes "Only Folders" a variation. An entry with too few path
    // parts adds none.
    names.add ("1 Kick/Only Folders/no marks.wav");
    names.add ("1 Kick/too few tokens");
    loadPack (names);

    EXPECT_EQ (manager->getVariationNames (kick),
               juce::StringArray ({ "Kick Zeta", "Kick Alpha", "Kick Beta", "Kick delta", "kick gamma", "Only Folders" }));
    EXPECT_TRUE (manager->getVariationNames (snare).isEmpty());
    EXPECT_TRUE (manager->getVariationNames (10).isEmpty());
    EXPECT_TRUE (manager->getVariationNames (-1).isEmpty());

    EXPECT_EQ (manager->getSampleDisplayName ("Kick Zeta"), "Big Boom");
    EXPECT_EQ (manager->getSampleDisplayName ("Kick Alpha"), "Small Boom");
    EXPECT_EQ (manager->getSampleDisplayName ("Kick Beta"), "Kick Beta");

    // The lowest name by exact comparison is loaded first ("Kick Alpha" < "Kick Beta" < ... < "kick gamma").
    EXPECT_EQ (manager->getLaneVariationName (kick), "Kick Alpha");
    // Kick Alpha is second in the table-ordered list, so its index is 1.
    EXPECT_EQ (manager->getVariationIndex (kick), 1);
    EXPECT_EQ (manager->getVariationIndex (snare), -1);
    EXPECT_EQ (manager->getVariationIndex (11), -1);

    // An unknown name fails but is still kept as the lane's name, with no articulations and index
    // -1.
    EXPECT_FALSE (manager->loadLaneVariation (kick, "Not In Pack", true));
    EXPECT_EQ (manager->getLaneVariationName (kick), "Not In Pack");
    EXPECT_EQ (manager->getNumArticulations (kick), 0);
    EXPECT_EQ (manager->getVariationIndex (kick), -1);
}

TEST_F (SampleManagerTest, LoadLaneVariationKeepsALoadedLaneAndReloadsAnEmptyOne)
{
    loadPack (grid ("2 Snare/Maple", "", 1, 1));
    const auto before = manager->getSampleForTrigger (snare, 0, 100).sound;
    ASSERT_NE (before, nullptr);

    EXPECT_TRUE (manager->loadLaneVariation (snare, "Maple", false));
    // The same variation with the lane loaded keeps the very same sound object.
    EXPECT_EQ (manager->getSampleForTrigger (snare, 0, 100).sound, before) << "nothing was reloaded";

    // A missing name empties the lane, so asking for Maple again reloads it.
    EXPECT_FALSE (manager->loadLaneVariation (snare, "Gone", false));
    EXPECT_TRUE (manager->loadLaneVariation (snare, "Maple", false));
    EXPECT_NE (manager->getSampleForTrigger (snare, 0, 100).sound, nullptr);

    // Lane indices outside 0 to 9 are rejected.
    EXPECT_FALSE (manager->loadLaneVariation (-1, "Maple", false));
    EXPECT_FALSE (manager->loadLaneVariation (10, "Maple", false));
}

TEST_F (SampleManagerTest, AVariationRequestedBeforeThePacksOpenIsLoadedByThem)
{
    // With no packs open, both requests fail but are stored. The later pack load then honours the
    // hat request and falls back to the default for the missing snare.
    EXPECT_FALSE (manager->loadLaneVariation (hat, "Hat B", true));
    EXPECT_FALSE (manager->loadLaneVariation (snare, "Missing Snare", true));
    EXPECT_EQ (manager->getLaneVariationName (hat), "Hat B");

    LogCapture log;
    juce::StringArray names;
    names.addArray (grid ("3 Hat/Hat A", "", 1, 1));
    names.addArray (grid ("3 Hat/Hat B", "Open", 1, 2));
    names.addArray (grid ("2 Snare/Snare A", "", 1, 1));
    loadPack (names);

    EXPECT_EQ (manager->getLaneVariationName (hat), "Hat B");
    EXPECT_EQ (manager->getLaneVariationName (snare), "Snare A");
    // Hat B's "Open" group has 2 round robins and Snare A has 1, making 3 sounds. Hat A is not
    // loaded.
    EXPECT_EQ (manager->loadedSoundCount.load(), 3);
    EXPECT_EQ (manager->loadProgress.load(), 1.0f);

    const auto lines = log.getLines();
    EXPECT_TRUE (lines.contains ("Loading samples from 1 pack(s) with 4 total entries"));
    EXPECT_TRUE (lines.contains ("Lane 2: using pre-requested variation \"Hat B\""));
    EXPECT_TRUE (lines.contains ("Lane 1: pre-requested variation \"Missing Snare\" not found, using default"));
    EXPECT_TRUE (lines.contains ("Loaded lane 2 variation: Hat B with 1 articulations"));
    EXPECT_TRUE (lines.contains ("Loaded lane 1 variation: Snare A with 1 articulations"));
    EXPECT_TRUE (lines.contains ("Pack loading complete: 3 samples from 1 pack(s)"));
    // The pack has no kick folder, so lane 0 is never loaded.
    EXPECT_FALSE (log.hasLineStartingWith ("Loaded lane 0"));
}

TEST_F (SampleManagerTest, FirstRoundRobinOnlyLoadsTheRR1Files)
{
    loadPack (grid ("1 Kick/B", "", 2, 4));
    ASSERT_TRUE (manager->loadLaneVariation (kick, "", false) == false);
    ASSERT_TRUE (manager->loadLaneVariation (kick, "B", true));

    // There are 2 layers × 4 round robins, but only the 2 round-robin-1 slots are filled.
    EXPECT_EQ (manager->getNumFilledSlots(), 2);
    for (int hit = 0; hit < 4; ++hit)
    {
        // Every hit at velocity 127 picks layer 2. Its later round robins are empty, so the
        // nearest filled one, round robin 1, always plays.
        const auto ref = manager->getSampleForTrigger (kick, 0, 127);
        EXPECT_EQ (ref.roundRobin, 0);
        EXPECT_EQ (entryOf (ref), "1 Kick/B/Hit_V2_RR1.wav");
    }
}

TEST_F (SampleManagerTest, LoadedBytesFollowTheSoundsInTheLanes)
{
    // A 64-frame, 6-channel sound is wholly held by its preload block.
    const juce::uint64 perSound = 64 * 6 * sizeof (float);

    EXPECT_EQ (manager->getLoadedBytes(), 0u);

    juce::StringArray names;
    names.addArray (grid ("1 Kick/A", "", 2, 2));
    names.addArray (grid ("1 Kick/B", "", 1, 1));
    names.addArray (grid ("4 Tom/T", "", 1, 1)); // two lanes: two sounds
    loadPack (names);
    // Kick A holds 2 × 2 sounds and tom1 and tom2 each hold T, making 6. Kick B is not loaded.
    EXPECT_EQ (manager->getLoadedBytes(), 6 * perSound);
    EXPECT_EQ (manager->getNumFilledSlots(), 6);

    ASSERT_TRUE (manager->loadLaneVariation (kick, "B", false));
    // After kick switches to B's single sound, the two tom sounds remain: 3 in all.
    EXPECT_EQ (manager->getLoadedBytes(), 3 * perSound);

    manager->loadFromPacks ({ openPack (grid ("2 Snare/S", "", 1, 1)) });
    // The new packs feed only the snare, so every earlier lane's sounds leave the count.
    EXPECT_EQ (manager->getLoadedBytes(), perSound);
}

TEST_F (SampleManagerTest, OutOfRangeHitsFindNothing)
{
    loadPack (grid ("1 Kick/A", "", 1, 1));

    struct Case { int lane, articulation; };
    // The cases are lanes below and above the range, articulations -1 and 1 on a lane with one
    // group, and the snare lane with no sounds.
    for (auto c : { Case { -1, 0 }, Case { 10, 0 }, Case { kick, -1 }, Case { kick, 1 }, Case { snare, 0 } })
    {
        SCOPED_TRACE (testing::Message() << c.lane << ", " << c.articulation);
        const auto ref = manager->getSampleForTrigger (c.lane, c.articulation, 100);
        EXPECT_EQ (ref.sound, nullptr);
        EXPECT_EQ (ref.lane, -1);
        EXPECT_EQ (ref.velocityLayer, -1);
        EXPECT_EQ (ref.roundRobin, -1);
        EXPECT_EQ (ref.numFrames, 0);
    }
    EXPECT_EQ (manager->getNumArticulations (-1), 0);
    EXPECT_EQ (manager->getNumArticulations (10), 0);
}

TEST_F (SampleManagerTest, ABusyLockAnswersAtOnceWithNothing)
{
    loadPack (grid ("1 Kick/A", "", 1, 1));

    // The custom-layer hook runs while the manager's lock is held: park a hit there.
    juce::WaitableEvent inside, release;
    std::atomic<bool> park { true };
    // The exchange parks only the first call. Later hits, including the busy probe and the final
    // check, pass straight through.
    manager->hasCustomVelocityLayers = [&] (const juce::String&, const juce::String&, const juce::String&)
    {
        if (park.exchange (false))
        {
            inside.signal();
            release.wait (10000);
        }
        return false;
    };

    SampleRef parked;
    std::thread holder ([&] { parked = manager->getSampleForTrigger (kick, 0, 100); });
    ASSERT_TRUE (inside.wait (10000));

    // While the other hit holds the lock, this call does not wait. It returns an empty ref, and
    // the two counts below also read 0.
    const auto busy = manager->getSampleForTrigger (kick, 0, 100);
    EXPECT_EQ (busy.sound, nullptr);
    EXPECT_EQ (busy.lane, -1);
    EXPECT_EQ (manager->getNumArticulations (kick), 0);
    EXPECT_EQ (manager->getNumFilledSlots(), 0);
    EXPECT_EQ (manager->getLoadedBytes(), 64u * 6 * sizeof (float)) << "no lock needed";

    release.signal();
    holder.join();
    EXPECT_NE (parked.sound, nullptr);
    EXPECT_NE (manager->getSampleForTrigger (kick, 0, 100).sound, nullptr);
}

TEST_F (SampleManagerTest, SoundsHeldByVoicesOutliveAReloadAndKeepTheirPackOpen)
{
    auto oldPack = openPack (grid ("1 Kick/Old", "", 1, 1), 100000);
    manager->loadFromPacks ({ oldPack });
    // After oldPack is reset, only the manager's sounds keep the old reader alive, so the expiry
    // of the weak pointer shows when the last sound is gone.
    std::weak_ptr<SamplePackReader> oldReader = oldPack;
    oldPack.reset();

    auto voice = manager->getSampleForTrigger (kick, 0, 100);
    ASSERT_NE (voice.sound, nullptr);

    // The reload replaces the kick lane's sounds, while the voice still holds its ref to the old
    // sound.
    manager->loadFromPacks ({ openPack (grid ("1 Kick/New", "", 1, 1)) });
    EXPECT_EQ (entryOf (manager->getSampleForTrigger (kick, 0, 100)), "1 Kick/New/Hit_V1_RR1.wav");

    // The voice still reads its sound from the old pack, far past the preload.
    EXPECT_FALSE (oldReader.expired());
    const auto block = voice.sound->getBlockSync (70000);
    ASSERT_NE (block, nullptr);
    EXPECT_TRUE (block->valid);

    // Let go sounds are deleted by the streaming thread, and with the last one the old pack.
    voice = {};
    // Waits up to about 5 s for the streaming thread to delete the released sound.
    for (int wait = 0; wait < 1000 && ! oldReader.expired(); ++wait)
        juce::Thread::sleep (5);
    EXPECT_TRUE (oldReader.expired()) << "the last user of the old pack is gone";
}

TEST_F (SampleManagerTest, OfTwoLoadsOfOneLaneOnlyTheLaterInstallsItsSounds)
{
    juce::StringArray names;
    names.addArray (grid ("1 Kick/A", "", 2, 2));
    names.addArray (grid ("1 Kick/B", "", 2, 2));
    loadPack (names);

    // The first load ("A") is held after its first sound while a second load ("B") runs.
    const auto mainThread = std::this_thread::get_id();
    juce::WaitableEvent firstInside, firstRelease;
    std::atomic<int> firstLoadSounds { 0 };
    // Only calls from a thread other than the test thread are held, so the first load of A is
    // parked after its first sound.
    manager->getSampleStartOffsetMs = [&]
    {
        if (std::this_thread::get_id() != mainThread && ++firstLoadSounds == 1)
        {
            firstInside.signal();
            firstRelease.wait (10000);
        }
        return 95;
    };

    ASSERT_TRUE (manager->loadLaneVariation (kick, "B", false));
    std::atomic<bool> firstResult { true };
    std::thread first ([&] { firstResult = manager->loadLaneVariation (kick, "A", false); });
    ASSERT_TRUE (firstInside.wait (10000));

    // This second request for B arrives while A's load is parked, so A's load is superseded.
    ASSERT_TRUE (manager->loadLaneVariation (kick, "B", false));
    firstRelease.signal();
    first.join();

    // The superseded load returns false and installs nothing. The lane ends with B's 2 × 2 sounds.
    EXPECT_FALSE (firstResult.load());
    EXPECT_EQ (firstLoadSounds.load(), 1) << "the superseded load stops at once";
    EXPECT_EQ (manager->getLaneVariationName (kick), "B");
    EXPECT_EQ (manager->getNumFilledSlots(), 4);
    for (int hit = 0; hit < 8; ++hit)
        EXPECT_TRUE (entryOf (manager->getSampleForTrigger (kick, 0, hit * 16)).startsWith ("1 Kick/B/"));
}

TEST_F (SampleManagerTest, ALaneKeepsNamingItsRequestedVariationWhileThePacksLoad)
{
    juce::StringArray names;
    names.addArray (grid ("1 Kick/Kick A", "", 1, 1));
    names.addArray (grid ("1 Kick/Kick B", "", 1, 1));
    names.addArray (grid ("2 Snare/Maple", "", 1, 1));
    loadPack (names);
    ASSERT_TRUE (manager->loadLaneVariation (kick, "Kick B", true));

    // A reload that is still under way (here: stopped before it installed anything) leaves the
    // lane naming the variation it will install, which is what a saved state must hold.
    struct StoppedLoad : juce::Thread
    {
        StoppedLoad (SampleManager& m, std::shared_ptr<SamplePackReader> r) : juce::Thread ("load"), manager (m), reader (r) {}
        void run() override
        {
            // The exit flag is set before loading begins, so loadFromPacks sees a stop request at
            // once and installs nothing. The lanes still keep naming the variations they were
            // going to install.
            signalThreadShouldExit();
            manager.loadFromPacks ({ reader });
        }
        SampleManager& manager;
        std::shared_ptr<SamplePackReader> reader;
    };

    StoppedLoad load (*manager, openPack (names));
    load.startThread();
    ASSERT_TRUE (load.waitForThreadToExit (10000));
    EXPECT_EQ (manager->getLaneVariationName (kick), "Kick B");
    EXPECT_EQ (manager->getLaneVariationName (snare), "Maple");
    EXPECT_EQ (manager->getNumArticulations (kick), 0);

    // A finished load installs it; a lane the new packs no longer feed names nothing.
    juce::StringArray kicksOnly;
    kicksOnly.addArray (grid ("1 Kick/Kick A", "", 1, 1));
    kicksOnly.addArray (grid ("1 Kick/Kick B", "", 1, 1));
    // Kick keeps its earlier request, Kick B. The new packs have no snare folder, so that lane
    // names nothing.
    loadPack (kicksOnly);
    EXPECT_EQ (manager->getLaneVariationName (kick), "Kick B");
    EXPECT_EQ (manager->getNumArticulations (kick), 1);
    EXPECT_EQ (manager->getLaneVariationName (snare), "");
}
