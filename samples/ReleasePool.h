#pragma once

#include <atomic>
#include <memory>

/** Lets shared objects be let go on the audio thread without freeing memory there.

    An object made by adopt() is owned by std::shared_ptr as usual, but when its last strong
    reference goes, the object is only pushed onto a lock-free list (no allocation, no lock, no
    free); collect() deletes what the list holds later, on a thread that may free. The object
    keeps a weak reference to its own control block until it is deleted, so the control block
    is not freed at the moment the last strong reference goes either.

    Threads: releasing a reference (and so release()) is safe on any thread, the audio thread
    included. adopt() allocates. collect() and close() run on threads that may free memory;
    several may run at once. After close(), released objects are deleted at once by whoever
    releases them (for the shutdown, when no audio thread runs any more).
*/
class ReleasePool : public std::enable_shared_from_this<ReleasePool>
{
public:
    /** Base of every object the pool can take back. */
    class Node
    {
    public:
        virtual ~Node() = default;

    private:
        friend class ReleasePool;
        Node* nextReleased = nullptr;
        std::weak_ptr<const void> controlBlockAnchor;
    };

    ReleasePool() = default;
    ~ReleasePool();

    /** Takes ownership of a new object; its last release goes through this pool. The pool must
        itself be owned by a std::shared_ptr. */
    template <typename T>
    std::shared_ptr<T> adopt (T* object)
    {
        std::shared_ptr<T> owner (object, Deleter { shared_from_this() });
        object->Node::controlBlockAnchor = owner;
        return owner;
    }

    /** Deletes every object released so far; returns how many. */
    int collect();

    /** Deletes what is pending; from now on released objects are deleted at once. */
    void close();

    /** Objects released and not yet deleted (for tests). */
    int getNumPending() const noexcept { return numPending.load(); }

private:
    struct Deleter
    {
        std::shared_ptr<ReleasePool> pool;
        void operator() (Node* node) const noexcept { pool->release (node); }
    };

    void release (Node* node) noexcept;

    std::atomic<Node*> released { nullptr };
    std::atomic<int> numPending { 0 };
    std::atomic<bool> closed { false };
};
