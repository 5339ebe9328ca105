#include "support/TestEnvironment.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (PluginProcessor, DeclaresMainAndNineAuxiliaryStereoOutputs)
{
    auto processor = TestEnvironment::createProcessor();

    const juce::StringArray expected { "Main", "3/4", "5/6", "7/8", "9/10",
                                       "11/12", "13/14", "15/16", "17/18", "19/20" };

    ASSERT_EQ (processor->getBusCount (false), expected.size());
    EXPECT_EQ (processor->getBusCount (true), 0);

    for (int bus = 0; bus < expected.size(); ++bus)
    {
        SCOPED_TRACE (bus);
        auto* b = processor->getBus (false, bus);
        EXPECT_EQ (b->getName(), expected[bus]);
        EXPECT_EQ (b->getDefaultLayout(), juce::AudioChannelSet::stereo());
        EXPECT_EQ (b->isEnabledByDefault(), bus == 0);
    }
}

TEST (PluginProcessor, SupportsOnlyStereoMainWithStereoOrDisabledAuxiliaries)
{
    auto processor = TestEnvironment::createProcessor();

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
    EXPECT_DOUBLE_EQ (processor->getTailLengthSeconds(), 0.5);
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_TRUE (processor->hasEditor());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_EQ (processor->getCurrentProgram(), 0);
    EXPECT_TRUE (processor->getProgramName (0).isEmpty());
}
