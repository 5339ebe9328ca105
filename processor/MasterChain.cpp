#include "processor/PluginProcessor.h"

#include "processor/MasterGainLaws.h"

// The end of the audio callback: the master chain on the main bus, for one slice of at most
// maxSliceLength samples. Saturation strip, flanger, convolution reverb fed by the lanes' send,
// distress strip, master volume and pan, calibration gain, limiter, then the output meters.
// Auxiliary buses get no master processing.

namespace
{
/** Below this a macro counts as off. */
constexpr float macroEngageThreshold = 0.001f;

/** An engage fade at or below this with no ramp running counts as silent. */
constexpr float fadeSilence = 1.0e-4f;

/** Silent send samples after which the reverb stops convolving: its whole tail has been played. */
constexpr int32_t reverbRunLength (int numPartitions) noexcept
{
    // After the last non-zero send sample the convolver needs up to one partition to complete
    // that input block, numPartitions partitions of response, and one more partition to read out
    // the last overlap; one further partition covers the slice in which silence is counted.
    return (int32_t) (numPartitions + 3) * Convolver::partitionSize;
}

/** Samples after the reverb send went silent in which the master effects still run on a silent
    main bus: the longest reverb tail. */
constexpr int32_t signalHoldSamples = reverbRunLength (Convolver::maxPartitions);

bool isEngaged (const std::atomic<float>* macro, bool bypassed) noexcept
{
    return ! bypassed && readParameter (macro, 0.0f) >= macroEngageThreshold;
}

bool isActive (const juce::SmoothedValue<float>& fade) noexcept
{
    return fade.getCurrentValue() > fadeSilence || fade.isSmoothing();
}

float peakOf (const juce::AudioBuffer<float>& buffer, int channel, int numSamples) noexcept
{
    return buffer.getMagnitude (channel, 0, numSamples);
}
} // namespace

void PluginProcessor::processMasterChain (juce::AudioBuffer<float>& buffer, int sliceStart, int sliceLength)
{
    auto bus = getBusBuffer (buffer, false, 0);
    const int numChannels = juce::jmin (bus.getNumChannels(), 2);
    const int n = juce::jlimit (0, maxSliceLength, juce::jmin (sliceLength, bus.getNumSamples() - sliceStart));
    if (numChannels < 1 || n <= 0)
        return;

    juce::AudioBuffer<float> main (bus.getArrayOfWritePointers(), numChannels, sliceStart, n);

    // Until prepareToPlay has sized dryBuffer and the engines, only the gain stages run.
    if (numChannels >= 2 && dryBuffer.getNumSamples() > 0)
    {
        const auto& settings = devSettings;
        engageFades[saturationFade].setTargetValue (isEngaged (masterChainParameters.saturation, settings.isSaturationBypassed()) ? 1.0f : 0.0f);
        engageFades[flangerFade].setTargetValue (isEngaged (masterChainParameters.flanger, settings.isFlangerBypassed()) ? 1.0f : 0.0f);
        engageFades[distressFade].setTargetValue (isEngaged (masterChainParameters.distress, settings.isDistressBypassed()) ? 1.0f : 0.0f);
        engageFades[reverbFade].setTargetValue (settings.isReverbBypassed() ? 0.0f : 1.0f);

        const bool signalPresent = reverbSilenceCounter < signalHoldSamples
                                   || peakOf (main, 0, n) > 0.0f || peakOf (main, 1, n) > 0.0f;

        auto& saturationFadeValue = engageFades[saturationFade];
        if (signalPresent && isActive (saturationFadeValue))
        {
            const float macro = readParameter (masterChainParameters.saturation, 0.0f);
            if (macro >= macroEngageThreshold)
            {
                saturationStrip.setParameters (mapChannelStripParams (saturationMapping, macro));
                saturationStrip.resetWet();
            }
            runWithEngageFade (saturationFadeValue, main, [this] (juce::AudioBuffer<float>& b) { saturationStrip.process (b); });
        }
        else
        {
            saturationFadeValue.skip (n);
        }

        auto& flangerFadeValue = engageFades[flangerFade];
        if (signalPresent && isActive (flangerFadeValue))
        {
            const float macro = readParameter (masterChainParameters.flanger, 0.0f);
            if (macro >= macroEngageThreshold && ! juce::approximatelyEqual (macro, lastFlangerMacro))
            {
                flanger.setParameters (mapFlangerParams (flangerMapping, macro));
                lastFlangerMacro = macro;
            }
            runWithEngageFade (flangerFadeValue, main, [this] (juce::AudioBuffer<float>& b) { flanger.process (b); });
        }
        else
        {
            flangerFadeValue.skip (n);
        }

        requestImpulseResponse();
        runReverb (main, n);

        auto& distressFadeValue = engageFades[distressFade];
        if (signalPresent && isActive (distressFadeValue))
        {
            const float macro = readParameter (masterChainParameters.distress, 0.0f);
            if (macro >= macroEngageThreshold)
            {
                distressStrip.setParameters (mapChannelStripParams (distressMapping, macro));
                distressStrip.resetWet();
            }
            runWithEngageFade (distressFadeValue, main, [this] (juce::AudioBuffer<float>& b) { distressStrip.process (b); });
        }
        else
        {
            distressFadeValue.skip (n);
        }
    }

    applyMasterVolumeAndPan (main, n);

    const float calibration = devSettings.masterCalibrationGain.load();
    if (calibration != 1.0f)
        main.applyGain (calibration);

    if (! devSettings.bypassLimiter.load())
        limiter.process (main.getWritePointer (0), numChannels > 1 ? main.getWritePointer (1) : nullptr, n);
    limiterGainDisplay = limiter.minGain;

    updateMeters (main, n);
}

template <typename Effect>
void PluginProcessor::runWithEngageFade (juce::SmoothedValue<float>& fade, juce::AudioBuffer<float>& main, Effect&& effect) noexcept
{
    if (! fade.isSmoothing())
    {
        effect (main);
        return;
    }

    const int n = main.getNumSamples();
    const int pieceLength = dryBuffer.getNumSamples();

    for (int start = 0; start < n; start += pieceLength)
    {
        const int length = juce::jmin (pieceLength, n - start);
        juce::AudioBuffer<float> piece (main.getArrayOfWritePointers(), 2, start, length);

        for (int ch = 0; ch < 2; ++ch)
            dryBuffer.copyFrom (ch, 0, piece, ch, 0, length);

        effect (piece);

        auto* left = piece.getWritePointer (0);
        auto* right = piece.getWritePointer (1);
        const auto* dryLeft = dryBuffer.getReadPointer (0);
        const auto* dryRight = dryBuffer.getReadPointer (1);

        for (int i = 0; i < length; ++i)
        {
            const float f = fade.getNextValue();
            left[i] = left[i] * f + dryLeft[i] * (1.0f - f);
            right[i] = right[i] * f + dryRight[i] * (1.0f - f);
        }
    }
}

void PluginProcessor::requestImpulseResponse() noexcept
{
    const int wanted = (int) readParameter (masterChainParameters.reverbType, 0.0f);

    // irLoading first: once a load has ended, currentIrIndex already names what it loaded.
    if (! irLoading.load() && wanted != currentIrIndex.load())
        pendingIrIndex.store (wanted, std::memory_order_release);
}

void PluginProcessor::runReverb (juce::AudioBuffer<float>& main, int n) noexcept
{
    auto& fade = engageFades[reverbFade];
    if (! isActive (fade))
        return;

    const int slot = claimActiveConvolver();
    if (slot < 0)
        return;

    bool sendSilent = true;
    for (int i = 0; i < n && sendSilent; ++i)
        sendSilent = reverbSend[0][i] == 0.0f && reverbSend[1][i] == 0.0f;

    reverbSilenceCounter = sendSilent ? (int32_t) juce::jmin ((int64_t) reverbSilenceCounter + n, (int64_t) reverbSilenceLimit)
                                      : 0;

    auto& convolver = *convolvers[slot];
    if (reverbSilenceCounter < reverbRunLength (convolver.getNumPartitions()))
    {
        auto* left = main.getWritePointer (0);
        auto* right = main.getWritePointer (1);
        const bool ramping = fade.isSmoothing();
        const float steady = fade.getCurrentValue();

        for (int i = 0; i < n; ++i)
        {
            float wetLeft, wetRight;
            convolver.processSample (reverbSend[0][i], reverbSend[1][i], wetLeft, wetRight);
            const float f = ramping ? fade.getNextValue() : steady;
            left[i] += wetLeft * f;
            right[i] += wetRight * f;
        }
    }

    convolverInUse[slot].store (false, std::memory_order_release);
}

void PluginProcessor::applyMasterVolumeAndPan (juce::AudioBuffer<float>& main, int n) noexcept
{
    const int numChannels = main.getNumChannels();

    masterVolumeSmoother.setTargetValue (masterVolumeGain (readParameter (masterChainParameters.masterVolume, 0.5f)));
    if (masterVolumeSmoother.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
        {
            const float gain = masterVolumeSmoother.getNextValue();
            for (int ch = 0; ch < numChannels; ++ch)
                main.getWritePointer (ch)[i] *= gain;
        }
    }
    else
    {
        main.applyGain (masterVolumeSmoother.getTargetValue());
    }

    masterPanSmoother.setTargetValue (readParameter (masterPanParameter, 0.0f));
    if (numChannels >= 2 && (masterPanSmoother.isSmoothing() || masterPanSmoother.getTargetValue() != 0.0f))
    {
        auto* left = main.getWritePointer (0);
        auto* right = main.getWritePointer (1);
        for (int i = 0; i < n; ++i)
        {
            float gainLeft, gainRight;
            masterPanGains (masterPanSmoother.getNextValue(), gainLeft, gainRight);
            left[i] *= gainLeft;
            right[i] *= gainRight;
        }
    }
    else
    {
        masterPanSmoother.skip (n);
    }
}

void PluginProcessor::updateMeters (const juce::AudioBuffer<float>& main, int n) noexcept
{
    const float peakLeft = peakOf (main, 0, n);
    const float peakRight = main.getNumChannels() > 1 ? peakOf (main, 1, n) : peakLeft;
    const float decay = std::pow (meterDecay, (float) n);

    outputPeakLeft = juce::jmax (outputPeakLeft.get() * decay, peakLeft);
    outputPeakRight = juce::jmax (outputPeakRight.get() * decay, peakRight);
}
