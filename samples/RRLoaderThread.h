#pragma once

#include <juce_core/juce_core.h>

class SampleManager;

/** The "RR Loader" thread: adds round robins 2 to 5 of every loaded lane in the background after
    a fast first-round-robin load. Its run calls SampleManager::runRoundRobinLoader once and then
    reports the end to the manager, which owns this object and starts and stops it. */
class RRLoaderThread : public juce::Thread
{
public:
    explicit RRLoaderThread (SampleManager& managerToLoad);
    ~RRLoaderThread() override;

    void run() override;

private:
    SampleManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RRLoaderThread)
};
