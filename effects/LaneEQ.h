#pragma once

#include "effects/EqSection.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The three-band bell equaliser of one drum lane, stereo. The band gains glide per sample from
    the lane's gain smoothers (owned by the processor, each holding band gain minus 1).

    Threads: prepare() and reset() run from prepareToPlay / releaseResources while no audio
    callback runs; everything else on the audio thread, without allocating.
*/
class LaneEQ
{
public:
    using GainSmoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** Sets the rate of every section; filter states are kept. */
    void prepare (double sampleRate) noexcept;

    void setFrequencies (double low, double mid, double high) noexcept;
    void setGains (double low, double mid, double high) noexcept;

    void processSample (float& left, float& right) noexcept;

    /** Clears the filter states. */
    void reset() noexcept;

    /** Runs a block with the gains taken per sample from the three smoothers. */
    void processBlock (float* left, float* right, int numSamples,
                       GainSmoother& low, GainSmoother& mid, GainSmoother& high) noexcept;

    /** True when no smoother moves and each sits within 0.001 of a flat band: the lane can then
        skip the equaliser (advancing the smoothers instead). */
    static bool isFlat (const GainSmoother& low, const GainSmoother& mid, const GainSmoother& high) noexcept;

    /** Band frequency of a frequency knob value 0..1: 20 Hz at 0, about 632 Hz at 0.5, 20 kHz at 1. */
    static double frequencyForKnob (double value) noexcept;

    /** Band gain minus 1 of a gain knob value -1..1 (-12 dB to +12 dB). */
    static double gainForKnob (double value) noexcept;

    enum Section { lowLeft, lowRight, midLeft, midRight, highLeft, highRight, numSections };

    const EqSection& getSection (Section s) const noexcept      { return sections[s]; }

private:
    EqSection sections[numSections];
};
