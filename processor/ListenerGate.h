#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

/** Keeps an AudioProcessor's listeners in place of the framework's list and passes every
    notification on to them, so that a listener that is removed (and every listener, once the
    processor closes the gate in its destructor) is never inside a call any more when the removal
    returns.

    The framework calls a processor's listeners outside its listener lock: updateHostDisplay takes
    each one under the lock and calls it after letting go, and a parameter's change walks the list
    under the parameter's own lock. AudioProcessor::removeListener can so return while another
    thread is still inside the listener, and the listener's owner then frees it under that call.
    The gate is the framework's only listener of the processor from its construction to its
    destruction; the processor's addListener and removeListener come here.

    The notifications (the AudioProcessorListener calls) come on any thread, the audio thread
    included: passing them on is wait-free and neither locks nor allocates. The listeners are called
    last added first, as the framework calls them. add, remove and close are called on any thread
    but the audio thread.
*/
class ListenerGate : private juce::AudioProcessorListener
{
public:
    /** Becomes the processor's one listener in the framework's list. */
    explicit ListenerGate (juce::AudioProcessor& processorToWatch);

    /** Closes the gate and leaves the framework's list. */
    ~ListenerGate() override;

    /** Adds a listener that is not there yet; ignores null. */
    void add (juce::AudioProcessorListener* listener);

    /** Removes a listener. When this returns, no call into it is running on another thread and
        none will start. A call into it further up this thread's own stack (a listener removing
        itself or another one from its callback) is not waited for: it is this call's caller. */
    void remove (juce::AudioProcessorListener* listener);

    /** From here on no listener is called. Returns once no call on another thread is still
        inside a listener. */
    void close();

    /** The most listeners the gate holds at once. */
    static constexpr int capacity = 32;

    /** How many notifications may be under way at once (all threads together, nested ones
        counted) and still be traced to their thread. A further one is only counted: a thread that
        removed a listener from inside such a call would wait for itself. */
    static constexpr int numCallRecords = 16;

    /** Tests learn through this that remove or close waits for a call on another thread (called
        once per wait, on the waiting thread, before it first waits). */
    std::function<void()> waitObserver;

private:
    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float newValue) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;

    template <typename Call>
    void forward (Call&& call) noexcept;

    /** The listeners in the order they were added. A removed one leaves a hole (null) until the
        list is compacted into the other one; holes at the end are given back at once. */
    struct ListenerList
    {
        std::atomic<juce::AudioProcessorListener*> entries[capacity] {};
        std::atomic<int> size { 0 };
    };

    /** One notification under way and its thread, so that a waiting thread can tell which calls
        to wait for and skip its own. `state` is odd while the record is taken and changes with
        every taking and giving back; giving back is the call's last access to the gate. Kept here
        rather than in thread-local storage: the first use of a thread-local variable of a plug-in
        loaded with dlopen allocates on that thread, and the audio thread must not. */
    struct CallRecord
    {
        std::atomic<std::uint64_t> state { 0 };
        std::atomic<juce::Thread::ThreadID> thread { nullptr };
    };

    /** Marks the start and end of a notification (wait-free): returns the record taken, or null
        when every record is taken and the call is only counted. */
    CallRecord* beginCall() noexcept;
    void endCall (CallRecord* record) noexcept;

    /** Returns once every notification that had started on another thread has ended. */
    void waitForCallsOnOtherThreads();

    bool isCallingOnThisThread() const noexcept;

    /** Moves the live listeners, in order, into the other list and makes that the live one.
        The caller holds writeLock. False when that list may still be walked. */
    bool compact (std::unique_lock<std::mutex>& lock);

    juce::AudioProcessor& processor;

    ListenerList lists[2];
    std::atomic<ListenerList*> liveList { &lists[0] };
    std::atomic<bool> closed { false };

    CallRecord callRecords[numCallRecords];
    std::atomic<int> unrecordedCalls { 0 };

    /** Serialises add, remove and compaction; never held while waiting for a call. */
    std::mutex writeLock;

    /** Compactions made, and how many of them have since been followed by a wait for every call
        under way (after which the list left behind is walked by nobody). Guarded by writeLock. */
    std::uint64_t compactions = 0, compactionsSettled = 0;

    JUCE_DECLARE_NON_COPYABLE (ListenerGate)
};
