#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Turning an impulse-response WAV into the samples the reverb convolves: decoding from memory,
    resampling to the processing rate and trimming the inaudible tail. Used by
    StereoConvolver::loadImpulseResponse(), off the audio thread (these functions allocate).
*/
namespace ImpulseResponseFile
{
    /** Samples whose magnitude stays at or below this, in both channels, end the response. */
    constexpr float trimThreshold = 1.6e-5f;

    /** The most frames read from a file or produced by resampling. Far more than the convolver
        uses, it only bounds the memory a malformed header could ask for. */
    constexpr int maxFrames = 1 << 23;

    /** Samples beyond this magnitude (120 dB above full scale) can only come from a broken float
        file; they read as 0, which keeps the convolution of any response far from overflow. */
    constexpr float maxSampleMagnitude = 1.0e6f;

    /** Decodes a WAV file held in memory into two channels of its full length (a mono file fills
        both, further channels are ignored; non-finite samples and those beyond
        maxSampleMagnitude read as 0). Returns false, leaving `result` empty, when the data is
        not a readable WAV file. */
    bool read (const void* wavData, size_t numBytes, juce::AudioBuffer<float>& result, double& fileSampleRate);

    /** When the two rates differ by more than 1 Hz, stretches or squeezes the response by linear
        interpolation to the processing rate, scaling it by fileRate / sampleRate so the reverb
        keeps its loudness. Unusable rates (not above 0) leave it unchanged. */
    void resample (juce::AudioBuffer<float>& response, double fileSampleRate, double sampleRate);

    /** 1 + the index of the last frame in which either channel exceeds trimThreshold in
        magnitude; 0 when none does. */
    int trimmedLength (const juce::AudioBuffer<float>& response);
}
