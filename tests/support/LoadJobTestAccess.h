#pragma once

#include "processor/PluginProcessor.h"

#include <functional>

/** Lets tests watch the progress a kit or beat job reports, on the thread that reports it. */
struct LoadJobTestAccess
{
    static void observeProgress (PluginProcessor& processor, std::function<void (float)> observer)
    {
        processor.loadProgressObserver = std::move (observer);
    }
};
