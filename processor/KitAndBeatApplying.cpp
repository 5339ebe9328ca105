/*
 * Applies library kits and beats to the processor, either as a background job or synchronously for
 * the start-up state. The asynchronous path splits in two: the calling thread remembers the
 * current names, shows the new ones at once and starts a job. The job takes applyLock, gives up
 * and puts the old names back when restoreGeneration moved since the request, and otherwise
 * applies parameters, pattern and names under stateLock. It then loads lane samples one by one
 * outside that lock, clearing each lane's bit in lanesAwaitingLoad. Where stateLock and
 * snapshotLock are both held, stateLock is taken first.
 */
#include "processor/PluginProcessor.h"

#include "library/BeatElement.h"
#include "library/KitFile.h"
#include "library/LibraryNames.h"
#include "library/LibraryXml.h"
#include "library/ParameterApplying.h"
#include "processor/BackgroundLoadThread.h"

#include <cmath>
#include <optional>

// Applying kits and beats: the asynchronous loads with their jobs on "VORN Load", the
// synchronous beat load of the start-up state, and the snapshot correction for locked sections.

namespace
{
// Appended to the kit text whenever the named kit file is absent or does not parse, in both the
// kit and the beat path.
const juce::String missingKitSuffix { " (missing)" };

/** Snapshot values closer than this to the file's count as the file's. */
constexpr double lockedSectionTolerance = 0.01;

// Writes only while a logger is installed; callers check the same thing before building their
// strings, so timing logs cost nothing without one.
void logLine (const juce::String& line)
{
    if (juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog (line);
}

// Only differences of these readings are used, for the load timings in the log.
double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}

// One decimal place: 12.345 ms becomes "12.3".
juce::String milliseconds (double ms)
{
    return juce::String (ms, 1);
}

/** Posted at the end of every job; reaches the processor only while it still exists. */
class HostStateChangedMessage : public juce::CallbackMessage
{
public:
    // Holds a weak reference, so a message delivered after the processor is gone does nothing.
    explicit HostStateChangedMessage (juce::WeakReference<PluginProcessor> target) : processor (std::move (target)) {}

    // Runs from the message queue, not on the load job's thread that posted it.
    void messageCallback() override
    {
        if (auto* p = processor.get())
            p->notifyHostStateChanged();
    }

private:
    juce::WeakReference<PluginProcessor> processor;
};

/** The kit a beat names, as both beat loaders read it. A kit that is missing or does not parse
    counts as missing. */
struct BeatKit
{
    // Set only when the file exists; with readable still false it means the file exists but did
    // not parse.
    juce::File file;
    bool readable = false;

    /** Per lane the variation the kit gives it (the last readable Lane of that index with a
        variation wins, as when the lanes are applied in document order); empty where the kit
        names none. */
    juce::String variations[PatternStore::numLanes];
};

// Example: a kit with a Lane 2 of variation "A" followed later by a Lane 2 of "B" leaves
// variations[2] as "B". A default File from findKitFile means no kit was found.
BeatKit readBeatKit (const juce::String& kitText)
{
    BeatKit kit;
    const auto file = PluginProcessor::findKitFile (PluginProcessor::getKitsFolder(), kitText);

    if (file == juce::File() || ! file.existsAsFile())
        return kit;

    kit.file = file;

    if (const auto xml = LibraryXml::parseFile (file))
    {
        kit.readable = true;

        for (const auto& lane : KitFile::readLanes (*xml))
            if (lane.variation.isNotEmpty())
                kit.variations[lane.lane] = lane.variation;
    }

    return kit;
}

/** The file's value when the kept value differs from it by the tolerance or more. */
float fileValueWhereDifferent (float kept, double file)
{
    // Example: kept 0.505 against file 0.5 differs by 0.005 and stays 0.505; kept 0.52 differs by
    // 0.02 and becomes 0.5.
    return std::abs ((double) kept - file) >= lockedSectionTolerance ? (float) file : kept;
}

// Example: with a range of 0 to 1, a file value of 1.3 becomes 1.
double clampedToRange (const juce::RangedAudioParameter& parameter, double value)
{
    const auto& range = parameter.getNormalisableRange();
    return juce::jlimit ((double) range.start, (double) range.end, value);
}
} // namespace

//==============================================================================
void PluginProcessor::setLoadProgress (float progress)
{
    // Called both from the thread that starts a load and from the job itself, so the observer runs
    // on whichever thread reports.
    sampleManager.loadProgress = progress;

    if (loadProgressObserver)
        loadProgressObserver (progress);
}

bool PluginProcessor::shouldStopApplying() const noexcept
{
    // Checked between lanes, so a job stops at shutdown or when its thread is asked to exit,
    // leaving the rest of the lanes unloaded.
    return shuttingDown.load() || juce::Thread::currentThreadShouldExit();
}

bool PluginProcessor::isSupersededByRestore (juce::uint32 generation) const noexcept
{
    // The generation is read when the load is requested; any change before the job runs means a
    // host restore came in between and the job must not apply over it.
    return restoreGeneration.load() != generation;
}

void PluginProcessor::rememberNamesBeforeLoad()
{
    const juce::ScopedLock lock (snapshotLock);
    // Taken so a superseded job can show the names and modified flags that were there before the
    // request.
    namesBeforeLoad = NamesBeforeLoad { kitName, beatName, kitFile, beatFile, kitModified.load(), beatModified.load() };
}

void PluginProcessor::putBackNamesBeforeLoad()
{
    // Nothing to put back once a job has cleared the memory by applying, or when none was
    // remembered.
    if (! namesBeforeLoad.has_value())
        return;

    {
        const juce::ScopedLock lock (snapshotLock);
        kitName = namesBeforeLoad->kitName;
        beatName = namesBeforeLoad->beatName;
        kitFile = namesBeforeLoad->kitFile;
        beatFile = namesBeforeLoad->beatFile;
    }

    // The modified flags are atomics, so they are set outside snapshotLock.
    kitModified = namesBeforeLoad->kitModified;
    beatModified = namesBeforeLoad->beatModified;
    // Cleared so a second call does nothing.
    namesBeforeLoad.reset();
}

// Progress goes to 0 before the job exists, so the observer never sees a previous load's 1.
void PluginProcessor::startLoadJob (std::function<void()> job)
{
    setLoadProgress (0.0f);
    // Set before the job starts, so loadKitAsync and loadBeatAsync called in the meantime return
    // early and the request is dropped.
    loadingInProgress = true;

    // The next audio callback fades every sounding voice out over 128 frames.
    requestVoiceRelease();

    startBackgroundJob (std::move (job));
}

void PluginProcessor::finishLoadJob()
{
    // The message, not a direct call, tells the host: this runs on the job's thread and the host
    // is told from the message queue.
    setLoadProgress (1.0f);
    loadingInProgress = false;

    (new HostStateChangedMessage (selfReference))->post();

    // Round robins stopped at the start of a job resume here unless the processor is shutting
    // down.
    if (! shuttingDown.load())
        sampleManager.loadRemainingRoundRobins();
}

void PluginProcessor::notifyHostStateChanged()
{
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

//==============================================================================
void PluginProcessor::showKitName (const juce::String& name)
{
    // The library's own spelling of the name when the kit exists; otherwise the name as asked.
    const auto kitsFolder = getKitsFolder();
    // Looked up before snapshotLock is taken, so file access does not hold the lock.
    const auto file = findKitFile (kitsFolder, name);
    const juce::ScopedLock lock (snapshotLock);

    if (file != juce::File() && file.existsAsFile())
    {
        kitName = LibraryNames::nameOfFile (file, kitsFolder, juce::String (LibraryNames::kitExtension).length());
        kitFile = file;
    }
    else
    {
        kitName = name;
        kitFile = juce::File();
    }
}

void PluginProcessor::loadKitAsync (const juce::String& name)
{
    // A request during a load is dropped, not queued.
    if (loadingInProgress.load())
        return;

    // Read before the names change, so a restore after this point supersedes the job.
    const auto generation = restoreGeneration.load();

    {
        // Names are shown and remembered together under stateLock, so a save sees either the old
        // or the new names with their flags.
        const juce::ScopedLock state (stateLock);
        rememberNamesBeforeLoad();
        showKitName (name);
    }

    // The name and generation are captured by value; the job reads the kit file itself.
    startLoadJob ([this, name, generation] { loadKitJob (name, generation); });
}

void PluginProcessor::loadKitJob (const juce::String& name, juce::uint32 generation)
{
    // Stops background round-robin loading before waiting for applyLock; finishLoadJob restarts
    // it.
    sampleManager.stopRoundRobinLoading();
    const auto start = nowMs();

    {
        // Serialises this job with the other loaders that take applyLock, including the
        // synchronous loadBeat.
        const juce::ScopedLock applying (applyLock);

        // Superseded: nothing from the kit is applied and the names shown by loadKitAsync are
        // undone.
        if (isSupersededByRestore (generation))
        {
            const juce::ScopedLock state (stateLock);
            putBackNamesBeforeLoad();
        }
        else
        {
            const auto kitsFolder = getKitsFolder();
            const auto file = findKitFile (kitsFolder, name);
            std::unique_ptr<juce::XmlElement> kit;

            if (file != juce::File() && file.existsAsFile())
                kit = LibraryXml::parseFile (file);

            const auto parsed = nowMs();

            // Clearing namesBeforeLoad keeps the missing name from being undone later; kitModified
            // is set, and no lane changes.
            if (kit == nullptr)
            {
                // Shown like a beat's missing kit: the lanes keep their variations and the
                // reference it is measured against, so the kit counts as changed.
                {
                    const juce::ScopedLock state (stateLock);
                    namesBeforeLoad.reset();

                    {
                        const juce::ScopedLock lock (snapshotLock);
                        kitName = name + missingKitSuffix;
                        kitFile = juce::File();
                    }

                    kitModified = true;
                }

                notifyStateListeners (samples);
            }
            else
            {
                // Stays set until every lane has been tried, and is cleared before listeners are
                // told.
                applyingPreset = true;
                const auto lanes = KitFile::readLanes (*kit);

                {
                    // Every lane is named at once with the kit, so a save taken while the lanes
                    // load holds the whole kit; a lane that already plays its variation keeps
                    // its sounds.
                    const juce::ScopedLock state (stateLock);
                    namesBeforeLoad.reset();

                    for (const auto& lane : lanes)
                    {
                        // Example: a kit naming lane 3 with the variation it already has is
                        // skipped here; otherwise the lane shows the new name and bit 3 (value 8)
                        // marks it as awaiting its samples.
                        if (lane.variation.isNotEmpty() && lane.variation != getCurrentVariation (lane.lane))
                        {
                            sampleManager.setLaneVariationName (lane.lane, lane.variation);
                            lanesAwaitingLoad |= 1u << lane.lane;
                        }
                    }

                    {
                        const juce::ScopedLock lock (snapshotLock);
                        kitName = LibraryNames::nameOfFile (file, kitsFolder, juce::String (LibraryNames::kitExtension).length());
                        kitFile = file;
                    }

                    kitModified = false;
                    // Taken after the lane names are set, so the reference matches what the kit
                    // names.
                    captureKitReference();
                }

                // Samples load outside stateLock, one lane at a time. A break leaves the later
                // lanes' bits set in lanesAwaitingLoad and their names showing.
                for (const auto& lane : lanes)
                {
                    if (shouldStopApplying() || isSupersededByRestore (generation))
                        break;

                    if (lane.variation.isNotEmpty())
                    {
                        sampleManager.loadLaneVariation (lane.lane, lane.variation, true);
                        lanesAwaitingLoad &= ~(1u << lane.lane);
                    }

                    // Example: lane index 3 reports 4 / numLanes, whether or not that lane had a
                    // variation.
                    setLoadProgress ((float) (lane.lane + 1) / (float) PatternStore::numLanes);
                }

                const auto loaded = nowMs();

                applyingPreset = false;
                notifyStateListeners (samples);

                if (juce::Logger::getCurrentLogger() != nullptr)
                    logLine ("Kit load TOTAL: " + milliseconds (nowMs() - start) + "ms (xml: " + milliseconds (parsed - start)
                             + " sample: " + milliseconds (loaded - parsed) + "ms)");
            }
        }
    }

    finishLoadJob();
}

//==============================================================================
void PluginProcessor::loadBeatAsync (const juce::String& name)
{
    // Only a missing file or a running load stops the request before parsing; parsing happens on
    // the calling thread.
    const auto beatsFolder = getBeatsFolder();
    const auto file = findBeatFile (beatsFolder, name);

    if (file == juce::File() || ! file.existsAsFile() || loadingInProgress.load())
        return;

    // A shared pointer because the job is stored in a std::function, which needs a copyable
    // callable; a unique pointer could not be captured.
    std::shared_ptr<juce::XmlElement> beat (LibraryXml::parseFile (file).release());

    // A beat that does not parse changes neither names nor state.
    if (beat == nullptr)
        return;

    const auto generation = restoreGeneration.load();

    {
        const juce::ScopedLock state (stateLock);
        rememberNamesBeforeLoad();

        {
            const juce::ScopedLock lock (snapshotLock);
            beatName = LibraryNames::nameOfFile (file, beatsFolder, juce::String (LibraryNames::beatExtension).length());
            beatFile = file;
        }

        beatModified = false;

        // With the kit locked the kit name shown stays as it is.
        if (! kitLocked.load())
        {
            const auto kitText = beat->getStringAttribute ("kit");

            if (kitText.isNotEmpty())
                showKitName (kitText);
        }
    }

    applyingPreset = true;
    startLoadJob ([this, file, beat, generation] { loadBeatJob (file, beat, generation); });
}

// An unreadable kit only changes the name and sets kitModified; kitRef keeps its previous values.
void PluginProcessor::applyBeatKitNames (const juce::String& kitText, const juce::File& file, bool kitReadable,
                                         const juce::String (&kitVariations)[PatternStore::numLanes])
{
    if (! kitReadable)
    {
        {
            const juce::ScopedLock lock (snapshotLock);
            kitName = kitText + missingKitSuffix;
            kitFile = juce::File();
        }

        kitModified = true;
        return;
    }

    // The reference is what the kit leaves each lane with: its own variation where it names
    // one, the lane's present variation elsewhere.
    juce::String reference[PatternStore::numLanes];

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        reference[lane] = kitVariations[lane].isNotEmpty() ? kitVariations[lane] : getCurrentVariation (lane);

    {
        const juce::ScopedLock lock (snapshotLock);
        kitName = LibraryNames::nameOfFile (file, getKitsFolder(), juce::String (LibraryNames::kitExtension).length());
        kitFile = file;

        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            kitRef[lane] = reference[lane];
    }

    kitModified = false;
}

// paramsTime stays 0 when the job is superseded, so the total log then shows params 0.
void PluginProcessor::loadBeatJob (const juce::File& file, std::shared_ptr<juce::XmlElement> beat, juce::uint32 generation)
{
    sampleManager.stopRoundRobinLoading();
    const auto start = nowMs();
    double paramsTime = 0.0;

    {
        const juce::ScopedLock applying (applyLock);

        if (isSupersededByRestore (generation))
        {
            const juce::ScopedLock state (stateLock);
            putBackNamesBeforeLoad();
            applyingPreset = false;
        }
        else
        {
            const auto data = std::make_unique<BeatData> (BeatElement::read (*beat));
            const bool locked = kitLocked.load();
            juce::String loadVariations[PatternStore::numLanes];

            // The kit file is read before the state is locked, so a save never waits for it.
            std::optional<BeatKit> kit;

            if (! locked && data->kit.isNotEmpty())
                kit = readBeatKit (data->kit);

            {
                const juce::ScopedLock state (stateLock);
                namesBeforeLoad.reset();

                // A host state restored between the start and this point cleared the flag.
                applyingPreset = true;

                {
                    const juce::ScopedLock lock (snapshotLock);
                    beatName = LibraryNames::nameOfFile (file, getBeatsFolder(), juce::String (LibraryNames::beatExtension).length());
                    beatFile = file;
                }

                // The kit's variations go in first, so a beat's DrumDetails variation for the same
                // lane overrides them: kit lane 1 "A" with beat lane 1 "B" loads "B".
                if (kit.has_value())
                {
                    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
                        loadVariations[lane] = kit->variations[lane];

                    applyBeatKitNames (data->kit, kit->file, kit->readable, kit->variations);
                }

                if (! soundDesignLocked.load() && data->soundDesign.has_value())
                    applyBeatSoundDesign (*data->soundDesign);

                if (! locked && data->drumDetails.has_value())
                {
                    for (const auto& lane : *data->drumDetails)
                    {
                        applyBeatLaneValues (lane);

                        if (lane.variation.isNotEmpty())
                            loadVariations[lane.lane] = lane.variation;
                    }
                }

                applyBeatPattern (data->pattern);

                // Each lane shows its new variation at once and is loaded again below, even under
                // the name it already had.
                for (int lane = 0; lane < PatternStore::numLanes; ++lane)
                {
                    if (loadVariations[lane].isNotEmpty())
                    {
                        sampleManager.setLaneVariationName (lane, loadVariations[lane]);
                        lanesAwaitingLoad |= 1u << lane;
                    }
                }

                // Skipped with an unreadable kit, whose kitModified applyBeatKitNames already set
                // to true, and while the kit is locked.
                if (! locked && ! (kit.has_value() && ! kit->readable))
                    updateKitModified();

                // The snapshot is captured first, corrected for locked sections next, and only
                // then compared, so the beat's modified flag uses the corrected values.
                captureBeatSnapshot();
                applySoundDesignXml (*beat);
                updateBeatModified();

                paramsTime = nowMs() - start;

                if (juce::Logger::getCurrentLogger() != nullptr)
                    logLine ("Beat params+pattern: " + milliseconds (paramsTime)
                             + juce::String (juce::CharPointer_UTF8 ("ms \xe2\x80\x94 emitting UI state")));

                applyingPreset = false;
            }

            // Listeners are told outside stateLock, before any samples load.
            notifyStateListeners (everything);

            for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            {
                if (loadVariations[lane].isEmpty())
                    continue;

                if (shouldStopApplying() || isSupersededByRestore (generation))
                    break;

                sampleManager.loadLaneVariation (lane, loadVariations[lane], true);
                lanesAwaitingLoad &= ~(1u << lane);
                setLoadProgress ((float) (lane + 1) / (float) PatternStore::numLanes);
            }
        }
    }

    // Logged even when the job was superseded.
    if (juce::Logger::getCurrentLogger() != nullptr)
        logLine ("Beat load TOTAL: " + milliseconds (nowMs() - start) + "ms (params: " + milliseconds (paramsTime) + "ms)");

    finishLoadJob();
}

//==============================================================================
bool PluginProcessor::loadBeat (const juce::String& name)
{
    // Returns false only for a beat file that is missing or does not parse; everything else,
    // sample loading included, happens inline while holding applyLock.
    const auto beatsFolder = getBeatsFolder();
    const auto file = findBeatFile (beatsFolder, name);

    if (file == juce::File() || ! file.existsAsFile())
        return false;

    const auto beat = LibraryXml::parseFile (file);

    if (beat == nullptr)
        return false;

    const auto data = std::make_unique<BeatData> (BeatElement::read (*beat));
    const juce::ScopedLock applying (applyLock);
    const bool locked = kitLocked.load();
    bool kitMissing = false;

    applyingPreset = true;

    if (! locked && data->kit.isNotEmpty())
    {
        const auto kit = readBeatKit (data->kit);

        // Kit variations load at once here; a lane that the beat's DrumDetails also names loads a
        // second time below, and the beat's variation is the one that stays.
        if (kit.readable)
            for (int lane = 0; lane < PatternStore::numLanes; ++lane)
                if (kit.variations[lane].isNotEmpty())
                    sampleManager.loadLaneVariation (lane, kit.variations[lane], true);

        applyBeatKitNames (data->kit, kit.file, kit.readable, kit.variations);
        kitMissing = ! kit.readable;
    }

    if (! soundDesignLocked.load() && data->soundDesign.has_value())
        applyBeatSoundDesign (*data->soundDesign);

    if (! locked && data->drumDetails.has_value())
    {
        for (const auto& lane : *data->drumDetails)
        {
            applyBeatLaneValues (lane);

            if (lane.variation.isNotEmpty())
                sampleManager.loadLaneVariation (lane.lane, lane.variation, true);
        }
    }

    applyBeatPattern (data->pattern);

    {
        const juce::ScopedLock lock (snapshotLock);
        beatName = LibraryNames::nameOfFile (file, beatsFolder, juce::String (LibraryNames::beatExtension).length());
        beatFile = file;
    }

    captureBeatSnapshot();
    applySoundDesignXml (*beat);
    updateBeatModified();

    // Same rule as in the job: a missing kit keeps kitModified as applyBeatKitNames set it.
    if (! locked && ! kitMissing)
        updateKitModified();

    applyingPreset = false;
    notifyStateListeners (everything);
    // Unlike the asynchronous path, the remaining round robins are loaded right away, on this
    // thread.
    sampleManager.loadRemainingRoundRobins();
    return true;
}

//==============================================================================
void PluginProcessor::applySoundDesignXml (const juce::XmlElement& beat)
{
    // Holds snapshotLock throughout, so the snapshot is never seen half corrected.
    const juce::ScopedLock lock (snapshotLock);

    // With sound design locked, the beat's values were not applied; each snapshot entry becomes
    // the file's value wherever the parameter differs from it by the tolerance or more.
    if (soundDesignLocked.load())
    {
        if (auto* element = LibraryXml::firstChildIgnoringCase (beat, "SoundDesign"))
        {
            const auto sound = BeatElement::readSoundDesign (*element);

            for (int i = 0; i < BeatSoundDesign::numMacros; ++i)
            {
                auto file = sound.macros[i];

                if (auto* parameter = parameters.getParameter (SOUND_DESIGN_PARAMETERS[i]))
                    file = clampedToRange (*parameter, file);

                // Entry i belongs to SOUND_DESIGN_PARAMETERS[i]; the entry after the macros, index
                // numMacros, holds the reverb type.
                patternSnapshot.soundDesign[i] = fileValueWhereDifferent (getPlainParameterValue (SOUND_DESIGN_PARAMETERS[i]), file);
            }

            auto reverbType = (double) findBeatReverbType (sound);

            if (auto* parameter = parameters.getParameter ("reverbType"))
                reverbType = clampedToRange (*parameter, reverbType);

            patternSnapshot.soundDesign[BeatSoundDesign::numMacros] = fileValueWhereDifferent (getPlainParameterValue ("reverbType"), reverbType);
        }
    }

    if (kitLocked.load())
    {
        if (auto* details = LibraryXml::firstChildIgnoringCase (beat, "DrumDetails"))
        {
            for (auto* child : details->getChildIterator())
            {
                const auto lane = LaneElement::read (*child);

                // Children that do not read as a lane are skipped.
                if (! lane.has_value())
                    continue;

                for (int i = 0; i < numLaneValueAttributes; ++i)
                {
                    // The parameter ID is the attribute's prefix followed by the lane index: lane
                    // 2 appends "2".
                    const auto id = juce::String (LANE_VALUE_ATTRIBUTES[i].parameterPrefix) + juce::String (lane->lane);
                    auto* parameter = parameters.getParameter (id);

                    if (parameter == nullptr)
                        continue;

                    // The value the beat would have set: snapped into the range, or the
                    // parameter's own value where the file gives none.
                    const auto current = ParameterApplying::currentSnappedValue (*parameter);
                    // Example: a file value above the range is clamped to its end and then
                    // snapped; with no value in the file, the current snapped value is used, so
                    // the entry differs only when snapping moves the value by the tolerance or
                    // more.
                    const auto file = lane->values[i].has_value()
                                          ? (double) parameter->getNormalisableRange().snapToLegalValue ((float) clampedToRange (*parameter, *lane->values[i]))
                                          : (double) current;

                    patternSnapshot.laneValues[lane->lane][i] = fileValueWhereDifferent (getPlainParameterValue (id), file);
                }

                // The variation and the kit name are taken from the file as they stand, even when
                // empty.
                patternSnapshot.variations[lane->lane] = lane->variation;
            }
        }

        patternSnapshot.kitName = beat.getStringAttribute ("kit");
    }
}
