#include "processor/StateNotifier.h"

StateNotifier::~StateNotifier()
{
    // The processor may be destroyed off the message thread; a stopped timer may be.
    stopTimer();
}

void StateNotifier::add (Listener* listener)
{
    if (listener == nullptr)
        return;

    listenerThread = juce::Thread::getCurrentThreadId();
    listeners.addIfNotAlreadyThere (listener);
    startTimer (deliveryIntervalMs);
}

void StateNotifier::remove (Listener* listener)
{
    const auto index = listeners.indexOf (listener);

    if (index < 0)
        return;

    listeners.remove (index);

    // Running passes step back over the gap so no listener is skipped or called twice.
    for (auto* pass = currentPass; pass != nullptr; pass = pass->outer)
        if (index <= pass->index)
            --pass->index;

    if (listeners.isEmpty())
        stopTimer();
}

void StateNotifier::notify (int code)
{
    if (juce::Thread::getCurrentThreadId() == listenerThread.load())
    {
        callListeners (code);
        return;
    }

    if (code >= 0 && code <= maxCode)
        pendingCodes.fetch_or (1u << code);
}

void StateNotifier::deliverPending()
{
    auto codes = pendingCodes.exchange (0);

    for (int code = 0; codes != 0; ++code, codes >>= 1)
        if ((codes & 1u) != 0)
            callListeners (code);
}

void StateNotifier::timerCallback()
{
    deliverPending();
}

void StateNotifier::callListeners (int code)
{
    Pass pass { 0, currentPass };
    currentPass = &pass;

    for (; pass.index < listeners.size(); ++pass.index)
        listeners.getUnchecked (pass.index)->stateChanged (code);

    currentPass = pass.outer;
}
