/*
 * Tests saving a beat to a .beat file and applying one back to a processor. Each test gets a
 * processor from LibraryFolderFixture, which is pointed at the beats folder. saveBeatAs writes the
 * XML, LibraryXml parses it and BeatElement::read turns it into BeatData. The sound design, lane
 * values and pattern then go into a processor, either through applyAll or through the single apply
 * methods. The checks cover exact round trips, the modified flags, failed saves, range limits on
 * sound design and lane values, and whole-pattern replacement.
 */
#include "library/BeatElement.h"
#include "library/LibraryXml.h"
#include "library/ParameterApplying.h"
#include "processor/PluginProcessor.h"
#include "support/LibraryFolderFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
// Reads the parameter's current value in its own range rather than the normalised 0..1 form, so
// tests compare the numbers a file holds.
float plain (PluginProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// A parse failure is recorded as a non-fatal test failure and a default BeatData is returned
// instead, so callers can still dereference the result.
std::unique_ptr<BeatData> readBeat (const juce::String& document)
{
    auto xml = LibraryXml::parseText (document);
    EXPECT_NE (xml, nullptr);
    return std::make_unique<BeatData> (xml != nullptr ? BeatElement::read (*xml) : BeatData {});
}

/** Applies a beat the way every loader does when no lock is on. */
void applyAll (PluginProcessor& processor, const BeatData& beat)
{
    // Sound design and drum details are optional parts of a beat and are skipped when absent, but
    // the pattern is always applied.
    if (beat.soundDesign.has_value())
        processor.applyBeatSoundDesign (*beat.soundDesign);

    if (beat.drumDetails.has_value())
        for (const auto& lane : *beat.drumDetails)
            processor.applyBeatLaneValues (lane);

    processor.applyBeatPattern (beat.pattern);
}

struct BeatFiles : LibraryFolderFixture
{
    // Every test in this suite works inside the beats folder, which the fixture manages.
    BeatFiles() : LibraryFolderFixture (PluginProcessor::getBeatsFolder()) {}
};

// The fifteen per-lane value prefixes; appending a lane number 0..9 gives ids such as "pan_3".
// Lane volume is left out because a beat does not carry it.
const char* const laneValueIds[] = { "punch_", "grit_", "bloom_", "pan_", "tune_", "eqLow_", "eqMid_", "eqHi_",
                                     "eqLowFreq_", "eqMidFreq_", "eqHiFreq_", "attack_", "sustain_", "tighten_", "reverbLane_" };
} // namespace

TEST_F (BeatFiles, ABeatRoundTripsThroughTheFileIntoAnotherProcessor)
{
    auto& p = *processor;
    const char* macros[] = { "punch", "grit", "bloom", "distress", "saturation", "flanger", "reverb" };
    // Gives each macro a distinct value from 0.113 (i = 0) to 0.713 (i = 6), so values swapped
    // between macros would fail the comparison.
    for (int i = 0; i < 7; ++i)
        setPlainParameter (p, macros[i], 0.1f * (float) (i + 1) + 0.013f);
    setPlainParameter (p, "reverbType", 1.0f);
    p.setSwing (0.37f);
    p.swingDivision = 3;
    p.playbackSpeed = 0.5f;

    // Ranges of -1..1 hold only values a normalised float can carry back exactly.
    for (int lane = 0; lane < 10; ++lane)
        for (int i = 0; i < 15; ++i)
        {
            // Whether a prefix is bipolar is judged from lane 0's range. Bipolar values are
            // multiples of 1/8 from -0.5 to 0.375, for example lane 2, i 3 gives 5/8 - 0.5 =
            // 0.125. Other values step by 0.011, for example lane 1, i 2 gives 0.011 * 17 - 0.0001
            // = 0.1869.
            const auto bipolar = p.parameters.getParameter (juce::String (laneValueIds[i]) + "0")->getNormalisableRange().start < 0.0f;
            setPlainParameter (p, laneValueIds[i] + juce::String (lane),
                      bipolar ? (float) ((lane + i) % 8) / 8.0f - 0.5f : 0.011f * (float) (lane * 15 + i) - 0.0001f);
        }

    // The variation names are checked later in the read BeatData, not in the second processor.
    for (int lane = 0; lane < 10; ++lane)
        p.sampleManager.loadLaneVariation (lane, "Var " + juce::String (lane), true);
    // The saved file is expected to carry the kit as "Rock/Dry", without the " (missing)" suffix.
    p.kitName = "Rock/Dry (missing)";

    // A fixed seed makes the random pattern the same on every run.
    juce::Random random (99);
    for (int bar = 0; bar < 8; ++bar)
        for (int lane = 0; lane < 10; ++lane)
        {
            // Step counts run from 1 to 16. About a quarter of the substeps get a velocity and a
            // feel in -0.5..0.5.
            p.setNumSteps (bar, lane, 1 + random.nextInt (16));
            for (int step = 0; step < 16; ++step)
                for (int k = 0; k < 4; ++k)
                    if (random.nextInt (4) == 0)
                    {
                        p.setSubstepVelocity (bar, lane, step, k, random.nextFloat());
                        p.setSubstepFeel (bar, lane, step, k, random.nextFloat() - 0.5f);
                    }
            // These write straight into the pattern, bypassing the setters, to give one random
            // step three substeps and another articulation 2.
            p.patterns[bar][lane].numSubsteps[random.nextInt (16)] = 3;
            p.patterns[bar][lane].articulation[random.nextInt (16)] = 2;
        }

    // A name with a category is saved in that category's subfolder, and beatName and beatFile then
    // point at the new file.
    ASSERT_TRUE (p.saveBeatAs ("Favorites/Groove 1"));
    const auto file = PluginProcessor::getBeatsFolder().getChildFile ("Favorites/Groove 1.beat");
    EXPECT_EQ (p.beatName, "Favorites/Groove 1");
    EXPECT_EQ (p.beatFile, file);

    const auto xml = LibraryXml::parseFile (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Favorites/Groove 1");
    EXPECT_EQ (xml->getStringAttribute ("kit"), "Rock/Dry");
    const auto* sound = xml->getChildByName ("SoundDesign");
    ASSERT_NE (sound, nullptr);
    // The sound design is expected to store the display name of the impulse response at index
    // reverbType, here 1.
    EXPECT_EQ (sound->getStringAttribute ("reverbIRName"), p.getImpulseResponses()[1].displayName);
    EXPECT_EQ (sound->getIntAttribute ("reverbType"), 1);

    // The saved file is read back and applied to a fresh processor. Every comparison is exact, so
    // each value must survive its text form unchanged.
    const auto beat = BeatElement::read (*xml);
    auto other = TestEnvironment::createProcessor();
    applyAll (*other, beat);

    for (auto* id : macros)
        EXPECT_EQ (plain (*other, id), plain (p, id)) << id;
    EXPECT_EQ (plain (*other, "reverbType"), 1.0f);
    // Swing is set through setSwing but read back as the "swing" parameter.
    EXPECT_EQ (plain (*other, "swing"), 0.37f);
    EXPECT_EQ ((int) other->swingDivision, 3);
    EXPECT_EQ ((float) other->playbackSpeed, 0.5f);

    for (int lane = 0; lane < 10; ++lane)
    {
        for (auto* prefix : laneValueIds)
            EXPECT_EQ (plain (*other, prefix + juce::String (lane)), plain (p, prefix + juce::String (lane))) << prefix << lane;
        EXPECT_EQ ((*beat.drumDetails)[(size_t) lane].variation, "Var " + juce::String (lane));
    }

    for (int bar = 0; bar < 8; ++bar)
        for (int lane = 0; lane < 10; ++lane)
            EXPECT_TRUE (BeatSnapshot::lanesMatch (other->patterns[bar][lane], p.patterns[bar][lane])) << bar << "/" << lane;
}

TEST_F (BeatFiles, SavingMakesTheBeatTheCurrentReference)
{
    // Both flags are raised first, so the test can show that saving clears only the beat flag.
    processor->kitModified = true;
    processor->beatModified = true;

    ASSERT_TRUE (processor->saveBeatAs ("Groove 1"));
    EXPECT_TRUE (PluginProcessor::getBeatsFolder().getChildFile ("User Beats/Groove 1.beat").existsAsFile());
    // A bare name is expected to land in "User Beats", while the file's name attribute keeps the
    // name as passed.
    EXPECT_EQ (processor->beatName, "User Beats/Groove 1");
    // The kit still differs from its own file: only saving the kit clears its flag.
    EXPECT_TRUE (processor->kitModified);
    EXPECT_FALSE (processor->beatModified);

    const auto xml = LibraryXml::parseFile (processor->beatFile);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("name"), "Groove 1");

    // The flag is expected to follow the difference from the saved beat, not the history of edits:
    // restoring velocity 0 clears it again.
    processor->setSubstepVelocity (3, 2, 5, 0, 0.5f);
    processor->updateBeatModified();
    EXPECT_TRUE (processor->beatModified);
    processor->setSubstepVelocity (3, 2, 5, 0, 0.0f);
    processor->updateBeatModified();
    EXPECT_FALSE (processor->beatModified);

    EXPECT_EQ (processor->listBeats(), (juce::StringArray { "User Beats/Groove 1" }));
}

TEST_F (BeatFiles, FailedSavesChangeNothing)
{
    processor->beatName = "Before";
    processor->beatModified = true;

    EXPECT_FALSE (processor->saveBeatAs ("Favorites/??"));

    // A plain file replaces the beats folder so the save cannot create it. The file is deleted
    // afterwards so the later save can succeed.
    PluginProcessor::getBeatsFolder().replaceWithText ("not a folder");
    EXPECT_FALSE (processor->saveBeatAs ("Groove"));
    PluginProcessor::getBeatsFolder().deleteFile();

    // Neither failed save may touch the name, the file or the modified flag.
    EXPECT_EQ (processor->beatName, "Before");
    EXPECT_EQ (processor->beatFile, juce::File());
    EXPECT_TRUE (processor->beatModified);

    // Parent-folder parts are expected to be dropped, keeping the file inside the beats folder
    // under the name "Escape".
    ASSERT_TRUE (processor->saveBeatAs ("../../../Escape"));
    EXPECT_TRUE (processor->beatFile.isAChildOf (PluginProcessor::getBeatsFolder()));
    EXPECT_EQ (processor->beatName, "Escape");
}

TEST_F (BeatFiles, SoundDesignRulesSetEveryValueIntoItsRange)
{
    auto& p = *processor;
    setPlainParameter (p, "punch", 0.9f);
    setPlainParameter (p, "reverb", 0.9f);
    // These non-default values go in first. Each case then expects defaults for every attribute it
    // omits, showing that a sound design resets what it lacks rather than keeping current values.
    p.swingDivision = 0;
    p.playbackSpeed = 2.0f;

    // The last impulse response's display name and its index, as the float the reverbType
    // parameter holds.
    const auto irName = p.getImpulseResponses().back().displayName;
    const auto lastIndex = (float) p.getImpulseResponses().size() - 1.0f;

    struct Case { juce::String attributes; float punch, distress, swing, speed, reverbType; int division; };
    // Rows in order: empty gives defaults; 0.75 speed snaps to 1; out-of-range values clamp (punch
    // 7 to 1, speed 3 to 2, division 9 to 3); NaN punch falls back to 0.5, -inf swing gives 0,
    // zero speed gives 0.5 and division -2 gives 0; a matching IR name wins over reverbType; an
    // unknown name keeps type 1; 999999 clamps to the last index.
    const Case cases[] = {
        { "", 0.5f, 0.0f, 0.0f, 1.0f, 0.0f, 2 },                                      // all missing: defaults
        { "punch=\"0.25\" distress=\"0.75\" swingAmount=\"0.5\" playbackSpeed=\"0.75\" swingDivision=\"1\"",
          0.25f, 0.75f, 0.5f, 1.0f, 0.0f, 1 },   // the speed snaps to 0.5, 1 or 2
        { "punch=\"7\" distress=\"-3\" swingAmount=\"1.5\" playbackSpeed=\"3\" swingDivision=\"9\"", 1.0f, 0.0f, 1.0f, 2.0f, 0.0f, 3 },
        { "punch=\"nan\" swingAmount=\"-inf\" playbackSpeed=\"0\" swingDivision=\"-2\"", 0.5f, 0.0f, 0.0f, 0.5f, 0.0f, 0 },
        { "reverbType=\"1\"", 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 2 },
        { "reverbType=\"1\" reverbIRName=\"" + irName + "\"", 0.5f, 0.0f, 0.0f, 1.0f, lastIndex, 2 },
        { "reverbType=\"1\" reverbIRName=\"No Such Room\"", 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 2 },
        { "reverbType=\"999999\"", 0.5f, 0.0f, 0.0f, 1.0f, lastIndex, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        const auto beat = readBeat ("<Beat><SoundDesign " + c.attributes + "/></Beat>");
        ASSERT_TRUE (beat->soundDesign.has_value());
        p.applyBeatSoundDesign (*beat->soundDesign);
        EXPECT_EQ (plain (p, "punch"), c.punch);
        EXPECT_EQ (plain (p, "distress"), c.distress);
        // Reverb is absent from every row, so it is always expected back at 0 even though it was
        // set to 0.9.
        EXPECT_EQ (plain (p, "reverb"), 0.0f);
        EXPECT_EQ (plain (p, "swing"), c.swing);
        EXPECT_EQ ((float) p.playbackSpeed, c.speed);
        EXPECT_EQ (plain (p, "reverbType"), c.reverbType);
        EXPECT_EQ ((int) p.swingDivision, c.division);
    }
}

TEST_F (BeatFiles, DrumDetailsSnapPresentValuesAndLeaveMissingOnes)
{
    auto& p = *processor;
    setPlainParameter (p, "pan_4", -0.5f);
    setPlainParameter (p, "tune_4", 0.25f);
    setPlainParameter (p, "punch_4", 0.75f);
    setPlainParameter (p, "eqLow_4", 0.125f);
    setPlainParameter (p, "volume_4", 0.3f);

    // Lane 4 mixes a missing pan, an out-of-range tune, a NaN eqLow and a volume. The second Lane,
    // with index 11, lies beyond lanes 0..9.
    const auto beat = readBeat ("<Beat><DrumDetails><Lane index=\"4\" tune=\"-9\" punch=\"0.375\" eqLow=\"nan\" volume=\"1\"/>"
                                "<Lane index=\"11\" pan=\"1\"/></DrumDetails></Beat>");
    for (const auto& lane : *beat->drumDetails)
        p.applyBeatLaneValues (lane);

    EXPECT_EQ (plain (p, "pan_4"), -0.5f);     // missing: unchanged
    EXPECT_EQ (plain (p, "tune_4"), -1.0f);    // limited to the range
    EXPECT_EQ (plain (p, "punch_4"), 0.375f);
    EXPECT_EQ (plain (p, "eqLow_4"), 0.125f);  // not a number: unchanged
    EXPECT_EQ (plain (p, "volume_4"), 0.3f);   // a beat carries no lane volume

    // Direct calls: a present attribute is applied, a missing one ("tune") leaves the value, and
    // an unknown parameter id is expected to be ignored.
    juce::XmlElement lane ("Lane");
    lane.setAttribute ("pan", 0.25);
    applyLaneParameterAttribute (p.parameters, lane, "pan", "pan_4");
    applyLaneParameterAttribute (p.parameters, lane, "tune", "tune_4");
    applyLaneParameterAttribute (p.parameters, lane, "pan", "noSuchParameter");
    EXPECT_EQ (plain (p, "pan_4"), 0.25f);
    EXPECT_EQ (plain (p, "tune_4"), -1.0f);
}

TEST_F (BeatFiles, APatternReplacesAllBarsEvenWhereTheFileIsSilent)
{
    auto& p = *processor;
    p.clearAllBars(); // per-lane default articulations, which a beat does not keep
    // Bar 0 gets a hit that the file does not mention; the file fills only bar 2, lane 0.
    p.setSubstepVelocity (0, 0, 0, 0, 1.0f);

    const auto beat = readBeat ("<Beat><Pattern><Bar index=\"2\"><Lane index=\"0\" numSteps=\"16\">"
                                "<Step index=\"0\"><Substep index=\"0\" velocity=\"1.0\"/></Step></Lane></Bar></Pattern></Beat>");
    p.applyBeatPattern (beat->pattern);

    // Bars and lanes missing from the file are expected to be reset: bar 0's hit is gone,
    // articulations are 0, and an absent lane gets 8 steps.
    EXPECT_EQ ((float) p.patterns[0][0].substeps[0][0].velocity, 0.0f);
    EXPECT_EQ ((int) p.patterns[0][1].articulation[0], 0);
    EXPECT_EQ ((int) p.patterns[2][0].numSteps, 16);
    EXPECT_EQ ((float) p.patterns[2][0].substeps[0][0].velocity, 1.0f);
    EXPECT_EQ ((int) p.patterns[7][9].numSteps, 8);
}
