#include "processor/PluginProcessor.h"

#include "processor/BackgroundLoadThread.h"

void PluginProcessor::startBackgroundJob (std::function<void()> job)
{
    loadingInProgress = true;

    if (backgroundLoadThread != nullptr && backgroundLoadThread->isThreadRunning())
        backgroundLoadThread->stopThread (5000);

    backgroundLoadThread = std::make_unique<BackgroundLoadThread> (std::move (job));
    backgroundLoadThread->startThread (juce::Thread::Priority::normal);
}
