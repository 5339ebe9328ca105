#include "SamplePackReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
/** Decodes a name's bytes. Valid UTF-8 without NUL bytes is taken as such; anything else is
    read byte by byte as Latin-1 with NUL shown as U+FFFD, so every byte stays visible and the
    name never ends early. */
juce::String decodeName (const char* bytes, int length)
{
    if (length <= 0)
        return {};

    const bool hasNul = std::find (bytes, bytes + length, '\0') != bytes + length;

    if (! hasNul && juce::CharPointer_UTF8::isValidString (bytes, length))
        return juce::String (juce::CharPointer_UTF8 (bytes), juce::CharPointer_UTF8 (bytes + length));

    juce::String result;
    result.preallocateBytes ((size_t) length * 2);

    for (int i = 0; i < length; ++i)
    {
        const auto byte = (juce::juce_wchar) (uint8_t) bytes[i];
        result += juce::String::charToString (byte == 0 ? (juce::juce_wchar) 0xfffd : byte);
    }

    return result;
}

/** Reads an integer the way atoi does (leading blanks, an optional sign, digits up to the first
    non-digit, 0 when there are none); values far outside any mark's range saturate. */
int readLeadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r')
        ++p;

    bool negative = false;

    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    int64_t value = 0;

    while (*p >= '0' && *p <= '9')
    {
        value = std::min<int64_t> (value * 10 + (*p - '0'), 1000000000);
        ++p;
    }

    return (int) (negative ? -value : value);
}

/** Finds the last `mark` (ignoring case) in `token`; when present, cuts the token before it and
    returns the number after the mark minus 1 when that number is 1 to 5, else -1. Returns -1
    and leaves the token alone when the mark is absent. */
int takeMark (juce::String& token, const char* mark)
{
    const int index = token.lastIndexOfIgnoreCase (mark);

    if (index < 0)
        return -1;

    const int value = readLeadingInteger (token.substring (index + (int) std::strlen (mark)));
    token = token.substring (0, index);
    return (value >= 1 && value <= 5) ? value - 1 : -1;
}
} // namespace

//==============================================================================
bool SamplePackReader::open (const juce::File& file)
{
    ready = false;
    entries.clear();
    packFile = file;
    flags = 0;
    fileSize = 0;
    std::fill (std::begin (header), std::end (header), (uint8_t) 0);

    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
        return false;

    juce::FileInputStream fileStream (file);

    if (! fileStream.openedOk())
        return false;

    fileSize = fileStream.getTotalLength();

    // A header cut short cannot describe a table.
    if (fileSize < headerSize)
        return false;

    juce::BufferedInputStream in (fileStream, 1 << 16);

    if ((uint32_t) in.readInt() != magic)
        return false;

    if ((uint32_t) in.readInt() > maxVersion)
        return false;

    const auto entryCount = (uint32_t) in.readInt();
    flags = (uint32_t) in.readInt();

    if (in.read (header, headerBlockSize) != headerBlockSize)
        return false;

    // Every entry takes at least its fixed fields, so the file's size bounds the count; a count
    // beyond that cannot be a real table and must not make us reserve memory for it.
    if ((int64_t) entryCount > (fileSize - headerSize) / entryFixedSize)
        return false;

    // Reserve only what a plausible table needs; a larger one grows as its entries are read, so
    // memory never runs ahead of bytes actually present in the file.
    entries.reserve (std::min<uint32_t> (entryCount, 1u << 16));

    const uint8_t key = header[0];
    const bool scrambled = (flags & scrambledFlag) != 0;
    int64_t position = headerSize;
    juce::HeapBlock<char> nameBytes (maxNameLength);

    for (uint32_t i = 0; i < entryCount; ++i)
    {
        const auto nameLength = (uint32_t) in.readInt();

        if (nameLength > maxNameLength)
            return false;

        if (position + 4 + (int64_t) nameLength + (entryFixedSize - 4) > fileSize)
            return false;

        if (nameLength > 0 && in.read (nameBytes.get(), (int) nameLength) != (int) nameLength)
            return false;

        if (scrambled)
            for (uint32_t b = 0; b < nameLength; ++b)
                nameBytes[b] = (char) ((uint8_t) nameBytes[b] ^ key);

        Entry entry;
        entry.name = decodeName (nameBytes.get(), (int) nameLength);
        entry.sampleRate = (uint32_t) in.readInt();
        entry.numFrames = in.readInt64();
        entry.numChannels = (uint8_t) in.readByte();
        in.skipNextBytes (3);
        entry.dataOffset = in.readInt64();
        entry.reserved = in.readInt64();

        // The file shrank under us: a table that ran short is not a table.
        if (in.getPosition() != position + entryFixedSize + (int64_t) nameLength)
            return false;

        position += entryFixedSize + (int64_t) nameLength;
        entries.push_back (std::move (entry));
    }

    ready = true;
    return true;
}

const SamplePackReader::Entry* SamplePackReader::findEntry (const juce::String& name) const
{
    for (auto& entry : entries)
        if (entry.name.equalsIgnoreCase (name))
            return &entry;

    return nullptr;
}

int64_t SamplePackReader::getFramesInFile (const Entry& entry) const
{
    if (entry.numChannels == 0 || entry.numFrames <= 0 || entry.dataOffset < 0
        || entry.dataOffset >= fileSize)
        return 0;

    const int64_t frameBytes = (int64_t) entry.numChannels * bytesPerSample;
    return std::min (entry.numFrames, (fileSize - entry.dataOffset) / frameBytes);
}

int SamplePackReader::readFrames (const Entry& entry, juce::AudioBuffer<float>& dest,
                                  int64_t startFrame, int numFrames) const
{
    if (! ready || startFrame < 0)
        return 0;

    const int64_t remaining = entry.numFrames - startFrame;

    if (remaining <= 0)
        return 0;

    int64_t count = (numFrames < 0 || numFrames > remaining) ? remaining : (int64_t) numFrames;

    // Only frames whose bytes lie in the file are read or given room in dest.
    const int64_t framesInFile = getFramesInFile (entry);

    if (startFrame >= framesInFile)
        return 0;

    count = std::min ({ count, framesInFile - startFrame, (int64_t) std::numeric_limits<int>::max() });

    if (count <= 0)
        return 0;

    const int channels = entry.numChannels;
    const int frames = (int) count;

    juce::FileInputStream in (packFile);

    if (! in.openedOk())
        return 0;

    const int64_t frameBytes = (int64_t) channels * bytesPerSample;

    if (! in.setPosition (entry.dataOffset + startFrame * frameBytes))
        return 0;

    dest.setSize (channels, frames, false, false, true);

    // Converted in chunks through a small stack buffer: no allocation besides dest itself.
    constexpr int chunkBytes = 32768;
    uint8_t chunk[chunkBytes];
    const int framesPerChunk = std::max (1, chunkBytes / (int) frameBytes);
    const bool scrambled = (flags & scrambledFlag) != 0;
    const uint8_t key = header[0];
    constexpr float scale = 1.0f / 32767.0f;

    auto* const* out = dest.getArrayOfWritePointers();
    int framesRead = 0;

    while (framesRead < frames)
    {
        const int want = std::min (framesPerChunk, frames - framesRead);
        const int bytesWanted = want * (int) frameBytes;
        const int got = std::max (0, in.read (chunk, bytesWanted));

        if (scrambled)
            for (int b = 0; b < got; ++b)
                chunk[b] ^= key;

        const int whole = got / (int) frameBytes;

        for (int j = 0; j < whole; ++j)
        {
            const uint8_t* frame = chunk + (size_t) j * (size_t) frameBytes;

            for (int c = 0; c < channels; ++c)
            {
                const auto raw = (int16_t) (uint16_t) (frame[2 * c] | (frame[2 * c + 1] << 8));
                out[c][framesRead + j] = (float) raw * scale;
            }
        }

        framesRead += whole;

        if (got < bytesWanted)
            break;
    }

    if (framesRead < frames)
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::clear (out[c] + framesRead, frames - framesRead);

    return framesRead;
}

//==============================================================================
juce::StringArray splitEntryName (const juce::String& entryName)
{
    juce::StringArray tokens;
    int start = 0;

    for (;;)
    {
        const int slash = entryName.indexOfChar (start, '/');

        if (slash < 0)
        {
            tokens.add (entryName.substring (start));
            return tokens;
        }

        tokens.add (entryName.substring (start, slash));
        start = slash + 1;
    }
}

std::optional<ParsedEntryName> parseEntryName (const juce::String& entryName)
{
    const auto tokens = splitEntryName (entryName);

    if (tokens.size() < 3)
        return std::nullopt;

    auto file = tokens[2];
    const int roundRobin = takeMark (file, "_RR");
    const int layer = roundRobin >= 0 ? takeMark (file, "_V") : -1;

    if (roundRobin < 0 || layer < 0)
        return std::nullopt;

    ParsedEntryName parsed;
    parsed.laneFolder = tokens[0];
    parsed.variation = tokens[1];
    parsed.velocityLayer = layer;
    parsed.roundRobin = roundRobin;

    const int underscore = file.lastIndexOfChar ('_');
    parsed.articulation = underscore >= 1 ? file.substring (underscore + 1) : juce::String();
    return parsed;
}
