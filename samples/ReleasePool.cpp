/*
 * Defers deletion: release pushes a node onto an atomic singly linked stack unless the pool is
 * closed. collect detaches the whole stack at once and deletes it. close drains what is pending
 * and switches the pool to immediate deletion.
 */
#include "ReleasePool.h"

ReleasePool::~ReleasePool()
{
    collect();
}

void ReleasePool::release (Node* node) noexcept
{
    if (closed.load (std::memory_order_acquire))
    {
        delete node;
        return;
    }

    // The count rises before the push and falls only after a delete, so it cannot go below zero.
    numPending.fetch_add (1, std::memory_order_relaxed);
    node->nextReleased = released.load (std::memory_order_relaxed);

    // On failure compare_exchange_weak reloads nextReleased with the current head, so each retry
    // links to the latest list.
    while (! released.compare_exchange_weak (node->nextReleased, node, std::memory_order_release,
                                             std::memory_order_relaxed))
    {
    }
}

int ReleasePool::collect()
{
    int count = 0;

    // Deleting an object may release others (a sound lets go of its blocks): loop until none
    // are left.
    for (;;)
    {
        auto* node = released.exchange (nullptr, std::memory_order_acquire);

        if (node == nullptr)
            return count;

        while (node != nullptr)
        {
            auto* next = node->nextReleased;
            delete node;
            numPending.fetch_sub (1, std::memory_order_relaxed);
            ++count;
            node = next;
        }
    }
}

void ReleasePool::close()
{
    closed.store (true, std::memory_order_release);
    collect();
}
