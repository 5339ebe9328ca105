#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** Writes sample packs (.qpak) that SamplePackReader reads: one file, or numbered parts
    "<name>_0<ext>", "<name>_1<ext>", ... beside the given file name.

    Not part of the instrument: the command-line tool vorn-packwriter, the demo-kit builder,
    tests and benchmarks use it. Every entry's PCM is stored as 16-bit interleaved samples; an
    audio file's integer samples are kept exactly (16-bit files bit for bit), floating-point
    samples are scaled by 32767, the factor the reader divides by.

    write() first checks everything that would make the instrument play wrong and writes
    nothing when any check fails: names that are not "<lane folder>/<variation>/
    <articulation>_V<1-5>_RR<1-5>...", names equal ignoring case (the reader finds only the
    first), an articulation whose velocity layers and round robins do not form a full grid,
    fewer than six channels (three stereo microphone pairs), a zero sample rate, no frames.

    All functions are plain blocking calls for one thread at a time.
*/
class PackWriter
{
public:
    /** One entry to write. Its PCM comes from audioFile when set, else from samples. */
    struct Entry
    {
        juce::String name;
        uint32_t sampleRate = 0;
        int numChannels = 0;
        int64_t numFrames = 0;
        std::vector<int16_t> samples; // interleaved, numFrames x numChannels
        juce::File audioFile;         // a WAV or FLAC file, read in place of samples when set
    };

    struct Options
    {
        bool scramble = false;
        uint8_t key = 0x5a; // XOR key stored in the header when scrambling
        int numParts = 0;   // 0 = one file named as given; N >= 1 = parts _0 .. _N-1
    };

    struct Result
    {
        bool ok = false;
        juce::StringArray errors;
        juce::Array<juce::File> written; // pack files, in part order
        juce::Array<juce::File> removed; // stale parts deleted so the loader cannot pick them up
        int numEntries = 0;
    };

    /** The audio files the writer takes from a folder. */
    static bool isAudioFile (const juce::File& file);

    /** One entry per WAV or FLAC file below the folder, named by its path relative to the
        folder with "/" separators (extension included), sorted by name. Unreadable audio files
        are reported in errors. */
    static std::vector<Entry> collectFolder (const juce::File& folder, juce::StringArray& errors);

    /** Every reason the entries would play wrong; empty when they may be written. */
    static juce::StringArray validate (const std::vector<Entry>& entries);

    /** Validates, then writes the entries (sorted by name) as one pack or as numbered parts.
        Replaces existing files atomically and removes stale higher-numbered parts. */
    static Result write (std::vector<Entry> entries, const juce::File& output, const Options& options);

    /** collectFolder, then write. */
    static Result writeFolder (const juce::File& folder, const juce::File& output, const Options& options);

    /** Writes one pack file from the entries as given, without any check or sorting: for tests
        and benchmarks that need packs the instrument would refuse. False with a reason in
        error when a file cannot be written or read. */
    static bool writePackFile (const std::vector<Entry>& entries, const juce::File& file, bool scramble,
                               uint8_t key, juce::String& error);

    /** The name of part `index` beside a pack file: samples.qpak -> samples_<index>.qpak. */
    static juce::File partFile (const juce::File& packFile, int index);
};
