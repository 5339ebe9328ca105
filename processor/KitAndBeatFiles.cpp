#include "processor/PluginProcessor.h"

#include "library/BeatElement.h"
#include "library/KitFile.h"
#include "library/LibraryNames.h"
#include "library/LibraryXml.h"
#include "library/ParameterApplying.h"

// Saving kits and beats from the processor's state, loading a kit's variations, and what the
// beat reading rules do to the processor.

namespace
{
const juce::String missingKitSuffix { " (missing)" };

juce::String laneParameterId (const char* prefix, int lane)
{
    return juce::String (prefix) + juce::String (lane);
}

/** Each lane's sound values, output and variation as a kit or beat records them. */
std::array<LaneDetails, KitFile::numLanes> captureLaneDetails (const PluginProcessor& processor)
{
    std::array<LaneDetails, KitFile::numLanes> lanes;

    // All ten names are copied in one hold of the sample manager's lock, so the saved kit holds
    // the lanes as they were at one moment even while a load job replaces them.
    const auto variations = processor.sampleManager.getLaneVariationNames();
    static_assert (std::tuple_size_v<decltype (variations)> == KitFile::numLanes);

    for (int lane = 0; lane < KitFile::numLanes; ++lane)
    {
        auto& details = lanes[(size_t) lane];
        details.lane = lane;

        for (int i = 0; i < numLaneValueAttributes; ++i)
            if (auto* raw = processor.parameters.getRawParameterValue (laneParameterId (LANE_VALUE_ATTRIBUTES[i].parameterPrefix, lane)))
                details.values[i] = (double) raw->load();

        details.output = processor.outputRouting[lane].load();
        details.variation = variations[(size_t) lane];
    }

    return lanes;
}

double rawValue (const PluginProcessor& processor, const char* id)
{
    if (auto* raw = processor.parameters.getRawParameterValue (id))
        return (double) raw->load();

    return 0.0;
}

BeatSoundDesign captureSoundDesign (const PluginProcessor& processor)
{
    BeatSoundDesign sound;

    for (int i = 0; i < BeatSoundDesign::numMacros; ++i)
        sound.macros[i] = rawValue (processor, SOUND_DESIGN_PARAMETERS[i]);

    sound.reverbType = (int) rawValue (processor, "reverbType");

    const auto& impulseResponses = processor.getImpulseResponses();
    if (juce::isPositiveAndBelow (sound.reverbType, (int) impulseResponses.size()))
        sound.reverbIRName = impulseResponses[(size_t) sound.reverbType].displayName;

    sound.swingAmount = rawValue (processor, "swing");
    sound.swingDivision = processor.swingDivision;
    sound.playbackSpeed = (double) (float) processor.playbackSpeed;
    return sound;
}

bool prepareFolders (const juce::File& libraryFolder, const juce::File& file)
{
    // A folder that cannot be made shows up as the failed write that follows.
    libraryFolder.createDirectory();
    file.getParentDirectory().createDirectory();
    return true;
}
} // namespace

bool PluginProcessor::saveKitAs (const juce::String& name)
{
    const auto kitsFolder = getKitsFolder();
    const auto target = LibraryNames::resolveSaveTarget (kitsFolder, name, "User Kits/", LibraryNames::kitExtension);

    if (target.file == juce::File())
        return false;

    prepareFolders (kitsFolder, target.file);

    const auto kit = KitFile::create (target.leafName, captureLaneDetails (*this));

    if (! LibraryXml::writeFile (*kit, target.file))
        return false;

    {
        const juce::ScopedLock lock (snapshotLock);
        kitName = target.libraryName;
        kitFile = target.file;
    }

    kitModified = false;
    captureKitReference();
    notifyStateListeners (samples);
    return true;
}

bool PluginProcessor::loadKit (const juce::String& name)
{
    const auto kitsFolder = getKitsFolder();
    const auto file = findKitFile (kitsFolder, name);

    if (file == juce::File() || ! file.existsAsFile())
        return false;

    const auto kit = LibraryXml::parseFile (file);

    if (kit == nullptr)
        return false;

    // The synchronous beat load calls this while it applies a beat itself: the flag goes back
    // to what it was, so the editor keeps away from the modified flags until the beat is done.
    const auto wasApplyingPreset = applyingPreset.exchange (true);

    for (const auto& lane : KitFile::readLanes (*kit))
        if (lane.variation.isNotEmpty())
            sampleManager.loadLaneVariation (lane.lane, lane.variation, true);

    {
        const juce::ScopedLock lock (snapshotLock);
        kitName = LibraryNames::nameOfFile (file, kitsFolder, juce::String (LibraryNames::kitExtension).length());
        kitFile = file;
    }

    kitModified = false;
    captureKitReference();
    applyingPreset = wasApplyingPreset;
    notifyStateListeners (samples);
    sampleManager.loadRemainingRoundRobins();
    return true;
}

bool PluginProcessor::saveBeatAs (const juce::String& name)
{
    const auto beatsFolder = getBeatsFolder();
    const auto target = LibraryNames::resolveSaveTarget (beatsFolder, name, "User Beats/", LibraryNames::beatExtension);

    if (target.file == juce::File())
        return false;

    prepareFolders (beatsFolder, target.file);

    // About 90 kB: kept off the message thread's stack.
    auto beat = std::make_unique<BeatData>();
    beat->name = name;

    {
        const juce::ScopedLock lock (snapshotLock);
        beat->kit = kitName.endsWith (missingKitSuffix) ? kitName.dropLastCharacters (missingKitSuffix.length()) : kitName;
    }

    beat->soundDesign = captureSoundDesign (*this);

    const auto lanes = captureLaneDetails (*this);
    beat->drumDetails.emplace (lanes.begin(), lanes.end());

    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            beat->pattern.bars[bar][lane] = patterns[bar][lane];

    if (! LibraryXml::writeFile (*BeatElement::create (*beat), target.file))
        return false;

    {
        const juce::ScopedLock lock (snapshotLock);
        beatName = target.libraryName;
        beatFile = target.file;
    }

    // The kit's flag and reference stay: the kit still differs from its own file (only saving
    // the kit clears them).
    beatModified = false;
    captureBeatSnapshot();
    notifyStateListeners (everything);
    return true;
}

int PluginProcessor::findBeatReverbType (const BeatSoundDesign& sound) const
{
    if (sound.reverbIRName.isNotEmpty())
    {
        const auto index = findImpulseResponse (impulseResponses, sound.reverbIRName);

        if (index >= 0)
            return index;
    }

    return sound.reverbType;
}

void PluginProcessor::applyBeatSoundDesign (const BeatSoundDesign& sound)
{
    for (int i = 0; i < BeatSoundDesign::numMacros; ++i)
        if (auto* parameter = parameters.getParameter (SOUND_DESIGN_PARAMETERS[i]))
            ParameterApplying::setClamped (*parameter, sound.macros[i]);

    if (auto* parameter = parameters.getParameter ("reverbType"))
        ParameterApplying::setClamped (*parameter, (double) findBeatReverbType (sound));

    setSwing ((float) juce::jlimit (0.0, 1.0, sound.swingAmount));
    swingDivision = sound.swingDivision;
    playbackSpeed = (float) juce::jlimit (0.5, 2.0, sound.playbackSpeed);
}

void PluginProcessor::applyBeatLaneValues (const LaneDetails& lane)
{
    if (! PatternStore::isValidLane (lane.lane))
        return;

    for (int i = 0; i < numLaneValueAttributes; ++i)
        if (auto* parameter = parameters.getParameter (laneParameterId (LANE_VALUE_ATTRIBUTES[i].parameterPrefix, lane.lane)))
            ParameterApplying::setSnapped (*parameter, lane.values[i]);
}

void PluginProcessor::applyBeatPattern (const BeatPattern& pattern)
{
    // Lane by lane from a pattern read in full beforehand: the audio thread never meets a lane
    // that is reset but not yet filled.
    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            patterns[bar][lane] = pattern.bars[bar][lane];
}
