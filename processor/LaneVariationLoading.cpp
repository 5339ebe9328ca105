#include "processor/PluginProcessor.h"

// One lane's variation loaded in the background, the way a kit load does it: the first round
// robins on "VORN Load" while the loading bar runs, the rest on the round-robin loader. The
// drum-sound menu and buttons of the editor use it, so a large variation never freezes the
// interface.

namespace
{
/** The share of the bar shown while the lane's first round robins load. */
constexpr float laneLoadProgress = 0.5f;

/** Posted at the end of the job; reaches the caller only while the processor still exists. */
class LaneVariationLoadedMessage : public juce::CallbackMessage
{
public:
    LaneVariationLoadedMessage (juce::WeakReference<PluginProcessor> target, std::function<void (bool)> callback,
                                bool wasLoaded)
        : processor (std::move (target)), onFinished (std::move (callback)), loaded (wasLoaded)
    {
    }

    void messageCallback() override
    {
        if (processor.get() != nullptr && onFinished)
            onFinished (loaded);
    }

private:
    juce::WeakReference<PluginProcessor> processor;
    std::function<void (bool)> onFinished;
    bool loaded;
};
} // namespace

bool PluginProcessor::loadLaneVariationAsync (int lane, const juce::String& variation,
                                              std::function<void (bool loaded)> onFinished)
{
    if (loadingInProgress.load() || ! PatternStore::isValidLane (lane))
        return false;

    setLoadProgress (0.0f);
    const auto generation = restoreGeneration.load();

    startBackgroundJob ([this, lane, variation, generation, onFinished = std::move (onFinished)]
    {
        sampleManager.stopRoundRobinLoading();
        setLoadProgress (laneLoadProgress);
        bool loaded = false;

        {
            // A host's state restore never applies lanes at the same time, and one that came
            // after the request keeps the lane it restored.
            const juce::ScopedLock applying (applyLock);

            if (! shouldStopApplying() && ! isSupersededByRestore (generation))
                loaded = sampleManager.loadLaneVariation (lane, variation, true);
        }

        setLoadProgress (1.0f);
        loadingInProgress = false;

        (new LaneVariationLoadedMessage (selfReference, onFinished, loaded))->post();

        if (! shuttingDown.load())
            sampleManager.loadRemainingRoundRobins();
    });

    return true;
}
