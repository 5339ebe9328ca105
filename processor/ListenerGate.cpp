#include "processor/ListenerGate.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

ListenerGate::ListenerGate (juce::AudioProcessor& processorToWatch) : processor (processorToWatch)
{
    // The base class's own list: the processor's override of addListener leads back here.
    processor.juce::AudioProcessor::addListener (this);
}

ListenerGate::~ListenerGate()
{
    close();
    processor.juce::AudioProcessor::removeListener (this);
}

void ListenerGate::add (juce::AudioProcessorListener* listener)
{
    if (listener == nullptr)
        return;

    std::unique_lock<std::mutex> lock (writeLock);

    for (;;)
    {
        auto& live = *liveList.load();
        const int size = live.size.load();
        int holes = 0;

        for (int i = 0; i < size; ++i)
        {
            const auto* entry = live.entries[i].load();
            if (entry == listener)
                return;
            holes += entry == nullptr ? 1 : 0;
        }

        // Always after the others, so that it is called first.
        if (size < capacity)
        {
            live.entries[size].store (listener);
            live.size.store (size + 1);
            return;
        }

        if (holes == 0 || ! compact (lock))
        {
            // More listeners than the gate holds, or one added from inside a notification while
            // the list is full of holes: this one is never called.
            jassertfalse;
            return;
        }
    }
}

void ListenerGate::remove (juce::AudioProcessorListener* listener)
{
    if (listener == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> lock (writeLock);

        // Also from the list a compaction left behind, which a call that began before it (or a
        // call further up this thread) may still be walking.
        bool found = false;
        for (auto& list : lists)
        {
            for (auto& entry : list.entries)
            {
                if (entry.load() == listener)
                {
                    entry.store (nullptr);
                    found = true;
                }
            }
        }

        if (! found)
            return;

        auto& live = *liveList.load();
        int size = live.size.load();
        while (size > 0 && live.entries[size - 1].load() == nullptr)
            --size;
        live.size.store (size);
    }

    // Not under writeLock: a listener being waited for may add or remove listeners itself.
    waitForCallsOnOtherThreads();
}

void ListenerGate::close()
{
    closed.store (true);
    waitForCallsOnOtherThreads();
}

bool ListenerGate::compact (std::unique_lock<std::mutex>& lock)
{
    // A call further up this thread may be walking either list, and it is never waited for.
    if (isCallingOnThisThread())
        return false;

    // The other list was the live one before the last compaction: a call that began before
    // that may still be walking it.
    while (compactionsSettled != compactions)
    {
        const auto made = compactions;
        lock.unlock();
        waitForCallsOnOtherThreads();
        lock.lock();
        compactionsSettled = std::max (compactionsSettled, made);
    }

    auto& live = *liveList.load();
    auto& other = &live == &lists[0] ? lists[1] : lists[0];
    int size = 0;

    for (int i = 0; i < live.size.load(); ++i)
        if (auto* listener = live.entries[i].load())
            other.entries[size++].store (listener);

    for (int i = size; i < capacity; ++i)
        other.entries[i].store (nullptr);

    other.size.store (size);
    liveList.store (&other);
    ++compactions;
    return true;
}

template <typename Call>
void ListenerGate::forward (Call&& call) noexcept
{
    auto* record = beginCall();

    // Read after the call is marked: a removal either takes effect before this reads the list,
    // or sees the mark and waits for this call to end.
    auto& list = *liveList.load();

    for (int i = list.size.load(); --i >= 0;)
    {
        if (closed.load())
            break;

        if (auto* listener = list.entries[i].load())
            call (*listener);
    }

    endCall (record);
}

ListenerGate::CallRecord* ListenerGate::beginCall() noexcept
{
    // At most one attempt per record: wait-free.
    for (auto& record : callRecords)
    {
        auto state = record.state.load();
        if ((state & 1) == 0 && record.state.compare_exchange_strong (state, state + 1))
        {
            record.thread.store (juce::Thread::getCurrentThreadId());
            return &record;
        }
    }

    // Counted only: a thread that removes a listener from inside such a call waits for itself.
    // It takes more notifications under way at once than there are records.
    unrecordedCalls.fetch_add (1);
    return nullptr;
}

void ListenerGate::endCall (CallRecord* record) noexcept
{
    // The last access to the gate is the one a waiting thread watches: once it has happened, the
    // waiter may let the processor go.
    if (record == nullptr)
    {
        unrecordedCalls.fetch_sub (1);
        return;
    }

    record->thread.store (nullptr);
    record->state.fetch_add (1);
}

void ListenerGate::waitForCallsOnOtherThreads()
{
    const auto self = juce::Thread::getCurrentThreadId();
    bool observed = false;

    const auto waitUntil = [&] (auto&& ended)
    {
        for (int round = 0; ! ended(); ++round)
        {
            if (! std::exchange (observed, true) && waitObserver)
                waitObserver();

            if (round < 100)
                std::this_thread::yield();
            else
                std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    };

    for (auto& record : callRecords)
    {
        const auto state = record.state.load();

        // A call of this thread is further up its stack and ends only after this returns.
        if ((state & 1) == 0 || record.thread.load() == self)
            continue;

        // Any change means that call has ended.
        waitUntil ([&] { return record.state.load() != state; });
    }

    waitUntil ([this] { return unrecordedCalls.load() == 0; });
}

bool ListenerGate::isCallingOnThisThread() const noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    for (const auto& record : callRecords)
        if ((record.state.load() & 1) != 0 && record.thread.load() == self)
            return true;
    return unrecordedCalls.load() != 0;
}

void ListenerGate::audioProcessorParameterChanged (juce::AudioProcessor* source, int parameterIndex, float newValue)
{
    forward ([&] (juce::AudioProcessorListener& listener) { listener.audioProcessorParameterChanged (source, parameterIndex, newValue); });
}

void ListenerGate::audioProcessorChanged (juce::AudioProcessor* source, const ChangeDetails& details)
{
    forward ([&] (juce::AudioProcessorListener& listener) { listener.audioProcessorChanged (source, details); });
}

void ListenerGate::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* source, int parameterIndex)
{
    forward ([&] (juce::AudioProcessorListener& listener) { listener.audioProcessorParameterChangeGestureBegin (source, parameterIndex); });
}

void ListenerGate::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* source, int parameterIndex)
{
    forward ([&] (juce::AudioProcessorListener& listener) { listener.audioProcessorParameterChangeGestureEnd (source, parameterIndex); });
}
