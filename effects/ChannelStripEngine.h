#pragma once

#include "effects/ChannelStripCompressor.h"
#include "effects/ChannelStripParams.h"
#include "effects/Glide.h"
#include "effects/SaturationLaws.h"
#include "effects/ToneShaper.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <memory>
#include <vector>

/** An analog-style stereo channel strip: input gain, a saturation stage that can run 4x
    oversampled, a five-band tone shaper, a compressor and output gain, blended with the dry input
    by a wet amount. The processor owns two (Distress and Saturation) and feeds each a complete
    ChannelStripParams from its macro mapping; the flags in the parameters choose the stages.

    Threads: prepare and reset on the message thread while no audio callback runs (prepareToPlay,
    releaseResources), which is where everything is allocated; setParameters, resetWet,
    updateStereoCoefficients and process on the audio thread, never allocating. Blocks longer
    than the prepared size are processed in pieces of the prepared size, with the same result.
*/
class ChannelStripEngine
{
public:
    ChannelStripEngine();
    ~ChannelStripEngine();

    /** Sets the host rate, the largest block and the oversampling order (0: host rate, 1: four
        times the host rate; 2, the framework's largest, sixteen times; higher orders count as 2),
        and builds the oversampler and the dry buffer for that block size. */
    void prepare (double sampleRate, int maxBlock, juce::uint8 oversamplingOrder);

    /** Stores the parameters and recomputes every coefficient and glide target from them. */
    void setParameters (const ChannelStripParams& params) noexcept;

    /** Turns the wet amount fully on (it is 0, dry only, until the first call). */
    void resetWet() noexcept;

    /** Moves every gain glide (not the wet amount) to its target at once. */
    void updateStereoCoefficients() noexcept;

    /** Processes the first two channels in place; a block with fewer than two channels or no
        samples is left untouched. */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    /** Clears all filter, detector, saturation and oversampler state and the dry buffer; the
        glides keep their values. */
    void reset() noexcept;

    double getSampleRate() const noexcept { return sampleRate; }
    double getInternalSampleRate() const noexcept { return sampleRate * oversamplingFactor(); }
    int getMaxBlock() const noexcept { return maxBlock; }
    juce::uint8 getOversamplingOrder() const noexcept { return order; }
    const ChannelStripParams& getParameters() const noexcept { return params; }

private:
    int oversamplingFactor() const noexcept { return 1 << (2 * order); }
    void processChunk (float* left, float* right, int start, int numSamples) noexcept;

    double sampleRate = 44100.0;
    int maxBlock = 512;
    juce::uint8 order = 0;
    ChannelStripParams params;

    Glide inputGain { 1.0 };
    Glide satInputGain { 1.0 };
    Glide satOutputGain { 1.0 };
    Glide outputGain { 1.0 };
    Glide wet { 0.0 };

    ToneShaper toneShaper;
    ChannelStripCompressor compressor;
    SaturationLaws saturation;

    std::vector<std::array<double, 2>> dryBuffer;
    std::unique_ptr<juce::dsp::Oversampling<float>> oversampler;
};
