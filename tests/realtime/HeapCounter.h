#pragma once

/** Counts the heap calls that the current thread makes while an object of this class lives on
    it: every operator new and delete, and every C allocation (malloc, calloc, realloc, free,
    posix_memalign, aligned_alloc, memalign, valloc), which FFTW, the C library and the framework
    use directly. This test binary replaces those functions for it, so that audio-thread calls
    can be shown never to touch the heap.

    A watch counts, on every thread, the heap calls made while a condition holds (for example
    while the calling thread holds a given lock). */
class HeapCounter
{
public:
    HeapCounter();
    ~HeapCounter();

    long calls() const;

    /** False when the C allocation functions could not be replaced (sanitizer builds, which
        replace them themselves): only operator new and delete are counted then. */
    static bool countsCAllocations() noexcept;

    using Condition = bool (*)() noexcept;

    /** Starts counting, on every thread, the heap calls made while `condition` returns true. The
        condition runs inside the allocator: it must not allocate. Null stops the watch. */
    static void watch (Condition condition) noexcept;
    static long watchedCalls() noexcept;
};
