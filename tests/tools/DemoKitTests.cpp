/*
 * Tests the demo kit tools. The tests write a synthetic Hydrogen-style kit of decaying tones as
 * WAV files plus drumkit.xml, run DemoKitBuilder over a small plan with recorded, drag and choke
 * articulations, and read the WAVs back. They check the file grid, the silent lead-in, the layer
 * levels, the character of each microphone pair, the derived articulations, independence from the
 * thread count and the handling of errors. Further tests check the default plan against the
 * embedded sample names and the developer settings. A full build from installed Hydrogen kits goes
 * into a pack that a SampleManager then loads. SynthFixture pairs kit writing with building, and
 * each test takes its own temp folder.
 */
#include "support/TestEnvironment.h"

#include "BinaryData.h"
#include "processor/DevSettings.h"
#include "tools/demokit/DemoKitBuilder.h"
#include "tools/demokit/HydrogenDrumkit.h"
#include "tools/packwriter/PackWriter.h"
#include "samples/SampleManager.h"
#include "samples/SamplePackReader.h"
#include "samples/StreamingManager.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <map>

using namespace demokit;

namespace
{
// Used only as the phase factor for the two sine partials below.
constexpr double twoPi = 6.283185307179586;

/** A recorded layer of the synthetic kit: 10 ms of silence, then a decaying 180 Hz tone with
    a little high partial, peaking just below the given amplitude (so nothing clips). */
juce::AudioBuffer<float> makeHitRecording (double sampleRate, int channels, float amplitude, double seconds)
{
    // At 44100 Hz the silence is 441 frames and a 0.4 s recording is 17,640 frames.
    const int silence = (int) (0.010 * sampleRate);
    const int length = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> audio (channels, length);
    audio.clear();
    for (int i = silence; i < length; ++i)
    {
        // Time counts from the end of the silence, so both sines start at phase zero and the
        // tone's first frame is exactly 0.
        const double t = (i - silence) / sampleRate;
        // The envelope falls to 1/e every 50 ms. The partial weights add up to 0.97, so a layer at
        // amplitude 0.9 never exceeds 0.873.
        const double value = amplitude * std::exp (-t / 0.05)
                             * (0.75 * std::sin (twoPi * 180.0 * t) + 0.22 * std::sin (twoPi * 2300.0 * t));
        // Every channel carries the same signal, whether the instrument is mono or stereo.
        for (int ch = 0; ch < channels; ++ch)
            audio.setSample (ch, i, (float) value);
    }
    return audio;
}

// The ASSERT macros return from this void function on failure, so a failing write stops here
// without writing anything.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    // 16-bit WAV with no metadata.
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream only once it has been created. Releasing earlier would leak the
    // stream when creation fails.
    stream.release();
    // The file is complete once the writer is destroyed at the end of this scope.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

// One instrument of the synthetic kit; every layer's WAV uses its sample rate and channel count.
struct SynthInstrument
{
    juce::String name;
    double sampleRate;
    int channels;
    // Each amplitude also becomes that layer's velocity range in drumkit.xml.
    std::vector<float> amplitudes; // one per layer, in the order drumkit.xml lists them
};

/** Writes a Hydrogen-style kit: drumkit.xml (with Hydrogen's namespace) and one WAV per layer.
    Layer velocity ranges follow the amplitudes, so sorting by velocity sorts by level. */
void writeSynthKit (const juce::File& kitFolder, const juce::String& kitName, const std::vector<SynthInstrument>& instruments)
{
    ASSERT_TRUE (kitFolder.createDirectory());
    juce::String xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<drumkit_info xmlns=\"http://www.hydrogen-music.org/drumkit\">\n"
        << " <name>" << kitName << "</name>\n <author>Test</author>\n <license>CC0</license>\n"
        << " <instrumentList>\n";

    // Instrument ids count from 0 in list order.
    int id = 0;
    for (auto& instrument : instruments)
    {
        xml << "  <instrument>\n   <id>" << id++ << "</id>\n   <name>" << instrument.name << "</name>\n   <gain>1</gain>\n";
        for (size_t l = 0; l < instrument.amplitudes.size(); ++l)
        {
            // Layer files are named "<instrument>-<index>.wav", e.g. "Kick-2.wav" for the third
            // listed layer; the Hydrogen test deletes a layer by this name.
            const auto fileName = instrument.name + "-" + juce::String ((int) l) + ".wav";
            writeWav (kitFolder.getChildFile (fileName),
                      makeHitRecording (instrument.sampleRate, instrument.channels, instrument.amplitudes[l], 0.4),
                      instrument.sampleRate);
            // The velocity range is [amplitude - 0.05, amplitude], e.g. 0.55 to 0.6 for amplitude
            // 0.6, so ordering layers by velocity also orders them by level.
            const float velocity = instrument.amplitudes[l];
            xml << "   <layer>\n    <filename>" << fileName << "</filename>\n    <min>" << velocity - 0.05f
                << "</min>\n    <max>" << velocity << "</max>\n    <gain>1</gain>\n    <pitch>0</pitch>\n   </layer>\n";
        }
        xml << "  </instrument>\n";
    }
    xml << " </instrumentList>\n</drumkit_info>\n";
    ASSERT_TRUE (kitFolder.getChildFile ("drumkit.xml").replaceWithText (xml));
}

// Returns an empty buffer and leaves sampleRate unchanged when no registered format can read the
// file.
juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
        return {};

    sampleRate = reader->sampleRate;
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Both channel flags are true, so every channel of the file is read into the buffer.
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

// Largest absolute sample over channels [firstChannel, firstChannel + numChannels) and frames
// [max(0, start), min(end, length)); an empty range gives 0.
float peak (const juce::AudioBuffer<float>& audio, int firstChannel, int numChannels, int start, int end)
{
    float level = 0.0f;
    end = juce::jmin (end, audio.getNumSamples());
    for (int ch = firstChannel; ch < firstChannel + numChannels; ++ch)
        for (int i = juce::jmax (0, start); i < end; ++i)
            level = juce::jmax (level, std::abs (audio.getSample (ch, i)));
    return level;
}

/** First frame at which the close pair reaches a fraction of its peak. */
int onsetOf (const juce::AudioBuffer<float>& audio, float fraction)
{
    // The threshold is a fraction of the close pair's peak (channels 0 and 1); -1 comes back only
    // when no frame of either channel reaches it.
    const float threshold = peak (audio, 0, 2, 0, audio.getNumSamples()) * fraction;
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (0, i)) >= threshold || std::abs (audio.getSample (1, i)) >= threshold)
            return i;
    return -1;
}

/** The synthetic kit and a small plan that uses every kind of articulation. */
struct SynthFixture
{
    // drumkits is the input folder holding the kit; output is where the builder writes, made by
    // the builder itself.
    juce::File drumkits, output;
    DemoKitPlan plan;

    // Kick layers are listed out of velocity order (0.6, 0.2, 0.9) to check that the builder sorts
    // them. The snare is the only 48 kHz instrument.
    explicit SynthFixture (const juce::String& name)
    {
        auto root = TestEnvironment::makeTempFolder (name);
        drumkits = root.getChildFile ("drumkits");
        output = root.getChildFile ("out");
        drumkits.createDirectory();

        // Layers listed out of velocity order; "Snare" has seven layers of which five are kept.
        writeSynthKit (drumkits.getChildFile ("Synth Kit"), "Synth Kit",
                       { { "Kick", 44100.0, 1, { 0.6f, 0.2f, 0.9f } },
                         { "Snare", 48000.0, 2, { 0.1f, 0.2f, 0.3f, 0.45f, 0.6f, 0.75f, 0.9f } },
                         { "Stick", 44100.0, 1, { 0.5f } },
                         { "Cymbal", 44100.0, 2, { 0.4f, 0.8f } } });

        const auto drag = Derivation::drag;
        const auto choke = Derivation::choke;
        const auto recorded = Derivation::recorded;
        // The plan covers lanes 0, 1, 5 and 7 only, so other lane folders (such as "3 Hat") get no
        // variation and the report lists them as missing. Drag and choke articulations are derived
        // from the same instrument's recordings rather than read as their own files.
        plan.variations = {
            { 0, "Synth Kick", "Synth Kick", { { "Default", "Synth Kit", "Kick", recorded, 3, 0.3 } } },
            { 1, "Synth Snare", "Synth Snare",
              { { "Drag", "Synth Kit", "Snare", drag, 1, 0.5 },
                { "Sidestick", "Synth Kit", "Stick", recorded, 2, 0.3 },
                { "Single", "Synth Kit", "Snare", recorded, 2, 0.3 } } },
            { 5, "Synth Ride", "Synth Ride",
              { { "Bell", "Synth Kit", "Cymbal", recorded, 1, 0.3 },
                { "Choke", "Synth Kit", "Cymbal", choke, 2, 0.5 },
                { "Normal", "Synth Kit", "Cymbal", recorded, 1, 0.5 } } },
            { 7, "Synth Perc", "Synth Perc", { { "Default", "Synth Kit", "Stick", recorded, 5, 0.2 } } },
        };
    }

    // Builds with two worker threads unless a test asks for another count.
    DemoKitBuilder::Report build (int threads = 2) const
    {
        DemoKitBuilder::Options options;
        options.drumkitsFolder = drumkits;
        options.outputFolder = output;
        options.numThreads = threads;
        return DemoKitBuilder::build (plan, options);
    }

    juce::File sampleFile (const VariationPlan& variation, const juce::String& articulation, int layer, int rr) const
    {
        return output.getChildFile (DemoKitPlan::getLaneFolder (variation.lane))
            .getChildFile (variation.folder)
            .getChildFile (DemoKitBuilder::getSampleFileName (articulation, layer, rr));
    }
};

// Layers each instrument should keep after the build: all recorded layers up to five, so the
// snare's seven are cut to five.
std::map<juce::String, int> expectedLayers { { "Kick", 3 }, { "Snare", 5 }, { "Stick", 1 }, { "Cymbal", 2 } };
// A variation keeps the rate of its first articulation's recordings; the others follow it.
std::map<juce::String, double> expectedRates { { "Synth Kick", 44100.0 }, { "Synth Snare", 48000.0 },
                                               { "Synth Ride", 44100.0 }, { "Synth Perc", 44100.0 } };
} // namespace

// Amplitudes 0.7, 0.3 and 0.5 give Drum-0, Drum-1 and Drum-2. Deleting Drum-2 leaves 0.7 and 0.3,
// so softest first reads Drum-1 and then Drum-0.
TEST (HydrogenDrumkit, ReadsLayersSoftestFirstAndSkipsMissingFiles)
{
    auto folder = TestEnvironment::makeTempFolder ("hydrogen-kit").getChildFile ("Kit");
    writeSynthKit (folder, "Kit", { { "Drum", 44100.0, 1, { 0.7f, 0.3f, 0.5f } } });
    ASSERT_TRUE (folder.getChildFile ("Drum-2.wav").deleteFile());

    const auto kit = HydrogenDrumkit::load (folder);
    ASSERT_TRUE (kit.has_value());
    EXPECT_EQ (kit->name, "Kit");
    EXPECT_EQ (kit->license, "CC0");
    const auto* drum = kit->findInstrument ("Drum");
    ASSERT_NE (drum, nullptr);
    ASSERT_EQ (drum->layers.size(), 2u);
    EXPECT_EQ (drum->layers[0].file.getFileName(), "Drum-1.wav");
    EXPECT_EQ (drum->layers[1].file.getFileName(), "Drum-0.wav");
    // Instrument lookup is case-sensitive: "drum" does not find "Drum".
    EXPECT_EQ (kit->findInstrument ("drum"), nullptr);

    // Not a kit: no file, malformed XML, another root element.
    EXPECT_FALSE (HydrogenDrumkit::load (folder.getSiblingFile ("Nothing")).has_value());
    // Truncated XML that cannot be parsed.
    folder.getChildFile ("drumkit.xml").replaceWithText ("<drumkit_info><instrumentList><instr");
    EXPECT_FALSE (HydrogenDrumkit::load (folder).has_value());
    // Well-formed XML whose root is not drumkit_info.
    folder.getChildFile ("drumkit.xml").replaceWithText ("<song/>");
    EXPECT_FALSE (HydrogenDrumkit::load (folder).has_value());
}

TEST (DemoKitBuilder, WritesEveryArticulationLayerAndRoundRobinAsSixChannelFiles)
{
    SynthFixture fixture ("demokit-grid");
    const auto report = fixture.build();
    ASSERT_TRUE (report.errors.isEmpty()) << report.errors.joinIntoString ("; ");
    EXPECT_TRUE (report.skippedVariations.isEmpty());
    EXPECT_EQ (report.variationsWritten, 4);

    // Walks the full 5 x 5 grid of layers and round robins for every articulation. A file must
    // exist exactly where the layer is below the kept count and the round robin below the planned
    // count; the Kick, for example, gets 3 x 3 = 9 files and no V4 or V5.
    int expectedFiles = 0;
    for (auto& variation : fixture.plan.variations)
    {
        const auto folder = fixture.output.getChildFile (DemoKitPlan::getLaneFolder (variation.lane)).getChildFile (variation.folder);
        int filesOfVariation = 0;

        for (auto& articulation : variation.articulations)
        {
            const int layers = expectedLayers[articulation.instrument];
            for (int layer = 0; layer < 5; ++layer)
            {
                for (int rr = 0; rr < 5; ++rr)
                {
                    SCOPED_TRACE (variation.folder + " " + articulation.articulation + " V" + juce::String (layer + 1)
                                  + " RR" + juce::String (rr + 1));
                    const auto file = fixture.sampleFile (variation, articulation.articulation, layer, rr);
                    const bool wanted = layer < layers && rr < articulation.roundRobins;
                    ASSERT_EQ (file.existsAsFile(), wanted);
                    if (! wanted)
                        continue;

                    double rate = 0.0;
                    const auto audio = readWav (file, rate);
                    // Six channels even for mono recordings such as the Kick.
                    EXPECT_EQ (audio.getNumChannels(), 6);
                    EXPECT_EQ (rate, expectedRates[variation.folder]);
                    // Length bound: the 95 ms lead-in plus the articulation's maximum length. At
                    // 44100 Hz with 0.3 s that is 4,189 + 13,230 = 17,419 frames.
                    EXPECT_LE (audio.getNumSamples(), (int) (0.095 * rate) + (int) std::lround (articulation.maxSeconds * rate));
                    ++filesOfVariation;
                }
            }
        }

        // The variation folder holds no files beyond the expected ones.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), filesOfVariation);
        expectedFiles += filesOfVariation;
    }

    EXPECT_EQ (report.samplesWritten, expectedFiles);
    // Lanes left without variations make the build fail even when nothing went wrong with the
    // written variations.
    EXPECT_TRUE (report.missingLanes.contains ("3 Hat"));
    EXPECT_FALSE (report.succeeded());
}

// Layer 0 of each round robin is checked; the lead-in does not depend on the layer.
TEST (DemoKitBuilder, EverySampleStartsWithASilentLeadInThatEndsAtTheHit)
{
    SynthFixture fixture ("demokit-leadin");
    ASSERT_TRUE (fixture.build().errors.isEmpty());

    for (auto& variation : fixture.plan.variations)
    {
        for (auto& articulation : variation.articulations)
        {
            for (int rr = 0; rr < articulation.roundRobins; ++rr)
            {
                SCOPED_TRACE (variation.folder + " " + articulation.articulation + " RR" + juce::String (rr + 1));
                double rate = 0.0;
                const auto audio = readWav (fixture.sampleFile (variation, articulation.articulation, 0, rr), rate);
                ASSERT_EQ (audio.getNumChannels(), 6);

                // Playback starts at trunc(95 ms x rate); the hit may sit up to half a millisecond
                // either side of it, and only its faded-in first 2 ms precede it.
                const int start = (int) (95 * 0.001 * rate);
                const int halfMs = (int) (0.0005 * rate);
                // At 48 kHz start is 4,560, halfMs is 24 and 2 ms is 96 frames, so frames 0 to
                // 4,391 must be exactly zero.
                EXPECT_EQ (peak (audio, 0, 6, 0, start - 3 * halfMs - (int) (0.002 * rate)), 0.0f);

                // The onset is where the close pair first reaches 3% of its peak. At 44100 Hz
                // (start 4,189, halfMs 22) it must fall between frames 4,165 and 4,213.
                const int onset = onsetOf (audio, 0.03f);
                EXPECT_GE (onset, start - halfMs - 2);
                EXPECT_LE (onset, start + halfMs + 2);
            }
        }
    }
}

// Uses the snare's Single articulation, the only one with five kept layers.
TEST (DemoKitBuilder, LayersRiseWithVelocityAndRoundRobinsDifferSlightly)
{
    SynthFixture fixture ("demokit-layers");
    ASSERT_TRUE (fixture.build().errors.isEmpty());
    const auto& snare = fixture.plan.variations[1];

    // Seven recorded layers at 0.1 .. 0.9; five spread evenly over them are kept: positions
    // 0, 1.5, 3, 4.5 and 6 rounded half up, so 0.1, 0.3, 0.45, 0.75 and 0.9.
    const float kept[] { 0.1f, 0.3f, 0.45f, 0.75f, 0.9f };
    float loudest = 0.0f;
    std::vector<float> peaks;
    for (int layer = 0; layer < 5; ++layer)
    {
        double rate = 0.0;
        const auto audio = readWav (fixture.sampleFile (snare, "Single", layer, 0), rate);
        peaks.push_back (peak (audio, 0, 2, 0, audio.getNumSamples()));
        loudest = juce::jmax (loudest, peaks.back());
    }
    // Dividing by the loudest layer cancels the gain the builder applies to the variation, leaving
    // only the recorded levels to compare within 0.02.
    for (int layer = 0; layer < 5; ++layer)
        EXPECT_NEAR (peaks[(size_t) layer] / peaks[4], kept[layer] / kept[4], 0.02) << "layer " << layer + 1;

    // Round robin 2: same hit, a few cents, a fraction of a dB and a fraction of a ms away.
    double rate = 0.0;
    // Top layer, round robins 1 and 2.
    const auto first = readWav (fixture.sampleFile (snare, "Single", 4, 0), rate);
    const auto second = readWav (fixture.sampleFile (snare, "Single", 4, 1), rate);
    const float ratioDb = juce::Decibels::gainToDecibels (peak (second, 0, 2, 0, second.getNumSamples())
                                                          / peak (first, 0, 2, 0, first.getNumSamples()));
    // The level must differ by more than 0.05 dB but less than 1.5 dB.
    EXPECT_GT (std::abs (ratioDb), 0.05f);
    EXPECT_LT (std::abs (ratioDb), 1.5f);

    float difference = 0.0f;
    for (int i = 0; i < juce::jmin (first.getNumSamples(), second.getNumSamples()); ++i)
        difference = juce::jmax (difference, std::abs (first.getSample (0, i) - second.getSample (0, i)));
    // The first channels must differ by more than 0.01 somewhere over their common length, so
    // round robin 2 is not an identical copy.
    EXPECT_GT (difference, 0.01f);
}

// Pairs are channels 0-1 (close), 2-3 (the driven pair, called grit) and 4-5 (the room pair,
// called bloom).
TEST (DemoKitBuilder, MicrophonePairsAreCloseDrivenAndRoom)
{
    SynthFixture fixture ("demokit-pairs");
    ASSERT_TRUE (fixture.build().errors.isEmpty());
    const auto& snare = fixture.plan.variations[1];

    // One gain per pair for the whole variation: across all its samples the close pair peaks
    // at -1 dBFS, the other two at -3 dBFS.
    float pairPeaks[3] {};
    // Covers every sample of the snare variation, including the one-layer Sidestick, since the
    // gain is checked per variation.
    for (auto& articulation : snare.articulations)
        for (int layer = 0; layer < expectedLayers[articulation.instrument]; ++layer)
            for (int rr = 0; rr < articulation.roundRobins; ++rr)
            {
                double rate = 0.0;
                const auto audio = readWav (fixture.sampleFile (snare, articulation.articulation, layer, rr), rate);
                for (int pair = 0; pair < 3; ++pair)
                    pairPeaks[pair] = juce::jmax (pairPeaks[pair], peak (audio, pair * 2, 2, 0, audio.getNumSamples()));
            }
    // -1 dBFS is a gain of about 0.891 and -3 dBFS about 0.708, each within 0.01 dB.
    EXPECT_NEAR (juce::Decibels::gainToDecibels (pairPeaks[0]), -1.0f, 0.01f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (pairPeaks[1]), -3.0f, 0.01f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (pairPeaks[2]), -3.0f, 0.01f);

    double rate = 0.0;
    const auto audio = readWav (fixture.sampleFile (snare, "Single", 4, 0), rate);
    ASSERT_EQ (audio.getNumChannels(), 6);
    const int n = audio.getNumSamples();

    // Grit is driven and high-passed: the 180 Hz fundamental that dominates the close pair
    // gives way to harmonics. Brightness = energy of the first difference over the energy.
    const auto brightness = [&audio, n] (int channel)
    {
        // For a pure sine the ratio is about (2 sin(pi f / rate))^2, roughly 0.00055 for 180 Hz at
        // 48 kHz, and higher partials raise it. The floor of 1e-12 keeps a silent channel from
        // dividing by zero.
        double total = 0.0, diff = 0.0;
        for (int i = 1; i < n; ++i)
        {
            const double x = audio.getSample (channel, i), d = x - audio.getSample (channel, i - 1);
            total += x * x;
            diff += d * d;
        }
        return diff / juce::jmax (1.0e-12, total);
    };
    // The driven pair's ratio must be more than four times the close pair's.
    EXPECT_GT (brightness (2), 4.0 * brightness (0));

    // Bloom is the room: it arrives later than the close pair and rings on after it.
    const auto firstAbove = [&audio, n] (int channel, float threshold)
    {
        // Returns n when the channel never exceeds the threshold.
        for (int i = 0; i < n; ++i)
            if (std::abs (audio.getSample (channel, i)) > threshold)
                return i;
        return n;
    };
    // The room must cross 0.01 more than 2 ms (96 frames at 48 kHz) later than the close pair.
    EXPECT_GT (firstAbove (4, 0.01f), firstAbove (0, 0.01f) + (int) (0.002 * rate));

    // The two sides of the room pair share the direct sound, so they lean together: summed to
    // mono the pair keeps the hit's body.
    double lr = 0.0, ll = 0.0, rr = 0.0;
    // lr / sqrt(ll * rr) is the correlation of the two room channels: 1 for identical signals,
    // near 0 for unrelated ones.
    for (int i = 0; i < n; ++i)
    {
        const double l = audio.getSample (4, i), r = audio.getSample (5, i);
        lr += l * r;
        ll += l * l;
        rr += r * r;
    }
    EXPECT_GT (lr / std::sqrt (ll * rr), 0.3);
    // 95 ms lead-in plus 200 ms, i.e. frame 14,160 at 48 kHz; from there on the room pair must
    // peak above three times the close pair.
    const int late = (int) (0.095 * rate) + (int) (0.2 * rate);
    EXPECT_GT (peak (audio, 4, 2, late, n), 3.0f * peak (audio, 0, 2, late, n));
}

// Drag samples come from the snare at 48 kHz; choke samples come from the 44.1 kHz cymbal.
TEST (DemoKitBuilder, DerivesDragsFromGraceStrokesAndChokesFromFadedHits)
{
    SynthFixture fixture ("demokit-derived");
    ASSERT_TRUE (fixture.build().errors.isEmpty());

    double rate = 0.0;
    const auto drag = readWav (fixture.sampleFile (fixture.plan.variations[1], "Drag", 4, 0), rate);
    const int start = (int) (0.095 * rate);
    // Converts milliseconds to whole frames at the rate read last, e.g. ms (15) is 720 frames at
    // 48 kHz.
    const auto ms = [&rate] (double milliseconds) { return (int) (milliseconds * 0.001 * rate); };

    // Two grace strokes (from a softer layer) about 35 ms apart, then the main stroke.
    const float grace1 = peak (drag, 0, 2, start, start + ms (15));
    // The windows 0-15, 30-45 and 64-85 ms after the hit are taken to hold the first grace stroke,
    // the second grace stroke and the main stroke.
    const float grace2 = peak (drag, 0, 2, start + ms (30), start + ms (45));
    const float main = peak (drag, 0, 2, start + ms (64), start + ms (85));
    // Each grace stroke must be audible (above 5% of the main stroke) and softer than the main
    // stroke by at least a factor of 1.5, with the second rising above the first.
    EXPECT_GT (grace1, 0.05f * main);
    EXPECT_GT (grace2, grace1);
    EXPECT_GT (main, 1.5f * grace2);

    // The close pair of a choke falls silent within ~0.2 s of the hit; the room rings on a little.
    for (int rr = 0; rr < 2; ++rr)
    {
        // Layer index 1 is the louder of the cymbal's two layers; both choke round robins are
        // checked.
        const auto choke = readWav (fixture.sampleFile (fixture.plan.variations[2], "Choke", 1, rr), rate);
        const auto normal = readWav (fixture.sampleFile (fixture.plan.variations[2], "Normal", 1, 0), rate);
        const int after = start + ms (220);
        // Close and driven pairs (channels 0 to 3) must be exactly zero from 220 ms on.
        EXPECT_EQ (peak (choke, 0, 4, after, choke.getNumSamples()), 0.0f);
        // The unchoked hit of the same layer is still above 0.002 then, so the silence comes from
        // the choke and not from the tone's own decay.
        EXPECT_GT (peak (normal, 0, 2, after, normal.getNumSamples()), 0.002f);
        // The room pair is not cut with the others.
        EXPECT_GT (peak (choke, 4, 2, after, choke.getNumSamples()), 0.0f);
    }
}

TEST (DemoKitBuilder, OutputDoesNotDependOnTheNumberOfThreads)
{
    // Several variations share one lane folder, so workers meet there.
    SynthFixture one ("demokit-threads-1"), four ("demokit-threads-4");
    // Five more single-articulation variations on lane 7 are added to both plans, nine variations
    // in all.
    for (auto* fixture : { &one, &four })
        for (int i = 2; i <= 6; ++i)
            fixture->plan.variations.push_back ({ 7, "Synth Perc " + juce::String (i), "Synth Perc " + juce::String (i),
                                                  { { "Default", "Synth Kit", "Stick", Derivation::recorded, 1, 0.1 } } });

    // The same plan is built once with one worker and once with four, into separate folders.
    const auto reportOne = one.build (1);
    const auto reportFour = four.build (4);
    ASSERT_TRUE (reportOne.errors.isEmpty()) << reportOne.errors.joinIntoString ("; ");
    ASSERT_TRUE (reportFour.errors.isEmpty()) << reportFour.errors.joinIntoString ("; ");
    // The skipped list goes into the message so that a shortfall shows which variations were
    // dropped.
    EXPECT_EQ (reportFour.variationsWritten, 9) << reportFour.skippedVariations.joinIntoString ("; ");

    // Only layer 0 of each round robin is compared.
    for (auto& variation : one.plan.variations)
        for (auto& articulation : variation.articulations)
            for (int rr = 0; rr < articulation.roundRobins; ++rr)
            {
                juce::MemoryBlock a, b;
                one.sampleFile (variation, articulation.articulation, 0, rr).loadFileAsData (a);
                four.sampleFile (variation, articulation.articulation, 0, rr).loadFileAsData (b);
                // The size check stops two missing files, which both load as empty data, from
                // passing as equal.
                EXPECT_TRUE (a.getSize() > 0 && a == b) << variation.folder << " " << articulation.articulation;
            }
}

// Deletion happens inside the log callback, so it runs on the single worker between variations,
// after the kit has been read and before the ride's cymbal layers are used.
TEST (DemoKitBuilder, FailsWhenARecordingOfAKitItHasReadCannotBeRead)
{
    // One worker builds the variations in plan order and logs each when it is written. Once the
    // kick is written the kit has been read; the cymbal's recordings then go away under the
    // builder, as files do when something else deletes them during a long build.
    SynthFixture fixture ("demokit-vanished");
    const auto kit = fixture.drumkits.getChildFile ("Synth Kit");
    DemoKitBuilder::Options options;
    options.drumkitsFolder = fixture.drumkits;
    options.outputFolder = fixture.output;
    options.numThreads = 1;
    options.log = [&kit] (const juce::String& line)
    {
        // Matches the log line of the kick variation, the first in plan order.
        if (line.startsWith ("1 Kick/"))
            for (auto& file : kit.findChildFiles (juce::File::findFiles, false, "Cymbal-*.wav"))
                file.deleteFile();
    };

    const auto report = DemoKitBuilder::build (fixture.plan, options);

    EXPECT_FALSE (report.succeeded());
    // Exactly one error, for the ride, and no skip: a recording that vanishes after its kit was
    // read counts as a failure, not as a missing source.
    ASSERT_EQ (report.errors.size(), 1) << report.skippedVariations.joinIntoString ("; ");
    EXPECT_TRUE (report.errors[0].startsWith ("Synth Ride: ")) << report.errors[0];
    EXPECT_TRUE (report.errors[0].contains ("Cymbal-")) << report.errors[0];
    EXPECT_TRUE (report.skippedVariations.isEmpty()) << report.skippedVariations.joinIntoString ("; ");
    // Kick, snare and percussion are still written.
    EXPECT_EQ (report.variationsWritten, 3);
}

// Two faults are set up: an instrument the kit lacks ("Tabla") and a kit that does not exist.
TEST (DemoKitBuilder, SkipsVariationsWithoutSourcesAndRefusesFaultyPlans)
{
    SynthFixture fixture ("demokit-faults");
    fixture.plan.variations[0].articulations[0].instrument = "Tabla";
    fixture.plan.variations[3].articulations[0].kit = "No Such Kit";

    auto report = fixture.build();
    EXPECT_TRUE (report.errors.isEmpty());
    ASSERT_EQ (report.skippedVariations.size(), 2);
    // The skipped list need not follow plan order, so either position may hold the kick.
    EXPECT_TRUE (report.skippedVariations[0].startsWith ("Synth Kick: ") || report.skippedVariations[1].startsWith ("Synth Kick: "));
    EXPECT_TRUE (report.missingLanes.contains ("1 Kick"));
    EXPECT_TRUE (report.missingLanes.contains ("7 Percussion"));
    // A skipped variation leaves no folder behind.
    EXPECT_FALSE (fixture.output.getChildFile ("1 Kick").getChildFile ("Synth Kick").exists());
    EXPECT_EQ (report.variationsWritten, 2);

    // Each case spoils one field of an otherwise valid plan. The builder must then reject the
    // whole plan before writing anything: no samples and not even the output folder.
    struct Case { const char* what; std::function<void (DemoKitPlan&)> spoil; };
    const Case cases[] {
        { "an articulation the lane does not have", [] (DemoKitPlan& p) { p.variations[0].articulations[0].articulation = "Open"; } },
        { "a missing articulation", [] (DemoKitPlan& p) { p.variations[1].articulations.pop_back(); } },
        { "six round robins", [] (DemoKitPlan& p) { p.variations[1].articulations[0].roundRobins = 6; } },
        { "a folder name with a slash", [] (DemoKitPlan& p) { p.variations[2].folder = "Ride/2"; } },
        { "two folders equal ignoring case", [] (DemoKitPlan& p) { p.variations[3].folder = "SYNTH KICK"; } },
        { "lane 10", [] (DemoKitPlan& p) { p.variations[3].lane = 10; } },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The folder name keeps only lower-case letters of the description, e.g. "lane 10" gives
        // "demokit-spoiled-lane".
        SynthFixture spoiled (juce::String ("demokit-spoiled-") + juce::String (c.what).retainCharacters ("abcdefghijklmnopqrstuvwxyz"));
        c.spoil (spoiled.plan);
        report = spoiled.build();
        EXPECT_FALSE (report.errors.isEmpty());
        EXPECT_EQ (report.samplesWritten, 0);
        EXPECT_FALSE (spoiled.output.exists());
    }
}

// Checks the built-in default plan, with no kit involved.
TEST (DemoKitPlan, CoversEveryLaneAndArticulationAndNamesEveryVariation)
{
    const auto plan = DemoKitPlan::createDefault();
    std::map<juce::String, int> variationsPerFolder;
    juce::StringArray folders;

    for (auto& variation : plan.variations)
    {
        SCOPED_TRACE (variation.folder);
        // Lanes run from 0 to 9; isPositiveAndBelow also rejects negative lanes.
        ASSERT_TRUE (juce::isPositiveAndBelow (variation.lane, 10));
        variationsPerFolder[DemoKitPlan::getLaneFolder (variation.lane)]++;
        // The case-insensitive lookup makes folder names unique ignoring case.
        EXPECT_FALSE (folders.contains (variation.folder, true));
        folders.add (variation.folder);

        juce::StringArray articulations;
        for (auto& articulation : variation.articulations)
        {
            articulations.add (articulation.articulation);
            // Round robin counts must lie between 0 and 5.
            EXPECT_TRUE (juce::isPositiveAndNotGreaterThan (articulation.roundRobins, 5));
        }
        // Each variation lists exactly its lane's articulations, in the lane's order.
        EXPECT_EQ (articulations, DemoKitPlan::getLaneArticulations (variation.lane));
    }

    // Ten lanes map to seven distinct lane folders.
    EXPECT_EQ (variationsPerFolder.size(), 7u);
    EXPECT_GE (variationsPerFolder["4 Tom"], 2);
    EXPECT_GE (variationsPerFolder["7 Percussion"], 3);

    // The embedded sample names file is the one the plan writes, so every variation has its
    // display name and the lists show them in the plan's order.
    int size = 0;
    const char* data = BinaryData::getContentResource ("sample_names_tsv", size);
    ASSERT_NE (data, nullptr);
    // The embedded resource must match the generated text byte for byte.
    EXPECT_EQ (juce::String::fromUTF8 (data, size), plan.createSampleNamesText());

    juce::StringArray listed;
    // Keeps lines that are not comments and contain a tab; the name after the first tab is the
    // variation folder.
    for (auto& line : juce::StringArray::fromLines (plan.createSampleNamesText()))
        if (! line.trimStart().startsWith ("#") && line.contains ("\t"))
            listed.add (line.fromFirstOccurrenceOf ("\t", false, false).trim());
    // Both lists are sorted case-sensitively, so only their contents are compared here; the order
    // is checked against the manager in the full build test.
    folders.sort (false);
    listed.sort (false);
    EXPECT_EQ (listed, folders);
}

TEST (DemoKitPlan, RideVariationsGetTheRideVelocityLayersOfTheEmbeddedMappings)
{
    DevSettings settings;
    // Loads from an empty File, so only built-in data is available.
    settings.load (juce::File());

    for (auto& variation : DemoKitPlan::createDefault().variations)
        for (auto& articulation : variation.articulations)
        {
            SCOPED_TRACE (variation.folder + " " + articulation.articulation);
            // Lane 5 variations must have custom velocity layers in every articulation, and no
            // other lane may have any.
            EXPECT_EQ (settings.hasCustomVelocityLayers (DemoKitPlan::getLaneFolder (variation.lane), variation.folder,
                                                         articulation.articulation),
                       variation.lane == 5);
        }
}

// Needs the Hydrogen drum kits at the fixed system path and is skipped otherwise.
TEST (DemoKitBuilder, BuildsTheFullDemoKitIntoAPackThatHoldsEveryLaneAndArticulation)
{
    const juce::File drumkits ("/usr/share/hydrogen/data/drumkits");
    if (! drumkits.getChildFile ("The Black Pearl 1.0").isDirectory())
        GTEST_SKIP() << "hydrogen-drumkits is not installed";

    const auto root = TestEnvironment::makeTempFolder ("demokit-full");
    DemoKitBuilder::Options options;
    options.drumkitsFolder = drumkits;
    options.outputFolder = root.getChildFile ("samples");
    // One worker per CPU.
    options.numThreads = juce::SystemStats::getNumCpus();
    const auto plan = DemoKitPlan::createDefault();
    const auto report = DemoKitBuilder::build (plan, options);

    ASSERT_TRUE (report.succeeded()) << report.errors.joinIntoString ("; ") << report.missingLanes.joinIntoString (", ");
    EXPECT_TRUE (report.skippedVariations.isEmpty()) << report.skippedVariations.joinIntoString ("; ");
    EXPECT_EQ (report.variationsWritten, (int) plan.variations.size());
    // The packed size must stay below 100,000,000 bytes.
    EXPECT_LT (report.packedBytes, 100 * 1000 * 1000);

    const auto packFile = root.getChildFile ("samples.qpak");
    // Packs the written folder, then deletes it, so everything below reads from the pack alone.
    const auto written = PackWriter::writeFolder (options.outputFolder, packFile, {});
    ASSERT_TRUE (written.ok) << written.errors.joinIntoString ("; ");
    options.outputFolder.deleteRecursively();

    SamplePackReader reader;
    ASSERT_TRUE (reader.open (packFile));
    // One pack entry per written sample.
    EXPECT_EQ ((int) reader.getEntries().size(), report.samplesWritten);

    // What the sample manager would index: per lane folder and variation, the articulations.
    std::map<juce::String, std::map<juce::String, juce::StringArray>> index;
    for (auto& entry : reader.getEntries())
    {
        SCOPED_TRACE (entry.name);
        // Every entry name must follow the entry-name rule; the parsed parts build the same lane,
        // variation and articulation index the sample manager keeps.
        const auto parsed = parseEntryName (entry.name);
        ASSERT_TRUE (parsed.has_value());
        EXPECT_EQ (entry.numChannels, 6);
        EXPECT_TRUE (entry.sampleRate == 44100 || entry.sampleRate == 48000);
        index[parsed->laneFolder][parsed->variation].addIfNotAlreadyThere (parsed->articulation);
    }

    // Every lane must have at least one variation, and each variation the lane's full articulation
    // list.
    for (int lane = 0; lane < 10; ++lane)
    {
        const auto& variations = index[DemoKitPlan::getLaneFolder (lane)];
        EXPECT_FALSE (variations.empty()) << DemoKitPlan::getLaneFolder (lane);

        // Sorted ignoring case, as the sample manager sorts them, the articulations fall in
        // the lane's articulation order.
        for (auto [variation, articulations] : variations)
        {
            // sort (true) ignores case.
            articulations.sort (true);
            EXPECT_EQ (articulations, DemoKitPlan::getLaneArticulations (lane)) << variation;
        }
    }

    // The loudest kick plays from the end of the lead-in, which is silent in the pack too.
    const auto* kick = reader.findEntry ("1 Kick/Black Pearl Kick/Hit_Default_V5_RR1.wav");
    // The name gives the top velocity layer, V5, first round robin of the kick.
    ASSERT_NE (kick, nullptr);
    juce::AudioBuffer<float> audio;
    // Reads 8,192 frames from the start of the entry.
    ASSERT_EQ (reader.readFrames (*kick, audio, 0, 8192), 8192);
    // At 44100 Hz start is 4,189 frames. Up to 3 ms (132 frames) before it the lead-in stays below
    // 1e-4, and within 10 ms after it the close pair exceeds 0.3.
    const int start = (int) (0.095 * kick->sampleRate);
    EXPECT_LT (peak (audio, 0, 6, 0, start - (int) (0.003 * kick->sampleRate)), 1.0e-4f);
    EXPECT_GT (peak (audio, 0, 2, start, start + (int) (0.01 * kick->sampleRate)), 0.3f);

    // The sample manager loads every lane from the pack: the lane's articulations in order,
    // the variations in the order of the sample names file, full grids, rotating round robins.
    auto shared = std::make_shared<SamplePackReader>();
    // A separate reader is opened for the manager, which takes shared ownership.
    ASSERT_TRUE (shared->open (packFile));
    StreamingManager streaming;
    {
        // The manager sits in its own scope so it is destroyed before streaming.stop(), the same
        // order SampleManagerFixture keeps.
        SampleManager manager (&streaming);
        manager.loadFromPacks ({ shared });

        for (int lane = 0; lane < 10; ++lane)
        {
            SCOPED_TRACE ("lane " + juce::String (lane));
            juce::StringArray planned;
            for (auto& variation : plan.variations)
                if (DemoKitPlan::getLaneFolder (variation.lane) == DemoKitPlan::getLaneFolder (lane))
                    planned.add (variation.folder);
            // Variation names come in plan order for the lane folder, the order the sample names
            // file lists them.
            EXPECT_EQ (manager.getVariationNames (lane), planned);

            const auto articulations = DemoKitPlan::getLaneArticulations (lane);
            ASSERT_EQ (manager.getNumArticulations (lane), articulations.size());

            for (int a = 0; a < articulations.size(); ++a)
            {
                // Velocity 127 must reach the top layer, index 4, and velocity 1 must still find a
                // sound.
                const auto loud = manager.getSampleForTrigger (lane, a, 127);
                EXPECT_NE (loud.sound, nullptr) << articulations[a];
                EXPECT_EQ (loud.velocityLayer, 4) << articulations[a];
                EXPECT_NE (manager.getSampleForTrigger (lane, a, 1).sound, nullptr) << articulations[a];
            }
        }

        // The kick has three round robins; they take turns.
        const int first = manager.getSampleForTrigger (0, 0, 100).roundRobin;
        // Successive triggers cycle the three round robins; starting from 1, they come back 2, 0,
        // 1, 2, 0, 1.
        for (int i = 1; i <= 6; ++i)
            EXPECT_EQ (manager.getSampleForTrigger (0, 0, 100).roundRobin, (first + i) % 3);
    }
    // Stopped only after the manager above has been destroyed.
    streaming.stop();

    root.deleteRecursively();
}
