#pragma once

/** Counts the heap calls (every operator new and delete) that the current thread makes while an
    object of this class lives on it. This test binary replaces the global allocation functions
    for it, so that audio-thread calls can be shown never to touch the heap. */
class HeapCounter
{
public:
    HeapCounter();
    ~HeapCounter();

    long calls() const;
};
