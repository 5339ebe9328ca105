/*
 * Prepares impulse responses in three independent steps on caller-owned buffers. read decodes WAV
 * bytes into two channels, capped by maxFrames and by what the data can actually hold. resample
 * maps a response to the processing rate by linear interpolation, scaled by the rate ratio.
 * trimmedLength scans backwards for the last frame above the threshold.
 */
#include "effects/ImpulseResponseFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace ImpulseResponseFile
{
bool read (const void* wavData, size_t numBytes, juce::AudioBuffer<float>& result, double& fileSampleRate)
{
    // Emptied first, so every false return leaves no stale samples and a zero rate.
    result.setSize (2, 0);
    fileSampleRate = 0.0;

    if (wavData == nullptr || numBytes == 0)
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (wavData, numBytes, false), true));

    if (reader == nullptr || reader->numChannels == 0)
        return false;

    // A header may claim more frames than the data holds; never size the buffer beyond the bytes.
    const auto bytesPerFrame = (juce::int64) juce::jmax (1u, reader->numChannels * (reader->bitsPerSample / 8u));
    // Stereo 24-bit is 6 bytes per frame, so 6000 bytes allow at most 1000 frames; header bytes
    // make this a loose upper bound, and the 1 keeps bit depths under 8 from dividing by zero.
    const auto framesInData = (juce::int64) numBytes / bytesPerFrame;
    const auto numFrames = (int) juce::jlimit ((juce::int64) 0, (juce::int64) maxFrames,
                                               juce::jmin (reader->lengthInSamples, framesInData));

    result.setSize (2, numFrames);
    result.clear();

    if (numFrames > 0 && ! reader->read (&result, 0, numFrames, 0, true, true))
    {
        result.setSize (2, 0);
        return false;
    }

    for (int ch = 0; ch < 2; ++ch)
    {
        auto* samples = result.getWritePointer (ch);
        // The test is a negated comparison, so NaN, which fails every comparison, is zeroed along
        // with infinities and oversized values.
        for (int i = 0; i < numFrames; ++i)
            if (! (std::abs (samples[i]) <= maxSampleMagnitude))
                samples[i] = 0.0f;
    }

    fileSampleRate = reader->sampleRate;
    return true;
}

void resample (juce::AudioBuffer<float>& response, double fileSampleRate, double sampleRate)
{
    if (! (fileSampleRate > 0.0 && sampleRate > 0.0) || ! std::isfinite (fileSampleRate)
        || ! std::isfinite (sampleRate) || std::abs (fileSampleRate - sampleRate) <= 1.0)
        return;

    const double ratio = fileSampleRate / sampleRate;
    const int length = response.getNumSamples();
    // Rounded with the framework's roundToInt: a length that divides to exactly .5 goes to the
    // even neighbour.
    const double stretched = (double) length / ratio;
    const int newLength = stretched < (double) maxFrames ? juce::jmax (0, juce::roundToInt (stretched)) : maxFrames;

    juce::AudioBuffer<float> out (response.getNumChannels(), newLength);

    for (int ch = 0; ch < response.getNumChannels(); ++ch)
    {
        const auto* in = response.getReadPointer (ch);
        auto* dest = out.getWritePointer (ch);

        for (int i = 0; i < newLength; ++i)
        {
            // Output sample i reads the input at i times ratio: from 48 kHz to 44.1 kHz the ratio
            // is about 1.088, so output 1 blends inputs 1 and 2 at 0.088; positions past the end
            // read 0.
            const double p = i * ratio;
            const auto j = (juce::int64) p;
            const double a = j < length ? in[j] : 0.0;
            const double b = j + 1 < length ? in[j + 1] : 0.0;
            dest[i] = (float) ((a + (b - a) * (p - (double) j)) * ratio);
        }
    }

    response = std::move (out);
}

int trimmedLength (const juce::AudioBuffer<float>& response)
{
    // Scanning from the end costs only the trailing quiet part; if the last loud sample is at
    // index 41, the result is 42.
    for (int i = response.getNumSamples(); --i >= 0;)
        for (int ch = 0; ch < response.getNumChannels(); ++ch)
            if (std::abs (response.getSample (ch, i)) > trimThreshold)
                return i + 1;

    return 0;
}
}
