/*
 * Tests that check a freshly built PluginProcessor: its output buses and the layouts it accepts,
 * its small overrides, the tempo-sync default for each wrapper type, its parameter pointer tables,
 * its copied mappings and its sample hooks. Each test gets its own processor from
 * TestEnvironment::createProcessor, sometimes for a given wrapper type, so no state passes from
 * one test to the next.
 */
#include "support/TestEnvironment.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (PluginProcessor, DeclaresMainAndNineAuxiliaryStereoOutputs)
{
    auto processor = TestEnvironment::createProcessor();

    // Ten stereo output buses: "Main" first, then pairs named from 3/4 up to 19/20.
    const juce::StringArray expected { "Main", "3/4", "5/6", "7/8", "9/10",
                                       "11/12", "13/14", "15/16", "17/18", "19/20" };

    // ASSERT rather than EXPECT, so the loop below never calls getBus past the last output bus.
    ASSERT_EQ (processor->getBusCount (false), expected.size());
    EXPECT_EQ (processor->getBusCount (true), 0);

    for (int bus = 0; bus < expected.size(); ++bus)
    {
        SCOPED_TRACE (bus);
        auto* b = processor->getBus (false, bus);
        EXPECT_EQ (b->getName(), expected[bus]);
        EXPECT_EQ (b->getDefaultLayout(), juce::AudioChannelSet::stereo());
        // Only the main bus starts enabled; the nine auxiliary buses are off by default.
        EXPECT_EQ (b->isEnabledByDefault(), bus == 0);
    }
}

TEST (PluginProcessor, SupportsOnlyStereoMainWithStereoOrDisabledAuxiliaries)
{
    auto processor = TestEnvironment::createProcessor();

    // Builds a layout with main at index 0 and every auxiliary bus disabled except auxBus. Passing
    // -1 matches no bus, so all auxiliaries stay disabled.
    auto layoutWith = [] (juce::AudioChannelSet main, juce::AudioChannelSet aux, int auxBus)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (main);
        for (int bus = 1; bus < PluginProcessor::numOutputBuses; ++bus)
            layout.outputBuses.add (bus == auxBus ? aux : juce::AudioChannelSet::disabled());
        return layout;
    };

    struct Case { const char* what; juce::AudioProcessor::BusesLayout layout; bool supported; };
    const Case cases[] = {
        { "main stereo, others disabled", layoutWith (juce::AudioChannelSet::stereo(), {}, -1), true },
        { "main stereo, aux 4 stereo", layoutWith (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), 4), true },
        { "main mono", layoutWith (juce::AudioChannelSet::mono(), {}, -1), false },
        { "aux 9 mono", layoutWith (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), 9), false },
        { "no outputs", juce::AudioProcessor::BusesLayout {}, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (processor->isBusesLayoutSupported (c.layout), c.supported);
    }
}

TEST (PluginProcessor, AnswersTheSmallOverrides)
{
    auto processor = TestEnvironment::createProcessor();

    EXPECT_EQ (processor->getName(), "VORN");
    // The tail is half a second.
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), 0.5);
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    // One program, index 0, with an empty name.
    EXPECT_TRUE (processor->getProgramName (0).isEmpty());
}

TEST (PluginProcessor, TempoSyncStartsOnInPluginsAndOffStandalone)
{
    struct Case { juce::AudioProcessor::WrapperType type; bool sync; };
    for (auto c : { Case { juce::AudioProcessor::wrapperType_Standalone, false },
                    Case { juce::AudioProcessor::wrapperType_VST3, true },
                    Case { juce::AudioProcessor::wrapperType_LV2, true } })
    {
        // The wrapper type is traced as its number so a failure shows which case ran.
        SCOPED_TRACE (static_cast<int> (c.type));
        auto processor = TestEnvironment::createProcessor (c.type);
        // syncMode is atomic, so it is read with load(); only the standalone wrapper starts with
        // sync off.
        EXPECT_EQ (processor->syncMode.load(), c.sync);
    }
}

TEST (PluginProcessor, ParameterPointerTablesPointAtTheTreeValues)
{
    auto processor = TestEnvironment::createProcessor();
    auto& tree = processor->parameters;

    const char* macros[] = { "punch", "grit", "bloom", "reverb" };
    // Each macro pointer must be the same address the tree returns for that id, not a copy.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (processor->macroParameterPointers[i], tree.getRawParameterValue (macros[i])) << macros[i];

    EXPECT_EQ (processor->masterTuneParameter, tree.getRawParameterValue ("masterTune"));
    EXPECT_EQ (processor->masterPanParameter, tree.getRawParameterValue ("masterPan"));
    EXPECT_EQ (processor->swingParameter, tree.getRawParameterValue ("swing"));

    // The position of each prefix must match the second index of laneParameterPointers; a lane's
    // id is prefix plus lane number, so prefix 1 on lane 3 is "pan_3".
    const char* prefixes[] = { "volume_", "pan_", "tune_", "punch_", "grit_", "bloom_", "eqLow_", "eqMid_", "eqHi_",
                               "eqLowFreq_", "eqMidFreq_", "eqHiFreq_", "attack_", "sustain_", "tighten_",
                               "reverbLane_", "mute_" };
    for (int lane = 0; lane < 10; ++lane)
    {
        for (int p = 0; p < 17; ++p)
        {
            const auto id = prefixes[p] + juce::String (lane);
            SCOPED_TRACE (id);
            // Checked before the comparison, since getRawParameterValue could also return null for
            // an unknown id.
            ASSERT_NE (processor->laneParameterPointers[lane][p], nullptr);
            EXPECT_EQ (processor->laneParameterPointers[lane][p], tree.getRawParameterValue (id));
        }
    }

    // A write through the tree shows up behind the pointer, in plain units.
    auto* pan = tree.getParameter ("pan_3");
    // setValueNotifyingHost takes a 0..1 value, so the plain -0.5 is converted first.
    pan->setValueNotifyingHost (pan->convertTo0to1 (-0.5f));
    EXPECT_FLOAT_EQ (readParameter (processor->laneParameterPointers[3][lanePan], 0.0f), -0.5f);
    // With a null pointer, readParameter returns the fallback it was given, here 0.3.
    EXPECT_FLOAT_EQ (readParameter (nullptr, 0.3f), 0.3f);
}

TEST (PluginProcessor, CopiesTheDeveloperMappingsAndAnswersTheSampleHooks)
{
    auto processor = TestEnvironment::createProcessor();

    // The live mappings equal the developer settings' ones after construction.
    EXPECT_TRUE (processor->distressMapping.oversampling);
    EXPECT_TRUE (processor->distressMapping.enableCompressor);
    EXPECT_TRUE (processor->saturationMapping.enableSaturation);
    // Each channel-strip range in the live distress and saturation mappings must equal the
    // developer settings' range.
    for (int id = 0; id < numChannelStripParams; ++id)
    {
        EXPECT_EQ (processor->distressMapping.ranges[id].max, processor->devSettings.distressMapping.ranges[id].max) << id;
        EXPECT_EQ (processor->saturationMapping.ranges[id].curve, processor->devSettings.saturationMapping.ranges[id].curve) << id;
    }
    EXPECT_FLOAT_EQ (processor->flangerMapping.ranges[5].min, 8000.0f);

    // A later change in the developer settings does not reach the live copy.
    processor->devSettings.flangerMapping.ranges[5].min = 1.0f;
    // Still 8000 after the developer value changed, so the live mapping holds its own copy.
    EXPECT_FLOAT_EQ (processor->flangerMapping.ranges[5].min, 8000.0f);

    EXPECT_EQ (processor->getSampleStartOffsetMs(), 95);
    processor->devSettings.sampleStartOffsetMs = -20;
    // A negative offset is reported as 0 rather than passed through.
    EXPECT_EQ (processor->getSampleStartOffsetMs(), 0);

    const std::array<int, 5> ride { 36, 73, 111, 121, 127 };
    const std::array<int, 5> evenSplit { 25, 51, 76, 101, 127 };
    // Only the Demo Ride kit has its own layers, and its Normal articulation gets the ride bounds.
    EXPECT_TRUE (processor->hasCustomVelocityLayers ("5 Ride", "Demo Ride", "Bell"));
    EXPECT_EQ (processor->getVelocityLayerBounds ("5 Ride", "Demo Ride", "Normal"), ride);
    EXPECT_FALSE (processor->hasCustomVelocityLayers ("5 Ride", "Other Ride", "Bell"));
    // Kits without custom layers, in any slot, fall back to the evenSplit bounds.
    EXPECT_EQ (processor->getVelocityLayerBounds ("5 Ride", "Other Ride", "Bell"), evenSplit);
    EXPECT_EQ (processor->getVelocityLayerBounds ("2 Snare", "Demo Snare", "Normal"), evenSplit);
}
