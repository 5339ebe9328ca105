#pragma once

#include "samples/ReleasePool.h"
#include "samples/SamplePackReader.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

/** Streams sample data from the packs to the voices through a per-sound cache of blocks of
    65,536 frames, read in the background by the time-slice thread "Sample Streaming Thread".

    createSound (loader threads, message thread) makes a StreamingSound for one pack entry; the
    loader preloads it at once so a hit can sound before the streaming thread runs. The audio
    thread then asks each sound for cached blocks (getBlock) and queues reads of the blocks it
    will need: requestBlock for the block under the play position, prefetchBlock for the one
    after it. useTimeSlice on the streaming thread serves those requests, every queued request
    for a block under a play position before any prefetch, so a burst of new sounds cannot hold
    back the block a voice is about to play.

    Real-time rules: the audio-thread calls (getBlock, requestBlock, prefetchBlock,
    isFullyCached, and letting go of a sound or a block) never allocate, free, start a thread or
    take a lock: a block is found through an atomic pointer per block of the sound. Requests go
    through fixed-capacity queues (a full queue drops the request; the audio thread asks again
    on its next block). Blocks are shared and immutable: one handed out stays valid and unchanged
    while its holder reads it, even when the cache evicts or replaces it meanwhile. Sounds and
    blocks whose last reference goes on the audio thread are deleted later by the streaming
    thread (ReleasePool).

    The thread starts with the first sound created after construction or after stop(); stop()
    and the destructor end it with a limit of 5,000 ms.
*/
class StreamingManager : public juce::TimeSliceClient
{
public:
    static constexpr int64_t blockSize = 65536;
    static constexpr int64_t preloadSpan = 8192;  // frames after the start position
    static constexpr int maxCachedBlocks = 16;    // per sound, after a background read
    static constexpr int idlePollMs = 10;
    static constexpr int threadStopTimeoutMs = 5000;
    static constexpr int requestQueueCapacity = 1024;
    static constexpr int maxRequestsPerSlice = 64;

    /** Frames [startFrame, endFrame) of a sound, one channel of samples per channel of the entry.
        Never changed once handed out. */
    struct CachedBlock : public ReleasePool::Node
    {
        juce::AudioBuffer<float> samples;
        int64_t startFrame = 0;
        int64_t endFrame = 0;
        bool valid = false;
    };

    /** A block kept alive while held. Hold it only while reading (within one audio callback). */
    using BlockPtr = std::shared_ptr<const CachedBlock>;

    class StreamingSound;

    /** One queued read. It never keeps its sound alive. */
    struct BlockRequest
    {
        std::weak_ptr<StreamingSound> sound;
        int64_t startFrame = 0;
        int64_t endFrame = 0;
    };

    StreamingManager();
    ~StreamingManager() override;

    /** Makes a sound for the entry of the reader (which the sound shares, so the reader lives as
        long as the sound). Not for the audio thread: it allocates and may start the thread. */
    std::shared_ptr<StreamingSound> createSound (std::shared_ptr<const SamplePackReader> reader,
                                                 const juce::String& entryName);

    /** Streaming thread: deletes sounds and blocks let go elsewhere, then serves at most 64
        queued requests: those for blocks under a play position first, in order, then prefetches
        in order (a play-position request queued meanwhile goes before the next prefetch).
        Returns 10 (ms) when both queues were empty, else 0. */
    int useTimeSlice() override;

    /** Empties the queue and stops the thread (5,000 ms limit). The next createSound starts it
        again. Message thread or the owner's destructor. */
    void stop();

    bool isStreamingThreadRunning() const;
    int getNumQueuedRequests() const noexcept;

    /** Sounds and blocks let go but not deleted yet (they go on the next time slice). */
    int getNumPendingReleases() const noexcept;

private:
    struct Shared;

    void ensureThreadRunning();

    std::shared_ptr<Shared> shared;
    juce::TimeSliceThread thread { "Sample Streaming Thread" };
    juce::CriticalSection threadLock; // createSound and stop, never the audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StreamingManager)
};

/** One pack entry played from disk: the entry's format, the pack it lives in and its cache of
    blocks keyed by their start frame (a multiple of 65,536).

    Shared by reference count between the sample manager and the voices playing it; queued
    requests hold only weak references. Threads: preload right after creation (loader threads,
    before anyone else sees the sound); requestBlock, getBlock and isFullyCached on the audio
    thread; getBlockSync on the audio thread only when rendering offline (it reads the disk).
*/
class StreamingManager::StreamingSound : public ReleasePool::Node,
                                         public std::enable_shared_from_this<StreamingSound>
{
public:
    ~StreamingSound() override;

    /** Synchronous first read: frames from the block start below startPosition (0 when outside
        the sound) up to startPosition + 8,192. True when a frame arrived. */
    bool preload (int64_t startPosition);

    /** Queues the background read of the block holding `frame` (the block under a play
        position) unless it is cached in full or already queued as such. A block queued only as a
        prefetch is queued again here, ahead of the prefetches. Audio thread; never waits,
        allocates or frees. */
    void requestBlock (int64_t frame);

    /** Queues the read of the block holding `frame` behind every play-position request: for
        the block a voice will need next. Audio thread; never waits, allocates or frees. */
    void prefetchBlock (int64_t frame);

    /** The cached block holding `frame`, or null. Audio thread; wait-free: never locks, reads
        or queues. */
    BlockPtr getBlock (int64_t frame) const;

    /** Like getBlock, but reads a missing block from disk at once (offline rendering only). */
    BlockPtr getBlockSync (int64_t frame);

    /** True once a cached block starting at frame 0 reaches the end of the sound. */
    bool isFullyCached() const noexcept { return fullyCached.load (std::memory_order_acquire); }

    const juce::String& getName() const noexcept { return name; }
    const juce::String& getEntryName() const noexcept { return entryName; }
    double getSampleRate() const noexcept { return sampleRate; }
    int64_t getNumFrames() const noexcept { return numFrames; }
    int getNumChannels() const noexcept { return numChannels; }
    const std::shared_ptr<const SamplePackReader>& getPackReader() const noexcept { return packReader; }

    /** Start frames of the cached blocks in ascending order. Allocates: not for the audio thread. */
    std::vector<int64_t> getCachedBlockStarts() const;

private:
    friend class StreamingManager;
    friend struct StreamingSoundLockProbe; // lets tests hold the writers' lock

    /** What a block slot points to while a block is cached there. Written once, then only read
        until the writer that replaced it has seen every reader leave. */
    struct Holder
    {
        BlockPtr block;
    };

    StreamingSound (std::shared_ptr<const SamplePackReader> reader, const juce::String& entryName,
                    std::shared_ptr<Shared> shared);

    static int64_t blockStartOf (int64_t frame) noexcept { return (frame / blockSize) * blockSize; }
    int64_t blockEndOf (int64_t blockStart) const noexcept;
    bool holdsFullBlock (int64_t start, int64_t end) const noexcept; // wait-free

    /** Runs fn (const CachedBlock*, const Holder*) on what is cached for block `index` (both
        null when nothing is), while the holder cannot be deleted. Wait-free. */
    template <typename Fn>
    auto readSlot (size_t index, Fn&& fn) const noexcept;

    void requestRead (int64_t frame, bool prefetch);

    /** Reads [start, end) into a new block; null when no frame arrived. Takes no lock. */
    std::shared_ptr<CachedBlock> readBlock (int64_t start, int64_t end) const;

    /** Stores a block under its start, replacing a block there; with evict, first removes the
        blocks farthest from it while 16 or more are cached. Caller holds lock; the holders taken
        out go to `removed`, to be deleted once readers have left (retire). */
    void store (std::shared_ptr<CachedBlock> block, bool evict, std::vector<Holder*>& removed);

    /** Waits until no audio-thread read is under way, then deletes the holders. Never called on
        the audio thread in real time. */
    void retire (std::vector<Holder*>& removed) noexcept;

    size_t numBlocks() const noexcept { return (size_t) ((numFrames + blockSize - 1) / blockSize); }

    /** Streaming thread: serves one request. */
    void serviceRequest (int64_t start, int64_t end);

    const juce::String name;
    const juce::String entryName;
    const std::shared_ptr<Shared> shared;
    std::atomic<bool> fullyCached { false };
    mutable juce::CriticalSection lock; // serialises the writers of `slots`; never the audio thread
    double sampleRate = 44100.0;
    int64_t numFrames = 0;
    int numChannels = 2;
    std::shared_ptr<const SamplePackReader> packReader;
    const SamplePackReader::Entry* entry = nullptr; // the reader's table never changes after open
    std::unique_ptr<std::atomic<Holder*>[]> slots;    // per block: the cached block, if any
    int numCached = 0;                                // blocks in `slots`; under lock
    mutable std::atomic<int> readers { 0 };           // audio-thread reads of `slots` under way

    // Per block: what is queued for it (nothing, a prefetch, a play-position request).
    enum : uint8_t { notQueued = 0, queuedAsPrefetch = 1, queuedAsNeeded = 2 };
    std::unique_ptr<std::atomic<uint8_t>[]> blockQueued;

    JUCE_DECLARE_NON_COPYABLE (StreamingSound)
};
