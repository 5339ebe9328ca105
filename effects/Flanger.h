#pragma once

#include "effects/FlangerMapping.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

/** The master flanger: a stereo modulated delay (centre delay plus up to 5 ms times the depth)
    with a one-pole filtered feedback path and a wet/dry mix. Both channels follow one sine LFO;
    the right channel reads it shifted by the phase offset.

    prepare and reset are called by the processor's prepareToPlay and releaseResources;
    setParameters and process run on the audio thread and never allocate. Parameter changes glide
    linearly over 50 ms, apart from the phase offset.
*/
class Flanger
{
public:
    Flanger();

    /** Sizes the delay line for 20 ms at this rate, sets the 50 ms parameter ramps (jumping to the
        current targets, the colour recomputed for the new rate) and clears all running state. */
    void prepare (double sampleRate, int blockSize);

    /** New parameter targets, each clamped to its range. */
    void setParameters (const FlangerParams& params) noexcept;

    /** Processes the first two channels in place (a mono buffer on its single channel). */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Clears the delay line, the LFO phase, the last outputs and the feedback filter. */
    void reset() noexcept;

    /** The delay, in samples, the given channel read at on its last sample (for tests and
        displays). */
    float getLastDelaySamples (int channel) const noexcept { return lastDelay[channel & 1]; }

    /** The longest delay the line can read, in samples. */
    int getMaximumDelaySamples() const noexcept { return delayLine.getMaximumDelayInSamples(); }

private:
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear> delayLine { 4410 };
    juce::SmoothedValue<float> feedback { 0.0f };
    juce::SmoothedValue<float> mix { 0.0f };
    juce::SmoothedValue<float> depth { 0.0f };
    juce::SmoothedValue<float> rate { 0.5f };
    juce::SmoothedValue<float> colour { 1.0f };
    juce::SmoothedValue<float> centreDelay { 2.0f };
    float phase[2] {};
    float lastOutput[2] {};
    float feedbackState[2] {};
    float phaseOffset = 0.0f;
    double sampleRate = 44100.0;
    float colourHz = 0.0f; // cut-off behind the colour target, 0 until parameters are set
    float lastDelay[2] {};
};
