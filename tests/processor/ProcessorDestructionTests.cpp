#include "processor/PluginProcessor.h"
#include "support/LoadJobTestAccess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The LV2 wrapper creates and destroys the processor on the host's thread, while the framework's
// message thread goes on running the processor's timers and posted messages.

namespace
{
/** Calls `condition` until it holds (true) or `limitMs` have passed (false). */
template <typename Condition>
bool waitFor (Condition&& condition, bool pumpMessages, juce::uint32 limitMs = 30000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + limitMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        if (pumpMessages)
            TestEnvironment::pumpMessages (5);
        else
            juce::Thread::yield();
    }
    return true;
}
/** Runs `whileDestroying` as a callback on the message thread, during which a host thread
    deletes `processor`; returns once both are done. `destroyed` is set when the delete ends. */
template <typename Body>
void destroyOnAHostThreadDuringACallback (std::unique_ptr<PluginProcessor> processor, std::atomic<bool>& destroyed,
                                          Body&& whileDestroying)
{
    std::atomic<bool> callbackDone { false };
    auto* raw = processor.release();
    std::thread host;

    juce::MessageManager::callAsync ([&]
    {
        host = std::thread ([&]
        {
            delete raw;
            destroyed = true;
        });

        whileDestroying();
        callbackDone = true;
    });

    ASSERT_TRUE (waitFor ([&] { return callbackDone.load() && destroyed.load(); }, true));
    host.join();
}

std::unique_ptr<PluginProcessor> preparedLv2Processor()
{
    auto processor = TestEnvironment::createProcessor (juce::AudioProcessor::wrapperType_LV2);
    processor->prepareToPlay (48000.0, 512);
    return processor;
}
} // namespace

TEST (ProcessorDestruction, OffTheMessageThreadWaitsForTheMessageThreadsRunningCallback)
{
    auto processor = preparedLv2Processor();

    std::atomic<bool> destroyed { false }, destructorWaits { false };
    bool destroyedDuringCallback = false, callbackSawAnOutcome = false;
    LoadJobTestAccess::observeDestructionWaiting (*processor, [&] { destructorWaits = true; });

    // A callback on the message thread stands for any of the processor's own (the reverb's
    // loader timer, the parameter tree's flush): while it runs, the host destroys the processor.
    destroyOnAHostThreadDuringACallback (std::move (processor), destroyed, [&]
    {
        // The destructor either runs to its end meanwhile or says that it waits for this callback.
        callbackSawAnOutcome = waitFor ([&] { return destroyed.load() || destructorWaits.load(); }, false);

        // And it really waits: an unguarded destruction ends within this second (a busy machine
        // can only make the test miss that, never fail with the wait in place), while the wait
        // lasts until this callback returns (its own limit is far longer).
        waitFor ([&] { return destroyed.load(); }, false, 1000);
        destroyedDuringCallback = destroyed.load();
    });

    EXPECT_TRUE (callbackSawAnOutcome);
    EXPECT_FALSE (destroyedDuringCallback) << "the processor was destroyed while the message thread was inside a callback";
}

TEST (ProcessorDestruction, OffTheMessageThreadNeverHangsAHostWhoseMessageThreadWaitsForIt)
{
    // A host may destroy the processor on a worker thread while the thread that serves as the
    // framework's message thread waits for that worker: the hold can never be taken, and the
    // destruction must still end (unguarded, as it did before the hold existed).
    std::atomic<bool> destroyed { false };
    bool destroyedWhileWaiting = false;

    destroyOnAHostThreadDuringACallback (preparedLv2Processor(), destroyed, [&]
    {
        // The message thread waits for the destruction, as such a host's would.
        destroyedWhileWaiting = waitFor ([&] { return destroyed.load(); }, false);
    });

    EXPECT_TRUE (destroyedWhileWaiting) << "the destructor waited for a message thread that waited for it";
}
