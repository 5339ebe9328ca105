#pragma once

#include <atomic>
#include <cstdint>

/** An audition from the editor: one hit the audio thread plays at the start of its next block. */
struct UiTrigger
{
    int32_t lane = -1;
    int32_t velocity = 0;
    int32_t articulation = 0;
    float spread = 0.0f;
    float tune = 0.0f;
};

/** The editor's auditions on their way to the audio thread: a ring of 16 entries with one
    producer (the message thread, push) and one consumer (the audio thread, drain). The producer
    writes an entry before it publishes the write index; the consumer publishes its read index
    after it has taken the entries. Neither side waits or allocates. */
class UiTriggerQueue
{
public:
    static constexpr int capacity = 16;

    /** Message thread. False (and nothing queued) when the ring already holds 15 entries. */
    bool push (const UiTrigger& entry) noexcept
    {
        const auto write = writeIndex.load (std::memory_order_relaxed);
        const auto next = (write + 1) % capacity;
        if (next == readIndex.load (std::memory_order_acquire))
            return false;

        entries[write] = entry;
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    /** Audio thread: calls play (entry) for every queued entry, oldest first. */
    template <typename Play>
    void drain (Play&& play) noexcept
    {
        const auto write = writeIndex.load (std::memory_order_acquire);
        auto read = readIndex.load (std::memory_order_relaxed);
        while (read != write)
        {
            play (entries[read]);
            read = (read + 1) % capacity;
        }
        readIndex.store (read, std::memory_order_release);
    }

private:
    UiTrigger entries[capacity];
    std::atomic<int32_t> writeIndex { 0 }, readIndex { 0 };
};
