#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

/** One 32-bit field of the pattern store.

    The editor and the "VORN Load" thread write pattern fields while the audio thread reads
    them, without a lock. Every field is therefore a relaxed atomic: a reader sees either the
    old or the new value of a field, never a torn one (a copy of a whole lane may still mix
    old and new fields). Every store is limited to the field's range by its Limits policy, so
    no writer, whatever it read from a file or a host, can hand the sequencer a count or an
    index that runs past the arrays.

    Limits provides `static constexpr Value defaultValue` and `static Value limit (Value)`.
*/
template <typename Value, typename Limits>
class PatternField
{
public:
    static_assert (std::atomic<Value>::is_always_lock_free);

    PatternField() noexcept : value (Limits::defaultValue) {}
    PatternField (Value initial) noexcept : value (Limits::limit (initial)) {}
    PatternField (const PatternField& other) noexcept : value (other.get()) {}

    PatternField& operator= (const PatternField& other) noexcept
    {
        set (other.get());
        return *this;
    }

    PatternField& operator= (Value newValue) noexcept
    {
        set (newValue);
        return *this;
    }

    operator Value() const noexcept { return get(); }

    Value get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (Value newValue) noexcept { value.store (Limits::limit (newValue), std::memory_order_relaxed); }

private:
    std::atomic<Value> value;
};

/** Integer fields limited to [minimum, maximum]. */
template <int32_t minimum, int32_t maximum, int32_t defaultValueIn>
struct IntFieldLimits
{
    static constexpr int32_t defaultValue = defaultValueIn;

    static int32_t limit (int32_t v) noexcept
    {
        return v < minimum ? minimum : (v > maximum ? maximum : v);
    }
};

/** Velocity: 0..1; anything below 0 and not-a-number give 0. */
struct UnipolarFieldLimits
{
    static constexpr float defaultValue = 0.0f;

    static float limit (float v) noexcept
    {
        if (! (v > 0.0f))
            return 0.0f;
        return v > 1.0f ? 1.0f : v;
    }
};

/** Feel, spread and tune: -1..1; anything below -1 and not-a-number give -1. */
struct BipolarFieldLimits
{
    static constexpr float defaultValue = 0.0f;

    static float limit (float v) noexcept
    {
        if (! (v > -1.0f))
            return -1.0f;
        return v > 1.0f ? 1.0f : v;
    }
};
