/*
 * Builds sample-pack byte images for tests and writes them to files. buildPack lays out a 32-byte
 * header, then one table record per entry, then each entry's 16-bit samples. The offset helpers
 * compute where every header and record field lands, so tests can overwrite single values with the
 * patch functions. Scrambling XORs only the name bytes and the sample bytes with the key; header
 * and record numbers stay plain. writeStandardPacks writes one fixed entry set as a plain pack, a
 * scrambled pack and two part packs.
 */
#include "PackFixtures.h"

namespace PackFixtures
{
namespace
{
// Magic, version, entry count, flags, the key byte and 15 zero bytes: 4+4+4+4+1+15.
constexpr int64_t headerBytes = 32;
// Per-record bytes besides the name: length 4, sample rate 4, frames 8, channels 1, padding 3,
// data offset 8, reserved 8.
constexpr int64_t entryFixedBytes = 36;

int64_t nameBytesOf (const EntrySpec& e)
{
    return (int64_t) e.name.getNumBytesAsUTF8();
}

int64_t tableEnd (const std::vector<EntrySpec>& entries)
{
    int64_t end = headerBytes;

    for (auto& e : entries)
        end += entryFixedBytes + nameBytesOf (e);

    return end;
}

int64_t dataBytesOf (const EntrySpec& e)
{
    // Two bytes per sample, with the channels interleaved inside each frame.
    return e.numFrames * e.numChannels * 2;
}
} // namespace

// The same seed, channel and frame always give the same value, so a test can recompute any
// expected sample; the first frame of channels 0 and 1 is fixed at the largest and smallest 16-bit
// values.
int16_t sampleValue (int seed, int channel, int64_t frame)
{
    if (frame == 0 && channel == 0)
        return 32767;

    if (frame == 0 && channel == 1)
        return -32768;

    // Mixes seed, channel and frame into 64 bits, and only the low 16 bits become the sample.
    uint64_t x = (uint64_t) (uint32_t) seed * 0x9E3779B97F4A7C15ull ^ (uint64_t) (uint32_t) channel * 0xC2B2AE3D27D4EB4Full
                 ^ (uint64_t) frame * 0x165667B19E3779F9ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return (int16_t) (uint16_t) (x & 0xffff);
}

int64_t dataOffsetOf (const std::vector<EntrySpec>& entries, size_t entryIndex)
{
    // Data follows the table in reverse table order.
    int64_t offset = tableEnd (entries);

    // Adds the data sizes of every later entry: with two entries, entry 1 starts right at the
    // table end and entry 0 starts after entry 1's data.
    for (size_t i = entries.size(); i-- > entryIndex + 1;)
        offset += dataBytesOf (entries[i]);

    return offset;
}

int64_t byteOffsetOf (const std::vector<EntrySpec>& entries, Field field, size_t entryIndex)
{
    if (field == Field::version)
        return 4;
    if (field == Field::entryCount)
        return 8;
    if (field == Field::flags)
        return 12;
    if (field == Field::key)
        return 16;

    // Record fields need the start of the record, found by stepping over every earlier record,
    // whose size depends on its name length.
    int64_t entryStart = headerBytes;

    for (size_t i = 0; i < entryIndex; ++i)
        entryStart += entryFixedBytes + nameBytesOf (entries[i]);

    const int64_t l = nameBytesOf (entries[entryIndex]);

    if (field == Field::nameLength)
        return entryStart;
    if (field == Field::name)
        return entryStart + 4;
    if (field == Field::sampleRate)
        return entryStart + 4 + l;
    if (field == Field::numFrames)
        return entryStart + 8 + l;
    if (field == Field::numChannels)
        return entryStart + 16 + l;
    if (field == Field::dataOffset)
        return entryStart + 20 + l;
    // Any field not matched above is taken as the reserved one.
    return entryStart + 28 + l; // reserved
}

juce::MemoryBlock buildPack (const std::vector<EntrySpec>& entries, bool scrambled, uint8_t key, uint32_t version)
{
    juce::MemoryOutputStream out;
    // A zero mask leaves bytes unchanged, so the same loops write both plain and scrambled packs;
    // the key byte is written in either case.
    const uint8_t mask = scrambled ? key : 0;

    out.write ("VOR2", 4);
    out.writeInt ((int) version);
    out.writeInt ((int) entries.size());
    out.writeInt (scrambled ? 1 : 0);
    out.writeByte ((char) key);
    out.writeRepeatedByte (0, 15);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto& e = entries[i];
        const auto utf8 = e.name.toUTF8();
        const auto length = (size_t) nameBytesOf (e);

        // The length counts UTF-8 bytes, not characters, so names with non-ASCII characters shift
        // every later offset by their byte count.
        out.writeInt ((int) length);

        for (size_t b = 0; b < length; ++b)
            out.writeByte ((char) ((uint8_t) utf8[(int) b] ^ mask));

        out.writeInt ((int) e.sampleRate);
        out.writeInt64 (e.numFrames);
        out.writeByte ((char) (uint8_t) e.numChannels);
        out.writeRepeatedByte (0, 3);
        out.writeInt64 (dataOffsetOf (entries, i));
        out.writeInt64 (0x1122334455667788ll);
    }

    // Last entry first, matching the order dataOffsetOf assumes.
    for (size_t i = entries.size(); i-- > 0;)
    {
        auto& e = entries[i];

        for (int64_t f = 0; f < e.numFrames; ++f)
            for (int c = 0; c < e.numChannels; ++c)
            {
                const auto v = (uint16_t) sampleValue (e.valueSeed, c, f);
                // Low byte first, each byte XORed with the mask on its own.
                out.writeByte ((char) ((v & 0xff) ^ mask));
                out.writeByte ((char) ((v >> 8) ^ mask));
            }
    }

    return out.getMemoryBlock();
}

juce::File writeBytes (const juce::File& file, const juce::MemoryBlock& bytes)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (bytes.getData(), bytes.getSize());
    return file;
}

juce::File writePack (const juce::File& file, const std::vector<EntrySpec>& entries, bool scrambled, uint8_t key)
{
    return writeBytes (file, buildPack (entries, scrambled, key));
}

// Little-endian, matching the stream's writeInt; offset plus 4 must lie within the block.
void patchUInt32 (juce::MemoryBlock& bytes, int64_t offset, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        bytes[(size_t) offset + (size_t) b] = (char) ((value >> (8 * b)) & 0xff);
}

void patchInt64 (juce::MemoryBlock& bytes, int64_t offset, int64_t value)
{
    for (int b = 0; b < 8; ++b)
        bytes[(size_t) offset + (size_t) b] = (char) (((uint64_t) value >> (8 * b)) & 0xff);
}

void patchByte (juce::MemoryBlock& bytes, int64_t offset, uint8_t value)
{
    bytes[(size_t) offset] = (char) value;
}

std::vector<EntrySpec> standardEntries()
{
    return {
        { "1 Kick/Fixture Kick/Hit_V1_RR1.wav", 4000, 6, 44100, 11 },
        { "2 Snare/Fixture Snare/Center_V1_RR1.wav", 12381, 6, 44100, 22 },
        { "2 Snare/Fixture Snare/Center_V2_RR1.wav", 20000, 6, 44100, 33 },
        { "6 Crash/Fixture Crash/Normal_V1_RR1.wav", 4 * 65536 + 5000, 6, 44100, 44 },
    };
}

StandardPacks writeStandardPacks (const juce::File& folder)
{
    StandardPacks packs;
    packs.entries = standardEntries();
    // The two part packs split the same four entries two and two, in table order.
    packs.part0Entries = { packs.entries[0], packs.entries[1] };
    packs.part1Entries = { packs.entries[2], packs.entries[3] };

    packs.plain = writePack (folder.getChildFile ("samples.qpak"), packs.entries);
    packs.scrambled = writePack (folder.getChildFile ("scrambled/samples.qpak"), packs.entries, true, 0xa7);
    packs.part0 = writePack (folder.getChildFile ("parts/samples_0.qpak"), packs.part0Entries);
    packs.part1 = writePack (folder.getChildFile ("parts/samples_1.qpak"), packs.part1Entries);
    return packs;
}
} // namespace PackFixtures
