#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** Tells the processor's listeners every parameter's current value, on the message thread, soon
    after it is asked to, and once more after the processor has run a block since then.

    The framework's LV2 wrapper passes a parameter to the host only when the parameter changes,
    so an LV2 host shows every parameter at a value it never received (0) until it moves: after
    instantiation and after a restored state the processor announces them all through the
    wrapper's ordinary change path, and the wrapper sends them with its next run. A host may
    throw that run's messages away: Ardour runs the plug-in once, without reading what it sends,
    right after instantiating it and after restoring a state while it loads a session. So each
    announcement asked for is repeated once the processor has run at least `blocksBeforeRepeat`
    blocks after it, and the repeat reaches a run the host reads. The values themselves are left
    alone.

    `announce` may be called on any thread; the announcements run on the message thread, which
    alone arms a repeat, right after the announcement it repeats, so a request that meets a
    repeat already due still gets a repeat of its own. `blockProcessed` is the audio thread's
    call, once per block: one atomic load while no repeat waits, wait-free. The destructor waits
    for an announcement that is running on the message thread, so the processor may be destroyed
    on another thread (the LV2 wrapper's host thread).
*/
class ParameterAnnouncer : private juce::AsyncUpdater,
                           private juce::Timer
{
public:
    explicit ParameterAnnouncer (juce::AudioProcessor& processorToAnnounce) : processor (processorToAnnounce) {}
    ~ParameterAnnouncer() override;

    /** Schedules one announcement and its repeat; several requests before it runs make one. */
    void announce();

    /** Counts a processed block towards a waiting repeat (audio thread). */
    void blockProcessed() noexcept
    {
        if (repeatPending.load (std::memory_order_relaxed))
            blocksSinceAnnouncement.fetch_add (1, std::memory_order_relaxed);
    }

    /** Announces at once, on the calling thread. */
    void announceNow();

    /** Blocks the processor must run after an announcement before it is repeated: one more than a
        host may run without reading the plug-in's messages. */
    static constexpr int blocksBeforeRepeat = 2;

    /** How often the message thread looks whether a repeat is due. */
    static constexpr int repeatPollIntervalMs = 20;

private:
    void handleAsyncUpdate() override;
    void timerCallback() override;

    friend struct ParameterAnnouncerTestAccess;

    juce::AudioProcessor& processor;
    juce::CriticalSection announcing;
    bool destroyed = false;
    std::atomic<bool> repeatPending { false };
    std::atomic<int> blocksSinceAnnouncement { 0 };

    JUCE_DECLARE_NON_COPYABLE (ParameterAnnouncer)
};
