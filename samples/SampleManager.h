#pragma once

#include "samples/SamplePackReader.h"
#include "samples/StreamingManager.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class RRLoaderThread;

/** The start of the pack folder names that feed each lane (kick, snare, hi-hat, tom 1, tom 2,
    ride, crash, percussion 1 to 3). Both toms share one folder and the three percussion lanes
    another. The same strings key the velocity-layer table of the developer settings. */
inline const juce::String LANE_FOLDER_PREFIXES[10] = {
    "1 Kick", "2 Snare", "3 Hat", "4 Tom", "4 Tom", "5 Ride", "6 Crash",
    "7 Percussion", "7 Percussion", "7 Percussion"
};

/** The sample chosen for one hit. An empty sound means the hit stays silent. */
struct SampleRef
{
    std::shared_ptr<StreamingManager::StreamingSound> sound;
    double sampleRate = 44100.0;
    juce::int64 numFrames = 0;
    juce::String name;
    juce::String group;
    int lane = -1;
    int articulation = -1;
    int velocityLayer = -1;
    int roundRobin = -1;
};

/** Turns the entries of the open sample packs into what each of the ten lanes plays: one
    variation per lane, loaded as articulation groups of up to 5 velocity layers by 5 round robins.

    Threads:
    - audio thread: getSampleForTrigger, getNumArticulations and isRoundRobinLoaderRunning never
      wait (try-lock or atomics only); waitForRoundRobinLoader only when rendering offline.
    - "VORN Load" and the message thread: loadFromPacks, loadLaneVariation,
      loadRemainingRoundRobins, stopRoundRobinLoading, getVariationNames, getVariationIndex,
      getLoadedBytes.
    - "RR Loader": runRoundRobinLoader.

    Loaders take `lock` only to clear a lane, to publish its groups and to put one sound into a
    slot; every file read and sound creation happens outside it. Sounds taken out of the lanes are
    released after the lock is let go. Every loop of the loaders tests its stop flag and the calling
    thread's exit request between two sounds, so a stop request is honoured within one file read.
*/
class SampleManager
{
public:
    static constexpr int numLanes = 10;
    static constexpr int maxVelocityLayers = 5;
    static constexpr int maxRoundRobins = 5;

    using PackList = std::vector<std::shared_ptr<SamplePackReader>>;
    using LayerBounds = std::array<int, 5>;

    /** One slot of the layer by round-robin grid; empty when sound is null. */
    struct LoadedSample
    {
        std::shared_ptr<StreamingManager::StreamingSound> sound;
        double sampleRate = 44100.0;
        juce::int64 numFrames = 0;
        juce::uint64 loadedBytes = 0; // size of the sound's first cached block when installed
    };

    /** One articulation of a lane's loaded variation. */
    struct ArticulationGroup
    {
        juce::String articulation;
        LoadedSample slots[maxVelocityLayers][maxRoundRobins];
        int nextRoundRobin = 0;
        std::atomic<int> numRoundRobins { 1 };
        std::atomic<int> numVelocityLayers { 1 };
    };

    struct LaneSlot
    {
        juce::String variationName;
        std::vector<ArticulationGroup> groups;
        juce::uint32 generation = 0; // bumped whenever the groups are replaced or emptied
    };

    explicit SampleManager (StreamingManager* streamingManagerToUse);
    ~SampleManager();

    //==============================================================================
    /** Hooks the processor replaces with its developer settings. The velocity-layer hooks are
        called on the audio thread while `lock` is held. Install them before any load starts. */
    std::function<int()> getSampleStartOffsetMs;
    std::function<LayerBounds (const juce::String& laneFolder, const juce::String& variation,
                               const juce::String& articulation)> getVelocityLayerBounds;
    std::function<bool (const juce::String& laneFolder, const juce::String& variation,
                        const juce::String& articulation)> hasCustomVelocityLayers;

    //==============================================================================
    /** Reads the embedded "sample_names.tsv". */
    void loadSampleNameMappings();
    /** Reads a sample-names table given as text (display name TAB folder name per line). */
    void loadSampleNameMappings (const juce::String& tsvText);
    /** The display name of a variation folder, or the folder name itself. */
    juce::String getSampleDisplayName (const juce::String& folderName) const;

    /** Indexes all packs and loads every lane with all its round robins. */
    void loadFromPacks (const PackList& newPacks);

    /** The variation folders the packs offer for a lane, in display order. */
    juce::StringArray getVariationNames (int lane) const;
    bool variationOrderLess (const juce::String& a, const juce::String& b) const;
    /** Position of the lane's variation in getVariationNames; -1 when none. */
    int getVariationIndex (int lane) const;
    /** The lane's loaded or requested variation (empty when none or out of range). */
    juce::String getLaneVariationName (int lane) const;
    /** Every lane's variation, all read under one hold of the lock, so a load changing them
        meanwhile shows either before or after each of its steps, never a mix across them. */
    std::array<juce::String, numLanes> getLaneVariationNames() const;

    /** Makes the lane show another variation at once, with its sounds released; a later
        loadLaneVariation loads it even under the name the lane had. */
    void setLaneVariationName (int lane, const juce::String& variation);

    /** Loads one lane with another variation; with firstRoundRobinOnly only the _RR1 files. */
    bool loadLaneVariation (int lane, const juce::String& variation, bool firstRoundRobinOnly);

    /** Number of articulation groups of the lane; 0 when out of range or the lock is busy. */
    int getNumArticulations (int lane) const;

    /** The sample for one hit. Audio thread: takes `lock` only if it is free at once and
        allocates nothing; a busy lock gives the empty SampleRef. */
    SampleRef getSampleForTrigger (int lane, int articulationIndex, int velocity);

    /** Bytes held by the first cached blocks of the loaded sounds; never takes `lock`. */
    juce::uint64 getLoadedBytes() const noexcept;

    /** Number of filled slots in all lanes; 0 when the lock is busy. */
    int getNumFilledSlots() const;

    /** The packs currently indexed (a copy, so they stay open while the caller uses them). */
    PackList getPacks() const;

    /** Progress of the current load, 0 to 1, for the loading bar. */
    std::atomic<float> loadProgress { 0.0f };
    /** Sounds created by the last loadFromPacks. */
    std::atomic<int> loadedSoundCount { 0 };

    //==============================================================================
    /** Stops a running round-robin loader and starts a new one that adds round robins 2 to 5
        of every loaded lane. */
    void loadRemainingRoundRobins();
    /** Sets stopRoundRobinLoader and stops a running loader (5000 ms limit). The flag stays set
        until the next loadRemainingRoundRobins. */
    void stopRoundRobinLoading();
    /** True while a loader runs. Audio thread: reads one atomic. */
    bool isRoundRobinLoaderRunning() const noexcept;
    /** Waits until a running loader ends, at most 10,000 ms. Offline rendering only. */
    void waitForRoundRobinLoader();
    /** The loader's body, on "RR Loader". */
    void runRoundRobinLoader();

    std::atomic<bool> stopRoundRobinLoader { false };

private:
    friend class RRLoaderThread;

    bool shouldStopLoading (const std::atomic<bool>* stopFlag) const;
    LoadedSample createLoadedSample (const std::shared_ptr<SamplePackReader>& pack,
                                     const juce::String& entryName);
    void installSample (ArticulationGroup& group, int layer, int roundRobin, LoadedSample&& sample,
                        std::vector<LoadedSample>& released);
    void releaseGroups (std::vector<ArticulationGroup>& groups);
    void finishRoundRobinLoader();

    mutable juce::CriticalSection lock;
    LaneSlot lanes[numLanes];
    StreamingManager* streamingManager = nullptr;
    PackList packs;

    std::map<juce::String, juce::String> sampleDisplayNames;
    std::unordered_map<juce::String, int> variationOrder;

    std::atomic<juce::uint64> loadedBytes { 0 };
    const juce::String defaultArticulationKey { "Default" };

    juce::CriticalSection loaderStartLock; // serialises starting and stopping the loader
    std::unique_ptr<RRLoaderThread> roundRobinLoader;
    std::atomic<bool> roundRobinLoaderRunning { false };
    juce::WaitableEvent roundRobinLoaderFinished { true };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SampleManager)
};
