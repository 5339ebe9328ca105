// libFuzzer target: any bytes as a pack file must open or fail cleanly, and every entry must read
// within the file's bounds. Also feeds names (from the table and from the raw input) to
// parseEntryName and findEntry.

#include "samples/SamplePackReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{
/** The file every input is written to; in memory when the machine has /dev/shm, removed at exit. */
struct ScratchFile
{
    juce::File file = juce::File ("/dev/shm").isDirectory()
                          ? juce::File ("/dev/shm").getNonexistentChildFile ("vorn-fuzz", ".qpak", false)
                          : juce::File::createTempFile (".qpak");

    ~ScratchFile() { file.deleteFile(); }
};

const juce::File& scratchFile()
{
    static const ScratchFile scratch;
    return scratch.file;
}

juce::String asName (const uint8_t* data, size_t size)
{
    // Bytes as Latin-1 code points, NUL read as a separator.
    const auto length = std::min<size_t> (size, 2048);
    std::u32string text (length, U'/');

    for (size_t i = 0; i < length; ++i)
        if (data[i] != 0)
            text[i] = (char32_t) data[i];

    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (text.c_str())));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto name = asName (data, size);
    (void) parseEntryName (name);
    (void) splitEntryName (name);

    {
        // Rewritten in place: replaceWithData's rename dance costs more than the whole run.
        auto* out = std::fopen (scratchFile().getFullPathName().toRawUTF8(), "wb");

        if (out == nullptr)
            return 0;

        const bool written = size == 0 || std::fwrite (data, 1, size, out) == size;
        std::fclose (out);

        if (! written)
            return 0;
    }

    SamplePackReader reader;
    const bool opened = reader.open (scratchFile());
    juce::AudioBuffer<float> dest;

    for (const auto& entry : reader.getEntries())
    {
        (void) parseEntryName (entry.name);
        (void) reader.findEntry (entry.name);

        if (! opened)
            continue;

        const auto framesInFile = reader.getFramesInFile (entry);

        for (auto [start, count] : { std::pair<int64_t, int> { 0, -1 }, { 1, 3 }, { entry.numFrames - 2, 7 },
                                     { framesInFile - 1, -1 }, { entry.numFrames / 2, 65536 },
                                     { (int64_t) entry.reserved, (int) (entry.reserved & 0xffff) } })
        {
            const int got = reader.readFrames (entry, dest, start, count);

            if (got < 0 || got > framesInFile || (got > 0 && dest.getNumChannels() != entry.numChannels))
                __builtin_trap();

            // Touch every frame handed back so the sanitizer sees any read past the buffer.
            float sum = 0.0f;

            for (int c = 0; c < dest.getNumChannels() && got > 0; ++c)
                for (int j = 0; j < got; ++j)
                    sum += dest.getSample (c, j);

            if (sum != sum && got < 0)
                __builtin_trap();
        }
    }

    (void) reader.findEntry (name);
    return 0;
}
