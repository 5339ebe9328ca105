#include "HeapCounter.h"

#include <algorithm>
#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingHeap = false;
thread_local long heapCalls = 0;

void* countedAlloc (std::size_t size)
{
    if (countingHeap)
        ++heapCalls;

    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* countedAlignedAlloc (std::size_t size, std::align_val_t alignment)
{
    if (countingHeap)
        ++heapCalls;

    const auto a = std::max ((std::size_t) alignment, sizeof (void*));
    if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
        return p;

    throw std::bad_alloc();
}

void countedFree (void* p) noexcept
{
    if (p != nullptr && countingHeap)
        ++heapCalls;

    std::free (p);
}
} // namespace

HeapCounter::HeapCounter()
{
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

void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return countedAlloc (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
void operator delete (void* p) noexcept { countedFree (p); }
void operator delete[] (void* p) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t) noexcept { countedFree (p); }
void operator delete (void* p, std::align_val_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { countedFree (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { countedFree (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { countedFree (p); }
