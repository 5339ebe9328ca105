#pragma once

#include "processor/PluginProcessor.h"

#include <functional>

/** Lets tests see the processor's listener gate wait for a call into a listener on another
    thread. */
struct ListenerGateTestAccess
{
    /** Called on the removing (or destroying) thread when it is about to wait for such a call. */
    static void observeWaiting (PluginProcessor& processor, std::function<void()> observer)
    {
        processor.listenerGate.waitObserver = std::move (observer);
    }
};
