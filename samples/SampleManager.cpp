/*
 * Loads drum samples from packs into per-lane lists of articulation groups, each a grid of
 * velocity layers by round robins, and picks a sound from that grid for each trigger. Entry names
 * are parsed into lane folder, variation, articulation, layer and round robin. loadFromPacks fills
 * every lane, loadLaneVariation fills one lane (optionally only round robin 0), and
 * runRoundRobinLoader, on the loader thread, adds the missing later round robins. Lane state lives
 * under lock. Each change to a lane bumps its generation, and a load publishes only while the
 * generation it took is still current. Old groups and replaced samples are freed outside the lock.
 */
#include "samples/SampleManager.h"

#include "samples/RRLoaderThread.h"

#include "BinaryData.h"

#include <algorithm>

namespace
{
void logLine (const juce::String& line)
{
    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog (line);
}

/** The lane folder and variation tokens of an entry name, when it has at least three tokens. */
bool splitFolderTokens (const juce::String& name, juce::String& laneFolder, juce::String& variation)
{
    // A name like "A/B/c" yields folder "A" and variation "B"; "A/B" yields false and leaves both
    // outputs untouched.
    const int first = name.indexOfChar ('/');
    if (first < 0)
        return false;

    const int second = name.indexOfChar (first + 1, '/');
    if (second < 0)
        return false;

    laneFolder = name.substring (0, first);
    variation = name.substring (first + 1, second);
    return true;
}

bool feedsLane (const juce::String& laneFolder, int lane)
{
    // A prefix match, so one folder name can feed every lane whose prefix it starts with.
    return laneFolder.startsWith (LANE_FOLDER_PREFIXES[lane]);
}

/** How many lanes before this one are fed from the same folder. */
int lanePositionInFolder (int lane)
{
    // For example, if lanes 3 and 4 share a prefix, lane 3 gets 0 and lane 4 gets 1.
    int position = 0;
    for (int earlier = 0; earlier < lane; ++earlier)
        if (LANE_FOLDER_PREFIXES[earlier] == LANE_FOLDER_PREFIXES[lane])
            ++position;
    return position;
}

bool lessIgnoringCase (const juce::String& a, const juce::String& b)
{
    return a.compareIgnoreCase (b) < 0;
}

juce::uint64 bytesOf (const std::vector<SampleManager::ArticulationGroup>& groups)
{
    juce::uint64 total = 0;
    // Only filled slots count, each with the bytes recorded when it was created.
    for (const auto& group : groups)
        for (const auto& layer : group.slots)
            for (const auto& slot : layer)
                if (slot.sound != nullptr)
                    total += slot.loadedBytes;
    return total;
}

/** The highest filled layer and round robin of a group, each + 1 and at least 1. */
void countFilledSlots (const SampleManager::ArticulationGroup& group, int& layers, int& roundRobins)
{
    // A group with nothing filled still reports one layer and one round robin.
    layers = 1;
    roundRobins = 1;
    for (int layer = 0; layer < SampleManager::maxVelocityLayers; ++layer)
        for (int rr = 0; rr < SampleManager::maxRoundRobins; ++rr)
            if (group.slots[layer][rr].sound != nullptr)
            {
                layers = std::max (layers, layer + 1);
                roundRobins = std::max (roundRobins, rr + 1);
            }
}

/** The nearest filled round robin of a layer to rr (the lower one first on a tie); -1 when the
    layer is empty. */
int nearestFilledRoundRobin (const SampleManager::ArticulationGroup& group, int layer, int rr) noexcept
{
    // For example, with rr 2 and only round robins 0 and 4 filled, distance 2 checks 0 first and
    // returns it.
    for (int distance = 0; distance < SampleManager::maxRoundRobins; ++distance)
    {
        if (rr - distance >= 0 && group.slots[layer][rr - distance].sound != nullptr)
            return rr - distance;
        if (distance > 0 && rr + distance < SampleManager::maxRoundRobins
            && group.slots[layer][rr + distance].sound != nullptr)
            return rr + distance;
    }
    return -1;
}
} // namespace

//==============================================================================
SampleManager::SampleManager (StreamingManager* streamingManagerToUse)
    : streamingManager (streamingManagerToUse)
{
    // Default callbacks stay in place until the owner replaces them.
    getSampleStartOffsetMs = [] { return 95; };
    getVelocityLayerBounds = [] (const juce::String&, const juce::String&, const juce::String&)
    {
        return LayerBounds { 25, 51, 76, 101, 127 };
    };
    hasCustomVelocityLayers = [] (const juce::String&, const juce::String&, const juce::String&)
    {
        return false;
    };

    loadSampleNameMappings();
}

SampleManager::~SampleManager()
{
    stopRoundRobinLoading();
    roundRobinLoader.reset();
}

//==============================================================================
void SampleManager::loadSampleNameMappings()
{
    loadSampleNameMappings (juce::String::fromUTF8 (BinaryData::sample_names_tsv, BinaryData::sample_names_tsvSize));
}

void SampleManager::loadSampleNameMappings (const juce::String& tsvText)
{
    sampleDisplayNames.clear();
    variationOrder.clear();

    int kept = 0;
    // Each accepted line gives a display name before its first tab and a folder name after it; any
    // further columns are ignored.
    for (const auto& rawLine : juce::StringArray::fromTokens (tsvText, "\n", ""))
    {
        const auto line = rawLine.trimCharactersAtEnd ("\r");
        const auto trimmed = line.trimStart();
        if (trimmed.isEmpty() || trimmed.startsWithChar ('#'))
            continue;

        const int tab = line.indexOfChar ('\t');
        if (tab < 0)
            continue;

        const auto displayName = line.substring (0, tab).trim();
        const auto folder = line.substring (tab + 1).upToFirstOccurrenceOf ("\t", false, false).trim();
        if (folder.isEmpty())
            continue;

        // A folder named twice keeps the later line's name and position. Because kept counts every
        // accepted line, positions can skip numbers.
        sampleDisplayNames[folder] = displayName;
        variationOrder[folder] = kept++;
    }

    logLine ("Loaded " + juce::String ((int) sampleDisplayNames.size()) + " sample name mappings");
}

juce::String SampleManager::getSampleDisplayName (const juce::String& folderName) const
{
    const auto found = sampleDisplayNames.find (folderName);
    // A folder with no mapping shows its own name.
    return found != sampleDisplayNames.end() ? found->second : folderName;
}

//==============================================================================
bool SampleManager::shouldStopLoading (const std::atomic<bool>* stopFlag) const
{
    // Without a flag, only an exit request to the current JUCE thread stops a load.
    return (stopFlag != nullptr && stopFlag->load()) || juce::Thread::currentThreadShouldExit();
}

SampleManager::LoadedSample SampleManager::createLoadedSample (const std::shared_ptr<SamplePackReader>& pack,
                                                               const juce::String& entryName)
{
    LoadedSample loaded;
    // Without a streaming manager or pack the result has no sound, and callers store it as an
    // empty slot.
    if (streamingManager == nullptr || pack == nullptr)
        return loaded;

    auto sound = streamingManager->createSound (pack, entryName);
    if (sound == nullptr)
        return loaded;

    const int offsetMs = getSampleStartOffsetMs ? getSampleStartOffsetMs() : 95;
    // Preloads as many frames as the start offset covers; for example, 95 ms at 44100 Hz is 4189
    // frames.
    sound->preload ((juce::int64) (offsetMs * 0.001 * sound->getSampleRate()));

    loaded.sampleRate = sound->getSampleRate();
    loaded.numFrames = sound->getNumFrames();
    // Only block 0 is counted: channels times samples times four bytes.
    if (auto block = sound->getBlock (0))
        loaded.loadedBytes = (juce::uint64) block->samples.getNumChannels()
                             * (juce::uint64) block->samples.getNumSamples() * sizeof (float);
    loaded.sound = std::move (sound);
    return loaded;
}

void SampleManager::installSample (ArticulationGroup& group, int layer, int roundRobin, LoadedSample&& sample,
                                   std::vector<LoadedSample>& released)
{
    auto& slot = group.slots[layer][roundRobin];
    // The byte total is updated for both the old and new sample before the swap. The old sample
    // goes into released, so the caller frees it after unlocking.
    if (slot.sound != nullptr)
        loadedBytes -= slot.loadedBytes;
    if (sample.sound != nullptr)
        loadedBytes += sample.loadedBytes;

    released.push_back (std::move (slot));
    slot = std::move (sample);
}

void SampleManager::releaseGroups (std::vector<ArticulationGroup>& groups)
{
    // The bytes are subtracted before the groups are dropped; callers pass groups already taken
    // out of a lane.
    loadedBytes -= bytesOf (groups);
    groups.clear();
}

//==============================================================================
void SampleManager::loadFromPacks (const PackList& newPacks)
{
    // An empty list leaves every lane and the pack list as they are.
    if (newPacks.empty())
        return;

    loadProgress = 0.0f;

    juce::String requested[numLanes];
    juce::uint32 generations[numLanes] {};
    std::vector<ArticulationGroup> oldGroups[numLanes];
    {
        // Under the lock, each lane's requested variation is kept, the lane is emptied and its
        // generation bumped. Any later change to a lane bumps it again and stops this load from
        // publishing there.
        const juce::ScopedLock sl (lock);
        packs = newPacks;
        for (int lane = 0; lane < numLanes; ++lane)
        {
            auto& slot = lanes[lane];
            requested[lane] = slot.variationName;
            slot.variationName = {};
            std::swap (oldGroups[lane], slot.groups);
            generations[lane] = ++slot.generation;
        }
    }

    // Old sounds are let go outside the lock.
    for (auto& groups : oldGroups)
        releaseGroups (groups);

    if (juce::Logger::getCurrentLogger() != nullptr)
    {
        size_t totalEntries = 0;
        for (const auto& pack : newPacks)
            if (pack != nullptr && pack->isReady())
                totalEntries += pack->getEntries().size();

        logLine ("Loading samples from " + juce::String ((int) newPacks.size()) + " pack(s) with "
                 + juce::String ((juce::int64) totalEntries) + " total entries");
    }

    struct Record
    {
        int layer, roundRobin;
        juce::String entryName;
        std::shared_ptr<SamplePackReader> pack;
    };
    using ArticulationIndex = std::map<juce::String, std::vector<Record>>;
    // For each lane, entries are indexed by variation, then articulation; the map orders
    // variations by the string's own comparison.
    std::map<juce::String, ArticulationIndex> index[numLanes];

    for (const auto& pack : newPacks)
    {
        if (pack == nullptr || ! pack->isReady())
            continue;

        for (const auto& entry : pack->getEntries())
        {
            // Stopping here leaves every lane empty, and loadProgress never reaches 1.
            if (shouldStopLoading (nullptr))
                return;

            const auto parsed = parseEntryName (entry.name);
            if (! parsed.has_value())
                continue;

            // One entry can feed several lanes.
            for (int lane = 0; lane < numLanes; ++lane)
                if (feedsLane (parsed->laneFolder, lane))
                    index[lane][parsed->variation][parsed->articulation]
                        .push_back ({ parsed->velocityLayer, parsed->roundRobin, entry.name, pack });
        }
    }

    loadedSoundCount = 0;

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto& variations = index[lane];
        if (variations.empty())
            continue;

        // Lanes that share a folder (the two toms, the three percussion lanes) each start on a
        // drum of their own: the second lane of a folder takes its second variation, and so on.
        auto chosen = variations.begin();
        // For example, with variations A, B and C, a lane at folder position 1 starts on B, and
        // one at position 3 wraps around to A.
        std::advance (chosen, lanePositionInFolder (lane) % (int) variations.size());
        // A variation named before the load wins over the folder default when the pack has it.
        if (requested[lane].isNotEmpty())
        {
            const auto found = variations.find (requested[lane]);
            if (found != variations.end())
            {
                chosen = found;
                logLine ("Lane " + juce::String (lane) + ": using pre-requested variation \"" + requested[lane] + "\"");
            }
            else
            {
                logLine ("Lane " + juce::String (lane) + ": pre-requested variation \"" + requested[lane]
                         + "\" not found, using default");
            }
        }

        const auto& articulations = chosen->second;
        std::vector<juce::String> names;
        for (const auto& item : articulations)
            names.push_back (item.first);
        // Case-insensitive order fixes the articulation indices that triggers use: "b" and "A"
        // become "A", "b".
        std::stable_sort (names.begin(), names.end(), lessIgnoringCase);

        std::vector<ArticulationGroup> groups (names.size());
        std::vector<LoadedSample> replaced;
        for (size_t g = 0; g < names.size(); ++g)
        {
            auto& group = groups[g];
            group.articulation = names[g];

            int highestLayer = 0, highestRoundRobin = 0;
            // A second record for the same layer and round robin replaces the first, and
            // loadedSoundCount counts both.
            for (const auto& record : articulations.at (names[g]))
            {
                if (shouldStopLoading (nullptr))
                    return;

                auto& slot = group.slots[record.layer][record.roundRobin];
                replaced.push_back (std::move (slot));
                slot = createLoadedSample (record.pack, record.entryName);
                ++loadedSoundCount;
                highestLayer = std::max (highestLayer, record.layer);
                highestRoundRobin = std::max (highestRoundRobin, record.roundRobin);
            }

            // The counts follow the highest indices seen, not the filled slots; holes are handled
            // at trigger time.
            group.numRoundRobins = highestRoundRobin + 1;
            group.numVelocityLayers = highestLayer + 1;
        }

        std::vector<ArticulationGroup> unpublished;
        {
            const juce::ScopedLock sl (lock);
            auto& slot = lanes[lane];
            // A variation picked while this load ran wins over the one chosen here.
            if (slot.generation == generations[lane])
            {
                slot.variationName = chosen->first;
                std::swap (slot.groups, groups);
                ++slot.generation;
                // Bytes are added only for groups that are published.
                loadedBytes += bytesOf (slot.groups);
            }
            else
            {
                std::swap (unpublished, groups);
            }
        }
        // Groups that lost the race are freed outside the lock; the replaced samples are freed
        // when the loop iteration ends.
        unpublished.clear();
        groups.clear();

        // Progress follows the lane index: after lane 4 it is 0.5. Lanes with no variations do not
        // move it.
        loadProgress = (float) (lane + 1) * 0.1f;
        logLine ("Loaded lane " + juce::String (lane) + " variation: " + chosen->first + " with "
                 + juce::String ((int) names.size()) + " articulations");
    }

    loadProgress = 1.0f;
    logLine ("Pack loading complete: " + juce::String (loadedSoundCount.load()) + " samples from "
             + juce::String ((int) newPacks.size()) + " pack(s)");
}

//==============================================================================
SampleManager::PackList SampleManager::getPacks() const
{
    const juce::ScopedLock sl (lock);
    return packs;
}

juce::StringArray SampleManager::getVariationNames (int lane) const
{
    juce::StringArray names;
    if (! juce::isPositiveAndBelow (lane, numLanes))
        return names;

    for (const auto& pack : getPacks())
    {
        if (pack == nullptr || ! pack->isReady())
            continue;

        for (const auto& entry : pack->getEntries())
        {
            juce::String laneFolder, variation;
            // Only the first two tokens are read here, without parseEntryName, so the list can
            // include variations that a load would skip.
            if (splitFolderTokens (entry.name, laneFolder, variation) && feedsLane (laneFolder, lane))
                names.addIfNotAlreadyThere (variation);
        }
    }

    std::stable_sort (names.begin(), names.end(),
                      [this] (const juce::String& a, const juce::String& b) { return variationOrderLess (a, b); });
    return names;
}

bool SampleManager::variationOrderLess (const juce::String& a, const juce::String& b) const
{
    const auto positionA = variationOrder.find (a);
    const auto positionB = variationOrder.find (b);
    const bool hasA = positionA != variationOrder.end();
    const bool hasB = positionB != variationOrder.end();

    // For example, with mapped A at 0 and B at 3 and unmapped "y" and "X", the order is A, B, X,
    // y.
    if (hasA && hasB)
        return positionA->second < positionB->second;
    if (hasA != hasB)
        return hasA;
    return a.compareIgnoreCase (b) < 0;
}

int SampleManager::getVariationIndex (int lane) const
{
    if (! juce::isPositiveAndBelow (lane, numLanes))
        return -1;

    const auto name = getLaneVariationName (lane);
    if (name.isEmpty())
        return -1;

    // Returns -1 when the lane's name is not among the variations the packs offer now.
    return getVariationNames (lane).indexOf (name);
}

juce::String SampleManager::getLaneVariationName (int lane) const
{
    if (! juce::isPositiveAndBelow (lane, numLanes))
        return {};

    const juce::ScopedLock sl (lock);
    return lanes[lane].variationName;
}

void SampleManager::setLaneVariationName (int lane, const juce::String& variation)
{
    if (! juce::isPositiveAndBelow (lane, numLanes))
        return;

    std::vector<ArticulationGroup> oldGroups;
    {
        const juce::ScopedLock sl (lock);
        auto& slot = lanes[lane];
        // The lane is left empty and nothing is loaded here. A following loadLaneVariation with
        // this name does load, because its early return needs non-empty groups.
        slot.variationName = variation;
        std::swap (oldGroups, slot.groups);
        ++slot.generation;
    }
    releaseGroups (oldGroups);
}

std::array<juce::String, SampleManager::numLanes> SampleManager::getLaneVariationNames() const
{
    std::array<juce::String, numLanes> names;
    const juce::ScopedLock sl (lock);

    for (int lane = 0; lane < numLanes; ++lane)
        names[(size_t) lane] = lanes[lane].variationName;

    return names;
}

//==============================================================================
bool SampleManager::loadLaneVariation (int lane, const juce::String& variation, bool firstRoundRobinOnly)
{
    if (! juce::isPositiveAndBelow (lane, numLanes))
        return false;

    PackList packSnapshot;
    juce::uint32 generation = 0;
    std::vector<ArticulationGroup> oldGroups;
    {
        const juce::ScopedLock sl (lock);
        auto& slot = lanes[lane];
        // The same variation, already loaded, is a success with nothing done.
        if (variation == slot.variationName && ! slot.groups.empty())
            return true;

        // The name is stored even when there are no packs and false is returned.
        slot.variationName = variation;
        if (packs.empty())
            return false;

        packSnapshot = packs;
        std::swap (oldGroups, slot.groups);
        generation = ++slot.generation;
    }
    releaseGroups (oldGroups);

    struct Job
    {
        juce::String articulation;
        int layer, roundRobin;
        juce::String entryName;
        std::shared_ptr<SamplePackReader> pack;
    };
    std::vector<Job> jobs;
    std::vector<juce::String> articulationNames;

    for (const auto& pack : packSnapshot)
    {
        if (pack == nullptr || ! pack->isReady())
            continue;

        for (const auto& entry : pack->getEntries())
        {
            if (shouldStopLoading (nullptr))
                return false;

            const auto parsed = parseEntryName (entry.name);
            if (! parsed.has_value() || ! feedsLane (parsed->laneFolder, lane) || parsed->variation != variation)
                continue;
            if (firstRoundRobinOnly && parsed->roundRobin != 0)
                continue;

            jobs.push_back ({ parsed->articulation, parsed->velocityLayer, parsed->roundRobin, entry.name, pack });
            // Keeps each articulation once, in first-seen order, before the sort.
            if (std::find (articulationNames.begin(), articulationNames.end(), parsed->articulation) == articulationNames.end())
                articulationNames.push_back (parsed->articulation);
        }
    }

    // With no matching entries the lane stays empty, holding the new name.
    if (jobs.empty())
        return false;

    std::stable_sort (articulationNames.begin(), articulationNames.end(), lessIgnoringCase);

    {
        std::vector<ArticulationGroup> groups (articulationNames.size());
        for (size_t g = 0; g < groups.size(); ++g)
        {
            groups[g].articulation = articulationNames[g];
            groups[g].nextRoundRobin = 0;
            // The empty grid is published at full size so triggers during the load can use any
            // layer and fall back to the nearest filled slot.
            groups[g].numRoundRobins = maxRoundRobins;
            groups[g].numVelocityLayers = maxVelocityLayers;
        }

        const juce::ScopedLock sl (lock);
        auto& slot = lanes[lane];
        // Gives up if the lane changed while the entries were scanned.
        if (slot.generation != generation)
            return false;
        std::swap (slot.groups, groups); // the lane was emptied above, so nothing is released here
    }

    int created = 0;
    std::vector<LoadedSample> released;
    for (const auto& job : jobs)
    {
        if (shouldStopLoading (nullptr))
            break;

        // The articulation is always present, since each job's articulation was added to the list.
        const auto groupIndex = (size_t) std::distance (articulationNames.begin(),
                                                        std::find (articulationNames.begin(), articulationNames.end(),
                                                                   job.articulation));
        // Sounds are created and preloaded outside the lock; only the install takes it.
        auto sample = createLoadedSample (job.pack, job.entryName);
        ++created;

        {
            const juce::ScopedLock sl (lock);
            auto& slot = lanes[lane];
            // Another load of this lane started meanwhile: its sounds must not mix with ours.
            if (slot.generation != generation)
                return false;

            installSample (slot.groups[groupIndex], job.layer, job.roundRobin, std::move (sample), released);
        }
        // The sample that the install displaced is freed outside the lock.
        released.clear();
    }

    {
        const juce::ScopedLock sl (lock);
        auto& slot = lanes[lane];
        if (slot.generation == generation)
        {
            // Once loading finishes, the full-size counts shrink to the highest filled layer and
            // round robin.
            for (auto& group : slot.groups)
            {
                int layers = 1, roundRobins = 1;
                countFilledSlots (group, layers, roundRobins);
                group.numVelocityLayers = layers;
                group.numRoundRobins = roundRobins;
            }
        }
    }

    // True when at least one sample was created, even if a stop request cut the loop short.
    return created > 0;
}

//==============================================================================
int SampleManager::getNumArticulations (int lane) const
{
    if (! juce::isPositiveAndBelow (lane, numLanes))
        return 0;

    // A try-lock keeps the caller from waiting; when the lock is busy this reports 0.
    const juce::ScopedTryLock stl (lock);
    if (! stl.isLocked())
        return 0;

    return (int) lanes[lane].groups.size();
}

SampleRef SampleManager::getSampleForTrigger (int lane, int articulationIndex, int velocity)
{
    SampleRef ref;
    if (! juce::isPositiveAndBelow (lane, numLanes))
        return ref;

    const juce::ScopedTryLock stl (lock);
    // When the lock is busy the trigger gets an empty reference, which trigger treats as no hit.
    if (! stl.isLocked())
        return ref;

    auto& slot = lanes[lane];
    if (articulationIndex < 0 || articulationIndex >= (int) slot.groups.size())
        return ref;

    auto& group = slot.groups[(size_t) articulationIndex];
    const int numLayers = juce::jlimit (1, maxVelocityLayers, group.numVelocityLayers.load());
    const auto& key = group.articulation.isEmpty() ? defaultArticulationKey : group.articulation;
    const auto& laneFolder = LANE_FOLDER_PREFIXES[lane];

    int layer = 0;
    // With custom bounds {25, 51, 76, 101, 127}, velocity 60 falls in layer 2.
    if (hasCustomVelocityLayers && hasCustomVelocityLayers (laneFolder, slot.variationName, key))
    {
        const auto bounds = getVelocityLayerBounds ? getVelocityLayerBounds (laneFolder, slot.variationName, key)
                                                   : LayerBounds { 25, 51, 76, 101, 127 };
        layer = velocity <= bounds[0] ? 0
              : velocity <= bounds[1] ? 1
              : velocity <= bounds[2] ? 2
              : velocity <= bounds[3] ? 3
                                      : 4;
    }
    else
    {
        // Otherwise layers split 0 to 127 evenly: velocity 100 with 3 layers gives 300 / 128 = 2,
        // and 127 with 5 layers gives 4.
        layer = velocity * numLayers / 128;
    }
    // Clamping also covers custom bounds that point past the group's layers, and out-of-range
    // velocities.
    layer = juce::jlimit (0, numLayers - 1, layer);

    const int numRoundRobins = juce::jlimit (1, maxRoundRobins, group.numRoundRobins.load());
    // abs and modulo keep the counter in range after the count shrinks: next 4 with 3 round robins
    // picks 1.
    const int roundRobin = std::abs (group.nextRoundRobin) % numRoundRobins;
    // The counter advances even when the pick below falls back to another slot.
    group.nextRoundRobin = (roundRobin + 1) % numRoundRobins;

    // A hole in the grid (a round robin or layer still loading, or absent from the pack) plays
    // the nearest filled round robin of the layer, else the nearest filled layer.
    int chosenLayer = layer;
    int chosenRoundRobin = nearestFilledRoundRobin (group, layer, roundRobin);
    // Neighbouring layers are tried outward, the lower one first at each distance.
    for (int distance = 1; chosenRoundRobin < 0 && distance < maxVelocityLayers; ++distance)
    {
        for (const int candidate : { layer - distance, layer + distance })
        {
            if (! juce::isPositiveAndBelow (candidate, maxVelocityLayers))
                continue;

            chosenRoundRobin = nearestFilledRoundRobin (group, candidate, roundRobin);
            if (chosenRoundRobin >= 0)
            {
                chosenLayer = candidate;
                break;
            }
        }
    }

    // With nothing filled, the empty slot is returned, so ref.sound is null.
    if (chosenRoundRobin < 0)
    {
        chosenLayer = layer;
        chosenRoundRobin = roundRobin;
    }

    const auto& chosen = group.slots[chosenLayer][chosenRoundRobin];
    ref.sound = chosen.sound;
    ref.sampleRate = chosen.sampleRate;
    ref.numFrames = chosen.numFrames;
    ref.lane = lane;
    ref.articulation = articulationIndex;
    ref.velocityLayer = chosenLayer;
    ref.roundRobin = chosenRoundRobin;
    return ref;
}

juce::uint64 SampleManager::getLoadedBytes() const noexcept
{
    return loadedBytes.load();
}

int SampleManager::getNumFilledSlots() const
{
    const juce::ScopedTryLock stl (lock);
    if (! stl.isLocked())
        return 0;

    int count = 0;
    for (const auto& slot : lanes)
        for (const auto& group : slot.groups)
            for (const auto& layer : group.slots)
                for (const auto& sample : layer)
                    if (sample.sound != nullptr)
                        ++count;
    return count;
}

//==============================================================================
void SampleManager::loadRemainingRoundRobins()
{
    // loaderStartLock keeps starting and stopping from running at once.
    const juce::ScopedLock starter (loaderStartLock);

    // The flag tells a running loader to return; stopThread waits up to 5 seconds.
    stopRoundRobinLoader = true;
    if (roundRobinLoader != nullptr && roundRobinLoader->isThreadRunning())
        roundRobinLoader->stopThread (5000);

    stopRoundRobinLoader = false;
    auto previous = std::move (roundRobinLoader);
    // The old thread object is destroyed before a new one is made.
    previous.reset();

    roundRobinLoader = std::make_unique<RRLoaderThread> (*this);
    // The event is reset before the loader is marked running, so a waiter cannot see a stale
    // signal. A failed start finishes at once.
    roundRobinLoaderFinished.reset();
    roundRobinLoaderRunning = true;

    if (! roundRobinLoader->startThread (juce::Thread::Priority::low))
        finishRoundRobinLoader();
}

void SampleManager::stopRoundRobinLoading()
{
    const juce::ScopedLock starter (loaderStartLock);

    stopRoundRobinLoader = true;
    if (roundRobinLoader != nullptr && roundRobinLoader->isThreadRunning())
        roundRobinLoader->stopThread (5000);

    // Finishes even when no loader ran, so waiters are woken and the running flag is cleared.
    finishRoundRobinLoader();
}

void SampleManager::finishRoundRobinLoader()
{
    roundRobinLoaderRunning = false;
    roundRobinLoaderFinished.signal();
}

bool SampleManager::isRoundRobinLoaderRunning() const noexcept
{
    return roundRobinLoaderRunning.load();
}

void SampleManager::waitForRoundRobinLoader()
{
    // Returns at once when no loader runs; otherwise waits at most 10 seconds.
    if (roundRobinLoaderRunning.load())
        roundRobinLoaderFinished.wait (10000);
}

void SampleManager::runRoundRobinLoader()
{
    struct Job
    {
        std::shared_ptr<SamplePackReader> pack;
        juce::String entryName;
        int lane, group, layer, roundRobin;
        juce::String variation, articulation;
    };

    std::vector<Job> jobs;
    const auto packSnapshot = getPacks();

    for (int lane = 0; lane < numLanes; ++lane)
    {
        if (shouldStopLoading (&stopRoundRobinLoader))
            return;

        juce::String variation;
        std::vector<juce::String> articulations;
        std::vector<std::array<bool, maxVelocityLayers * maxRoundRobins>> filled;
        {
            // Snapshots the lane's variation and filled slots under the lock, so the pack scan
            // below runs without holding it.
            const juce::ScopedLock sl (lock);
            const auto& slot = lanes[lane];
            variation = slot.variationName;
            for (const auto& group : slot.groups)
            {
                articulations.push_back (group.articulation);
                auto& mask = filled.emplace_back();
                for (int layer = 0; layer < maxVelocityLayers; ++layer)
                    for (int rr = 0; rr < maxRoundRobins; ++rr)
                        mask[(size_t) (layer * maxRoundRobins + rr)] = group.slots[layer][rr].sound != nullptr;
            }
        }

        if (variation.isEmpty())
            continue;

        for (const auto& pack : packSnapshot)
        {
            if (shouldStopLoading (&stopRoundRobinLoader))
                return;
            if (pack == nullptr || ! pack->isReady())
                continue;

            for (const auto& entry : pack->getEntries())
            {
                if (shouldStopLoading (&stopRoundRobinLoader))
                    return;

                const auto parsed = parseEntryName (entry.name);
                // Only round robins 1 and up are taken; round robin 0 comes from the first load.
                if (! parsed.has_value() || parsed->roundRobin < 1 || ! feedsLane (parsed->laneFolder, lane)
                    || parsed->variation != variation)
                    continue;

                const auto found = std::find (articulations.begin(), articulations.end(), parsed->articulation);
                if (found == articulations.end())
                    continue;

                const auto groupIndex = (size_t) std::distance (articulations.begin(), found);
                // The mask index is layer * maxRoundRobins + round robin.
                if (filled[groupIndex][(size_t) (parsed->velocityLayer * maxRoundRobins + parsed->roundRobin)])
                    continue;

                jobs.push_back ({ pack, entry.name, lane, (int) groupIndex, parsed->velocityLayer,
                                  parsed->roundRobin, variation, parsed->articulation });
            }
        }
    }

    // A stable sort by round robin loads the second round robins of every lane before any third,
    // and keeps lane order within each round robin.
    std::stable_sort (jobs.begin(), jobs.end(),
                      [] (const Job& a, const Job& b) { return a.roundRobin < b.roundRobin; });

    std::vector<LoadedSample> released;
    for (auto& job : jobs)
    {
        if (shouldStopLoading (&stopRoundRobinLoader))
            return;

        auto sample = createLoadedSample (job.pack, job.entryName);
        {
            const juce::ScopedLock sl (lock);
            auto& slot = lanes[job.lane];
            // Re-checks under the lock: a changed variation or articulation, a missing group, or a
            // filled slot drops this sample.
            if (slot.variationName == job.variation && job.group < (int) slot.groups.size())
            {
                auto& group = slot.groups[(size_t) job.group];
                if (group.articulation == job.articulation && group.slots[job.layer][job.roundRobin].sound == nullptr)
                {
                    installSample (group, job.layer, job.roundRobin, std::move (sample), released);
                    // The counts only grow, so they cover the newly filled slot.
                    if (group.numRoundRobins.load() < job.roundRobin + 1)
                        group.numRoundRobins = job.roundRobin + 1;
                    if (group.numVelocityLayers.load() < job.layer + 1)
                        group.numVelocityLayers = job.layer + 1;
                }
            }
        }
        // The displaced empty slot is freed outside the lock.
        released.clear();
        sample = {}; // a sound that was not installed is released here, outside the lock
    }
}
