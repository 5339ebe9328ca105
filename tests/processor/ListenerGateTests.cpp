#include "processor/PluginProcessor.h"
#include "support/ListenerGateTestAccess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// The framework calls a processor's listeners outside the lock that guards their list, so a
// wrapper that removes its listener (the LV2 wrapper destroys its parameter store, a listener,
// just before the processor) may free it while another thread is still inside a call into it.
// Removing a listener, and destroying the processor, must wait for such a call.

namespace
{
/** Calls `condition` until it holds (true) or 30 s have passed (false). */
template <typename Condition>
bool waitFor (Condition&& condition)
{
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::sleep (1);
    }
    return true;
}

/** A wrapper's listener. Its first call on `holdingThread` stays inside until `letGo`; every
    other call runs `onOtherCall`. Counts the calls that begin after its removal has returned. */
struct HeldListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { called(); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { called(); }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { called(); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { called(); }

    void called()
    {
        if (removalReturned.load())
            ++callsAfterRemoval;

        if (juce::Thread::getCurrentThreadId() == holdingThread.load() && ! holdTaken.exchange (true))
        {
            inside = true;
            waitFor ([this] { return letGo.load(); });
            returned = true;
            return;
        }

        if (onOtherCall)
            onOtherCall();
    }

    /** Called right after the removal (or the destruction) has returned, on its thread. */
    void removalDone()
    {
        heldCallHadReturned = returned.load();
        removalReturned = true;
    }

    std::atomic<juce::Thread::ThreadID> holdingThread { nullptr };
    std::atomic<bool> holdTaken { false }, inside { false }, letGo { false }, returned { false };
    std::atomic<bool> removalReturned { false }, heldCallHadReturned { false };
    std::atomic<int> callsAfterRemoval { 0 };
    std::function<void()> onOtherCall;
};

enum class Notification
{
    announcementOnTheMessageThread, // the LV2 announcement of every parameter's value
    hostDisplayFromAJob,            // a job's updateHostDisplay on "VORN Load"
    parameterChangeFromAJob,        // a job's setValueNotifyingHost on "VORN Load"
    hostDisplayFromAHostThread      // any other thread's updateHostDisplay
};

enum class Removal
{
    removeListener,           // the wrapper removes it on another thread
    removedFromItsOwnCallback, // it removes itself while called on yet another thread
    processorDestroyed        // the host destroys the processor on another thread
};

juce::AudioProcessorListener::ChangeDetails stateChanged()
{
    return juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true);
}
} // namespace

TEST (ListenerGate, ARemovalReturnsOnlyAfterACallIntoTheListenerOnAnotherThreadHasReturned)
{
    struct Case { const char* what; Notification notification; Removal removal; };
    const Case cases[] = {
        { "announcement, removeListener", Notification::announcementOnTheMessageThread, Removal::removeListener },
        { "job's updateHostDisplay, removeListener", Notification::hostDisplayFromAJob, Removal::removeListener },
        { "job's parameter change, removeListener", Notification::parameterChangeFromAJob, Removal::removeListener },
        { "job's updateHostDisplay, removed from its own callback", Notification::hostDisplayFromAJob, Removal::removedFromItsOwnCallback },
        { "announcement, removed from its own callback", Notification::announcementOnTheMessageThread, Removal::removedFromItsOwnCallback },
        { "host thread's updateHostDisplay, processor destroyed", Notification::hostDisplayFromAHostThread, Removal::processorDestroyed },
        { "announcement, processor destroyed", Notification::announcementOnTheMessageThread, Removal::processorDestroyed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Declared first, so it outlives the processor whatever happens.
        HeldListener listener;
        auto processor = TestEnvironment::createProcessor (juce::AudioProcessor::wrapperType_LV2);
        auto* raw = processor.get();
        ASSERT_TRUE (waitFor ([raw] { return ! raw->loadingInProgress.load(); }));

        std::atomic<juce::Thread::ThreadID> removingThread { nullptr };
        if (c.removal == Removal::removedFromItsOwnCallback)
        {
            listener.onOtherCall = [&]
            {
                if (juce::Thread::getCurrentThreadId() == removingThread.load())
                {
                    raw->removeListener (&listener);
                    listener.removalDone();
                }
            };
        }
        raw->addListener (&listener);

        std::atomic<bool> gateWaits { false };
        ListenerGateTestAccess::observeWaiting (*raw, [&] { gateWaits = true; });

        std::thread hostThread;
        switch (c.notification)
        {
            case Notification::announcementOnTheMessageThread:
                // This thread is the message thread: it runs the announcement while it pumps.
                listener.holdingThread = juce::Thread::getCurrentThreadId();
                raw->prepareToPlay (48000.0, 512);
                break;

            case Notification::hostDisplayFromAJob:
            case Notification::parameterChangeFromAJob:
                raw->startBackgroundJob ([&listener, raw, notification = c.notification]
                {
                    listener.holdingThread = juce::Thread::getCurrentThreadId();
                    if (notification == Notification::hostDisplayFromAJob)
                        raw->updateHostDisplay (stateChanged());
                    else
                        raw->parameters.getParameter ("masterVolume")->setValueNotifyingHost (0.25f);
                    raw->loadingInProgress = false;
                });
                break;

            case Notification::hostDisplayFromAHostThread:
                hostThread = std::thread ([&listener, raw]
                {
                    listener.holdingThread = juce::Thread::getCurrentThreadId();
                    raw->updateHostDisplay (stateChanged());
                });
                break;
        }

        // Off the message thread, which may be the one held inside the listener.
        bool held = false, removalWaited = false, removalEnded = false;
        std::atomic<bool> conducted { false };
        std::thread conductor ([&]
        {
            held = waitFor ([&] { return listener.inside.load(); });
            if (! held)
            {
                listener.letGo = true;
                conducted = true;
                return;
            }

            std::thread remover ([&]
            {
                removingThread = juce::Thread::getCurrentThreadId();
                switch (c.removal)
                {
                    case Removal::removeListener:
                        raw->removeListener (&listener);
                        listener.removalDone();
                        break;
                    case Removal::removedFromItsOwnCallback:
                        raw->updateHostDisplay (stateChanged());
                        break;
                    case Removal::processorDestroyed:
                        processor.reset();
                        listener.removalDone();
                        break;
                }
            });

            // The call stays inside until the removal has either returned (wrongly) or is seen
            // waiting for it; only then is it let go.
            waitFor ([&] { return gateWaits.load() || listener.removalReturned.load(); });
            removalWaited = gateWaits.load() && ! listener.removalReturned.load();
            listener.letGo = true;

            removalEnded = waitFor ([&] { return listener.removalReturned.load(); });
            if (removalEnded)
                remover.join();
            else
                remover.detach(); // stuck for good: the test fails and leaves it be
            conducted = true;
        });

        for (int i = 0; i < 12000 && ! conducted.load(); ++i)
            TestEnvironment::pumpMessages (5);
        ASSERT_TRUE (conducted.load());
        conductor.join();
        if (hostThread.joinable())
            hostThread.join();

        ASSERT_TRUE (held) << "the notification never reached the listener";
        EXPECT_TRUE (removalWaited) << "the removal returned while the listener was still being called";
        ASSERT_TRUE (removalEnded) << "the removal never returned";
        EXPECT_TRUE (listener.heldCallHadReturned.load()) << "the removal returned before the call into the listener";

        if (processor != nullptr)
        {
            // Nothing reaches a removed listener any more, from any of the paths.
            ASSERT_TRUE (waitFor ([raw] { return ! raw->loadingInProgress.load(); }));
            raw->updateHostDisplay (stateChanged());
            raw->parameters.getParameter ("masterVolume")->setValueNotifyingHost (0.5f);
            raw->prepareToPlay (48000.0, 512);
            TestEnvironment::pumpMessages (50);
            EXPECT_EQ (listener.callsAfterRemoval.load(), 0);
        }
    }
}

TEST (ListenerGate, TheWrappersHearEveryNotificationLastAddedFirst)
{
    // What the wrappers heard from the framework's own list they hear through the gate: every kind
    // of notification, the listener added last first, also after many listeners came and went
    // above two that stay (each leaving a hole below the next, until the list is full of them).
    auto processor = TestEnvironment::createProcessor();
    ASSERT_TRUE (waitFor ([&] { return ! processor->loadingInProgress.load(); }));

    struct Recorder : juce::AudioProcessorListener
    {
        Recorder (juce::StringArray& logToUse, const juce::String& nameToUse) : log (logToUse), name (nameToUse) {}

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { log.add (name + " value"); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { log.add (name + " changed"); }
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { log.add (name + " begin"); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { log.add (name + " end"); }

        juce::StringArray& log;
        const juce::String name;
    };

    juce::StringArray log;
    Recorder first (log, "first"), second (log, "second"), third (log, "third");
    processor->addListener (&first);
    processor->addListener (&second);
    processor->addListener (&first); // already there: still called once

    std::vector<std::unique_ptr<Recorder>> passing;
    for (int i = 0; i < 3 * ListenerGate::capacity; ++i)
    {
        passing.push_back (std::make_unique<Recorder> (log, "passing"));
        processor->addListener (passing.back().get());
        if (passing.size() > 1)
            processor->removeListener (passing[passing.size() - 2].get());
    }
    processor->removeListener (passing.back().get());

    auto* parameter = processor->parameters.getParameter ("masterVolume");
    const auto hear = [&] (const std::function<void()>& notify)
    {
        log.clear();
        notify();
        return log.joinIntoString (", ");
    };
    const auto everyKind = [&]
    {
        return juce::StringArray { hear ([&] { parameter->setValueNotifyingHost (0.3f); }),
                                   hear ([&] { parameter->beginChangeGesture(); }),
                                   hear ([&] { parameter->endChangeGesture(); }),
                                   hear ([&] { processor->updateHostDisplay (stateChanged()); }) };
    };

    EXPECT_EQ (everyKind(), (juce::StringArray { "second value, first value", "second begin, first begin",
                                                 "second end, first end", "second changed, first changed" }));

    processor->addListener (&third);
    processor->removeListener (&second);
    EXPECT_EQ (everyKind(), (juce::StringArray { "third value, first value", "third begin, first begin",
                                                 "third end, first end", "third changed, first changed" }));

    processor->removeListener (&third);
    processor->removeListener (&first);
    EXPECT_EQ (everyKind(), (juce::StringArray { "", "", "", "" }));
}
