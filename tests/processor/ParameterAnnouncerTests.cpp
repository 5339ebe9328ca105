#include "support/StubAudioProcessor.h"
#include "support/TestEnvironment.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

/** Runs the announcer's message-thread callbacks when a test says, in the order it says. */
struct ParameterAnnouncerTestAccess
{
    static void handleAsyncUpdate (ParameterAnnouncer& announcer) { announcer.handleAsyncUpdate(); }
    static void timerCallback (ParameterAnnouncer& announcer) { announcer.timerCallback(); }
};

namespace
{
/** Records what a wrapper listening to the processor hears: the last value per parameter. */
struct WrapperListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        const juce::ScopedLock lock (mutex);
        heard[index] = value;
    }

    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> take()
    {
        const juce::ScopedLock lock (mutex);
        return std::exchange (heard, {});
    }

    size_t count()
    {
        const juce::ScopedLock lock (mutex);
        return heard.size();
    }

    juce::CriticalSection mutex;
    std::map<int, float> heard;
};

/** Pumps the message loop until every parameter has been heard, for at most ten seconds. */
std::map<int, float> waitForEveryParameter (WrapperListener& listener, size_t numParameters)
{
    for (int i = 0; i < 1000 && listener.count() < numParameters; ++i)
        TestEnvironment::pumpMessages (10);

    return listener.take();
}

void expectEveryCurrentValue (PluginProcessor& processor, const std::map<int, float>& heard)
{
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (heard.size(), (size_t) parameters.size());

    for (auto* parameter : parameters)
    {
        const auto found = heard.find (parameter->getParameterIndex());
        ASSERT_NE (found, heard.end()) << parameter->getName (100);
        EXPECT_EQ (found->second, parameter->getValue()) << parameter->getName (100);
    }
}

juce::MemoryBlock stateWith (PluginProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    const auto before = parameter->getValue();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    parameter->setValueNotifyingHost (before);
    return block;
}
} // namespace

TEST (ParameterAnnouncer, TheLv2WrapperHearsEveryValueWhenPreparedAndAfterEachRestore)
{
    auto processor = TestEnvironment::createProcessor (juce::AudioProcessor::wrapperType_LV2);
    const auto numParameters = (size_t) processor->getParameters().size();

    // The wrapper starts listening after creating the processor and before preparing it.
    WrapperListener wrapper;
    processor->addListener (&wrapper);

    processor->prepareToPlay (48000.0, 512);
    expectEveryCurrentValue (*processor, waitForEveryParameter (wrapper, numParameters));

    // A restored state announces all of them again, changed or not, at their new values.
    const auto state = stateWith (*processor, "masterVolume", 0.3f);
    processor->setStateInformation (state.getData(), (int) state.getSize());
    const auto heard = waitForEveryParameter (wrapper, numParameters);
    expectEveryCurrentValue (*processor, heard);
    EXPECT_NEAR (processor->parameters.getParameter ("masterVolume")->convertFrom0to1 (
                     heard.at (processor->parameters.getParameter ("masterVolume")->getParameterIndex())),
                 0.3f, 1.0e-6f);

    // The announcement changes nothing.
    juce::MemoryBlock after;
    processor->getStateInformation (after);
    EXPECT_EQ (after, state);

    processor->removeListener (&wrapper);
}

/** One block of the processor's audio callback, as a host's run. */
void runBlock (PluginProcessor& processor)
{
    juce::AudioBuffer<float> buffer (processor.getTotalNumOutputChannels(), 256);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

TEST (ParameterAnnouncer, AHostThatDropsTheFirstRunsMessagesStillHearsEveryValue)
{
    // Ardour runs a new instance once, without reading its messages, before it starts reading
    // them; it does the same right after restoring a state while it loads a session. The values
    // the wrapper sends in that run are lost, so they must come again in a later run.
    auto processor = TestEnvironment::createProcessor (juce::AudioProcessor::wrapperType_LV2);
    const auto numParameters = (size_t) processor->getParameters().size();
    WrapperListener wrapper;
    processor->addListener (&wrapper);

    struct Case { const char* when; std::function<void()> ask; };
    const auto state = stateWith (*processor, "masterVolume", 0.3f);
    for (const auto& c : { Case { "instantiation", [&] { processor->prepareToPlay (48000.0, 256); } },
                           Case { "restore", [&] { processor->setStateInformation (state.getData(), (int) state.getSize()); } } })
    {
        SCOPED_TRACE (c.when);
        c.ask();
        ASSERT_EQ (waitForEveryParameter (wrapper, numParameters).size(), numParameters);

        // The host's first run carries every value away unread, the next ones are read.
        runBlock (*processor);
        runBlock (*processor);
        expectEveryCurrentValue (*processor, waitForEveryParameter (wrapper, numParameters));
    }

    processor->removeListener (&wrapper);
}

TEST (ParameterAnnouncer, BlocksTheHostRunsBypassedCountTowardsTheRepeat)
{
    // A host may keep an instance switched off (bypassed) from its first run on: the wrapper
    // still sends what it is told with each run.
    auto processor = TestEnvironment::createProcessor (juce::AudioProcessor::wrapperType_LV2);
    const auto numParameters = (size_t) processor->getParameters().size();
    WrapperListener wrapper;
    processor->addListener (&wrapper);

    processor->prepareToPlay (48000.0, 256);
    ASSERT_EQ (waitForEveryParameter (wrapper, numParameters).size(), numParameters);

    for (int block = 0; block < 2; ++block)
    {
        juce::AudioBuffer<float> buffer (processor->getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        processor->processBlockBypassed (buffer, midi);
    }
    expectEveryCurrentValue (*processor, waitForEveryParameter (wrapper, numParameters));

    processor->removeListener (&wrapper);
}

namespace
{
/** A processor with one parameter: each announcement is one parameter change. */
class OneParameterProcessor : public StubAudioProcessor
{
public:
    OneParameterProcessor() { addParameter (new juce::AudioParameterFloat (juce::ParameterID { "knob", 1 }, "Knob", 0.0f, 1.0f, 0.5f)); }
};

/** The number of blocks run before each announcement: the host's run that carries it. */
struct AnnouncementRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { runs.push_back (blocksRun); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    int blocksRun = 0;
    std::vector<int> runs;
};
} // namespace

TEST (ParameterAnnouncer, ARequestThatMeetsADueRepeatIsRepeatedItself)
{
    // A restore asks for an announcement while the repeat of an earlier one is due. The poll
    // timer's message and the announcement's message then run in either order, and in both the
    // restored values must come again in a later run than the one that carries them first.
    struct Case
    {
        const char* order;
        bool timerFirst;
        std::vector<int> expectedRuns;
    };
    const Case cases[] = {
        // The due repeat and the new announcement share run 2; the new one's repeat follows
        // two blocks later.
        { "timer first", true, { 0, 2, 2, 4 } },
        // The new announcement takes the due repeat's place.
        { "announcement first", false, { 0, 2, 4 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        OneParameterProcessor processor;
        AnnouncementRecorder recorder;
        processor.addListener (&recorder);
        {
            ParameterAnnouncer announcer (processor);
            const auto runBlock = [&]
            {
                announcer.blockProcessed();
                ++recorder.blocksRun;
            };
            const auto timer = [&] { ParameterAnnouncerTestAccess::timerCallback (announcer); };
            const auto update = [&] { ParameterAnnouncerTestAccess::handleAsyncUpdate (announcer); };

            announcer.announce();
            update();
            runBlock();
            timer();
            runBlock();

            announcer.announce();
            if (c.timerFirst)
            {
                timer();
                update();
            }
            else
            {
                update();
                timer();
            }

            // The host runs on, and the timer polls between its runs.
            for (int block = 0; block < 10; ++block)
            {
                runBlock();
                timer();
                timer();
            }
        }
        processor.removeListener (&recorder);

        EXPECT_EQ (recorder.runs, c.expectedRuns);
    }
}

TEST (ParameterAnnouncer, OtherWrappersAreNotToldEveryValue)
{
    for (auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone })
    {
        SCOPED_TRACE ((int) type);
        auto processor = TestEnvironment::createProcessor (type);
        WrapperListener wrapper;
        processor->addListener (&wrapper);

        processor->prepareToPlay (48000.0, 512);
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        processor->setStateInformation (state.getData(), (int) state.getSize());
        TestEnvironment::pumpMessages (100);

        // The restore may set a parameter or two itself (the reverb named in the state), but
        // the others are not announced.
        const auto heard = wrapper.take();
        EXPECT_LT (heard.size(), 3u);
        EXPECT_EQ (heard.count (processor->parameters.getParameter ("masterVolume")->getParameterIndex()), 0u);
        processor->removeListener (&wrapper);
    }
}
