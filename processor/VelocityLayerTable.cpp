/*
 * Implements the table's waiting-free reads. Each lookup pins the current map by raising a reader
 * count before loading the atomic pointer. replace swaps the pointer under the writer mutex and
 * parks the old map in a retired list. A later replace, or the destructor, frees the retired maps
 * once it sees no readers. Keys order by lane folder, then variation, then articulation, so all
 * entries of one lane folder sit together.
 */
#include "processor/VelocityLayerTable.h"

int VelocityLayerKeyLess::compare (const Ref& a, const Ref& b) noexcept
{
    if (const auto c = a.laneFolder.compare (b.laneFolder); c != 0)
        return c;
    if (const auto c = a.variation.compare (b.variation); c != 0)
        return c;
    return a.articulation.compare (b.articulation);
}

/** Marks a lookup in progress so that replace never frees the map it reads. */
class VelocityLayerTable::ReadScope
{
public:
    explicit ReadScope (const VelocityLayerTable& t) noexcept : table (t)
    {
        // The count is raised before the pointer is loaded. In the other order, replace could see
        // zero readers and free the map this scope is about to read.
        table.activeReaders.fetch_add (1);
        map = table.current.load();
    }

    ~ReadScope() { table.activeReaders.fetch_sub (1); }

    const Map& get() const noexcept { return *map; }

private:
    const VelocityLayerTable& table;
    const Map* map = nullptr;
};

VelocityLayerTable::VelocityLayerTable()
    : published (std::make_unique<const Map>())
{
    // current points at an empty map from construction. Lookups before the first replace therefore
    // read valid memory, and getBounds returns the even split.
    current.store (published.get());
}

VelocityLayerTable::~VelocityLayerTable() = default;

void VelocityLayerTable::replace (Map newEntries)
{
    // The new map is built before the lock is taken, so the mutex covers only the pointer swap and
    // the retire list.
    auto next = std::make_unique<const Map> (std::move (newEntries));

    const std::lock_guard<std::mutex> lock (writerLock);
    current.store (next.get());
    // The previous map is kept rather than freed, because a reader counted before the store may
    // still be reading it.
    retired.push_back (std::move (published));
    published = std::move (next);

    // A reader that started before the store above is still counted here; one that starts after
    // it sees the new map. With no reader counted, no reader can hold a retired map any more.
    if (activeReaders.load() == 0)
        retired.clear();
}

bool VelocityLayerTable::contains (const juce::String& laneFolder, const juce::String& variation,
                                   const juce::String& articulation) const noexcept
{
    const ReadScope scope (*this);
    const auto& map = scope.get();
    return map.find (VelocityLayerKeyLess::Ref { laneFolder, variation, articulation }) != map.end();
}

VelocityLayerBounds VelocityLayerTable::getBounds (const juce::String& laneFolder, const juce::String& variation,
                                                   const juce::String& articulation) const noexcept
{
    const ReadScope scope (*this);
    const auto& map = scope.get();

    if (map.empty())
        return DEFAULT_VELOCITY_LAYER_BOUNDS;

    if (auto it = map.find (VelocityLayerKeyLess::Ref { laneFolder, variation, articulation }); it != map.end())
        return it->second;

    // The fallback key has an empty variation. An entry stored with an empty variation therefore
    // covers every variation of that lane folder and articulation that has no exact entry.
    const juce::String laneWide;
    if (auto it = map.find (VelocityLayerKeyLess::Ref { laneFolder, laneWide, articulation }); it != map.end())
        return it->second;

    return DEFAULT_VELOCITY_LAYER_BOUNDS;
}

size_t VelocityLayerTable::size() const noexcept
{
    const ReadScope scope (*this);
    return scope.get().size();
}
