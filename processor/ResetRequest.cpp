#include "processor/PluginProcessor.h"

// The editor's reset: the message thread only raises the request; the audio callback, which
// owns the voice slots and the play position, serves it at its next block. Writing the slots
// from the message thread raced the renderer that was reading them.

void PluginProcessor::requestReset() noexcept
{
    resetRequested.store (true);
}

void PluginProcessor::serveResetRequest() noexcept
{
    if (! resetRequested.exchange (false))
        return;

    playPosition = 0.0;
    clearTriggeredMasks();
    silenceAllVoices();
}
