#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

/** Delivers the processor's state-change notifications to its listeners (the editor) on the
    message thread.

    notify() may be called from any thread. On the message thread (the thread that registers
    the listeners) the listeners are called at once, in registration order. Any other thread
    (the audio thread, "VORN Load") only sets the code's bit in an atomic mask: it never calls a
    listener, takes a lock or allocates. A timer
    on the message thread, running while listeners are registered, turns pending bits into
    calls, lowest code first; repeated codes raised between two ticks arrive once.

    add() and remove() are message-thread calls; a listener may add or remove itself (or
    another) during a call: a removed listener is not called again, the others each once.
*/
class StateNotifier : private juce::Timer
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void stateChanged (int code) = 0;
    };

    /** Codes run from 0 to maxCode; others raised off the message thread are dropped. */
    static constexpr int maxCode = 31;

    /** How often pending codes raised on other threads are delivered while listeners exist. */
    static constexpr int deliveryIntervalMs = 10;

    StateNotifier() = default;
    ~StateNotifier() override;

    void add (Listener* listener);
    void remove (Listener* listener);
    int size() const noexcept { return listeners.size(); }

    void notify (int code);

    /** Delivers every code raised on other threads now (message thread). */
    void deliverPending();

private:
    void timerCallback() override;
    void callListeners (int code);

    /** One running pass over the listeners; passes nest when a listener notifies again. */
    struct Pass
    {
        int index;
        Pass* outer;
    };

    juce::Array<Listener*> listeners;
    Pass* currentPass = nullptr;

    // Compared without a lock on every notify (the framework's own message-thread test locks).
    std::atomic<juce::Thread::ThreadID> listenerThread { nullptr };
    std::atomic<uint32_t> pendingCodes { 0 };

    JUCE_DECLARE_NON_COPYABLE (StateNotifier)
};
