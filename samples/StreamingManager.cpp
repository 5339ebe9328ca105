#include "StreamingManager.h"

#include <algorithm>
#include <array>

/** What the manager shares with its sounds, so neither outlives the other's needs: the pool that
    deletes what the audio thread lets go, and the fixed-capacity request queue.

    The queue is a ring with one producer at a time (the audio thread; a second producer that
    finds the producer lock taken drops its request) and one consumer at a time (the streaming
    thread, or stop() once the thread is no longer calling). Neither side allocates or frees:
    the consumer moves a request's weak reference out of its slot, leaving the slot empty. */
struct StreamingManager::Shared
{
    std::shared_ptr<ReleasePool> pool = std::make_shared<ReleasePool>();

    std::array<BlockRequest, (size_t) requestQueueCapacity> slots;
    std::atomic<uint32_t> writeIndex { 0 };
    std::atomic<uint32_t> readIndex { 0 };
    juce::SpinLock producerLock;
    juce::CriticalSection consumerLock;

    bool push (BlockRequest&& request) noexcept
    {
        const juce::SpinLock::ScopedTryLockType producer (producerLock);

        if (! producer.isLocked())
            return false;

        const auto w = writeIndex.load (std::memory_order_relaxed);

        if (w - readIndex.load (std::memory_order_acquire) >= (uint32_t) requestQueueCapacity)
            return false;

        slots[w % (uint32_t) requestQueueCapacity] = std::move (request);
        writeIndex.store (w + 1, std::memory_order_release);
        return true;
    }

    bool pop (BlockRequest& request)
    {
        const juce::ScopedLock consumer (consumerLock);
        const auto r = readIndex.load (std::memory_order_relaxed);

        if (r == writeIndex.load (std::memory_order_acquire))
            return false;

        request = std::move (slots[r % (uint32_t) requestQueueCapacity]);
        readIndex.store (r + 1, std::memory_order_release);
        return true;
    }

    int size() const noexcept
    {
        return (int) (writeIndex.load (std::memory_order_acquire) - readIndex.load (std::memory_order_acquire));
    }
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

    while (served < maxRequestsPerSlice && keepShared->pop (request))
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

    while (shared->pop (request))
    {
        if (auto sound = request.sound.lock())
            sound->blockQueued[(size_t) (request.startFrame / blockSize)].store (false);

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

    const auto numBlocks = (size_t) ((numFrames + blockSize - 1) / blockSize);
    blockQueued.reset (new std::atomic<bool>[numBlocks]);

    for (size_t i = 0; i < numBlocks; ++i)
        blockQueued[i].store (false, std::memory_order_relaxed);
}

StreamingManager::StreamingSound::~StreamingSound() = default;

int64_t StreamingManager::StreamingSound::blockEndOf (int64_t blockStart) const noexcept
{
    return std::min (numFrames, blockStart + blockSize);
}

bool StreamingManager::StreamingSound::holdsFullBlock (int64_t start, int64_t end) const
{
    const auto it = cache.find (start);
    return it != cache.end() && it->second->endFrame >= end;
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

void StreamingManager::StreamingSound::store (Cache::node_type node, bool evict, std::vector<Cache::node_type>& removed)
{
    const auto start = node.key();

    if (evict)
    {
        while ((int) cache.size() >= maxCachedBlocks)
        {
            auto farthest = cache.end();
            int64_t farthestDistance = -1;

            // Ascending scan, replacing only on a strictly larger distance: of two equally far
            // blocks the lower start goes. The block at 0 always stays.
            for (auto it = cache.begin(); it != cache.end(); ++it)
            {
                if (it->first == 0)
                    continue;

                const auto distance = std::abs (it->first - start);

                if (distance > farthestDistance)
                {
                    farthestDistance = distance;
                    farthest = it;
                }
            }

            if (farthest == cache.end())
                break;

            removed.push_back (cache.extract (farthest));
        }
    }

    if (auto existing = cache.find (start); existing != cache.end())
        removed.push_back (cache.extract (existing));

    const auto end = node.mapped()->endFrame;
    cache.insert (std::move (node));

    if (start == 0 && end >= numFrames)
        fullyCached.store (true, std::memory_order_release);
}

namespace
{
using CacheNode = std::map<int64_t, StreamingManager::BlockPtr>::node_type;

CacheNode makeNode (std::shared_ptr<StreamingManager::CachedBlock> block)
{
    std::map<int64_t, StreamingManager::BlockPtr> staging;
    const auto start = block->startFrame;
    staging.emplace (start, std::move (block));
    return staging.extract (staging.begin());
}
} // namespace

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

    std::vector<Cache::node_type> removed;
    store (makeNode (std::move (block)), false, removed);
    return true;
}

void StreamingManager::StreamingSound::requestBlock (int64_t frame)
{
    if (frame < 0 || frame >= numFrames || packReader == nullptr)
        return;

    const auto start = blockStartOf (frame);
    const auto end = blockEndOf (start);

    {
        const juce::ScopedLock sl (lock);

        if (holdsFullBlock (start, end))
            return;
    }

    auto& queued = blockQueued[(size_t) (start / blockSize)];

    if (queued.exchange (true, std::memory_order_acq_rel))
        return;

    if (! shared->push ({ weak_from_this(), start, end }))
        queued.store (false, std::memory_order_release);
}

StreamingManager::BlockPtr StreamingManager::StreamingSound::getBlock (int64_t frame) const
{
    if (frame < 0)
        return {};

    const juce::ScopedLock sl (lock);
    const auto it = cache.find (blockStartOf (frame));

    if (it == cache.end() || ! it->second->valid || frame >= it->second->endFrame)
        return {};

    return it->second;
}

StreamingManager::BlockPtr StreamingManager::StreamingSound::getBlockSync (int64_t frame)
{
    if (frame < 0)
        return {};

    const juce::ScopedLock sl (lock);
    const auto start = blockStartOf (frame);

    if (const auto it = cache.find (start); it != cache.end() && it->second->valid && frame < it->second->endFrame)
        return it->second;

    auto block = readBlock (start, blockEndOf (start));

    if (block == nullptr || frame >= block->endFrame)
        return {};

    BlockPtr result = block;
    std::vector<Cache::node_type> removed;
    store (makeNode (std::move (block)), false, removed);
    return result;
}

void StreamingManager::StreamingSound::serviceRequest (int64_t start, int64_t end)
{
    // Cleared before the read, so a request made while reading is queued again rather than lost.
    blockQueued[(size_t) (start / blockSize)].store (false, std::memory_order_release);

    size_t cachedCount = 0;

    {
        const juce::ScopedLock sl (lock);

        if (holdsFullBlock (start, end))
            return;

        cachedCount = cache.size();
    }

    auto block = readBlock (start, end);

    if (block == nullptr)
        return;

    auto node = makeNode (std::move (block));
    std::vector<Cache::node_type> removed;
    removed.reserve (cachedCount + 2);

    {
        const juce::ScopedLock sl (lock);

        if (holdsFullBlock (start, end))
            return;

        store (std::move (node), true, removed);
    }

    // `removed` frees its map nodes here, outside the lock; the blocks themselves go through the
    // release pool in case a voice still holds one.
}

std::vector<int64_t> StreamingManager::StreamingSound::getCachedBlockStarts() const
{
    std::vector<int64_t> starts;
    const juce::ScopedLock sl (lock);

    for (auto& [start, block] : cache)
        starts.push_back (start);

    return starts;
}
