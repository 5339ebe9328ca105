#pragma once

#include "processor/PluginProcessor.h"

#include <functional>

/** Lets tests watch the progress a kit or beat job reports (on the thread that reports it), hold
    its jobs back, see restores arrive and see a save wait for an apply in progress. */
struct LoadJobTestAccess
{
    static void observeProgress (PluginProcessor& processor, std::function<void (float)> observer)
    {
        processor.loadProgressObserver = std::move (observer);
    }

    /** The lock a job takes before it applies anything: while a test holds it, a job that was
        asked for waits before its first step. */
    static juce::CriticalSection& applyLock (PluginProcessor& processor) { return processor.applyLock; }

    /** Changes when a host restore has begun, before it waits for a running job. */
    static juce::uint32 restoreGeneration (const PluginProcessor& processor) { return processor.restoreGeneration.load(); }

    /** Called on the saving thread when getStateInformation has to wait for an apply. */
    static void observeStateSaveWaiting (PluginProcessor& processor, std::function<void()> observer)
    {
        processor.stateSaveWaitObserver = std::move (observer);
    }

    /** Called on the destroying thread when the destructor, off the message thread, is about to
        wait for the message thread's current callback. */
    static void observeDestructionWaiting (PluginProcessor& processor, std::function<void()> observer)
    {
        processor.destructionWaitObserver = std::move (observer);
    }
};
