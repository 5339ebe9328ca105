/*
 * Checks the shipped factory content, found under the VORN_FACTORY_LIBRARY path, together with the
 * dice pool embedded in BinaryData. Kits must give each lane its own demo kit variation. Beats
 * must sit in two or three categories, name kits that exist and keep articulations in range. The
 * demo beat must play on every lane and vary across bars, the one mapping must give each slot its
 * own note, and the dice pool must offer playable candidates and reject malformed input.
 */
#include "library/BeatElement.h"
#include "library/DicePool.h"
#include "library/KitFile.h"
#include "library/LibraryNames.h"
#include "library/LibraryXml.h"
#include "library/MidiMappingFile.h"
#include "processor/LaneArticulationNames.h"
#include "samples/SampleManager.h"
#include "tools/demokit/DemoKitPlan.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <set>

// Every file the instrument ships as content, read through the readers the program uses.

namespace
{
juce::File factoryLibrary()
{
    return juce::File (VORN_FACTORY_LIBRARY);
}

juce::Array<juce::File> filesOf (const juce::String& folder, const juce::String& pattern)
{
    // Searches the folder recursively and returns only files whose names match the wildcard
    // pattern.
    return factoryLibrary().getChildFile (folder).findChildFiles (juce::File::findFiles, true, pattern);
}

/** The variation folders the demo kit makes for a lane. */
std::set<juce::String> demoKitVariations (int lane)
{
    // Lanes whose LANE_FOLDER_PREFIXES entries are equal share one set of variation folders.
    std::set<juce::String> names;
    for (const auto& variation : demokit::DemoKitPlan::createDefault().variations)
        if (LANE_FOLDER_PREFIXES[variation.lane] == LANE_FOLDER_PREFIXES[lane])
            names.insert (variation.folder);
    return names;
}

// Counts sounding substeps (velocity above 0) within each step's used substeps, across all bars.
// The flags are OR-ed in, never cleared, so a caller can pass the same flags for every lane and
// collect the result over all of them.
int hitsOnLane (const BeatPattern& pattern, int lane, bool& usesFeel, bool& usesSpread, bool& usesSubsteps)
{
    int hits = 0;
    for (const auto& bar : pattern.bars)
    {
        const auto& l = bar[lane];
        for (int step = 0; step < l.numSteps; ++step)
            for (int k = 0; k < l.numSubsteps[step]; ++k)
            {
                const auto& s = l.substeps[step][k];
                if (s.velocity <= 0.0f)
                    continue;
                ++hits;
                usesFeel |= s.feel != 0.0f;
                usesSpread |= s.spread != 0.0f;
                usesSubsteps |= l.numSubsteps[step] > 1;
            }
    }
    return hits;
}
} // namespace

TEST (FactoryLibrary, KitsGiveEveryLaneADemoKitDrumOfItsOwn)
{
    const auto kits = filesOf ("Kits", "*.kit");
    ASSERT_GE (kits.size(), 3);

    for (const auto& file : kits)
    {
        SCOPED_TRACE (file.getFileName());
        const auto kit = LibraryXml::parseFile (file);
        ASSERT_NE (kit, nullptr);

        // Indexed by each entry's lane number. A lane the file omits stays empty and then fails
        // the count check, and if a lane appears twice the later entry wins.
        juce::String variations[10];
        for (const auto& lane : KitFile::readLanes (*kit))
            variations[lane.lane] = lane.variation;

        for (int lane = 0; lane < 10; ++lane)
        {
            // Count is 0 or 1 because the set holds unique names. The inner loop requires every
            // lane's variation to differ from all lower lanes.
            EXPECT_EQ (demoKitVariations (lane).count (variations[lane]), 1u) << "lane " << lane << ": " << variations[lane];
            for (int other = 0; other < lane; ++other)
                EXPECT_NE (variations[other], variations[lane]) << "lanes " << other << " and " << lane;
        }

        EXPECT_EQ (variations[4], "Black Pearl Tom 2") << "Tom 2 is the floor tom";
    }
}

TEST (FactoryLibrary, BeatsLieInCategoriesAndNameShippedKits)
{
    const auto beats = filesOf ("Beats", "*.beat");
    std::set<juce::String> names, categories;

    for (const auto& file : beats)
    {
        const auto name = LibraryNames::nameOfFile (file, factoryLibrary().getChildFile ("Beats"), 5);
        SCOPED_TRACE (name);
        // The last path part is the beat's name and the first is its category, so a beat at the
        // top of the folder gives the same string for both.
        names.insert (name.fromLastOccurrenceOf ("/", false, false));
        categories.insert (name.upToFirstOccurrenceOf ("/", false, false));

        const auto xml = LibraryXml::parseFile (file);
        ASSERT_NE (xml, nullptr);
        const auto beat = std::make_unique<BeatData> (BeatElement::read (*xml));
        EXPECT_TRUE (beat->hasPattern);
        EXPECT_TRUE (beat->soundDesign.has_value());
        ASSERT_TRUE (beat->drumDetails.has_value());
        EXPECT_EQ (beat->drumDetails->size(), 10u);
        // The beat's kit name must resolve to an existing .kit file in the factory Kits folder.
        EXPECT_TRUE (LibraryNames::findFile (factoryLibrary().getChildFile ("Kits"), beat->kit, ".kit").existsAsFile()) << beat->kit;

        for (const auto& bar : beat->pattern.bars)
            for (int lane = 0; lane < 10; ++lane)
                for (int step = 0; step < LanePattern::maxSteps; ++step)
                    EXPECT_LT ((int) bar[lane].articulation[step], LANE_ARTICULATION_NAMES[lane].count);
    }

    EXPECT_GE (categories.size(), 2u);
    EXPECT_LE (categories.size(), 3u);
    EXPECT_EQ (names.count ("120 Demo Beat"), 1u);
    EXPECT_EQ (names.count ("init"), 1u);
}

TEST (FactoryLibrary, TheDemoBeatGroovesOnAllTenLanesWithFeelSpreadAndSubsteps)
{
    const auto xml = LibraryXml::parseFile (factoryLibrary().getChildFile ("Beats/Grooves/120 Demo Beat.beat"));
    ASSERT_NE (xml, nullptr);
    const auto beat = std::make_unique<BeatData> (BeatElement::read (*xml));

    bool feel = false, spread = false, substeps = false;
    for (int lane = 0; lane < 10; ++lane)
        EXPECT_GT (hitsOnLane (beat->pattern, lane, feel, spread, substeps), 0) << "lane " << lane;
    EXPECT_TRUE (feel);
    EXPECT_TRUE (spread);
    EXPECT_TRUE (substeps);

    // Eight bars that are not all the same.
    int differentBars = 0;
    // Each later bar is compared with bar 0. The break counts a bar once, at its first differing
    // lane, so differentBars can reach at most 7.
    for (int bar = 1; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < 10; ++lane)
            if (! BeatSnapshot::lanesMatch (beat->pattern.bars[bar][lane], beat->pattern.bars[0][lane]))
            {
                ++differentBars;
                break;
            }
    EXPECT_GE (differentBars, 4);
}

TEST (FactoryLibrary, TheFactoryMappingReadsAndIsMarkedFactory)
{
    const auto mappings = filesOf ("Mappings", "*.mapping");
    // Exactly one mapping file is shipped, and it must load through the same reader the program
    // uses.
    ASSERT_EQ (mappings.size(), 1);

    MidiMapping mapping;
    ASSERT_TRUE (MidiMappingFile::read (mapping, mappings[0]));
    const auto xml = LibraryXml::parseFile (mappings[0]);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->getBoolAttribute ("factory"));

    std::set<int> notes;
    for (const auto& slot : mapping.slots)
    {
        // A valid MIDI note is 0..127. Collecting the notes into a set then shows no two slots
        // share one.
        EXPECT_TRUE (juce::isPositiveAndBelow ((int) slot.note.load(), 128)) << slot.id;
        notes.insert (slot.note.load());
    }
    EXPECT_EQ (notes.size(), std::size (mapping.slots)) << "every slot has a note of its own";
}

TEST (DicePoolContent, EveryLaneHasCandidatesInAtLeastThreeBeatsWithPlayableValues)
{
    const auto pool = DicePool::parse (BinaryData::dice_pool_xml, (size_t) BinaryData::dice_pool_xmlSize);
    ASSERT_NE (pool, nullptr);
    EXPECT_GE (pool->getNumBeats(), 16);
    EXPECT_LE (pool->getNumBeats(), 32);

    for (int lane = 0; lane < 10; ++lane)
    {
        SCOPED_TRACE (lane);
        std::set<int> beats;
        // The set counts distinct source beats, so several candidates from one beat count once
        // toward the required three.
        for (const auto& candidate : pool->getCandidates (lane))
        {
            beats.insert (candidate.beat);
            EXPECT_TRUE (candidate.numSteps >= 1 && candidate.numSteps <= 16);
            for (const auto& step : candidate.steps)
            {
                EXPECT_TRUE (step.numSubsteps >= 1 && step.numSubsteps <= 4);
                EXPECT_TRUE (step.articulation >= 0 && step.articulation < LANE_ARTICULATION_NAMES[lane].count);
                for (const auto& s : step.substeps)
                    EXPECT_TRUE (s.velocity >= 0.0f && s.velocity <= 1.0f);
            }
        }
        EXPECT_GE (beats.size(), 3u);
    }
}

TEST (DicePoolContent, ForeignOrBrokenPoolsAreNotPools)
{
    // Expected to be rejected: a foreign root, a root differing only in case, unclosed XML, and
    // null data.
    EXPECT_EQ (DicePool::parse (juce::String ("<Pool><Beat/></Pool>")), nullptr);
    EXPECT_EQ (DicePool::parse (juce::String ("<dicepool/>")), nullptr);
    EXPECT_EQ (DicePool::parse (juce::String ("<DicePool><Beat>")), nullptr);
    EXPECT_EQ (DicePool::parse (nullptr, 0), nullptr);

    // Lanes without an index or without a sounding substep are no candidates; tags other than
    // the root's are matched ignoring case.
    const auto pool = DicePool::parse (juce::String (
        "<DicePool><beat name=\"a\"><PATTERN><bar><lane index=\"2\"><step index=\"0\"><substep index=\"0\" velocity=\"0.5\"/>"
        "</step></lane><Lane><Step index=\"0\"><Substep velocity=\"1\"/></Step></Lane>"
        "<Lane index=\"3\"><Step index=\"0\"><Substep index=\"0\" velocity=\"0\" feel=\"1\"/></Step></Lane></bar></PATTERN></beat></DicePool>"));
    ASSERT_NE (pool, nullptr);
    EXPECT_EQ (pool->getCandidates (2).size(), 1u);
    EXPECT_EQ (pool->getCandidates (0).size(), 0u);
    EXPECT_EQ (pool->getCandidates (3).size(), 0u);
    // Lane 2 has no numSteps attribute and is expected to default to 8. The lane without an index
    // and lane 3, whose only substep is silent, give no candidates.
    EXPECT_EQ (pool->getCandidates (2)[0].numSteps, 8);
}
