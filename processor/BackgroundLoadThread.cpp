/*
 * Runs one stored job on a named JUCE thread: run calls the job once if it is set, and the
 * destructor expects the thread already stopped.
 */
#include "processor/BackgroundLoadThread.h"

PluginProcessor::BackgroundLoadThread::BackgroundLoadThread (std::function<void()> jobToRun)
    : juce::Thread ("VORN Load"), job (std::move (jobToRun))
{
}

PluginProcessor::BackgroundLoadThread::~BackgroundLoadThread()
{
    jassert (! isThreadRunning());
    job = nullptr;
}

void PluginProcessor::BackgroundLoadThread::run()
{
    if (job)
        job();
}
