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

    // The slots keep their sample references until they are filled or reset again, so no
    // sound is let go on this thread.
    for (auto& slot : voiceSlots)
        slot.active = slot.releasing = false;

    playPosition = 0.0;
    clearTriggeredMasks();
    publishActiveVoiceCount();
}
