#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <vector>

/** One sample pack file (.qpak): a table of named entries followed by 16-bit interleaved PCM,
    optionally scrambled with the single-byte XOR key that the pack's header carries.

    Layout (little-endian): "VOR2", version (0 or 1), entryCount, flags (bit 0 = scrambled),
    a 16-byte header block (byte 0 = key), then entryCount entries of
    nameLength (<= 1024), name bytes, sampleRate, numFrames (int64), numChannels (uint8),
    3 reserved bytes, dataOffset (int64), reserved (int64). Frame f of an entry starts at
    dataOffset + f * numChannels * 2.

    open() runs once, before the reader is handed to anyone else. Afterwards the reader is never
    modified and keeps no file handle: findEntry and readFrames may run at the same time on any
    thread (loader threads, the streaming thread, the audio thread when rendering offline).
    readFrames opens its own stream per call, so it is not for the real-time audio path.

    Everything read from the file is treated as hostile: the table must lie inside the file, and
    readFrames never reads or allocates beyond what the file holds.
*/
class SamplePackReader
{
public:
    struct Entry
    {
        juce::String name;
        uint32_t sampleRate = 0;
        int64_t numFrames = 0;
        uint8_t numChannels = 0;
        int64_t dataOffset = 0;
        int64_t reserved = 0;
    };

    static constexpr uint32_t magic = 0x32524f56; // the bytes "VOR2" read as a little-endian word
    static constexpr uint32_t maxVersion = 1;
    static constexpr uint32_t maxNameLength = 1024;
    static constexpr uint32_t scrambledFlag = 1;
    static constexpr int headerSize = 32;      // magic, version, entryCount, flags, header block
    static constexpr int headerBlockSize = 16; // byte 0 = scramble key
    static constexpr int entryFixedSize = 36;  // an entry's bytes besides its name
    static constexpr int bytesPerSample = 2;

    SamplePackReader() = default;

    /** Reads the header and the whole entry table. True when the reader is ready. A failed
        open keeps the entries it read before the failure but leaves the reader not ready. */
    bool open (const juce::File& file);

    /** The first entry, in table order, whose name equals `name` ignoring case; null when none. */
    const Entry* findEntry (const juce::String& name) const;

    /** Reads up to numFrames frames (all remaining when negative) of the entry from startFrame
        into dest as floats (32767 -> 1.0), one channel of dest per channel of the entry.
        Returns the number of frames read; 0 when the reader is not ready or when the entry's
        channels, offsets or sizes do not fit the file. dest is sized to the frames that lie in
        the file (reusing its storage when large enough); frames after a short read are silent. */
    int readFrames (const Entry& entry, juce::AudioBuffer<float>& dest, int64_t startFrame,
                    int numFrames = -1) const;

    /** The number of the entry's frames whose bytes lie inside the pack file: numFrames bounded
        by the file's size; 0 for an entry with no channels or a data offset outside the file. */
    int64_t getFramesInFile (const Entry& entry) const;

    bool isReady() const noexcept { return ready; }
    const juce::File& getPackFile() const noexcept { return packFile; }
    const std::vector<Entry>& getEntries() const noexcept { return entries; }
    uint32_t getFlags() const noexcept { return flags; }
    bool isScrambled() const noexcept { return (flags & scrambledFlag) != 0; }
    uint8_t getScrambleKey() const noexcept { return header[0]; }
    int64_t getFileSize() const noexcept { return fileSize; }

private:
    juce::File packFile;
    std::vector<Entry> entries;
    uint8_t header[headerBlockSize] {};
    uint32_t flags = 0;
    int64_t fileSize = 0;
    bool ready = false;

    JUCE_DECLARE_NON_COPYABLE (SamplePackReader)
};

/** An entry name split by the entry-name rule:
    "<lane folder>/<variation>/<articulation>_V<layer 1-5>_RR<round robin 1-5><anything>". */
struct ParsedEntryName
{
    juce::String laneFolder;
    juce::String variation;
    juce::String articulation; // may be empty
    int velocityLayer = -1;    // 0 to 4
    int roundRobin = -1;       // 0 to 4
};

/** Splits an entry name into lane folder, variation, articulation, velocity layer and round
    robin. Nothing when the name has fewer than three "/"-separated tokens or lacks a valid
    layer mark (_V1.._V5) or round-robin mark (_RR1.._RR5). The round-robin mark is found and
    cut first (its last occurrence, ignoring case), then the layer mark in what is left, then
    the articulation is the text after the last "_" when that "_" is not the first character. */
std::optional<ParsedEntryName> parseEntryName (const juce::String& entryName);

/** Splits a name at every "/" and keeps empty tokens between adjacent separators. */
juce::StringArray splitEntryName (const juce::String& entryName);
