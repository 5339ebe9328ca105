#include "samples/RRLoaderThread.h"

#include "samples/SampleManager.h"

RRLoaderThread::RRLoaderThread (SampleManager& managerToLoad)
    : juce::Thread ("RR Loader"), manager (managerToLoad)
{
}

RRLoaderThread::~RRLoaderThread()
{
    // The manager stops a running loader before it deletes it.
    jassert (! isThreadRunning());
}

void RRLoaderThread::run()
{
    manager.runRoundRobinLoader();
    manager.finishRoundRobinLoader();
}
