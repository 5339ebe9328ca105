/*
 * Tests how BeatElement writes a beat to XML and reads it back: an exact round trip, writing only
 * the pattern parts that differ from the plain default, the defaults and limits applied to missing
 * or bad input, and the beats embedded in BinaryData. Each test builds its XML either by writing a
 * BeatData with BeatElement::create or by parsing text through LibraryXml::parseText, then reads
 * it with BeatElement::read. The helpers in the anonymous namespace parse, compare lanes field by
 * field, load an embedded resource and count hits.
 */
#include "BinaryData.h"
#include "library/BeatElement.h"
#include "library/LibraryXml.h"

#include <gtest/gtest.h>

namespace
{
// Returns an empty BeatData when the text does not parse, so the failed expectation is recorded
// and the test goes on to its other checks without dereferencing null.
BeatData readText (const char* document)
{
    auto xml = LibraryXml::parseText (document);
    EXPECT_NE (xml, nullptr) << document;
    return xml != nullptr ? BeatElement::read (*xml) : BeatData {};
}

// The plain default as these tests check it: 8 steps, one substep and articulation 0 on every
// step, and no written substep. Every one of the maxSteps slots is checked, not only those below
// numSteps.
void expectPlainDefault (const LanePattern& lane)
{
    EXPECT_EQ ((int) lane.numSteps, 8);
    for (int step = 0; step < LanePattern::maxSteps; ++step)
    {
        EXPECT_EQ ((int) lane.numSubsteps[step], 1);
        EXPECT_EQ ((int) lane.articulation[step], 0);
        for (const auto& s : lane.substeps[step])
            EXPECT_FALSE (BeatElement::isWrittenSubstep (s));
    }
}

// Compares every slot up to maxSteps and maxSubsteps, including slots past numSteps or
// numSubsteps, so unplayed data must survive too. Because these are ASSERTs, the first mismatch
// returns from this helper only, and the calling loop keeps checking the other lanes.
void expectSameLane (const LanePattern& a, const LanePattern& b)
{
    ASSERT_EQ ((int) a.numSteps, (int) b.numSteps);
    for (int step = 0; step < LanePattern::maxSteps; ++step)
    {
        ASSERT_EQ ((int) a.numSubsteps[step], (int) b.numSubsteps[step]) << step;
        ASSERT_EQ ((int) a.articulation[step], (int) b.articulation[step]) << step;
        for (int k = 0; k < LanePattern::maxSubsteps; ++k)
        {
            const auto &x = a.substeps[step][k], &y = b.substeps[step][k];
            ASSERT_EQ ((float) x.velocity, (float) y.velocity);
            ASSERT_EQ ((float) x.feel, (float) y.feel);
            ASSERT_EQ ((float) x.spread, (float) y.spread);
            ASSERT_EQ ((float) x.tune, (float) y.tune);
        }
    }
}

// Builds the string from exactly `size` bytes of the resource. A missing resource records a
// failure and returns nullptr, so the caller's ASSERT_NE then stops the test.
std::unique_ptr<juce::XmlElement> embedded (const char* name)
{
    int size = 0;
    auto* data = BinaryData::getContentResource (name, size);
    EXPECT_NE (data, nullptr) << name;
    return data != nullptr ? LibraryXml::parseText (juce::String::fromUTF8 (data, size)) : nullptr;
}

// Counts each substep slot with a velocity above zero in every bar, lane and step, whatever
// numSteps or numSubsteps say.
int countHits (const BeatPattern& pattern)
{
    int hits = 0;
    for (auto& bar : pattern.bars)
        for (auto& lane : bar)
            for (auto& step : lane.substeps)
                for (auto& substep : step)
                    hits += substep.velocity > 0.0f ? 1 : 0;
    return hits;
}
} // namespace

TEST (BeatElement, RoundTripsEveryValueExactly)
{
    auto beat = std::make_unique<BeatData>();
    beat->name = "Favorites/Groove 1";
    beat->kit = "Rock/Dry";

    BeatSoundDesign sound;
    // Float literals stored as doubles; the read-back check casts to float, so 0.1f, widened to
    // about 0.10000000149, must come back as 0.1f again.
    const double macros[] = { 0.1f, 0.2f, 0.7f, 0.0, 1.0, 0.33f, 0.999f };
    std::copy (std::begin (macros), std::end (macros), sound.macros);
    sound.reverbType = 3;
    sound.reverbIRName = "Hall";
    sound.swingAmount = 0.42f;
    sound.swingDivision = 1;
    sound.playbackSpeed = 0.5;
    beat->soundDesign = sound;

    beat->drumDetails.emplace();
    // Lanes are pushed from 9 down to 0, so the index-by-index comparison below proves that
    // document order is kept, not lane order.
    for (int lane = 9; lane >= 0; --lane)
    {
        LaneDetails details;
        details.lane = lane;
        for (int i = 0; i < numLaneValueAttributes; ++i)
            details.values[i] = (double) (float) (0.013f * (float) (lane * 15 + i) - 0.9f);
        details.output = lane;
        details.variation = "Var " + juce::String (lane);
        beat->drumDetails->push_back (details);
    }

    // A fixed seed keeps the random pattern the same on every run.
    juce::Random random (1234);
    for (auto& bar : beat->pattern.bars)
        for (auto& lane : bar)
        {
            lane.numSteps = 1 + random.nextInt (16);
            for (int step = 0; step < LanePattern::maxSteps; ++step)
            {
                lane.numSubsteps[step] = 1 + random.nextInt (4);
                lane.articulation[step] = random.nextInt (4);
                for (auto& s : lane.substeps[step])
                {
                    // About one substep in three is left untouched, so the pattern mixes written
                    // and unwritten substeps.
                    if (random.nextInt (3) == 0)
                        continue;
                    s.velocity = random.nextFloat();
                    s.feel = random.nextFloat() * 2.0f - 1.0f;
                    // Half the spreads are exactly zero, so zero and non-zero spreads both go
                    // through the writer.
                    s.spread = random.nextInt (2) == 0 ? 0.0f : random.nextFloat() - 0.5f;
                    // Tune runs from 0 down to just above −1, so negative values are exercised.
                    s.tune = -random.nextFloat();
                }
            }
        }

    const auto text = BeatElement::create (*beat)->toString();
    const auto xml = LibraryXml::parseText (text);
    ASSERT_NE (xml, nullptr);
    const auto back = std::make_unique<BeatData> (BeatElement::read (*xml));

    EXPECT_EQ (xml->getStringAttribute ("name"), "Favorites/Groove 1");
    EXPECT_EQ (back->kit, "Rock/Dry");
    ASSERT_TRUE (back->soundDesign.has_value());
    for (int i = 0; i < BeatSoundDesign::numMacros; ++i)
        EXPECT_EQ ((float) back->soundDesign->macros[i], (float) macros[i]);
    EXPECT_EQ (back->soundDesign->reverbType, 3);
    EXPECT_EQ (back->soundDesign->reverbIRName, "Hall");
    EXPECT_EQ ((float) back->soundDesign->swingAmount, 0.42f);
    EXPECT_EQ (back->soundDesign->swingDivision, 1);
    EXPECT_EQ (back->soundDesign->playbackSpeed, 0.5);

    ASSERT_TRUE (back->drumDetails.has_value());
    ASSERT_EQ (back->drumDetails->size(), 10u);
    for (size_t n = 0; n < 10; ++n)
    {
        const auto& a = (*beat->drumDetails)[n];
        const auto& b = (*back->drumDetails)[n];
        EXPECT_EQ (b.lane, a.lane);
        EXPECT_EQ (b.variation, a.variation);
        EXPECT_FALSE (b.output.has_value()); // a beat never changes the routing
        // Values come from float parameters; the text carries each float back exactly.
        for (int i = 0; i < numLaneValueAttributes; ++i)
        {
            ASSERT_TRUE (b.values[i].has_value());
            EXPECT_EQ ((float) *b.values[i], (float) *a.values[i]);
        }
    }

    EXPECT_TRUE (back->hasPattern);
    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            expectSameLane (back->pattern.bars[bar][lane], beat->pattern.bars[bar][lane]);
}

TEST (BeatElement, WritesOnlyStepsAndSubstepsThatDifferFromThePlainDefault)
{
    auto beat = std::make_unique<BeatData>();

    // Bar 0, snare: a cleared lane on the snare's default articulation.
    for (int step = 0; step < LanePattern::maxSteps; ++step)
        beat->pattern.bars[0][1].articulation[step] = 2;

    // Bar 1, kick: one silent substep that carries a feel, one step with three empty substeps.
    beat->pattern.bars[1][0].substeps[5][2].feel = 0.2f;
    // Three substeps with no content: the step is written with its numSubsteps and no children.
    beat->pattern.bars[1][0].numSubsteps[9] = 3;
    beat->pattern.bars[1][0].numSteps = 4; // steps beyond the count are written all the same
    beat->pattern.bars[1][0].substeps[12][0].velocity = 1.0f;

    const auto xml = BeatElement::create (*beat);
    EXPECT_EQ (xml->getChildByName ("SoundDesign"), nullptr);
    EXPECT_EQ (xml->getChildByName ("DrumDetails"), nullptr);

    const auto* pattern = xml->getChildByName ("Pattern");
    ASSERT_NE (pattern, nullptr);
    // All 8 bars are written even when their lanes hold nothing, and no SoundDesign or DrumDetails
    // element is written when the beat has none.
    ASSERT_EQ (pattern->getNumChildElements(), 8);

    const auto* snare = pattern->getChildElement (0)->getChildElement (1);
    EXPECT_EQ (snare->getNumChildElements(), 16);
    for (auto* step : snare->getChildIterator())
    {
        EXPECT_EQ (step->getIntAttribute ("articulation"), 2);
        EXPECT_EQ (step->getNumChildElements(), 0);
    }

    const auto* kick = pattern->getChildElement (1)->getChildElement (0);
    EXPECT_EQ (kick->getIntAttribute ("numSteps"), 4);
    // Exactly the three changed steps, in index order: 5, 9 and 12.
    ASSERT_EQ (kick->getNumChildElements(), 3);
    const auto* feelStep = kick->getChildElement (0);
    EXPECT_EQ (feelStep->getIntAttribute ("index"), 5);
    EXPECT_FALSE (feelStep->hasAttribute ("articulation"));
    ASSERT_EQ (feelStep->getNumChildElements(), 1);
    // The feel is 0.2f widened to double, so the text carries the float exactly.
    EXPECT_EQ (feelStep->getChildElement (0)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<Substep index=\"2\" velocity=\"0.0\" feel=\"0.2000000029802322\" spread=\"0.0\" tune=\"0.0\"/>");
    EXPECT_EQ (kick->getChildElement (1)->getIntAttribute ("numSubsteps"), 3);
    EXPECT_EQ (kick->getChildElement (1)->getNumChildElements(), 0);
    EXPECT_EQ (kick->getChildElement (2)->getIntAttribute ("index"), 12);

    for (int lane = 1; lane < 10; ++lane)
        EXPECT_EQ (pattern->getChildElement (1)->getChildElement (lane)->getNumChildElements(), 0);
}

TEST (BeatElement, MissingSoundValuesTakeTheLoadersDefaults)
{
    // The lowercase soundDesign element is matched ignoring case, and the second element's punch
    // is never read. Distress 0.4 lands on macro 3; "nan" counts as missing.
    const auto beat = readText ("<Beat><soundDesign distress=\"0.4\" playbackSpeed=\"3\" swingAmount=\"1.5\" reverbType=\"2x\" punch=\"nan\"/>"
                                "<SoundDesign punch=\"0.1\"/></Beat>");
    ASSERT_TRUE (beat.soundDesign.has_value()); // found ignoring case; the second one is ignored
    const double expected[] = { 0.5, 0.5, 0.5, 0.4, 0.0, 0.0, 0.0 };
    for (int i = 0; i < BeatSoundDesign::numMacros; ++i)
        EXPECT_EQ (beat.soundDesign->macros[i], expected[i]) << SOUND_DESIGN_PARAMETERS[i];
    // "2x" reads as 2. The missing swingDivision becomes 2, and out-of-range speed and swing are
    // kept as written.
    EXPECT_EQ (beat.soundDesign->reverbType, 2);
    EXPECT_EQ (beat.soundDesign->swingDivision, 2);
    EXPECT_EQ (beat.soundDesign->playbackSpeed, 3.0); // limited when applied
    EXPECT_EQ (beat.soundDesign->swingAmount, 1.5);
    EXPECT_FALSE (beat.drumDetails.has_value());
    EXPECT_FALSE (beat.hasPattern);

    // With no sound design element, soundDesign stays empty. The root tag name is not checked when
    // reading the kit.
    EXPECT_FALSE (readText ("<Beat kit=\"K\"/>").soundDesign.has_value());
    EXPECT_EQ (readText ("<Anything kit=\"Rock/Dry\"/>").kit, "Rock/Dry");
}

TEST (BeatElement, DrumDetailsKeepOnlyReadableLanesInDocumentOrder)
{
    // Only lanes 7 and 3 survive. The lowercase "lane", index 10, and the lane without an index
    // are dropped, and the second DrumDetails element is ignored, since lane 0 is absent.
    const auto beat = readText ("<Beat><DrumDetails>"
                                "<Lane index=\"7\" pan=\"0.25\" punch=\"inf\" variation=\"V7\" output=\"4\"/>"
                                "<lane index=\"1\" pan=\"1\"/><Lane index=\"10\"/><Lane pan=\"1\"/>"
                                "<Lane index=\"3\" reverb=\"junk\"/></DrumDetails>"
                                "<DrumDetails><Lane index=\"0\"/></DrumDetails></Beat>");
    ASSERT_TRUE (beat.drumDetails.has_value());
    ASSERT_EQ (beat.drumDetails->size(), 2u);

    const auto& seven = (*beat.drumDetails)[0];
    EXPECT_EQ (seven.lane, 7);
    EXPECT_EQ (seven.values[3], 0.25);               // pan
    EXPECT_FALSE (seven.values[0].has_value());      // an infinite punch counts as missing
    EXPECT_FALSE (seven.values[1].has_value());
    EXPECT_FALSE (seven.output.has_value());
    EXPECT_EQ (seven.variation, "V7");

    const auto& three = (*beat.drumDetails)[1];
    EXPECT_EQ (three.lane, 3);
    EXPECT_EQ (three.values[14], 0.0);               // junk reads as 0, like any number reader
}

TEST (BeatElement, ThePatternStartsFromThePlainDefaultAndSkipsWrongIndexes)
{
    // Only bar 2, lanes 1 to 5 hold readable data. Bar 8, the bar with no index, lane 10, substep
    // index 4, substeps or steps without a valid index, and the lowercase "step" are all skipped.
    const auto beat = readText (
        "<Beat><Pattern>"
        "<Bar index=\"2\"><Lane index=\"1\" numSteps=\"12\">"
        "<Step index=\"3\" numSubsteps=\"2\" articulation=\"2\"><Substep index=\"1\" velocity=\"0.5\" feel=\"-0.25\"/>"
        "<Substep index=\"4\" velocity=\"1\"/><Substep velocity=\"1\"/></Step>"
        "<Step index=\"16\" numSubsteps=\"3\"/><Step index=\"-1\" numSubsteps=\"3\"/><step index=\"4\" numSubsteps=\"3\"/>"
        "<Step index=\"5\"><Substep index=\"0\" velocity=\"nan\" feel=\"7\" spread=\"-1e300\" tune=\"1e300\"/></Step>"
        "<Step index=\"6\" numSubsteps=\"99\" articulation=\"-4\"/>"
        "</Lane><Lane index=\"10\" numSteps=\"3\"/><Lane index=\"2\" numSteps=\"0\"/><Lane index=\"3\" numSteps=\"400\"/>"
        "<Lane index=\"4\" numSteps=\"junk\"/><Lane index=\"5\"/></Bar>"
        "<Bar index=\"8\"><Lane index=\"0\" numSteps=\"3\"/></Bar><Bar><Lane index=\"0\" numSteps=\"3\"/></Bar>"
        "</Pattern></Beat>");

    ASSERT_TRUE (beat.hasPattern);

    // Every lane outside bar 2, lanes 1 to 5, must stay at the plain default, which shows the
    // skipped elements wrote nothing.
    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            if (bar != 2 || lane < 1 || lane > 5)
                expectPlainDefault (beat.pattern.bars[bar][lane]);

    const auto& snare = beat.pattern.bars[2][1];
    EXPECT_EQ ((int) snare.numSteps, 12);
    EXPECT_EQ ((int) snare.numSubsteps[3], 2);
    EXPECT_EQ ((int) snare.articulation[3], 2);
    EXPECT_EQ ((float) snare.substeps[3][1].velocity, 0.5f);
    EXPECT_EQ ((float) snare.substeps[3][1].feel, -0.25f);
    // Substep 0 of step 3 was not in the text, so it stays silent.
    EXPECT_EQ ((float) snare.substeps[3][0].velocity, 0.0f);
    // The lowercase step 4 was skipped, so its numSubsteps of 3 was not applied.
    EXPECT_EQ ((int) snare.numSubsteps[4], 1);

    // Values the sequencer cannot play are brought into its ranges; not-a-number reads 0.
    const auto& odd = snare.substeps[5][0];
    EXPECT_EQ ((float) odd.velocity, 0.0f);
    EXPECT_EQ ((float) odd.feel, 1.0f);
    EXPECT_EQ ((float) odd.spread, -1.0f);
    EXPECT_EQ ((float) odd.tune, 1.0f);
    // A numSubsteps of 99 is limited to 4 and an articulation of −4 to 0.
    EXPECT_EQ ((int) snare.numSubsteps[6], 4);
    EXPECT_EQ ((int) snare.articulation[6], 0);
    // numSteps 0 and junk both become 1, 400 becomes 16, and a missing numSteps becomes 8.
    EXPECT_EQ ((int) beat.pattern.bars[2][2].numSteps, 1);
    EXPECT_EQ ((int) beat.pattern.bars[2][3].numSteps, 16);
    EXPECT_EQ ((int) beat.pattern.bars[2][4].numSteps, 1);  // atoi: junk reads 0
    EXPECT_EQ ((int) beat.pattern.bars[2][5].numSteps, 8);

    // Without a Pattern element, hasPattern is false and every lane stays at the plain default.
    const auto none = readText ("<Beat/>");
    EXPECT_FALSE (none.hasPattern);
    for (auto& bar : none.pattern.bars)
        for (auto& lane : bar)
            expectPlainDefault (lane);
}

TEST (BeatElement, TheEmbeddedDicePoolAndStepFillsReadCleanly)
{
    // Each pool entry must be a Beat with a pattern and at least one hit.
    const auto pool = embedded ("dice_pool_xml");
    ASSERT_NE (pool, nullptr);

    int beats = 0;
    for (auto* child : pool->getChildIterator())
    {
        ASSERT_EQ (child->getTagName(), "Beat");
        const auto beat = std::make_unique<BeatData> (BeatElement::read (*child));
        SCOPED_TRACE (child->getStringAttribute ("name"));
        EXPECT_TRUE (beat->hasPattern);
        EXPECT_GT (countHits (beat->pattern), 0);

        // Nothing in the pool needed a limit: what was read is what the file says.
        const auto again = BeatElement::create (*beat);
        const auto reread = std::make_unique<BeatData> (BeatElement::read (*again));
        for (int bar = 0; bar < PatternStore::numBars; ++bar)
            for (int lane = 0; lane < PatternStore::numLanes; ++lane)
                expectSameLane (reread->pattern.bars[bar][lane], beat->pattern.bars[bar][lane]);
        ++beats;
    }
    // The pool holds between 16 and 32 beats.
    EXPECT_GE (beats, 16);
    EXPECT_LE (beats, 32);

    const auto fills = embedded ("Stepfills_beat");
    ASSERT_NE (fills, nullptr);
    // A beat with only a pattern: the kit is empty and there is no sound design. The hit count and
    // the sampled values pin down what was read.
    const auto beat = std::make_unique<BeatData> (BeatElement::read (*fills));
    EXPECT_TRUE (beat->hasPattern);
    EXPECT_EQ (beat->kit, "");
    EXPECT_FALSE (beat->soundDesign.has_value());
    EXPECT_EQ (countHits (beat->pattern), 790);
    EXPECT_EQ ((int) beat->pattern.bars[0][0].numSteps, 16);
    EXPECT_EQ ((float) beat->pattern.bars[0][0].substeps[4][0].velocity, 0.75f);
    EXPECT_EQ ((int) beat->pattern.bars[0][1].articulation[0], 2);
}
