#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Tells the processor's listeners every parameter's current value once, on the message thread,
    soon after it is asked to.

    The framework's LV2 wrapper passes a parameter to the host only when the parameter changes,
    so an LV2 host shows every parameter at a value it never received (0) until it moves: after
    instantiation and after a restored state the processor announces them all through the
    wrapper's ordinary change path. The value itself is left alone. `announce` may be called on
    any thread; the announcement runs on the message thread.
*/
class ParameterAnnouncer : private juce::AsyncUpdater
{
public:
    explicit ParameterAnnouncer (juce::AudioProcessor& processorToAnnounce) : processor (processorToAnnounce) {}
    ~ParameterAnnouncer() override { cancelPendingUpdate(); }

    /** Schedules one announcement; several requests before it runs make one. */
    void announce() { triggerAsyncUpdate(); }

    /** Announces at once, on the calling thread. */
    void announceNow();

private:
    void handleAsyncUpdate() override { announceNow(); }

    juce::AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (ParameterAnnouncer)
};
