/*
 * Tests the pack writer end to end. Helpers synthesise 6-channel WAV and FLAC files whose samples
 * come from PackFixtures::sampleValue. The writer packs a folder of them, and SamplePackReader
 * reads the packs back so every sample can be compared. writeAudio creates one file,
 * makeSourceFolder lays out the gridSources files under a temporary folder, and
 * expectPacksHoldSources checks names, formats and samples across one or more packs. Further tests
 * cover splitting into numbered parts, deleting stale parts, and inputs the writer must refuse
 * without creating the output file.
 */
#include "samples/SamplePackReader.h"
#include "support/PackFixtures.h"
#include "support/TestEnvironment.h"
#include "tools/packwriter/PackWriter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// Maps a 16-bit sample value to the float the reader is expected to return; for example 16384
// becomes about 0.50002.
constexpr float pcmScale = 1.0f / 32767.0f;

// Source encodings under test; each one stores the same 16-bit values, and only the container and
// bit depth differ.
enum class Format { wav16, wav24, flac16, wavFloat };

/** Writes an audio file whose frames hold PackFixtures::sampleValue (seed, channel, frame) as
    16-bit values (24-bit files carry them in their top 16 bits, float files as value / 32767). */
void writeAudio (const juce::File& file, Format format, int channels, int frames, double rate, int seed)
{
    // Nested names such as 1 Kick/Kick A/... need their folder created, and deleting first keeps
    // FileOutputStream from appending to a file left by an earlier run.
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    std::unique_ptr<juce::AudioFormat> audioFormat;

    if (format == Format::flac16)
        audioFormat = std::make_unique<juce::FlacAudioFormat>();
    else
        audioFormat = std::make_unique<juce::WavAudioFormat>();

    const int bits = format == Format::wav24 ? 24 : format == Format::wavFloat ? 32 : 16;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());
    std::unique_ptr<juce::AudioFormatWriter> writer (
        audioFormat->createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer now owns the stream, so the unique_ptr lets go only after creation succeeded; on
    // failure the assertion returns first and the unique_ptr closes the stream.
    stream.release();

    // Float files take the normalised value directly, so 16384 is stored as 16384 / 32767.
    if (format == Format::wavFloat)
    {
        juce::AudioBuffer<float> buffer (channels, frames);

        for (int c = 0; c < channels; ++c)
            for (int f = 0; f < frames; ++f)
                buffer.setSample (c, f, (float) PackFixtures::sampleValue (seed, c, f) / 32767.0f);

        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, frames));
        return;
    }

    std::vector<std::vector<int>> data ((size_t) channels, std::vector<int> ((size_t) frames));
    std::vector<const int*> pointers;

    for (int c = 0; c < channels; ++c)
    {
        // JUCE's integer write expects left-justified 32-bit samples, so multiplying by 65536 puts
        // the 16-bit value in the top bits. A 16-bit file keeps exactly those bits, and a 24-bit
        // file adds eight zero bits below them; for example 1000 becomes 65536000.
        for (int f = 0; f < frames; ++f)
            data[(size_t) c][(size_t) f] = (int) PackFixtures::sampleValue (seed, c, f) * 65536;

        pointers.push_back (data[(size_t) c].data());
    }

    // The list of channel pointers handed to write must end with a null entry.
    pointers.push_back (nullptr);
    ASSERT_TRUE (writer->write (pointers.data(), frames));
}

// One source file: its path relative to the folder (which is also the expected entry name), its
// frame count and the seed for its sample values.
struct Source
{
    juce::String name;
    int frames;
    int seed;
};

/** Folder of 6-channel files forming a full 2-layer x 2-round-robin grid plus one more drum. */
std::vector<Source> gridSources()
{
    // The kick lengths all differ and one is 70000 frames, so swapped files or a truncated long
    // entry show up as a wrong frame count.
    return { { "1 Kick/Kick A/Hit_V1_RR1.wav", 300, 1 }, { "1 Kick/Kick A/Hit_V1_RR2.wav", 301, 2 },
             { "1 Kick/Kick A/Hit_V2_RR1.wav", 302, 3 }, { "1 Kick/Kick A/Hit_V2_RR2.wav", 70000, 4 },
             { "3 Hat/Hat A/Hit_Open_V1_RR1.flac", 500, 5 } };
}

// Names ending in .flac are always written as 16-bit FLAC whatever wavFormat is; every file has 6
// channels at 44100 Hz.
juce::File makeSourceFolder (const std::vector<Source>& sources, Format wavFormat = Format::wav16)
{
    auto folder = TestEnvironment::makeTempFolder ("sources");

    for (auto& s : sources)
        writeAudio (folder.getChildFile (s.name), s.name.endsWith (".flac") ? Format::flac16 : wavFormat, 6, s.frames,
                    44100.0, s.seed);

    return folder;
}

/** Every source is in the packs, bit-exact: value / 32767 in single precision. */
void expectPacksHoldSources (const juce::Array<juce::File>& packs, const std::vector<Source>& sources)
{
    // The readers stay alive until the end because each found entry is read through the reader
    // that owns it.
    std::vector<std::unique_ptr<SamplePackReader>> readers;
    size_t total = 0;

    for (auto& file : packs)
    {
        readers.push_back (std::make_unique<SamplePackReader>());
        ASSERT_TRUE (readers.back()->open (file)) << file.getFullPathName();
        total += readers.back()->getEntries().size();
    }

    // An entry total equal to the source count, together with every source being found below,
    // rules out extra entries across the parts.
    EXPECT_EQ (total, sources.size());

    for (auto& s : sources)
    {
        SCOPED_TRACE (s.name);
        const SamplePackReader::Entry* entry = nullptr;
        SamplePackReader* owner = nullptr;

        // If several packs held the same name, the last one searched would be used.
        for (auto& r : readers)
            if (auto* e = r->findEntry (s.name))
            {
                entry = e;
                owner = r.get();
            }

        ASSERT_NE (entry, nullptr);
        EXPECT_EQ (entry->name, s.name); // exact case kept
        EXPECT_EQ (entry->sampleRate, 44100u);
        EXPECT_EQ (entry->numChannels, 6);
        ASSERT_EQ (entry->numFrames, s.frames);

        juce::AudioBuffer<float> dest;
        ASSERT_EQ (owner->readFrames (*entry, dest, 0), s.frames);

        // Floats are compared for exact equality, so any rescaling or dither in the writer or
        // reader fails here and the message names the channel and frame.
        for (int c = 0; c < 6; ++c)
            for (int f = 0; f < s.frames; ++f)
                ASSERT_EQ (dest.getSample (c, f), (float) PackFixtures::sampleValue (s.seed, c, f) * pcmScale)
                    << "channel " << c << " frame " << f;
    }
}
} // namespace

TEST (PackWriter, RoundTripsWavAndFlacBitExact)
{
    const auto sources = gridSources();

    // Each WAV depth is packed alongside the same FLAC file, both with and without scrambling.
    for (auto wavFormat : { Format::wav16, Format::wav24, Format::wavFloat })
    {
        SCOPED_TRACE ((int) wavFormat);
        const auto folder = makeSourceFolder (sources, wavFormat);

        for (bool scramble : { false, true })
        {
            SCOPED_TRACE (scramble ? "scrambled" : "plain");
            const auto out = TestEnvironment::makeTempFolder ("out").getChildFile ("samples.qpak");
            PackWriter::Options options;
            options.scramble = scramble;
            // The key value itself is not checked; isScrambled below only confirms that the flag
            // reached the file.
            options.key = 0x3c;

            const auto result = PackWriter::writeFolder (folder, out, options);
            ASSERT_TRUE (result.ok) << result.errors.joinIntoString ("\n");
            ASSERT_EQ (result.written.size(), 1);
            EXPECT_EQ (result.numEntries, (int) sources.size());

            SamplePackReader reader;
            ASSERT_TRUE (reader.open (out));
            EXPECT_EQ (reader.isScrambled(), scramble);

            // Entries are sorted by name.
            for (size_t i = 1; i < reader.getEntries().size(); ++i)
                EXPECT_LT (reader.getEntries()[i - 1].name, reader.getEntries()[i].name);

            expectPacksHoldSources (result.written, sources);
        }
    }
}

TEST (PackWriter, SplitsIntoPartsAndRemovesStaleOnes)
{
    const auto sources = gridSources();
    const auto folder = makeSourceFolder (sources);
    const auto out = TestEnvironment::makeTempFolder ("out").getChildFile ("samples.qpak");

    // Leftovers of an earlier, longer series would be loaded after the new parts.
    for (int p : { 2, 3 })
        PackFixtures::writePack (PackWriter::partFile (out, p), PackFixtures::standardEntries());

    PackWriter::Options options;
    // Two parts are requested. They must be named samples_0 and samples_1 next to out, and parts 2
    // and 3 from the earlier series must be deleted and reported in removed.
    options.numParts = 2;
    auto result = PackWriter::writeFolder (folder, out, options);
    ASSERT_TRUE (result.ok) << result.errors.joinIntoString ("\n");
    ASSERT_EQ (result.written.size(), 2);
    EXPECT_EQ (result.written[0], out.getSiblingFile ("samples_0.qpak"));
    EXPECT_EQ (result.written[1], out.getSiblingFile ("samples_1.qpak"));
    EXPECT_EQ (result.removed.size(), 2);
    EXPECT_FALSE (PackWriter::partFile (out, 2).exists());
    EXPECT_FALSE (PackWriter::partFile (out, 3).exists());
    expectPacksHoldSources (result.written, sources);

    // Splitting must leave no part empty.
    for (auto& part : result.written)
    {
        SamplePackReader reader;
        ASSERT_TRUE (reader.open (part));
        EXPECT_FALSE (reader.getEntries().empty());
    }

    // A single pack written afterwards removes the parts, which the loader would prefer.
    result = PackWriter::writeFolder (folder, out, {});
    ASSERT_TRUE (result.ok);
    EXPECT_TRUE (out.existsAsFile());
    // Parts 0 and 1 from the previous run must be gone once the single pack exists.
    EXPECT_FALSE (PackWriter::partFile (out, 0).exists());
    EXPECT_FALSE (PackWriter::partFile (out, 1).exists());

    options.numParts = 6;
    result = PackWriter::writeFolder (folder, out, options);
    EXPECT_FALSE (result.ok); // five entries cannot fill six parts
}

TEST (PackWriter, RefusesWhatWouldPlayWrong)
{
    // Builds an entry holding frames × channels zero values, 24 for the defaults, which form a
    // valid 6-channel, 44100 Hz, 4-frame entry.
    auto entry = [] (juce::String name, int channels = 6, uint32_t rate = 44100, int64_t frames = 4)
    {
        PackWriter::Entry e;
        e.name = name;
        e.numChannels = channels;
        e.sampleRate = rate;
        e.numFrames = frames;
        e.samples.assign ((size_t) (frames * channels), 0);
        return e;
    };

    // Each case pairs a set of entries with text that must appear in the joined error messages.
    struct Case
    {
        const char* what;
        std::vector<PackWriter::Entry> entries;
        const char* messagePart;
    };

    // The long name is 9 characters of folders plus 1020 x's plus _V1_RR1, 1036 characters in all,
    // which exceeds the 1024 limit the message names.
    const std::vector<Case> cases {
        { "names equal ignoring case", { entry ("1 Kick/K/Hit_V1_RR1.wav"), entry ("1 Kick/k/Hit_V1_RR1.WAV") }, "ignoring case" },
        { "grid with a hole",
          { entry ("1 Kick/K/Hit_V1_RR1.wav"), entry ("1 Kick/K/Hit_V1_RR2.wav"), entry ("1 Kick/K/Hit_V2_RR1.wav") },
          "missing _V2_RR2" },
        { "layer missing below the highest", { entry ("1 Kick/K/Hit_V1_RR1.wav"), entry ("1 Kick/K/Hit_V3_RR1.wav") },
          "missing _V2_RR1" },
        { "round robin 1 missing", { entry ("1 Kick/K/Hit_V1_RR2.wav") }, "missing _V1_RR1" },
        { "stereo", { entry ("1 Kick/K/Hit_V1_RR1.wav", 2) }, "needs 6" },
        { "zero sample rate", { entry ("1 Kick/K/Hit_V1_RR1.wav", 6, 0) }, "sample rate is zero" },
        { "no frames", { entry ("1 Kick/K/Hit_V1_RR1.wav", 6, 44100, 0) }, "no frames" },
        { "name without marks", { entry ("1 Kick/K/Hit.wav") }, "not named" },
        { "two files for one slot", { entry ("1 Kick/K/Hit_V1_RR1.wav"), entry ("1 Kick/K/Hit_V1_RR1.flac") },
          "same velocity layer and round robin" },
        { "name too long", { entry ("1 Kick/K/" + juce::String::repeatedString ("x", 1020) + "_V1_RR1") }, "longer than 1024" },
        { "nothing", {}, "no entries" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = TestEnvironment::makeTempFolder ("refused").getChildFile ("samples.qpak");
        const auto result = PackWriter::write (c.entries, out, {});
        EXPECT_FALSE (result.ok);
        EXPECT_TRUE (result.errors.joinIntoString ("\n").contains (c.messagePart)) << result.errors.joinIntoString ("\n");
        // A refused write must leave no output file behind, not even an empty one.
        EXPECT_FALSE (out.exists());
    }

    // Separate articulations and variations are separate grids.
    const auto out = TestEnvironment::makeTempFolder ("accepted").getChildFile ("samples.qpak");
    // Hit, Hit_Rim and folder L each form their own grid, so Hit's single round robin and Rim's
    // single layer are both complete.
    const auto result = PackWriter::write ({ entry ("1 Kick/K/Hit_V1_RR1.wav"), entry ("1 Kick/K/Hit_V2_RR1.wav"),
                                             entry ("1 Kick/K/Hit_Rim_V1_RR1.wav"), entry ("1 Kick/K/Hit_Rim_V1_RR2.wav"),
                                             entry ("1 Kick/L/Hit_V1_RR1.wav") },
                                           out, {});
    EXPECT_TRUE (result.ok) << result.errors.joinIntoString ("\n");
}

TEST (PackWriter, RefusesAFolderOfStereoFiles)
{
    auto folder = TestEnvironment::makeTempFolder ("stereo");
    writeAudio (folder.getChildFile ("1 Kick/K/Hit_V1_RR1.wav"), Format::wav16, 2, 100, 44100.0, 1);
    // A non-audio file in the folder is skipped without an error, so the stereo file produces the
    // only error counted below.
    folder.getChildFile ("1 Kick/K/readme.txt").replaceWithText ("not audio, ignored");

    // The output goes beside the source folder rather than inside it.
    const auto out = folder.getSiblingFile ("stereo-out").getChildFile ("samples.qpak");
    const auto result = PackWriter::writeFolder (folder, out, {});
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.errors.size(), 1) << result.errors.joinIntoString ("\n");
    EXPECT_FALSE (out.exists());
}
