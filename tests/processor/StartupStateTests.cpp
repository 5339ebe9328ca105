/*
 * Checks what a newly created processor loads at start-up from the content folder. With the
 * factory library copied in, it loads the default beat and kit, and its patterns and sound design
 * match what BeatElement reads from the beat file. With no beats folder, or with a default beat
 * that does not parse, every name, flag, pattern and parameter is at its default, and the saved
 * state matches that of a processor that found no beat. Helpers read parameters in their own units
 * and turn a processor's state into XML.
 */
#include "support/LibraryContent.h"
#include "support/LibraryFolderFixture.h"

#include "library/BeatElement.h"
#include "library/LibraryXml.h"

#include <gtest/gtest.h>

using namespace LibraryContent;

namespace
{
/** Each test starts a processor of its own over a library it prepares; the fixture's processor
    is the one made before, over an empty library. */
class StartupState : public LibraryFolderFixture
{
protected:
    // The fixture is given the content folder, the place the processor reads at start-up.
    StartupState() : LibraryFolderFixture (PluginProcessor::getContentFolder()) {}

    static void installFactoryLibrary()
    {
        const juce::File library (VORN_FACTORY_LIBRARY);
        ASSERT_TRUE (library.isDirectory()) << library.getFullPathName();
        // Copying makes the factory library the content folder, so a processor created afterwards
        // finds its default beat.
        ASSERT_TRUE (library.copyDirectoryTo (PluginProcessor::getContentFolder()));
    }
};

float plain (PluginProcessor& p, const juce::String& id)
{
    // The raw value is in the parameter's own range, not 0..1.
    return p.parameters.getRawParameterValue (id)->load();
}

float defaultOf (PluginProcessor& p, const juce::String& id)
{
    auto* parameter = p.parameters.getParameter (id);
    // The default is stored normalised, so it is converted into the same range as plain() before
    // any comparison.
    return parameter->convertFrom0to1 (parameter->getDefaultValue());
}

std::unique_ptr<juce::XmlElement> stateOf (PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    // Returns null when the block does not hold XML state, which the callers assert against.
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

void expectFullReset (PluginProcessor& p)
{
    EXPECT_EQ (p.beatName, juce::String());
    EXPECT_EQ (p.kitName, juce::String());
    EXPECT_EQ (p.beatFile, juce::File());
    EXPECT_EQ (p.kitFile, juce::File());
    EXPECT_FALSE (p.kitModified.load());
    EXPECT_FALSE (p.beatModified.load());
    EXPECT_FALSE (p.kitLocked.load());
    EXPECT_FALSE (p.soundDesignLocked.load());
    EXPECT_EQ ((int) p.currentBar, 0);
    EXPECT_EQ ((int) p.playingBar, 0);
    EXPECT_EQ (plain (p, "swing"), 0.0f);
    EXPECT_EQ ((int) p.swingDivision, 2);
    EXPECT_EQ ((float) p.playbackSpeed, 1.0f);

    // Per-lane default articulations and pans, indexed by lane number.
    const int defaultArticulation[] = { 0, 2, 3, 1, 1, 2, 1, 0, 0, 0 };
    const float defaultPan[] = { 0.0f, 0.0f, -0.33f, -0.33f, 0.33f, 0.33f, -0.33f, 0.0f, 0.0f, 0.0f };

    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        {
            const auto& l = p.patterns[bar][lane];
            EXPECT_EQ ((int) l.numSteps, 8);
            // All maxSteps step slots are checked, not just the eight in use, so leftover values
            // past the step count also fail.
            for (int step = 0; step < LanePattern::maxSteps; ++step)
            {
                EXPECT_EQ ((int) l.numSubsteps[step], 1);
                EXPECT_EQ ((int) l.articulation[step], defaultArticulation[lane]);
                for (const auto& s : l.substeps[step])
                    EXPECT_EQ ((float) s.velocity, 0.0f);
            }
        }

    for (auto* id : { "punch", "grit", "bloom", "distress", "saturation", "flanger", "reverb", "reverbType",
                      "masterVolume", "masterTune", "masterPan" })
        EXPECT_EQ (plain (p, id), defaultOf (p, id)) << id;

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        EXPECT_NEAR (plain (p, "pan_" + juce::String (lane)), defaultPan[lane], 1.0e-6);
        EXPECT_EQ (plain (p, "volume_" + juce::String (lane)), defaultOf (p, "volume_" + juce::String (lane)));
        EXPECT_EQ (p.outputRouting[lane].load(), 0);
    }
}
} // namespace

TEST_F (StartupState, ANewProcessorStartsWithTheFactoryDemoBeat)
{
    installFactoryLibrary();
    // Created after the copy, so the library is in place when the processor starts.
    auto p = TestEnvironment::createProcessor();

    EXPECT_EQ (p->beatName, "Grooves/120 Demo Beat");
    EXPECT_EQ (p->kitName, "Factory/Studio Kit");
    EXPECT_TRUE (p->beatFile.existsAsFile());
    EXPECT_FALSE (p->kitModified.load());
    EXPECT_FALSE (p->beatModified.load());
    EXPECT_FALSE (p->kitLocked.load());
    EXPECT_FALSE (p->soundDesignLocked.load());
    EXPECT_FALSE (p->applyingPreset.load());

    for (auto* id : { "masterVolume", "masterTune", "masterPan" })
        EXPECT_EQ (plain (*p, id), defaultOf (*p, id)) << id;

    // The rest is the beat's: its sound design, and its bars as the beat reader reads them.
    const auto beat = LibraryXml::parseFile (p->beatFile);
    ASSERT_NE (beat, nullptr);
    const auto data = std::make_unique<BeatData> (BeatElement::read (*beat));
    ASSERT_TRUE (data->soundDesign.has_value());
    EXPECT_NEAR (plain (*p, "reverb"), data->soundDesign->macros[6], 1.0e-6);
    EXPECT_NEAR (plain (*p, "swing"), data->soundDesign->swingAmount, 1.0e-6);

    // The expected bars come straight from the parsed beat, so the check does not depend on how
    // the processor stores them.
    BeatSnapshot expected;
    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            expected.bars[bar][lane] = data->pattern.bars[bar][lane];
    EXPECT_TRUE (expected.barsMatch (p->patterns));

    // Each lane its own drum: the toms are the rack and the floor tom.
    EXPECT_EQ (p->sampleManager.getLaneVariationName (3), "Black Pearl Tom 1");
    EXPECT_EQ (p->sampleManager.getLaneVariationName (4), "Black Pearl Tom 2");
    EXPECT_EQ (p->kitRef[4], "Black Pearl Tom 2");
}

TEST_F (StartupState, WithoutABeatsFolderEverythingStartsFromItsDefaults)
{
    // A beats folder left behind by another test would change what the fixture's processor loaded.
    ASSERT_FALSE (PluginProcessor::getBeatsFolder().exists());
    expectFullReset (*processor);
}

TEST_F (StartupState, ADefaultBeatThatDoesNotParseIsTreatedAsMissing)
{
    // The XML is cut off with its elements still open, so parsing fails.
    writeBeat ("Grooves/120 Demo Beat", "<Beat kit=\"Factory/Studio Kit\"><Pattern><Bar index=\"0\">");
    auto p = TestEnvironment::createProcessor();
    expectFullReset (*p);

    // Nothing tells the two start-ups apart.
    const auto unreadable = stateOf (*p);
    const auto missing = stateOf (*processor);
    ASSERT_NE (unreadable, nullptr);
    ASSERT_NE (missing, nullptr);
    // Passing false makes attribute order count, so the two states must match in order as well as
    // in content.
    EXPECT_TRUE (unreadable->isEquivalentTo (missing.get(), false));
}
