/*
 * Tests for SamplePackReader and the entry-name parser. Each test writes a pack with the
 * PackFixtures helpers (standard fixture packs, packs built from EntrySpec lists, or byte images
 * patched at chosen offsets), opens it with a fresh reader, and checks the parsed entry table and
 * the frames readFrames returns. Frames are compared exactly against the integer values
 * PackFixtures::sampleValue generates from an entry's seed, channel and frame, scaled to float.
 * Failed opens are checked for what they keep: readiness, how many entries survive, and the pack
 * file.
 */
#include "samples/SamplePackReader.h"
#include "support/PackFixtures.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using PackFixtures::EntrySpec;
using PackFixtures::Field;

constexpr float pcmScale = 1.0f / 32767.0f;

/** Checks that frames [start, start + count) of dest hold the fixture data of the entry. */
void expectFixtureFrames (const juce::AudioBuffer<float>& dest, const EntrySpec& entryDef, int64_t start, int count)
{
    // ASSERT_* inside a void helper only returns from this helper. The failure is still recorded
    // on the calling test.
    ASSERT_EQ (dest.getNumChannels(), entryDef.numChannels);
    ASSERT_GE (dest.getNumSamples(), count);

    for (int c = 0; c < entryDef.numChannels; ++c)
        for (int j = 0; j < count; ++j)
        {
            // Dest index j holds entry frame start + j, so the expected value uses the absolute
            // frame while the buffer is read from index 0.
            const float expected = (float) PackFixtures::sampleValue (entryDef.valueSeed, c, start + j) * pcmScale;

            if (dest.getSample (c, j) != expected)
            {
                // FAIL() returns from the helper, so only the first mismatching sample is
                // reported.
                FAIL() << entryDef.name << " channel " << c << " frame " << (start + j) << ": " << dest.getSample (c, j)
                       << " != " << expected;
            }
        }
}

// Each case writes to a named file in the "reader" temp folder; tests reuse the same name across
// their loop iterations.
juce::File scratch (const juce::String& name)
{
    return TestEnvironment::makeTempFolder ("reader").getChildFile (name);
}
} // namespace

TEST (SamplePackReader, ReadsEveryEntryOfAPlainPackBitExact)
{
    const auto packs = PackFixtures::writeStandardPacks (TestEnvironment::makeTempFolder ("standard"));
    SamplePackReader reader;
    ASSERT_TRUE (reader.open (packs.plain));
    ASSERT_TRUE (reader.isReady());
    ASSERT_EQ (reader.getEntries().size(), packs.entries.size());

    for (size_t i = 0; i < packs.entries.size(); ++i)
    {
        auto& entryDef = packs.entries[i];
        auto& entry = reader.getEntries()[i];
        SCOPED_TRACE (entryDef.name);
        EXPECT_EQ (entry.name, entryDef.name);
        EXPECT_EQ (entry.sampleRate, entryDef.sampleRate);
        EXPECT_EQ (entry.numFrames, entryDef.numFrames);
        EXPECT_EQ (entry.numChannels, entryDef.numChannels);
        // The data offset is checked against the fixture's own layout, so a reader that reads the
        // wrong spot with the right sizes still fails.
        EXPECT_EQ (entry.dataOffset, PackFixtures::dataOffsetOf (packs.entries, i));

        juce::AudioBuffer<float> dest;
        // With no count, readFrames reads from the start to the end of the entry and returns the
        // number of frames read.
        ASSERT_EQ (reader.readFrames (entry, dest, 0), entryDef.numFrames);
        // Dest is sized by readFrames itself; it arrives empty.
        EXPECT_EQ (dest.getNumSamples(), entryDef.numFrames);
        expectFixtureFrames (dest, entryDef, 0, (int) entryDef.numFrames);
    }

    // The extremes: 32767 reads 1.0, -32768 slightly below -1.
    juce::AudioBuffer<float> first;
    // Relies on the fixture putting 32767 in channel 0 and -32768 in channel 1 of frame 0 of the
    // first entry.
    ASSERT_EQ (reader.readFrames (reader.getEntries()[0], first, 0, 1), 1);
    EXPECT_EQ (first.getSample (0, 0), 1.0f);
    EXPECT_EQ (first.getSample (1, 0), -32768.0f * pcmScale);
    EXPECT_LT (first.getSample (1, 0), -1.0f);
}

TEST (SamplePackReader, ScrambledPackReadsTheSameAsPlain)
{
    const auto packs = PackFixtures::writeStandardPacks (TestEnvironment::makeTempFolder ("standard"));
    SamplePackReader plain, scrambled;
    ASSERT_TRUE (plain.open (packs.plain));
    ASSERT_TRUE (scrambled.open (packs.scrambled));
    EXPECT_TRUE (scrambled.isScrambled());
    // The key is pinned so that a reader that misreads where the key is stored is caught.
    EXPECT_EQ (scrambled.getScrambleKey(), 0xa7);
    ASSERT_EQ (plain.getEntries().size(), scrambled.getEntries().size());

    // The scrambled file really differs on disk.
    juce::MemoryBlock a, b;
    packs.plain.loadFileAsData (a);
    packs.scrambled.loadFileAsData (b);
    // Without this check, identical files would make the comparison below pass trivially.
    EXPECT_NE (a, b);

    for (size_t i = 0; i < plain.getEntries().size(); ++i)
    {
        auto& p = plain.getEntries()[i];
        auto& s = scrambled.getEntries()[i];
        EXPECT_EQ (p.name, s.name);

        // Odd starts and lengths: unscrambling must not depend on where a run begins.
        for (auto [start, count] : { std::pair<int64_t, int> { 0, -1 }, { 3, 17 }, { p.numFrames - 5, 100 } })
        {
            juce::AudioBuffer<float> fromPlain, fromScrambled;
            // A count of -1 reads to the end. The case at numFrames - 5 asks for 100 frames but
            // gets only 5, and both readers must clip alike.
            const int n = plain.readFrames (p, fromPlain, start, count);
            ASSERT_EQ (scrambled.readFrames (s, fromScrambled, start, count), n);

            // memcmp compares bit patterns, which is stricter than float ==. For example, it tells
            // -0.0f from 0.0f.
            for (int c = 0; c < p.numChannels; ++c)
                ASSERT_EQ (0, std::memcmp (fromPlain.getReadPointer (c), fromScrambled.getReadPointer (c),
                                           sizeof (float) * (size_t) n));
        }
    }
}

TEST (SamplePackReader, PartsHoldTheirOwnEntries)
{
    const auto packs = PackFixtures::writeStandardPacks (TestEnvironment::makeTempFolder ("standard"));

    // Each part is opened on its own reader and must list only its own entries, looked up by name
    // rather than by position.
    for (auto [file, specs] : { std::pair { packs.part0, packs.part0Entries }, std::pair { packs.part1, packs.part1Entries } })
    {
        SamplePackReader reader;
        ASSERT_TRUE (reader.open (file));
        ASSERT_EQ (reader.getEntries().size(), specs.size());

        for (auto& entryDef : specs)
        {
            auto* entry = reader.findEntry (entryDef.name);
            ASSERT_NE (entry, nullptr);
            juce::AudioBuffer<float> dest;
            ASSERT_EQ (reader.readFrames (*entry, dest, 0), entryDef.numFrames);
            expectFixtureFrames (dest, entryDef, 0, (int) entryDef.numFrames);
        }
    }
}

TEST (SamplePackReader, ReadFramesWindows)
{
    const auto packs = PackFixtures::writeStandardPacks (TestEnvironment::makeTempFolder ("standard"));
    SamplePackReader reader;
    ASSERT_TRUE (reader.open (packs.plain));
    auto& entryDef = packs.entries[PackFixtures::longEntry];
    auto& entry = reader.getEntries()[PackFixtures::longEntry];
    const int64_t n = entryDef.numFrames;

    // Expected counts: a window running past the end is clipped (n - 10 with count 100 gives 10).
    // A start at or past n, a negative start, or a count of 0 gives 0. The 65530 and 65536 cases
    // straddle and span the 65,536-frame mark.
    struct Case { int64_t start; int count; int expected; };

    for (auto c : { Case { n - 10, 100, 10 }, Case { 0, 100, 100 }, Case { 65530, 12, 12 },
                    Case { 70000, -1, (int) (n - 70000) }, Case { 65536, 65536, 65536 },
                    Case { n, 10, 0 }, Case { n + 5, -1, 0 }, Case { -1, 10, 0 }, Case { 100, 0, 0 } })
    {
        SCOPED_TRACE (testing::Message() << "start " << c.start << ", count " << c.count);
        // Dest starts far larger than any read, so a reader that leaves the buffer size alone
        // fails the size check below.
        juce::AudioBuffer<float> dest (6, 200000); // reused storage must still be sized to the read
        const int got = reader.readFrames (entry, dest, c.start, c.count);
        EXPECT_EQ (got, c.expected);

        // Dest contents are only checked when frames were read; for empty reads just the return
        // value counts.
        if (c.expected > 0)
        {
            EXPECT_EQ (dest.getNumSamples(), c.expected);
            expectFixtureFrames (dest, entryDef, c.start, got);
        }
    }

    SamplePackReader notOpened;
    juce::AudioBuffer<float> dest;
    // An entry taken from another reader must not make a reader that was never opened read
    // anything.
    EXPECT_EQ (notOpened.readFrames (entry, dest, 0), 0);
}

TEST (SamplePackReader, OpenRejectsBadFiles)
{
    // Each entry is 6 channels of 16-bit audio, which is 12 bytes per frame. The two entries
    // differ in length, rate and seed.
    const std::vector<EntrySpec> two { { "1 Kick/K/Hit_V1_RR1.wav", 50, 6, 44100, 1 },
                                       { "1 Kick/K/Hit_V2_RR1.wav", 60, 6, 48000, 2 } };
    const auto good = PackFixtures::buildPack (two);

    // Copies the good image and applies one patch, so every case differs from a valid pack in
    // exactly one way.
    auto with = [&] (std::function<void (juce::MemoryBlock&)> change)
    {
        auto bytes = good;
        change (bytes);
        return bytes;
    };

    auto truncated = [&] (int64_t size) { return juce::MemoryBlock (good.getData(), (size_t) size); };

    // Offset of entry 1's name bytes; the 32-bit name length sits in the 4 bytes just before it,
    // as the patches below use.
    const auto secondName = PackFixtures::byteOffsetOf (two, Field::name, 1);

    auto tableOnlyWithSecondNameLength = [&] (uint32_t length)
    {
        // Cut where entry 1's audio would begin, so the whole table is present; the patched length
        // of 1000 then runs past the end of the file.
        auto bytes = truncated (PackFixtures::dataOffsetOf (two, 1));
        PackFixtures::patchUInt32 (bytes, secondName - 4, length);
        return bytes;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool opens;
        size_t entriesKept;
    };

    // Offset 4 holds the version (0 and 1 open, 2 and above do not) and offset 8 holds the entry
    // count. entriesKept shows that a failed open keeps the entries parsed before the bad one: a
    // count of 3 keeps 2, and a bad second name keeps 1.
    const std::vector<Case> cases {
        { "valid", good, true, 2 },
        { "version 0", with ([&] (auto& b) { PackFixtures::patchUInt32 (b, 4, 0); }), true, 2 },
        { "version 2", with ([&] (auto& b) { PackFixtures::patchUInt32 (b, 4, 2); }), false, 0 },
        { "version 0xffffffff", with ([&] (auto& b) { PackFixtures::patchUInt32 (b, 4, 0xffffffffu); }), false, 0 },
        { "wrong magic", with ([&] (auto& b) { b[3] = '1'; }), false, 0 },
        { "zero entries", with ([&] (auto& b) { PackFixtures::patchUInt32 (b, 8, 0); }), true, 0 },
        { "header only, zero entries", PackFixtures::buildPack ({}), true, 0 },
        { "header cut short", truncated (20), false, 0 },
        { "four billion entries", with ([&] (auto& b) { PackFixtures::patchUInt32 (b, 8, 0xffffffffu); }), false, 0 },
        { "count one above the table", with ([&] (auto& b) { PackFixtures::patchUInt32 (b, 8, 3); }), false, 2 },
        { "second name length 1025", with ([&] (auto& b) { PackFixtures::patchUInt32 (b, secondName - 4, 1025); }), false, 1 },
        { "second name length past the end", tableOnlyWithSecondNameLength (1000), false, 1 },
        // Too short to hold two entries at all: refused by the count bound before any is read.
        { "second name cut short", truncated (secondName + 5), false, 0 },
        { "second entry's fixed fields cut short", truncated (secondName + 30), false, 1 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = PackFixtures::writeBytes (scratch ("bad.qpak"), c.bytes);
        SamplePackReader reader;
        EXPECT_EQ (reader.open (file), c.opens);
        EXPECT_EQ (reader.isReady(), c.opens);
        EXPECT_EQ (reader.getEntries().size(), c.entriesKept);
        // The pack file is recorded even when open fails.
        EXPECT_EQ (reader.getPackFile(), file);
    }

    // Four billion entries on a 40-byte file fails at once, without reserving memory.
    {
        // The 40 bytes cannot hold four billion entries. Capacity 0 proves the count was bounded
        // by the file size before any reserve.
        juce::MemoryBlock tiny (good.getData(), 40);
        PackFixtures::patchUInt32 (tiny, 8, 0xffffffffu);
        SamplePackReader reader;
        EXPECT_FALSE (reader.open (PackFixtures::writeBytes (scratch ("tiny.qpak"), tiny)));
        EXPECT_TRUE (reader.getEntries().empty());
        EXPECT_EQ (reader.getEntries().capacity(), 0u);
    }

    SamplePackReader reader;
    EXPECT_FALSE (reader.open (juce::File()));
    EXPECT_FALSE (reader.open (scratch ("missing.qpak")));
    // A default File, a missing file and a folder must all be refused.
    EXPECT_FALSE (reader.open (TestEnvironment::makeTempFolder ("folder")));
}

TEST (SamplePackReader, NameLengthLimitIs1024Bytes)
{
    for (int length : { 1024, 1025 })
    {
        SCOPED_TRACE (length);
        const std::vector<EntrySpec> specs { { "a/b/c_V1_RR1", 4, 6, 44100, 1 },
                                             { "a/b/" + juce::String::repeatedString ("x", length - 4), 4, 6, 44100, 2 } };
        SamplePackReader reader;
        const bool opens = reader.open (PackFixtures::writePack (scratch ("names.qpak"), specs));
        EXPECT_EQ (opens, length == 1024);
        EXPECT_EQ (reader.getEntries().size(), length == 1024 ? 2u : 1u);

        if (opens)
        {
            EXPECT_EQ (reader.getEntries()[1].name.length(), 1024);
        }
    }
}

TEST (SamplePackReader, ReadFramesReturnsNothingForInconsistentEntries)
{
    const std::vector<EntrySpec> specs { { "1 Kick/K/Hit_V1_RR1.wav", 100, 6, 44100, 7 } };
    const auto good = PackFixtures::buildPack (specs);
    // Byte offsets of entry 0's header fields, and the start of its audio, inside the built image.
    const auto channels = PackFixtures::byteOffsetOf (specs, Field::numChannels);
    const auto frames = PackFixtures::byteOffsetOf (specs, Field::numFrames);
    const auto offset = PackFixtures::byteOffsetOf (specs, Field::dataOffset);
    const auto data = PackFixtures::dataOffsetOf (specs, 0);
    const auto fileSize = (int64_t) good.getSize();

    struct Case
    {
        const char* what;
        std::function<void (juce::MemoryBlock&)> change;
        int expectedFrames; // frames readFrames (entry, dest, 0, -1) returns
    };

    const std::vector<Case> cases {
        { "zero channels", [&] (auto& b) { PackFixtures::patchByte (b, channels, 0); }, 0 },
        { "offset at the end of the file", [&] (auto& b) { PackFixtures::patchInt64 (b, offset, fileSize); }, 0 },
        { "offset far past the end", [&] (auto& b) { PackFixtures::patchInt64 (b, offset, int64_t (1) << 60); }, 0 },
        { "negative offset", [&] (auto& b) { PackFixtures::patchInt64 (b, offset, -12); }, 0 },
        { "negative frame count", [&] (auto& b) { PackFixtures::patchInt64 (b, frames, -5); }, 0 },
        { "data half past the end", [&] (auto& b) { PackFixtures::patchInt64 (b, offset, data + 50 * 12); }, 50 },
        { "huge frame count", [&] (auto& b) { PackFixtures::patchInt64 (b, frames, std::numeric_limits<int64_t>::max()); }, 100 },
        { "frame count overruns into nothing", [&] (auto& b) { PackFixtures::patchInt64 (b, frames, int64_t (1) << 40); }, 100 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto bytes = good;
        c.change (bytes);
        SamplePackReader reader;
        // Open accepts these inconsistent fields; readFrames and getFramesInFile have to limit
        // themselves to the bytes that actually exist.
        ASSERT_TRUE (reader.open (PackFixtures::writeBytes (scratch ("odd.qpak"), bytes)));
        auto& entry = reader.getEntries()[0];

        juce::AudioBuffer<float> dest;
        EXPECT_EQ (reader.readFrames (entry, dest, 0), c.expectedFrames);
        // The buffer must be sized from what the file holds, not from a declared count such as
        // 2^40.
        EXPECT_LE (dest.getNumSamples(), 100); // never more room than the file holds
        // Start 2^62 times 12 bytes per frame exceeds the int64 range; the read must still return
        // 0.
        EXPECT_EQ (reader.readFrames (entry, dest, int64_t (1) << 62, 10), 0);
        EXPECT_EQ (reader.getFramesInFile (entry), c.expectedFrames);
    }
}

TEST (SamplePackReader, FindEntryIgnoresCaseAndTakesTheFirst)
{
    // The second and third names differ only in case; distinct frame counts show which entry a
    // lookup returns.
    const std::vector<EntrySpec> specs { { "A/B/C", 1, 6, 44100, 1 }, { "x/y/Hit_V1_RR1", 2, 6, 44100, 2 },
                                         { "X/Y/HIT_v1_rr1", 3, 6, 44100, 3 } };
    SamplePackReader reader;
    ASSERT_TRUE (reader.open (PackFixtures::writePack (scratch ("find.qpak"), specs)));

    ASSERT_NE (reader.findEntry ("a/b/c"), nullptr);
    EXPECT_EQ (reader.findEntry ("a/b/c")->name, "A/B/C");
    // Both case-folded names match this lookup. numFrames 2 shows that the earlier entry wins.
    EXPECT_EQ (reader.findEntry ("x/Y/hit_v1_rr1")->numFrames, 2);
    // The trailing space is not trimmed, so this lookup fails.
    EXPECT_EQ (reader.findEntry ("a/b/c "), nullptr);
    EXPECT_EQ (reader.findEntry ("missing"), nullptr);
}

TEST (SamplePackReader, NamesThatAreNotUtf8StillDecode)
{
    const std::vector<EntrySpec> specs { { "abcd", 1, 6, 44100, 1 }, { "a/b/Hit_V1_RR1", 1, 6, 44100, 2 } };
    auto bytes = PackFixtures::buildPack (specs);
    const auto name = PackFixtures::byteOffsetOf (specs, Field::name, 0);
    // The first name becomes 'a', 0xff, 0x00, 'd'. The bytes are not valid UTF-8 and include a
    // zero, yet the name must keep all 4 characters.
    PackFixtures::patchByte (bytes, name + 1, 0xff);
    PackFixtures::patchByte (bytes, name + 2, 0x00);

    SamplePackReader reader;
    ASSERT_TRUE (reader.open (PackFixtures::writeBytes (scratch ("latin.qpak"), bytes)));
    EXPECT_EQ (reader.getEntries()[0].name.length(), 4);
    EXPECT_TRUE (reader.getEntries()[0].name.startsWith ("a"));
    // The next entry still parses, showing that the name's length prefix, not its content, decides
    // where entry 1 begins.
    EXPECT_EQ (reader.getEntries()[1].name, "a/b/Hit_V1_RR1");
}

TEST (ParseEntryName, SplitsByTheEntryNameRule)
{
    struct Case
    {
        const char* name;
        bool isSample;
        const char* lane;
        const char* variation;
        const char* articulation;
        int layer;
        int roundRobin;
    };

    // The cases require lane/variation/file, with extra path segments ignored and an extension
    // dropped. V and RR are case-insensitive, must come in that order, and must hold 1 to 5,
    // stored as 0 to 4. Spaces, a leading '+' or trailing junk around a number are tolerated; a
    // '-' or an overflowing number is not. An articulation is the token before V when a token
    // precedes it.
    for (auto c : {
             Case { "3 Hat/Zildjian/Hit_Open_V3_RR2.wav", true, "3 Hat", "Zildjian", "Open", 2, 1 },
             Case { "1 Kick/K/Hit_V1_RR1", true, "1 Kick", "K", "", 0, 0 },
             Case { "1 Kick/K/Hit_V5_RR5.flac", true, "1 Kick", "K", "", 4, 4 },
             Case { "1 Kick/K/hit_side_v2_rr3.wav", true, "1 Kick", "K", "side", 1, 2 },
             Case { "1 Kick/K/_Open_V1_RR1", true, "1 Kick", "K", "", 0, 0 },
             Case { "1 Kick/K/A_B_Rim_V1_RR1", true, "1 Kick", "K", "Rim", 0, 0 },
             Case { "1 Kick/K/Hit_Open_V 2_RR +3x", true, "1 Kick", "K", "Open", 1, 2 },
             Case { "1 Kick/K/Hit_V1_RR1/extra/tokens", true, "1 Kick", "K", "", 0, 0 },
             Case { "//Hit_V1_RR1", true, "", "", "", 0, 0 },
             Case { "1 Kick/K/Hit_RR_V1_RR1", true, "1 Kick", "K", "RR", 0, 0 },
             Case { "1 Kick/K/Hit_RR2_V1", false, "", "", "", -1, -1 },
             Case { "1 Kick/K/Hit_V1_RR6", false, "", "", "", -1, -1 },
             Case { "1 Kick/K/Hit_V0_RR1", false, "", "", "", -1, -1 },
             Case { "1 Kick/K/Hit_V6_RR1", false, "", "", "", -1, -1 },
             Case { "1 Kick/K/Hit_V1_RR", false, "", "", "", -1, -1 },
             Case { "1 Kick/K/Hit_V-1_RR1", false, "", "", "", -1, -1 },
             Case { "1 Kick/K/Hit_V1_RR99999999999999999999", false, "", "", "", -1, -1 },
             Case { "1 Kick/K/Hit.wav", false, "", "", "", -1, -1 },
             Case { "1 Kick/Hit_V1_RR1.wav", false, "", "", "", -1, -1 },
             Case { "", false, "", "", "", -1, -1 },
         })
    {
        SCOPED_TRACE (c.name);
        const auto parsed = parseEntryName (c.name);
        ASSERT_EQ (parsed.has_value(), c.isSample);

        if (! c.isSample)
            continue;

        EXPECT_EQ (parsed->laneFolder, c.lane);
        EXPECT_EQ (parsed->variation, c.variation);
        EXPECT_EQ (parsed->articulation, c.articulation);
        EXPECT_EQ (parsed->velocityLayer, c.layer);
        EXPECT_EQ (parsed->roundRobin, c.roundRobin);
    }

    // Splitting on '/' keeps empty segments: "a//b/" gives a, "", b, "".
    EXPECT_EQ (splitEntryName ("a//b/").size(), 4);
}
