#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

/** The inclusive upper MIDI velocities of velocity layers 1 to 5. */
using VelocityLayerBounds = std::array<int, 5>;

/** The even split used for any drum without bounds of its own. */
inline constexpr VelocityLayerBounds DEFAULT_VELOCITY_LAYER_BOUNDS { 25, 51, 76, 101, 127 };

/** Lane folder, variation and articulation; ordered field by field, each compared exactly. */
struct VelocityLayerKey
{
    juce::String laneFolder;
    juce::String variation;
    juce::String articulation;
};

/** Orders VelocityLayerKeys; also compares them with a key made of references, so a lookup
    copies no string. */
struct VelocityLayerKeyLess
{
    using is_transparent = void;

    struct Ref
    {
        const juce::String& laneFolder;
        const juce::String& variation;
        const juce::String& articulation;
    };

    static int compare (const Ref& a, const Ref& b) noexcept;

    static Ref ref (const VelocityLayerKey& k) noexcept { return { k.laneFolder, k.variation, k.articulation }; }

    bool operator() (const VelocityLayerKey& a, const VelocityLayerKey& b) const noexcept { return compare (ref (a), ref (b)) < 0; }
    bool operator() (const Ref& a, const VelocityLayerKey& b) const noexcept { return compare (a, ref (b)) < 0; }
    bool operator() (const VelocityLayerKey& a, const Ref& b) const noexcept { return compare (ref (a), b) < 0; }
};

/** The velocity-layer bounds per (lane folder, variation, articulation).

    The table is rebuilt as a whole (replace) on the message thread while the sample manager's
    loading threads and the audio thread look bounds up. A lookup never waits: each rebuild
    publishes a new immutable map through an atomic pointer and readers announce themselves with
    an atomic counter, so a replaced map is freed only by a later replace (or the destructor) once
    no reader can still hold it. Lookups never free memory. */
class VelocityLayerTable
{
public:
    using Map = std::map<VelocityLayerKey, VelocityLayerBounds, VelocityLayerKeyLess>;

    VelocityLayerTable();
    ~VelocityLayerTable();

    /** Publishes a new map. Message thread (any one non-audio thread at a time is safe too). */
    void replace (Map newEntries);

    /** True when the table holds exactly this key. Wait-free; any thread. */
    bool contains (const juce::String& laneFolder, const juce::String& variation,
                   const juce::String& articulation) const noexcept;

    /** The bounds of this key, else of (laneFolder, "", articulation), else the even split.
        Wait-free; any thread. */
    VelocityLayerBounds getBounds (const juce::String& laneFolder, const juce::String& variation,
                                   const juce::String& articulation) const noexcept;

    /** Number of entries in the current map. Any thread. */
    size_t size() const noexcept;

private:
    class ReadScope;

    std::atomic<const Map*> current;
    mutable std::atomic<int> activeReaders { 0 };

    std::mutex writerLock;
    std::unique_ptr<const Map> published;
    std::vector<std::unique_ptr<const Map>> retired;

    JUCE_DECLARE_NON_COPYABLE (VelocityLayerTable)
};
