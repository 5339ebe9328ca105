#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** Sample packs made at test time, byte by byte, independently of the pack writer tool.

    Every sample value encodes its entry, channel and frame (sampleValue), so a test can check
    any frame read back from a pack against sampleValue without keeping the data around:

        auto packs = PackFixtures::writeStandardPacks (TestEnvironment::makeTempFolder ("packs"));
        SamplePackReader reader;
        reader.open (packs.plain);
        auto& entryDef = packs.entries[PackFixtures::longEntry];
        // frame f, channel c of that entry reads back as
        //     PackFixtures::sampleValue (entryDef.valueSeed, c, f) * (1.0f / 32767.0f)

    Layout written (little-endian): "VOR2", version, entry count, flags (bit 0 = scrambled),
    16-byte header block (byte 0 = key), the entry table, then the entries' data in REVERSE
    table order (so a reader that ignores dataOffset fails). byteOffsetOf tells where each
    field lies, so hostile files are made by patching a valid one (patchUInt32, patchInt64,
    truncating the block).
*/
namespace PackFixtures
{
/** The 16-bit sample stored for (seed, channel, frame): a hash of the three, except that frame 0
    holds the extremes 32767 (channel 0) and -32768 (channel 1). */
int16_t sampleValue (int seed, int channel, int64_t frame);

struct EntrySpec
{
    juce::String name;
    int64_t numFrames = 0;
    int numChannels = 6;
    uint32_t sampleRate = 44100;
    int valueSeed = 0; // first argument of sampleValue for this entry's data
};

/** The bytes of a pack holding the entries, data filled from sampleValue. */
juce::MemoryBlock buildPack (const std::vector<EntrySpec>& entries, bool scrambled = false, uint8_t key = 0x5a,
                             uint32_t version = 1);

/** buildPack written to a file (replacing it); returns the file. */
juce::File writePack (const juce::File& file, const std::vector<EntrySpec>& entries, bool scrambled = false,
                      uint8_t key = 0x5a);

/** Writes raw bytes to a file (replacing it); returns the file. */
juce::File writeBytes (const juce::File& file, const juce::MemoryBlock& bytes);

/** Fields of the pack layout, for byteOffsetOf. */
enum class Field
{
    version,
    entryCount,
    flags,
    key,
    nameLength,
    name,
    sampleRate,
    numFrames,
    numChannels,
    dataOffset,
    reserved
};

/** Byte offset of a field in buildPack(entries): header fields ignore entryIndex; entry fields
    are those of entries[entryIndex]. */
int64_t byteOffsetOf (const std::vector<EntrySpec>& entries, Field field, size_t entryIndex = 0);

/** The dataOffset that buildPack stores for entries[entryIndex]. */
int64_t dataOffsetOf (const std::vector<EntrySpec>& entries, size_t entryIndex);

void patchUInt32 (juce::MemoryBlock& bytes, int64_t offset, uint32_t value);
void patchInt64 (juce::MemoryBlock& bytes, int64_t offset, int64_t value);
void patchByte (juce::MemoryBlock& bytes, int64_t offset, uint8_t value);

/** Indices into standardEntries(). All entries have 6 channels at 44100 Hz and names that
    follow the entry-name rule. */
enum StandardEntry : size_t
{
    shortEntry = 0,     // 4,000 frames: fully cached by a preload at the default 95 ms start
    edgeEntry = 1,      // 12,381 frames: the longest entry a 95 ms preload still caches fully
    oneBlockEntry = 2,  // 20,000 frames: one block, longer than the preload
    longEntry = 3,      // 4 x 65,536 + 5,000 frames: several blocks
    numStandardEntries = 4
};

std::vector<EntrySpec> standardEntries();

struct StandardPacks
{
    std::vector<EntrySpec> entries;        // standardEntries()
    juce::File plain;                      // <folder>/samples.qpak
    juce::File scrambled;                  // <folder>/scrambled/samples.qpak, key 0xa7
    juce::File part0, part1;               // <folder>/parts/samples_0.qpak and samples_1.qpak
    std::vector<EntrySpec> part0Entries;   // entries 0 and 1
    std::vector<EntrySpec> part1Entries;   // entries 2 and 3
};

/** Writes the standard packs into the folder (made by the caller, e.g. makeTempFolder). */
StandardPacks writeStandardPacks (const juce::File& folder);
} // namespace PackFixtures
