#include "StreamingManager.h"

#include <algorithm>
#include <array>
#include <thread>

/** A fixed-capacity ring of requests with one producer at a time (the audio thread; a second
    producer that finds the producer lock taken drops its request) and one consumer at a time
    (the streaming thread, or stop() once the thread is no longer calling). Neither side
    allocates or frees: the consumer moves a request's weak reference out of its slot, leaving
    the slot empty. */
struct RequestRing
{
    std::array<StreamingManager::BlockRequest, (size_t) StreamingManager::requestQueueCapacity> slots;
    std::atomic<uint32_t> writeIndex { 0 };
    std::atomic<uint32_t> readIndex { 0 };
    juce::SpinLock producerLock;

    static constexpr auto capacity = (uint32_t) StreamingManager::requestQueueCapacity;

    bool push (StreamingManager::BlockRequest&& request) noexcept
    {
        const juce::SpinLock::ScopedTryLockType producer (producerLock);

        if (! producer.isLocked())
            return false;

        const auto w = writeIndex.load (std::memory_order_relaxed);

        if (w - readIndex.load (std::memory_order_acquire) >= capacity)
            return false;

        slots[w % capacity] = std::move (request);
        writeIndex.store (w + 1, std::memory_order_release);
        return true;
    }

    bool pop (StreamingManager::BlockRequest& request) // caller holds the consumer lock
    {
        const auto r = readIndex.load (std::memory_order_relaxed);

        if (r == writeIndex.load (std::memory_order_acquire))
            return false;

        request = std::move (slots[r % capacity]);
        readIndex.store (r + 1, std::memory_order_release);
        return true;
    }

    int size() const noexcept
    {
        return (int) (writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire));
    }
};

/** What the manager shares with its sounds, so neither outlives the other's needs: the pool that
    deletes what the audio thread lets go, and the two request queues (blocks under a play
    position, and prefetches). */
struct StreamingManager::Shared
{
    std::shared_ptr<ReleasePool> pool = std::make_shared<ReleasePool>();

    RequestRing needed, prefetches;
    juce::CriticalSection consumerLock;

    /** The next request: a needed block before any prefetch. Second flag: it was a prefetch. */
    bool pop (BlockRequest& request, bool& wasPrefetch)
    {
        const juce::ScopedLock consumer (consumerLock);
        wasPrefetch = false;

        if (needed.pop (request))
            return true;

        wasPrefetch = true;
        return prefetches.pop (request);
    }

    int size() const noexcept { return needed.size() + prefetches.size(); }
};

//==============================================================================
StreamingManager::StreamingManager()
    : shared (std::make_shared<Shared>())
{
}

StreamingManager::~StreamingManager()
{
    stop();
    shared->pool->close();
}

std::shared_ptr<StreamingManager::StreamingSound> StreamingManager::createSound (
    std::shared_ptr<const SamplePackReader> reader, const juce::String& entryName)
{
    shared->pool->collect();
    auto sound = shared->pool->adopt (new StreamingSound (std::move (reader), entryName, shared));
    ensureThreadRunning();
    return sound;
}

void StreamingManager::ensureThreadRunning()
{
    const juce::ScopedLock sl (threadLock);

    if (thread.isThreadRunning())
        return;

    thread.addTimeSliceClient (this);
    thread.startThread (juce::Thread::Priority::high);
}

int StreamingManager::useTimeSlice()
{
    const auto keepShared = shared;
    keepShared->pool->collect();

    // Several requests per slice: the thread sleeps between slices, and under load every wake-up
    // can cost a scheduling delay, so one read per slice let a burst of new sounds outrun their
    // preload.
    int served = 0;
    BlockRequest request;
    bool wasPrefetch = false;

    while (served < maxRequestsPerSlice && keepShared->pop (request, wasPrefetch))
    {
        ++served;
        auto sound = request.sound.lock();
        request.sound.reset();

        if (sound != nullptr)
            sound->serviceRequest (request.startFrame, request.endFrame);
    }

    return served == 0 ? idlePollMs : 0;
}

void StreamingManager::stop()
{
    const juce::ScopedLock sl (threadLock);

    // Removing the client waits for a slice that is running, so the queue has no other consumer.
    thread.removeTimeSliceClient (this);

    BlockRequest request;
    bool wasPrefetch = false;

    while (shared->pop (request, wasPrefetch))
    {
        if (auto sound = request.sound.lock())
            sound->blockQueued[(size_t) (request.startFrame / blockSize)].store (StreamingSound::notQueued);

        request.sound.reset();
    }

    if (thread.isThreadRunning())
        thread.stopThread (threadStopTimeoutMs);

    shared->pool->collect();
}

bool StreamingManager::isStreamingThreadRunning() const
{
    return thread.isThreadRunning();
}

int StreamingManager::getNumQueuedRequests() const noexcept
{
    return shared->size();
}

int StreamingManager::getNumPendingReleases() const noexcept
{
    return shared->pool->getNumPending();
}

//==============================================================================
StreamingManager::StreamingSound::StreamingSound (std::shared_ptr<const SamplePackReader> reader,
                                                  const juce::String& entryNameToUse,
                                                  std::shared_ptr<Shared> sharedToUse)
    : name (entryNameToUse),
      entryName (entryNameToUse),
      shared (std::move (sharedToUse)),
      packReader (std::move (reader))
{
    if (packReader != nullptr)
        entry = packReader->findEntry (entryName);

    if (entry != nullptr)
    {
        sampleRate = (double) entry->sampleRate;
        numChannels = entry->numChannels;
        // A length beyond the data in the file would only play silence and size the tables
        // below by a number the file cannot back.
        numFrames = packReader->getFramesInFile (*entry);
    }

    const auto count = numBlocks();
    slots.reset (new std::atomic<Holder*>[count]);
    blockQueued.reset (new std::atomic<uint8_t>[count]);

    for (size_t i = 0; i < count; ++i)
    {
        slots[i].store (nullptr, std::memory_order_relaxed);
        blockQueued[i].store (notQueued, std::memory_order_relaxed);
    }
}

StreamingManager::StreamingSound::~StreamingSound()
{
    // Nobody else holds the sound any more, so no read can be under way.
    for (size_t i = 0, count = numBlocks(); i < count; ++i)
        delete slots[i].exchange (nullptr);
}

int64_t StreamingManager::StreamingSound::blockEndOf (int64_t blockStart) const noexcept
{
    return std::min (numFrames, blockStart + blockSize);
}

// The slots are read without a lock: a reader announces itself in `readers` before it loads a
// slot and leaves after it is done with the holder it found. A writer swaps a new holder in and
// deletes the old one only after it has seen `readers` at zero, so a reader never touches a
// deleted holder. Every step is sequentially consistent: a reader that loaded the old pointer
// announced itself before the writer's swap, so the writer's later look at `readers` sees it.
template <typename Fn>
auto StreamingManager::StreamingSound::readSlot (size_t index, Fn&& fn) const noexcept
{
    readers.fetch_add (1);
    const auto* holder = slots[index].load();
    auto result = fn (holder != nullptr ? holder->block.get() : nullptr, holder);
    readers.fetch_sub (1);
    return result;
}

void StreamingManager::StreamingSound::retire (std::vector<Holder*>& removed) noexcept
{
    if (removed.empty())
        return;

    // A read holds `readers` for a pointer load and a reference count increment: this spin
    // ends within a few instructions of the audio thread.
    while (readers.load() != 0)
        std::this_thread::yield();

    for (auto* holder : removed)
        delete holder;

    removed.clear();
}

bool StreamingManager::StreamingSound::holdsFullBlock (int64_t start, int64_t end) const noexcept
{
    return readSlot ((size_t) (start / blockSize), [end] (const CachedBlock* block, const Holder*)
                     { return block != nullptr && block->endFrame >= end; });
}

std::shared_ptr<StreamingManager::CachedBlock> StreamingManager::StreamingSound::readBlock (int64_t start,
                                                                                           int64_t end) const
{
    if (entry == nullptr || end <= start)
        return {};

    auto block = shared->pool->adopt (new CachedBlock());
    const int got = packReader->readFrames (*entry, block->samples, start, (int) (end - start));

    if (got <= 0)
        return {};

    block->samples.setSize (block->samples.getNumChannels(), got, true, false, true);
    block->startFrame = start;
    block->endFrame = start + got;
    block->valid = true;
    return block;
}

void StreamingManager::StreamingSound::store (std::shared_ptr<CachedBlock> block, bool evict,
                                              std::vector<Holder*>& removed)
{
    const auto start = block->startFrame;
    const auto index = (size_t) (start / blockSize);
    const auto count = numBlocks();

    if (evict)
    {
        while (numCached >= maxCachedBlocks)
        {
            size_t farthest = 0;
            int64_t farthestDistance = -1;

            // Ascending scan, replacing only on a strictly larger distance: of two equally far
            // blocks the lower start goes. The block at 0 always stays.
            for (size_t i = 1; i < count; ++i)
            {
                if (slots[i].load (std::memory_order_relaxed) == nullptr)
                    continue;

                const auto distance = std::abs ((int64_t) i * blockSize - start);

                if (distance > farthestDistance)
                {
                    farthestDistance = distance;
                    farthest = i;
                }
            }

            if (farthestDistance < 0)
                break;

            removed.push_back (slots[farthest].exchange (nullptr));
            --numCached;
        }
    }

    const auto end = block->endFrame;
    auto* previous = slots[index].exchange (new Holder { std::move (block) });

    if (previous != nullptr)
        removed.push_back (previous);
    else
        ++numCached;

    if (start == 0 && end >= numFrames)
        fullyCached.store (true, std::memory_order_release);
}

bool StreamingManager::StreamingSound::preload (int64_t startPosition)
{
    const juce::ScopedLock sl (lock);

    if (startPosition < 0 || startPosition >= numFrames)
        startPosition = 0;

    const auto start = blockStartOf (startPosition);
    const auto end = std::min (numFrames, startPosition + preloadSpan);
    auto block = readBlock (start, end);

    if (block == nullptr)
        return false;

    std::vector<Holder*> removed;
    store (std::move (block), false, removed);
    retire (removed);
    return true;
}

void StreamingManager::StreamingSound::requestBlock (int64_t frame)
{
    requestRead (frame, false);
}

void StreamingManager::StreamingSound::prefetchBlock (int64_t frame)
{
    requestRead (frame, true);
}

void StreamingManager::StreamingSound::requestRead (int64_t frame, bool prefetch)
{
    if (frame < 0 || frame >= numFrames || packReader == nullptr)
        return;

    const auto start = blockStartOf (frame);
    const auto end = blockEndOf (start);

    if (holdsFullBlock (start, end))
        return;

    auto& queued = blockQueued[(size_t) (start / blockSize)];
    const uint8_t wanted = prefetch ? queuedAsPrefetch : queuedAsNeeded;
    auto current = queued.load();

    // Only upwards: nothing -> prefetch -> needed. A needed block that sits in the prefetch queue
    // is queued once more in the needed queue; whichever copy is served first reads it and the
    // other finds it cached.
    do
    {
        if (current >= wanted)
            return;
    } while (! queued.compare_exchange_weak (current, wanted));

    auto& ring = prefetch ? shared->prefetches : shared->needed;

    if (! ring.push ({ weak_from_this(), start, end }))
    {
        // Dropped: the block may be asked for again on a later audio block.
        auto expected = wanted;
        queued.compare_exchange_strong (expected, current);
    }
}

StreamingManager::BlockPtr StreamingManager::StreamingSound::getBlock (int64_t frame) const
{
    if (frame < 0 || frame >= numFrames)
        return {};

    return readSlot ((size_t) (frame / blockSize), [frame] (const CachedBlock* block, const Holder* holder)
                     {
                         if (block == nullptr || ! block->valid || frame >= block->endFrame)
                             return BlockPtr();

                         return holder->block;
                     });
}

StreamingManager::BlockPtr StreamingManager::StreamingSound::getBlockSync (int64_t frame)
{
    if (frame < 0 || frame >= numFrames)
        return {};

    const juce::ScopedLock sl (lock);

    if (auto cached = getBlock (frame))
        return cached;

    const auto start = blockStartOf (frame);
    auto block = readBlock (start, blockEndOf (start));

    if (block == nullptr || frame >= block->endFrame)
        return {};

    BlockPtr result = block;
    std::vector<Holder*> removed;
    store (std::move (block), false, removed);
    retire (removed);
    return result;
}

void StreamingManager::StreamingSound::serviceRequest (int64_t start, int64_t end)
{
    // Cleared before the read, so a request made while reading is queued again rather than lost.
    blockQueued[(size_t) (start / blockSize)].store (notQueued);

    if (holdsFullBlock (start, end))
        return;

    auto block = readBlock (start, end);

    if (block == nullptr)
        return;

    std::vector<Holder*> removed;
    removed.reserve (maxCachedBlocks + 2);

    {
        const juce::ScopedLock sl (lock);

        if (holdsFullBlock (start, end))
            return;

        store (std::move (block), true, removed);
    }

    // The blocks themselves go through the release pool in case a voice still holds one.
    retire (removed);
}

std::vector<int64_t> StreamingManager::StreamingSound::getCachedBlockStarts() const
{
    std::vector<int64_t> starts;
    const juce::ScopedLock sl (lock);

    for (size_t i = 0, count = numBlocks(); i < count; ++i)
        if (slots[i].load() != nullptr)
            starts.push_back ((int64_t) i * blockSize);

    return starts;
}
