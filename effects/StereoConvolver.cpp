/*
 * Loads an impulse response into the left and right convolvers: decodes and resamples WAV data,
 * then hands each side one channel cut to a shared length.
 */
#include "effects/StereoConvolver.h"

#include "effects/ImpulseResponseFile.h"

void StereoConvolver::reset()
{
    left.reset();
    right.reset();
}

bool StereoConvolver::loadImpulseResponse (const void* wavData, size_t numBytes, double sampleRate)
{
    reset();

    juce::AudioBuffer<float> response;
    double fileSampleRate = 0.0;

    if (! ImpulseResponseFile::read (wavData, numBytes, response, fileSampleRate))
        return false;

    // Resampling runs before trimming, so the trimmed length is counted at the playback rate.
    ImpulseResponseFile::resample (response, fileSampleRate, sampleRate);
    setImpulseResponse (response, ImpulseResponseFile::trimmedLength (response));
    return true;
}

void StereoConvolver::setImpulseResponse (const juce::AudioBuffer<float>& response, int length)
{
    const int numChannels = response.getNumChannels();
    // Clamps the requested length into the buffer: a negative value gives 0, an overlong one the
    // whole buffer.
    length = juce::jlimit (0, response.getNumSamples(), length);

    left.setImpulseResponse (numChannels > 0 ? response.getReadPointer (0) : nullptr, length);
    right.setImpulseResponse (numChannels > 1 ? response.getReadPointer (1)
                                              : (numChannels > 0 ? response.getReadPointer (0) : nullptr),
                              length);
}
