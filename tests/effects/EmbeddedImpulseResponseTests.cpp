/*
 * Checks the impulse responses compiled into BinaryData by loading each WAV resource into a
 * LoadedIr. Small measurements are then taken from it: when the sound starts, how long it lasts,
 * the RMS level over a span of its length, and its strongest self-similarity at short lags. The
 * tests then compare those numbers with what each response is named for, such as a late onset for
 * slap, a sustained level for gated bursts and regular repeats for flutter.
 */
#include "support/TestEnvironment.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
// A decoded response. sampleRate stays 0 and the buffer stays empty when loading fails, so the
// tests assert a non-empty buffer before dividing by the rate.
struct LoadedIr
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;

    double seconds (int samples) const { return samples / sampleRate; }
    // The result is truncated toward zero, not rounded.
    int samples (double seconds) const { return (int) (seconds * sampleRate); }
};

LoadedIr load (const char* resourceName)
{
    LoadedIr ir;
    int size = 0;
    auto* data = BinaryData::getContentResource (resourceName, size);
    if (data == nullptr)
        return ir;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (data, (size_t) size, false), true));
    if (reader == nullptr)
        return ir;

    ir.sampleRate = reader->sampleRate;
    ir.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    // Reads the whole file from its start, filling the left and right channels.
    reader->read (&ir.buffer, 0, ir.buffer.getNumSamples(), 0, true, true);
    return ir;
}

// The first sample index where any channel goes above 1e-3 (about -60 dBFS). A response that never
// goes above it returns its full length.
int onset (const LoadedIr& ir)
{
    for (int i = 0; i < ir.buffer.getNumSamples(); ++i)
        for (int ch = 0; ch < ir.buffer.getNumChannels(); ++ch)
            if (std::abs (ir.buffer.getSample (ch, i)) > 1.0e-3f)
                return i;
    return ir.buffer.getNumSamples();
}

// RMS of the left channel between two fractions of the length. For example, with 48000 samples,
// 0.6 to 0.8 covers samples 28800 to 38399. jmax keeps an empty span from dividing by zero.
double rms (const LoadedIr& ir, double fromFraction, double toFraction)
{
    const auto n = ir.buffer.getNumSamples();
    const auto from = (int) (fromFraction * n), to = (int) (toFraction * n);
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += ir.buffer.getSample (0, i) * (double) ir.buffer.getSample (0, i);
    return std::sqrt (sum / juce::jmax (1, to - from));
}

/** Largest normalised autocorrelation of the left channel's first half second over a lag range. */
double strongestRepeat (const LoadedIr& ir, double minLagSeconds, double maxLagSeconds)
{
    const auto n = juce::jmin (ir.buffer.getNumSamples(), ir.samples (0.5));
    const auto* x = ir.buffer.getReadPointer (0);
    double energy = 0.0;
    // The lag-zero sum, used to scale each lag's correlation so a perfect repeat scores near 1.
    for (int i = 0; i < n; ++i)
        energy += x[i] * (double) x[i];

    double best = 0.0;
    // Both lag ends are included. For example, at 48 kHz, 0.02 to 0.04 s is lags 960 to 1920.
    for (int lag = ir.samples (minLagSeconds); lag <= ir.samples (maxLagSeconds); ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i + lag < n; ++i)
            sum += x[i] * (double) x[i + lag];
        best = juce::jmax (best, sum / energy);
    }
    return best;
}
} // namespace

TEST (EmbeddedImpulseResponses, StartAndLastAsTheirNamesPromise)
{
    struct Case { const char* resource; double onsetMinMs, onsetMaxMs, minSeconds, maxSeconds; };
    // Fields in order: resource name, allowed onset in ms, then allowed total length in seconds.
    // The slap and spring responses must start late, with slap the latest.
    const Case cases[] {
        { "Flutter_wav", 0.0, 10.0, 0.8, 1.6 },
        { "Gated_Long_wav", 0.0, 5.0, 0.35, 0.6 },
        { "Gated_Short_wav", 0.0, 5.0, 0.12, 0.3 },
        { "Plate_wav", 0.0, 5.0, 1.5, 4.0 },
        { "Room_wav", 0.0, 10.0, 0.3, 1.0 },
        { "Slap_wav", 80.0, 150.0, 0.2, 0.6 },
        { "Spring_Coil_wav", 20.0, 80.0, 1.2, 3.0 },
        { "Spring_Tank_wav", 20.0, 80.0, 1.5, 3.5 },
        { "Spring_Vintage_wav", 20.0, 80.0, 1.2, 3.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.resource);
        const auto ir = load (c.resource);
        ASSERT_GT (ir.buffer.getNumSamples(), 0);

        const auto onsetMs = 1000.0 * ir.seconds (onset (ir));
        EXPECT_GE (onsetMs, c.onsetMinMs);
        EXPECT_LE (onsetMs, c.onsetMaxMs);

        const auto length = ir.seconds (ir.buffer.getNumSamples());
        EXPECT_GE (length, c.minSeconds);
        EXPECT_LE (length, c.maxSeconds);
    }
}

TEST (EmbeddedImpulseResponses, GatedBurstsStayLoudUntilTheyAreCut)
{
    for (auto* name : { "Gated_Long_wav", "Gated_Short_wav" })
    {
        SCOPED_TRACE (name);
        const auto gated = load (name);
        ASSERT_GT (gated.buffer.getNumSamples(), 0);
        // Late in the burst it is still within about 12 dB of its start.
        EXPECT_GT (rms (gated, 0.6, 0.8), 0.25 * rms (gated, 0.05, 0.25));
    }

    // A natural decay falls much further over the same share of its length.
    const auto plate = load ("Plate_wav");
    // 0.05 in amplitude is about 26 dB, far more than the gated bursts are allowed to fall.
    EXPECT_LT (rms (plate, 0.6, 0.8), 0.05 * rms (plate, 0.05, 0.25));
}

TEST (EmbeddedImpulseResponses, FlutterRepeatsWhereDiffuseReverbsDoNot)
{
    // The same 20 to 40 ms lag window is used for all three, so only flutter should show a strong
    // periodic echo.
    EXPECT_GT (strongestRepeat (load ("Flutter_wav"), 0.02, 0.04), 0.3);
    EXPECT_LT (strongestRepeat (load ("Plate_wav"), 0.02, 0.04), 0.1);
    EXPECT_LT (strongestRepeat (load ("Room_wav"), 0.02, 0.04), 0.2);
}
