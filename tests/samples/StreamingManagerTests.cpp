#include "samples/StreamingManager.h"
#include "support/PackFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <cstdlib>
#include <new>
#include <thread>

//==============================================================================
// Every allocation and free of this test binary is counted on the thread that asked for it, while
// that thread has counting switched on: this is how the audio-thread calls prove they never touch
// the heap.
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

struct HeapCounter
{
    HeapCounter()
    {
        heapCalls = 0;
        countingHeap = true;
    }

    ~HeapCounter() { countingHeap = false; }

    long calls() const { return heapCalls; }
};
} // namespace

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

//==============================================================================
namespace
{
using Sound = StreamingManager::StreamingSound;
using PackFixtures::EntrySpec;

constexpr int64_t B = StreamingManager::blockSize;
constexpr int64_t defaultStart = 4189; // 95 ms at 44,100 Hz, truncated
constexpr float pcmScale = 1.0f / 32767.0f;

std::shared_ptr<SamplePackReader> openReader (const juce::File& file)
{
    auto reader = std::make_shared<SamplePackReader>();
    EXPECT_TRUE (reader->open (file));
    return reader;
}

/** Compares frames [from, to) of a block with the fixture data of the entry. */
::testing::AssertionResult blockHoldsFixture (const StreamingManager::CachedBlock& block, const EntrySpec& entryDef,
                                              int64_t from, int64_t to)
{
    if (block.samples.getNumChannels() != entryDef.numChannels)
        return ::testing::AssertionFailure() << "channels " << block.samples.getNumChannels();

    if (block.samples.getNumSamples() < block.endFrame - block.startFrame)
        return ::testing::AssertionFailure() << "block shorter than its range";

    for (int64_t f = from; f < to; ++f)
        for (int c = 0; c < entryDef.numChannels; ++c)
        {
            const float expected = (float) PackFixtures::sampleValue (entryDef.valueSeed, c, f) * pcmScale;

            if (block.samples.getSample (c, (int) (f - block.startFrame)) != expected)
                return ::testing::AssertionFailure() << "frame " << f << " channel " << c;
        }

    return ::testing::AssertionSuccess();
}

/** A pack with one 6-channel entry of `blocks` whole blocks plus 100 frames. */
struct BigPack
{
    EntrySpec entryDef;
    std::shared_ptr<SamplePackReader> reader;
};

BigPack makeBigPack (int blocks)
{
    BigPack pack;
    pack.entryDef = { "6 Crash/Big/Normal_V1_RR1.wav", blocks * B + 100, 6, 44100, 77 };
    pack.reader = openReader (
        PackFixtures::writePack (TestEnvironment::makeTempFolder ("big").getChildFile ("samples.qpak"), { pack.entryDef }));
    return pack;
}

/** Serves every queued request on this thread (the manager's thread must be stopped). */
void serveQueue (StreamingManager& manager)
{
    while (manager.getNumQueuedRequests() > 0)
        EXPECT_EQ (manager.useTimeSlice(), 0);
}

std::vector<int64_t> blockStarts (std::initializer_list<int64_t> blockIndices)
{
    std::vector<int64_t> starts;

    for (auto i : blockIndices)
        starts.push_back (i * B);

    return starts;
}
} // namespace

//==============================================================================
TEST (StreamingManager, PreloadCachesFromTheBlockStartToStartPlus8192)
{
    const auto packs = PackFixtures::writeStandardPacks (TestEnvironment::makeTempFolder ("standard"));
    auto reader = openReader (packs.plain);
    StreamingManager manager;

    struct Case
    {
        size_t entry;
        int64_t startPosition;
        int64_t blockStart, blockEnd;
        bool fullyCached;
    };

    const int64_t longFrames = packs.entries[PackFixtures::longEntry].numFrames;

    for (auto c : { Case { PackFixtures::shortEntry, defaultStart, 0, 4000, true },       // start beyond the end
                    Case { PackFixtures::edgeEntry, defaultStart, 0, 12381, true },       // exactly reaches the end
                    Case { PackFixtures::oneBlockEntry, defaultStart, 0, 12381, false },
                    Case { PackFixtures::oneBlockEntry, -5, 0, 8192, false },
                    Case { PackFixtures::longEntry, 70000, B, 78192, false },
                    Case { PackFixtures::longEntry, longFrames - 10, 4 * B, longFrames, false } })
    {
        auto& entryDef = packs.entries[c.entry];
        SCOPED_TRACE (testing::Message() << entryDef.name << " at " << c.startPosition);
        auto sound = manager.createSound (reader, entryDef.name);
        EXPECT_EQ (sound->getNumFrames(), entryDef.numFrames);
        EXPECT_EQ (sound->getNumChannels(), 6);
        EXPECT_EQ (sound->getSampleRate(), 44100.0);
        ASSERT_TRUE (sound->preload (c.startPosition));

        EXPECT_EQ (sound->getCachedBlockStarts(), std::vector<int64_t> { c.blockStart });
        auto block = sound->getBlock (c.blockStart);
        ASSERT_NE (block, nullptr);
        EXPECT_EQ (block->startFrame, c.blockStart);
        EXPECT_EQ (block->endFrame, c.blockEnd);
        EXPECT_TRUE (blockHoldsFixture (*block, entryDef, c.blockStart, c.blockEnd));
        EXPECT_EQ (sound->isFullyCached(), c.fullyCached);

        // Past the end of a short block, or in another block, nothing is cached.
        EXPECT_EQ (sound->getBlock (c.blockEnd), nullptr);
    }

    EXPECT_TRUE (manager.isStreamingThreadRunning());
}

TEST (StreamingManager, FullyCachedSoundsQueueNothing)
{
    const auto packs = PackFixtures::writeStandardPacks (TestEnvironment::makeTempFolder ("standard"));
    auto reader = openReader (packs.plain);
    StreamingManager manager;
    auto sound = manager.createSound (reader, packs.entries[PackFixtures::shortEntry].name);
    manager.stop();

    ASSERT_TRUE (sound->preload (defaultStart));
    ASSERT_TRUE (sound->isFullyCached());
    sound->requestBlock (0);
    sound->requestBlock (3999);
    sound->requestBlock (4000); // past the end
    EXPECT_EQ (manager.getNumQueuedRequests(), 0);
    EXPECT_EQ (manager.useTimeSlice(), StreamingManager::idlePollMs);
}

TEST (StreamingManager, RequestsAreQueuedOnceAndReplaceThePreloadBlock)
{
    const auto packs = PackFixtures::writeStandardPacks (TestEnvironment::makeTempFolder ("standard"));
    auto reader = openReader (packs.plain);
    StreamingManager manager;
    auto& entryDef = packs.entries[PackFixtures::oneBlockEntry];
    auto sound = manager.createSound (reader, entryDef.name);
    manager.stop();
    ASSERT_TRUE (sound->preload (defaultStart));

    EXPECT_EQ (sound->getBlock (15000), nullptr); // the preload block's start matches, its range does not
    sound->requestBlock (defaultStart);
    sound->requestBlock (defaultStart);
    sound->requestBlock (19999); // same block
    EXPECT_EQ (manager.getNumQueuedRequests(), 1);

    auto preloadBlock = sound->getBlock (0);
    EXPECT_EQ (manager.useTimeSlice(), 0);
    EXPECT_EQ (manager.getNumQueuedRequests(), 0);
    EXPECT_EQ (manager.useTimeSlice(), StreamingManager::idlePollMs);

    auto full = sound->getBlock (15000);
    ASSERT_NE (full, nullptr);
    EXPECT_EQ (full->startFrame, 0);
    EXPECT_EQ (full->endFrame, entryDef.numFrames);
    EXPECT_TRUE (blockHoldsFixture (*full, entryDef, 0, entryDef.numFrames));
    EXPECT_TRUE (sound->isFullyCached());
    EXPECT_EQ (sound->getCachedBlockStarts().size(), 1u);

    // The replaced preload block is still whole for whoever held it.
    EXPECT_EQ (preloadBlock->endFrame, 12381);
    EXPECT_TRUE (blockHoldsFixture (*preloadBlock, entryDef, 0, 12381));

    // Once cached in full, the block is not asked for again; a served request can be made anew.
    sound->requestBlock (100);
    EXPECT_EQ (manager.getNumQueuedRequests(), 0);
}

TEST (StreamingManager, AFullQueueDropsRequestsUntilAskedAgain)
{
    const auto pack = makeBigPack (20);
    StreamingManager manager;
    std::vector<std::shared_ptr<Sound>> sounds;

    for (int i = 0; i < 52; ++i)
        sounds.push_back (manager.createSound (pack.reader, pack.entryDef.name));

    manager.stop();

    // 52 sounds x 20 blocks = 1,040 distinct requests for a queue of 1,024.
    for (int64_t b = 0; b < 20; ++b)
        for (auto& sound : sounds)
            sound->requestBlock (b * B);

    EXPECT_EQ (manager.getNumQueuedRequests(), StreamingManager::requestQueueCapacity);
    auto& last = sounds.back();
    last->requestBlock (19 * B); // dropped again: still full
    EXPECT_EQ (manager.getNumQueuedRequests(), StreamingManager::requestQueueCapacity);

    EXPECT_EQ (manager.useTimeSlice(), 0);
    EXPECT_EQ (manager.getNumQueuedRequests(), StreamingManager::requestQueueCapacity - StreamingManager::maxRequestsPerSlice);

    // Asked again on a later audio block, the dropped request now gets in, once.
    last->requestBlock (19 * B);
    last->requestBlock (19 * B + 10);
    EXPECT_EQ (manager.getNumQueuedRequests(), StreamingManager::requestQueueCapacity - StreamingManager::maxRequestsPerSlice + 1);
}

TEST (StreamingManager, EvictsTheFarthestBlockButNeverTheFirst)
{
    const auto pack = makeBigPack (18);
    StreamingManager manager;
    auto sound = manager.createSound (pack.reader, pack.entryDef.name);
    manager.stop();

    for (int64_t b = 0; b < 16; ++b)
        sound->requestBlock (b * B);

    serveQueue (manager);
    EXPECT_EQ (sound->getCachedBlockStarts(), blockStarts ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 }));

    auto heldBlock = sound->getBlock (B + 7);
    ASSERT_NE (heldBlock, nullptr);

    // A 17th block: the block at 65,536 is the farthest one from 16 x 65,536; 0 stays.
    sound->requestBlock (16 * B);
    serveQueue (manager);
    EXPECT_EQ (sound->getCachedBlockStarts(), blockStarts ({ 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 }));

    // The evicted block stays readable and unchanged while held, and is not freed on release.
    EXPECT_EQ (heldBlock->startFrame, B);
    EXPECT_TRUE (blockHoldsFixture (*heldBlock, pack.entryDef, B, 2 * B));
    EXPECT_EQ (sound->getBlock (B + 7), nullptr);
    heldBlock.reset();
    EXPECT_EQ (manager.getNumPendingReleases(), 1);
    manager.useTimeSlice();
    EXPECT_EQ (manager.getNumPendingReleases(), 0);

    // Equally far blocks: with { 0, 1, 3..8, 10..17 } cached and block 9 read, blocks 1 and 17
    // are both 8 blocks away; the lower start goes.
    StreamingManager tieManager;
    auto tie = tieManager.createSound (pack.reader, pack.entryDef.name);
    tieManager.stop();

    for (int64_t b : { 0, 1, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17 })
        tie->requestBlock (b * B);

    serveQueue (tieManager);
    ASSERT_EQ (tie->getCachedBlockStarts().size(), 16u);
    tie->requestBlock (9 * B);
    serveQueue (tieManager);
    EXPECT_EQ (tie->getCachedBlockStarts(), blockStarts ({ 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17 }));
}

TEST (StreamingManager, GetBlockSyncReadsAtOnce)
{
    const auto packs = PackFixtures::writeStandardPacks (TestEnvironment::makeTempFolder ("standard"));
    auto reader = openReader (packs.plain);
    StreamingManager manager;
    auto& entryDef = packs.entries[PackFixtures::longEntry];
    auto sound = manager.createSound (reader, entryDef.name);
    manager.stop();

    EXPECT_EQ (sound->getBlock (3 * B + 5), nullptr);
    auto block = sound->getBlockSync (3 * B + 5);
    ASSERT_NE (block, nullptr);
    EXPECT_EQ (block->startFrame, 3 * B);
    EXPECT_EQ (block->endFrame, 4 * B);
    EXPECT_TRUE (blockHoldsFixture (*block, entryDef, 3 * B, 4 * B));
    EXPECT_EQ (sound->getBlock (3 * B + 5), block);

    auto first = sound->getBlockSync (0);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (first->endFrame, B);
    EXPECT_FALSE (sound->isFullyCached());
    EXPECT_EQ (sound->getBlockSync (entryDef.numFrames), nullptr);
    EXPECT_EQ (sound->getBlockSync (-1), nullptr);
    EXPECT_EQ (manager.getNumQueuedRequests(), 0);
}

TEST (StreamingManager, MissingEntriesAndReadersStaySilent)
{
    const auto packs = PackFixtures::writeStandardPacks (TestEnvironment::makeTempFolder ("standard"));
    auto reader = openReader (packs.plain);
    StreamingManager manager;

    for (auto sound : { manager.createSound (reader, "1 Kick/Nope/Hit_V1_RR1.wav"), manager.createSound (nullptr, "x") })
    {
        EXPECT_EQ (sound->getNumFrames(), 0);
        EXPECT_EQ (sound->getSampleRate(), 44100.0);
        EXPECT_EQ (sound->getNumChannels(), 2);
        EXPECT_FALSE (sound->preload (defaultStart));
        sound->requestBlock (0);
        EXPECT_EQ (sound->getBlock (0), nullptr);
        EXPECT_EQ (sound->getBlockSync (0), nullptr);
        EXPECT_FALSE (sound->isFullyCached());
    }

    EXPECT_EQ (manager.getNumQueuedRequests(), 0);
}

TEST (StreamingManager, SoundsAndReadersOutliveWhatIsLetGo)
{
    const auto packs = PackFixtures::writeStandardPacks (TestEnvironment::makeTempFolder ("standard"));
    auto& entryDef = packs.entries[PackFixtures::longEntry];

    // Destroyed with requests queued: the worker drops the requests without effect.
    {
        StreamingManager manager;
        auto sound = manager.createSound (openReader (packs.plain), entryDef.name);
        manager.stop();
        sound->requestBlock (0);
        sound->requestBlock (B);
        sound->requestBlock (2 * B);
        sound.reset();
        EXPECT_EQ (manager.getNumQueuedRequests(), 3);
        EXPECT_EQ (manager.getNumPendingReleases(), 1); // not freed where it was let go
        EXPECT_EQ (manager.useTimeSlice(), 0);
        EXPECT_EQ (manager.getNumPendingReleases(), 0);
        serveQueue (manager);
        EXPECT_EQ (manager.useTimeSlice(), StreamingManager::idlePollMs);
    }

    // The sound keeps its reader; a new sound's requests after a dropped one are served.
    {
        StreamingManager manager;
        auto reader = openReader (packs.plain);
        auto sound = manager.createSound (reader, entryDef.name);
        auto other = manager.createSound (reader, entryDef.name);
        reader.reset();
        manager.stop();
        sound->requestBlock (B);
        other->requestBlock (B);
        sound.reset();
        serveQueue (manager);
        auto block = other->getBlock (B);
        ASSERT_NE (block, nullptr);
        EXPECT_TRUE (blockHoldsFixture (*block, entryDef, B, 2 * B));
    }

    // The manager goes first, with requests queued and the thread running; sounds and blocks
    // let go afterwards are freed at once.
    std::shared_ptr<Sound> survivor;
    StreamingManager::BlockPtr survivingBlock;
    {
        StreamingManager manager;
        survivor = manager.createSound (openReader (packs.plain), entryDef.name);
        ASSERT_TRUE (survivor->preload (0));
        survivingBlock = survivor->getBlock (0);

        for (int64_t b = 0; b < 5; ++b)
            survivor->requestBlock (b * B);
    }

    EXPECT_TRUE (blockHoldsFixture (*survivingBlock, entryDef, 0, 100));
    survivingBlock.reset();
    survivor->requestBlock (3 * B); // queues into a queue nobody serves: harmless
    survivor.reset();
}

TEST (StreamingManager, RealTimePlaybackReproducesThePackAfterThePreload)
{
    const auto packs = PackFixtures::writeStandardPacks (TestEnvironment::makeTempFolder ("standard"));
    auto reader = openReader (packs.plain);
    StreamingManager manager;
    auto& entryDef = packs.entries[PackFixtures::longEntry];
    auto sound = manager.createSound (reader, entryDef.name);
    ASSERT_TRUE (sound->preload (defaultStart));
    ASSERT_TRUE (manager.isStreamingThreadRunning());

    // An audio callback of 512 frames at 44.1 kHz, paced in real time, as the voices play: ask for
    // the block under the play position and the one after it, then read what is cached.
    constexpr int blockFrames = 512;
    const auto period = std::chrono::microseconds (1000000LL * blockFrames / 44100);
    auto next = std::chrono::steady_clock::now();
    int64_t position = defaultStart;
    int64_t missingFrames = 0, wrongFrames = 0, firstMissing = -1;

    while (position < entryDef.numFrames)
    {
        if (! sound->isFullyCached())
        {
            sound->requestBlock (position);
            sound->prefetchBlock (position + B);
        }

        const int64_t end = std::min (entryDef.numFrames, position + blockFrames);

        for (int64_t f = position; f < end;)
        {
            auto block = sound->getBlock (f);

            if (block == nullptr)
            {
                if (firstMissing < 0)
                    firstMissing = f;

                ++missingFrames;
                ++f;
                continue;
            }

            const int64_t runEnd = std::min (end, block->endFrame);

            if (! blockHoldsFixture (*block, entryDef, f, runEnd))
                wrongFrames += runEnd - f;

            f = runEnd;
        }

        position = end;
        next += period;
        std::this_thread::sleep_until (next);
    }

    EXPECT_EQ (missingFrames, 0) << "first missing frame " << firstMissing;
    EXPECT_EQ (wrongFrames, 0);
    EXPECT_LE ((int) sound->getCachedBlockStarts().size(), StreamingManager::maxCachedBlocks);
}

TEST (StreamingManager, AudioThreadCallsNeverTouchTheHeap)
{
    {
        HeapCounter selfCheck; // the counter sees what this thread allocates
        auto probe = std::make_unique<int> (1);
        probe.reset();
        ASSERT_EQ (selfCheck.calls(), 2);
    }

    const auto pack = makeBigPack (20);
    StreamingManager manager;
    std::vector<std::shared_ptr<Sound>> sounds;

    for (int i = 0; i < 4; ++i)
    {
        sounds.push_back (manager.createSound (pack.reader, pack.entryDef.name));
        ASSERT_TRUE (sounds.back()->preload (defaultStart));
    }

    // One pass to warm up, then the counted passes sweep every sound through all 20 blocks while
    // the streaming thread reads, stores and evicts; held blocks are let go after eviction.
    long heapCallsOnAudioThread = 0;
    int blocksSeen = 0;

    for (int pass = 0; pass < 3; ++pass)
    {
        HeapCounter counter;

        for (int64_t position = 0; position < pack.entryDef.numFrames; position += 8192)
        {
            for (auto& sound : sounds)
            {
                if (! sound->isFullyCached())
                {
                    sound->requestBlock (position);
                    sound->prefetchBlock (position + B);
                }

                if (auto block = sound->getBlock (position))
                    ++blocksSeen;
            }

            countingHeap = false;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
            countingHeap = true;
        }

        if (pass > 0)
            heapCallsOnAudioThread += counter.calls();
    }

    EXPECT_EQ (heapCallsOnAudioThread, 0);
    EXPECT_GT (blocksSeen, 0);

    // Letting go of the last reference to a sound on the audio thread frees nothing there either.
    auto block = sounds.back()->getBlock (0);
    ASSERT_NE (block, nullptr);
    long releaseCalls = 0;
    {
        HeapCounter counter;
        sounds.clear();
        block.reset();
        releaseCalls = counter.calls();
    }
    EXPECT_EQ (releaseCalls, 0);
}

TEST (StreamingManager, BlocksUnderAPlayPositionAreServedBeforePrefetches)
{
    const auto pack = makeBigPack (20);
    StreamingManager manager;
    std::vector<std::shared_ptr<Sound>> sounds;

    for (int i = 0; i < 8; ++i)
        sounds.push_back (manager.createSound (pack.reader, pack.entryDef.name));

    manager.stop();

    // 80 prefetches, more than one time slice serves, then two blocks a voice plays now: one
    // fresh, one that already waits at the back of the prefetch queue.
    for (auto& sound : sounds)
        for (int64_t b = 1; b <= 10; ++b)
            sound->prefetchBlock (b * B);

    ASSERT_EQ (manager.getNumQueuedRequests(), 80);
    sounds.back()->requestBlock (15 * B + 3);
    sounds.back()->requestBlock (10 * B + 3);
    sounds.back()->requestBlock (10 * B + 4); // queued once as needed
    sounds.back()->prefetchBlock (15 * B);    // already queued as needed: nothing more
    ASSERT_EQ (manager.getNumQueuedRequests(), 82);

    EXPECT_EQ (manager.useTimeSlice(), 0);
    EXPECT_EQ (manager.getNumQueuedRequests(), 82 - StreamingManager::maxRequestsPerSlice);
    EXPECT_NE (sounds.back()->getBlock (15 * B + 3), nullptr);
    EXPECT_NE (sounds.back()->getBlock (10 * B + 3), nullptr);
    EXPECT_EQ (sounds.back()->getBlock (9 * B), nullptr); // its prefetch waits

    // The prefetches follow in their order; the duplicate finds its block cached.
    EXPECT_NE (sounds.front()->getBlock (B), nullptr);
    serveQueue (manager);
    for (auto& sound : sounds)
        EXPECT_EQ (sound->getCachedBlockStarts().size(), sound == sounds.back() ? 11u : 10u);
}

/** Holds a sound's writers' lock on a thread of its own until released. */
struct StreamingSoundLockProbe
{
    explicit StreamingSoundLockProbe (Sound& s)
        : sound (s), holder ([this]
                             {
                                 const juce::ScopedLock sl (sound.lock);
                                 held.signal();
                                 release.wait (-1);
                             })
    {
        held.wait (-1);
    }

    ~StreamingSoundLockProbe()
    {
        release.signal();
        holder.join();
    }

    Sound& sound;
    juce::WaitableEvent held, release;
    std::thread holder;
};

TEST (StreamingManager, AudioThreadCallsNeverWaitForAWriter)
{
    const auto pack = makeBigPack (4);
    StreamingManager manager;
    auto sound = manager.createSound (pack.reader, pack.entryDef.name);
    ASSERT_TRUE (sound->preload (defaultStart));
    manager.stop();

    std::atomic<bool> done { false };
    int found = 0;
    {
        StreamingSoundLockProbe probe (*sound);

        auto audio = std::async (std::launch::async, [&]
                                 {
                                     for (int i = 0; i < 1000; ++i)
                                     {
                                         sound->requestBlock (B + i);
                                         sound->prefetchBlock (2 * B + i);
                                         if (sound->getBlock (defaultStart + i) != nullptr && ! sound->isFullyCached())
                                             ++found;
                                     }
                                     done = true;
                                 });

        // A generous bound: the calls take microseconds, a wait would last until the probe ends.
        EXPECT_EQ (audio.wait_for (std::chrono::seconds (20)), std::future_status::ready);
    }

    EXPECT_TRUE (done.load());
    EXPECT_EQ (found, 1000);
}

TEST (StreamingManager, ConcurrentReadsSeeWholeBlocksWhileTheCacheChurns)
{
    const auto pack = makeBigPack (24);
    StreamingManager manager;
    auto sound = manager.createSound (pack.reader, pack.entryDef.name);
    ASSERT_TRUE (sound->preload (defaultStart));

    // The reader jumps around all 24 blocks, so the cache of 16 keeps evicting and replacing
    // while blocks are read; a bounded run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (400);
    int64_t wrong = 0, seen = 0;
    juce::Random random (7);

    while (std::chrono::steady_clock::now() < until)
    {
        const auto frame = (int64_t) random.nextInt ((int) pack.entryDef.numFrames);
        sound->requestBlock (frame);
        sound->prefetchBlock (frame + B);

        if (auto block = sound->getBlock (frame))
        {
            ++seen;
            if (! blockHoldsFixture (*block, pack.entryDef, frame, std::min (block->endFrame, frame + 64)))
                ++wrong;
        }
    }

    EXPECT_EQ (wrong, 0);
    EXPECT_GT (seen, 0);
    EXPECT_LE ((int) sound->getCachedBlockStarts().size(), StreamingManager::maxCachedBlocks);
}
