#include "processor/ParameterAnnouncer.h"

ParameterAnnouncer::~ParameterAnnouncer()
{
    cancelPendingUpdate();
    stopTimer();

    // Neither of the above waits for a callback that has already started on the message thread.
    const juce::ScopedLock lock (announcing);
    destroyed = true;
}

void ParameterAnnouncer::announce()
{
    // The repeat is armed by the announcement itself: armed here, it could be taken by a repeat
    // of an earlier announcement that runs first, in the same run as this one.
    triggerAsyncUpdate();
}

void ParameterAnnouncer::announceNow()
{
    const juce::ScopedLock lock (announcing);

    if (destroyed)
        return;

    // The change notification alone, without setting the value: nothing in the instrument
    // changes, and the host receives the value it should already show.
    for (auto* parameter : processor.getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());

    // Counted from here: the blocks that ran while the values went out may have carried them
    // to a host that did not read them.
    blocksSinceAnnouncement.store (0);
}

void ParameterAnnouncer::handleAsyncUpdate()
{
    // Under the lock, so a destructor running on another thread cannot stop the timer between
    // the announcement and its start.
    const juce::ScopedLock lock (announcing);

    if (destroyed)
        return;

    announceNow();

    // Whatever repeat was due is replaced by this announcement's own, counted from here.
    repeatPending.store (true);
    blocksSinceAnnouncement.store (0);
    startTimer (repeatPollIntervalMs);
}

void ParameterAnnouncer::timerCallback()
{
    const juce::ScopedLock lock (announcing);

    if (destroyed)
        return;

    if (! repeatPending.load())
    {
        stopTimer();
        return;
    }

    if (blocksSinceAnnouncement.load() < blocksBeforeRepeat)
        return;

    stopTimer();
    repeatPending.store (false);
    announceNow();
}
