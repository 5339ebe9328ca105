#include "processor/PluginProcessor.h"

#include "processor/MasterGainLaws.h"

#include <cmath>

// prepareToPlay and releaseResources: every engine brought to the host's rate and block size,
// or silenced, while no audio callback runs. Everything that depends on the rate or the block
// size is allocated here, never in the callback.

void PluginProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    // The transport takes the host's rate as it is (an unusable one gives no bar), while the
    // engines are prepared at a usable rate: the last one, or 44100 Hz. A host that reports no
    // block size gets engines sized for the longest slice the callback processes.
    const bool usableRate = std::isfinite (newSampleRate) && newSampleRate > 0.0;
    const double rate = usableRate ? newSampleRate : (engineSampleRate > 0.0 ? engineSampleRate : 44100.0);
    const int maxBlockSize = samplesPerBlock > 0 ? samplesPerBlock : maxSliceLength;

    // A position the host reported at another rate no longer fits its sample counts.
    if (newSampleRate != sampleRate)
        hostTimeline.reset();

    sampleRate = newSampleRate;
    engineSampleRate = rate;
    meterDecay = (float) std::exp (-376.99111843077515 / rate);

    playPosition = 0.0;
    patternLength = 0.0;
    clearTriggeredMasks();

    const int rampLength = (int) std::floor (0.02 * rate);
    const auto macro = [this] (int index) { return readParameter (macroParameterPointers[index], MACRO_PARAMETER_FALLBACKS[index]); };

    LaneTransientShaper::Settings shaperSettings;
    shaperSettings.attackBoostMaxDB = devSettings.attackBoostMaxDB.load();
    shaperSettings.sustainBoostMaxDB = devSettings.sustainBoostMaxDB.load();
    shaperSettings.fastAttackMs = devSettings.fastAttackMs.load();
    shaperSettings.fastReleaseMs = devSettings.fastReleaseMs.load();
    shaperSettings.slowAttackMs = devSettings.slowAttackMs.load();
    shaperSettings.slowReleaseMs = devSettings.slowReleaseMs.load();

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        laneEQ[lane].prepare (rate);
        laneShapers[lane].prepare (rate, shaperSettings);

        auto* const* p = laneParameterPointers[lane];
        const auto value = [p] (int index) { return readParameter (p[index], LANE_PARAMETER_FALLBACKS[index]); };
        const float start[LaneGainSmoothers::numSmoothers] = {
            micLevelCurve (macro (macroPunch)) * micLevelCurve (value (lanePunch)),
            micLevelCurve (macro (macroGrit)) * micLevelCurve (value (laneGrit)),
            micLevelCurve (macro (macroBloom)) * micLevelCurve (value (laneBloom)),
            value (laneVolume),
            value (lanePan),
            0.0f, 0.0f, 0.0f
        };

        for (int i = 0; i < LaneGainSmoothers::numSmoothers; ++i)
        {
            laneGainSmoothers[lane][i].reset (rampLength);
            laneGainSmoothers[lane][i].setCurrentAndTargetValue (start[i]);
        }
    }

    prepareMasterChain (rate, maxBlockSize);

    // The LV2 wrapper prepares the processor once, right after creating it and starting to
    // listen to it: the host learns every parameter's value from here.
    if (wrapperType == wrapperType_LV2)
        parameterAnnouncer.announce();
}

void PluginProcessor::prepareMasterChain (double rate, int maxBlockSize)
{
    // The callback runs the master chain in slices of at most maxSliceLength samples.
    const int sliceSize = juce::jmin (maxBlockSize, maxSliceLength);
    const int rampOf20Ms = (int) std::floor (0.02 * rate);

    masterVolumeSmoother.reset (rampOf20Ms);
    masterVolumeSmoother.setCurrentAndTargetValue (masterVolumeGain (readParameter (masterChainParameters.masterVolume, 0.5f)));
    masterPanSmoother.reset (rampOf20Ms);
    masterPanSmoother.setCurrentAndTargetValue (readParameter (masterPanParameter, 0.0f));

    distressStrip.prepare (rate, sliceSize, distressMapping.oversampling ? 1 : 0);
    saturationStrip.prepare (rate, sliceSize, saturationMapping.oversampling ? 1 : 0);

    flanger.prepare (rate, sliceSize);

    {
        const std::scoped_lock lock (irLoadLock);
        irSampleRate = rate;
        const int index = (int) readParameter (masterChainParameters.reverbType, 0.0f);
        currentIrIndex.store (-1);
        loadImpulseResponse (index, activeConvolver.load());
        irReady.store (true);
        currentIrIndex.store (index);
    }

    limiter.prepare (rate);

    const auto& settings = devSettings;
    const float saturation = readParameter (masterChainParameters.saturation, 0.0f);
    const float flangerMacro = readParameter (masterChainParameters.flanger, 0.0f);
    const float distress = readParameter (masterChainParameters.distress, 0.0f);
    const bool engaged[numEngageFades] = {
        ! settings.isSaturationBypassed() && saturation >= 0.001f,
        ! settings.isFlangerBypassed() && flangerMacro >= 0.001f,
        ! settings.isDistressBypassed() && distress >= 0.001f,
        ! settings.isReverbBypassed()
    };

    for (int i = 0; i < numEngageFades; ++i)
    {
        engageFades[i].reset ((int) std::floor (0.03 * rate));
        engageFades[i].setCurrentAndTargetValue (engaged[i] ? 1.0f : 0.0f);
    }

    if (saturation >= 0.001f)
    {
        saturationStrip.setParameters (mapChannelStripParams (saturationMapping, saturation));
        saturationStrip.updateStereoCoefficients();
    }

    if (distress >= 0.001f)
    {
        distressStrip.setParameters (mapChannelStripParams (distressMapping, distress));
        distressStrip.updateStereoCoefficients();
    }

    if (dryBuffer.getNumChannels() != 2 || dryBuffer.getNumSamples() != sliceSize)
        dryBuffer.setSize (2, sliceSize);

    setLatencySamples (0);
}

void PluginProcessor::releaseResources()
{
    stopPlayback();

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        laneEQ[lane].reset();
        laneShapers[lane].reset();
    }

    releaseMasterChain();
}

void PluginProcessor::releaseMasterChain()
{
    distressStrip.reset();
    saturationStrip.reset();
    flanger.reset();

    const std::scoped_lock lock (irLoadLock);
    for (auto& convolver : convolvers)
        convolver->reset();

    irReady.store (false);
    currentIrIndex.store (-1);
}
