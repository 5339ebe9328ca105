#include "processor/PluginProcessor.h"

// The state a new processor starts in: the default beat of the developer settings, or, when that
// beat cannot be applied, every parameter at its default and empty bars.

namespace
{
void setToDefault (juce::AudioProcessorValueTreeState& parameters, const char* id)
{
    if (auto* parameter = parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
}

constexpr const char* masterOutputParameters[] = { "masterVolume", "masterTune", "masterPan" };

constexpr const char* masterSoundParameters[] = {
    "punch", "grit", "bloom", "distress", "saturation", "flanger", "reverb", "reverbType"
};
} // namespace

void PluginProcessor::applyStartupState()
{
    // The default beat is applied whole.
    soundDesignLocked.store (false);
    kitLocked.store (false);

    const auto name = devSettings.getDefaultBeatName();

    if (name.isNotEmpty() && loadBeat (name))
    {
        for (auto* id : masterOutputParameters)
            setToDefault (parameters, id);

        return;
    }

    applyingPreset = true;
    clearAllBars();

    for (auto* id : masterSoundParameters)
        setToDefault (parameters, id);

    for (auto* id : masterOutputParameters)
        setToDefault (parameters, id);

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        resetDrumDetails (lane);

    if (auto* swing = parameters.getParameter ("swing"))
        swing->setValueNotifyingHost (0.0f);

    swingDivision = 2;
    playbackSpeed = 1.0f;

    {
        const juce::ScopedLock lock (snapshotLock);
        beatName = {};
        beatFile = juce::File();
        kitName = {};
        kitFile = juce::File();
    }

    currentBar = 0;
    playingBar = 0;
    kitModified = false;
    beatModified = false;
    captureKitReference();
    captureBeatSnapshot();
    applyingPreset = false;
    notifyStateListeners (everything);
}
