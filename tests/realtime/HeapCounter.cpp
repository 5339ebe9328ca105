/*
 * Replaces the global operator new and delete, and in non-sanitizer builds the C allocation
 * functions too, with versions that count each call before passing it to a raw allocator. Every
 * counted path goes through countCall. It bumps a thread-local tally while a HeapCounter is alive
 * on that thread and, separately, asks the global watch condition whether to bump a count shared
 * by all threads. The HeapCounter constructor zeroes the thread's tally and turns counting on, and
 * the destructor turns it off. watch resets the shared count and then publishes the condition.
 */
#include "HeapCounter.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

// The sanitizers replace the C allocator themselves (and must see every allocation): there the
// counting operator new and delete forward to it and only they are counted. Otherwise the C
// allocation functions are replaced too and forward, like operator new, to glibc's own.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define VORN_HEAP_COUNTER_REPLACES_C_ALLOCATOR 0
#else
 #define VORN_HEAP_COUNTER_REPLACES_C_ALLOCATOR 1
#endif

#if VORN_HEAP_COUNTER_REPLACES_C_ALLOCATOR
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void __libc_free (void*);
void* __libc_memalign (std::size_t, std::size_t);
}
#endif

namespace
{
void* rawAlloc (std::size_t size) noexcept
{
#if VORN_HEAP_COUNTER_REPLACES_C_ALLOCATOR
    // Calls glibc's own entry point rather than malloc, because in this build malloc is the
    // counting replacement below and would count the call a second time.
    return __libc_malloc (size);
#else
    return std::malloc (size);
#endif
}

void* rawAlignedAlloc (std::size_t alignment, std::size_t size) noexcept
{
#if VORN_HEAP_COUNTER_REPLACES_C_ALLOCATOR
    return __libc_memalign (alignment, size);
#else
    // aligned_alloc requires the size to be a multiple of the alignment, so the size is rounded
    // up: alignment 64 and size 100 give (100 + 63) / 64 * 64 = 128.
    return std::aligned_alloc (alignment, (size + alignment - 1) / alignment * alignment);
#endif
}

void rawFree (void* p) noexcept
{
#if VORN_HEAP_COUNTER_REPLACES_C_ALLOCATOR
    __libc_free (p);
#else
    std::free (p);
#endif
}

// Per thread, so a HeapCounter only sees calls made on the thread it lives on; each new
// HeapCounter zeroes heapCalls.
thread_local bool countingHeap = false;
thread_local long heapCalls = 0;
// Set while the watch condition runs, so a heap call that the condition makes on this thread is
// not fed back into it.
thread_local bool insideWatch = false;
// Shared by all threads, so a heap call on any thread consults the condition; the acquire load
// pairs with the release store in watch.
std::atomic<HeapCounter::Condition> watchCondition { nullptr };
std::atomic<long> watchCount { 0 };

void countCall() noexcept
{
    if (countingHeap)
        ++heapCalls;

    if (auto* condition = watchCondition.load (std::memory_order_acquire); condition != nullptr && ! insideWatch)
    {
        insideWatch = true;
        if (condition())
            watchCount.fetch_add (1);
        insideWatch = false;
    }
}

// Raises the alignment to at least pointer size and the size to at least one byte, so a zero-byte
// request still gets a distinct block.
void* alignedBlock (std::size_t alignment, std::size_t size) noexcept
{
    return rawAlignedAlloc (std::max (alignment, sizeof (void*)), size == 0 ? 1 : size);
}

// Counts before allocating, so a request that ends in std::bad_alloc is still counted; size zero
// becomes one byte so that new returns a distinct non-null pointer.
void* countedAlloc (std::size_t size)
{
    countCall();

    if (auto* p = rawAlloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* countedAlignedAlloc (std::size_t size, std::align_val_t alignment)
{
    countCall();

    if (auto* p = alignedBlock ((std::size_t) alignment, size))
        return p;

    throw std::bad_alloc();
}

void countedFree (void* p) noexcept
{
    // Freeing null does nothing and is not counted, the same as in the C free replacement below.
    if (p != nullptr)
        countCall();

    rawFree (p);
}
} // namespace

HeapCounter::HeapCounter()
{
    // Because this shares the thread's one tally, a nested counter on the same thread restarts it,
    // and the outer counter's calls() then reports only calls made after that point.
    heapCalls = 0;
    countingHeap = true;
}

HeapCounter::~HeapCounter()
{
    countingHeap = false;
}

long HeapCounter::calls() const
{
    return heapCalls;
}

void HeapCounter::watch (Condition condition) noexcept
{
    // Resets the shared count and then publishes the condition; passing null stops further watched
    // counting, while watchedCalls keeps the last total.
    watchCount = 0;
    watchCondition.store (condition, std::memory_order_release);
}

long HeapCounter::watchedCalls() noexcept
{
    return watchCount.load();
}

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms catch the std::bad_alloc from countedAlloc and return null instead.
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
// Every delete form, sized or aligned, frees through the same raw free, which takes blocks from
// both the plain and the aligned allocators used here.
void operator delete (void* p) noexcept { countedFree (p); }
void operator delete[] (void* p) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete (void* p, std::align_val_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { countedFree (p); }

#if ! VORN_HEAP_COUNTER_REPLACES_C_ALLOCATOR
bool HeapCounter::countsCAllocations() noexcept { return false; }
#else
bool HeapCounter::countsCAllocations() noexcept { return true; }

extern "C"
{
void* malloc (std::size_t size)
{
    countCall();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    countCall();
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    countCall();
    return __libc_realloc (p, size);
}

void free (void* p)
{
    if (p != nullptr)
        countCall();

    __libc_free (p);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    countCall();

    // Rejects alignments below pointer size or not a power of two: 48 & 47 is 32, so 48 fails,
    // while 64 & 63 is 0. The call has already been counted, and on either error *result is left
    // unchanged.
    if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
        return EINVAL;

    auto* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;

    *result = p;
    return 0;
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    countCall();
    return __libc_memalign (alignment, size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    countCall();
    return __libc_memalign (alignment, size);
}

void* valloc (std::size_t size)
{
    countCall();
    return __libc_memalign (4096, size);
}
}
#endif
