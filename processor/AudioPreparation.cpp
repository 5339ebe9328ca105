#include "processor/PluginProcessor.h"

// prepareToPlay and releaseResources: every engine brought to the host's rate, or silenced,
// while no audio callback runs.

void PluginProcessor::prepareToPlay (double newSampleRate, int /*samplesPerBlock*/)
{
    sampleRate = newSampleRate;

    playPosition = 0.0;
    patternLength = 0.0;
    clearTriggeredMasks();

    const int rampLength = newSampleRate > 0.0 ? (int) std::floor (0.02 * newSampleRate) : 0;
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
        laneEQ[lane].prepare (newSampleRate);
        laneShapers[lane].prepare (newSampleRate, shaperSettings);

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
}

void PluginProcessor::releaseResources()
{
    stopPlayback();

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        laneEQ[lane].reset();
        laneShapers[lane].reset();
    }
}
