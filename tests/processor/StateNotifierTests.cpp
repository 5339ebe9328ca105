/*
 * Checks StateNotifier's delivery rules. On the message thread, notify calls the listeners at
 * once, in the order they were added. From another thread, it only records the code, and listeners
 * get it later on the message thread, with a repeated code delivered once and an unknown code
 * dropped. Listeners may remove themselves or later listeners during a call, and a code raised
 * with no listener waits for deliverPending. Recorder logs each code and whether it ran on the
 * message thread.
 */
#include "support/TestEnvironment.h"

#include "processor/StateNotifier.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
struct Recorder : StateNotifier::Listener
{
    void stateChanged (int code) override
    {
        codes.push_back (code);
        onMessageThread.push_back (juce::MessageManager::existsAndIsCurrentThread());
        if (onCall)
            onCall();
    }

    std::vector<int> codes;
    std::vector<bool> onMessageThread;
    std::function<void()> onCall;
};
} // namespace

TEST (StateNotifier, MessageThreadCallsReachListenersAtOnceInOrder)
{
    StateNotifier notifier;
    std::vector<int> order;
    Recorder first, second;
    first.onCall = [&] { order.push_back (1); };
    second.onCall = [&] { order.push_back (2); };

    notifier.add (&first);
    notifier.add (&second);
    notifier.notify (2);

    EXPECT_EQ (first.codes, std::vector<int> { 2 });
    EXPECT_EQ (second.codes, std::vector<int> { 2 });
    EXPECT_EQ (order, (std::vector<int> { 1, 2 }));

    notifier.remove (&first);
    notifier.remove (&second);
}

TEST (StateNotifier, OtherThreadsOnlyRaiseCodesThatArriveOnTheMessageThread)
{
    StateNotifier notifier;
    Recorder recorder;
    notifier.add (&recorder);

    std::thread audio ([&]
    {
        notifier.notify (1);
        notifier.notify (1);
        notifier.notify (3);
        notifier.notify (99); // no such code: dropped
    });
    audio.join();

    EXPECT_TRUE (recorder.codes.empty()) << "no listener runs on the raising thread";

    // Runs the message loop so the queued delivery can take place.
    TestEnvironment::pumpMessages (100);

    // The two raises of code 1 arrive as one.
    EXPECT_EQ (recorder.codes, (std::vector<int> { 1, 3 }));
    for (bool b : recorder.onMessageThread)
        EXPECT_TRUE (b);

    notifier.remove (&recorder);
}

TEST (StateNotifier, AListenerMayRemoveItselfDuringACall)
{
    StateNotifier notifier;
    Recorder leaving, staying;
    leaving.onCall = [&] { notifier.remove (&leaving); };

    notifier.add (&leaving);
    notifier.add (&staying);
    notifier.notify (0);
    notifier.notify (2);

    EXPECT_EQ (leaving.codes, std::vector<int> { 0 });
    EXPECT_EQ (staying.codes, (std::vector<int> { 0, 2 }));
    notifier.remove (&staying);
    // The listener that removed itself during a call left no entry behind.
    EXPECT_EQ (notifier.size(), 0);

    // One that removes a later listener keeps it from being called.
    Recorder remover, removed, last;
    remover.onCall = [&] { notifier.remove (&removed); };
    notifier.add (&remover);
    notifier.add (&removed);
    notifier.add (&last);
    notifier.notify (3);
    EXPECT_EQ (remover.codes, std::vector<int> { 3 });
    EXPECT_TRUE (removed.codes.empty());
    EXPECT_EQ (last.codes, std::vector<int> { 3 });
    notifier.remove (&remover);
    notifier.remove (&last);
}

TEST (StateNotifier, CodesRaisedWithoutListenersAreKeptForTheNextOne)
{
    StateNotifier notifier;
    std::thread loader ([&] { notifier.notify (0); });
    loader.join();

    Recorder recorder;
    notifier.add (&recorder);
    // Once a listener exists, deliverPending hands over the code kept from the other thread; the
    // test calls it directly instead of running the message loop.
    notifier.deliverPending();
    EXPECT_EQ (recorder.codes, std::vector<int> { 0 });
    notifier.remove (&recorder);
}
