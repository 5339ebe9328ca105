#pragma once

#include "processor/PluginProcessor.h"

#include <functional>

/** The "VORN Load" thread: runs one background job (a pack load or reload, a kit or beat load)
    and ends. One object serves one job; every new job gets a new object. The processor starts it
    from the message thread and always stops a running thread before it deletes the object. */
class PluginProcessor::BackgroundLoadThread : public juce::Thread
{
public:
    explicit BackgroundLoadThread (std::function<void()> jobToRun);
    ~BackgroundLoadThread() override;

    void run() override;

private:
    std::function<void()> job;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundLoadThread)
};
