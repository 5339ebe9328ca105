#pragma once

#include <atomic>

/** A value the audio thread writes and another thread only displays (or the reverse), where
    nothing depends on the order of accesses: a relaxed atomic with the syntax of a plain
    member, so the reader never races the writer and never sees a torn value. The compound
    assignments are not atomic read-modify-writes: only one thread may write. */
template <typename Value>
class RelaxedAtomic
{
public:
    static_assert (std::atomic<Value>::is_always_lock_free);

    RelaxedAtomic (Value initial = {}) noexcept : value (initial) {}
    RelaxedAtomic (const RelaxedAtomic& other) noexcept : value (other.get()) {}

    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept
    {
        set (other.get());
        return *this;
    }

    RelaxedAtomic& operator= (Value newValue) noexcept
    {
        set (newValue);
        return *this;
    }

    RelaxedAtomic& operator+= (Value delta) noexcept
    {
        set (get() + delta);
        return *this;
    }

    RelaxedAtomic& operator-= (Value delta) noexcept
    {
        set (get() - delta);
        return *this;
    }

    operator Value() const noexcept { return get(); }

    Value get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (Value newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }

private:
    std::atomic<Value> value;
};
