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
/** Calls `condition` until it holds (true) or 30 s have passed (false). */
template <typename Condition>
bool waitFor (Condition&& condition, bool pumpMessages)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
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
} // namespace

TEST (ProcessorDestruction, OffTheMessageThreadWaitsForTheMessageThreadsRunningCallback)
{
    auto processor = TestEnvironment::createProcessor (juce::AudioProcessor::wrapperType_LV2);
    processor->prepareToPlay (48000.0, 512);

    std::atomic<bool> destroyed { false }, destructorWaits { false }, callbackDone { false };
    std::atomic<bool> destroyedDuringCallback { false }, callbackSawAnOutcome { false };
    LoadJobTestAccess::observeDestructionWaiting (*processor, [&] { destructorWaits = true; });

    auto* raw = processor.release();
    std::thread host;

    // A callback on the message thread stands for any of the processor's own (the reverb's
    // loader timer, the parameter tree's flush): while it runs, the host destroys the processor.
    juce::MessageManager::callAsync ([&]
    {
        host = std::thread ([&]
        {
            delete raw;
            destroyed = true;
        });

        // The destructor either runs to its end meanwhile or says that it waits for this callback.
        callbackSawAnOutcome = waitFor ([&] { return destroyed.load() || destructorWaits.load(); }, false);
        destroyedDuringCallback = destroyed.load();
        callbackDone = true;
    });

    ASSERT_TRUE (waitFor ([&] { return callbackDone.load() && destroyed.load(); }, true));
    host.join();

    EXPECT_TRUE (callbackSawAnOutcome.load());
    EXPECT_FALSE (destroyedDuringCallback.load()) << "the processor was destroyed while the message thread was inside a callback";
}

TEST (ProcessorDestruction, OffTheMessageThreadNeverHangsAHostWhoseMessageThreadWaitsForIt)
{
    // A host may destroy the processor on a worker thread while the thread that serves as the
    // framework's message thread waits for that worker: the hold can never be taken, and the
    // destruction must still end (unguarded, as it did before the hold existed).
    auto processor = TestEnvironment::createProcessor (juce::AudioProcessor::wrapperType_LV2);
    processor->prepareToPlay (48000.0, 512);

    std::atomic<bool> destroyed { false }, callbackDone { false }, destroyedWhileWaiting { false };
    auto* raw = processor.release();
    std::thread host;

    juce::MessageManager::callAsync ([&]
    {
        host = std::thread ([&]
        {
            delete raw;
            destroyed = true;
        });

        // The message thread waits for the destruction, as such a host's would.
        destroyedWhileWaiting = waitFor ([&] { return destroyed.load(); }, false);
        callbackDone = true;
    });

    ASSERT_TRUE (waitFor ([&] { return callbackDone.load(); }, true));
    host.join();
    EXPECT_TRUE (destroyedWhileWaiting.load()) << "the destructor waited for a message thread that waited for it";
}
