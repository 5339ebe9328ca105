// The plug-in state: one value tree, "VORNState", written as the framework's binary XML. It
// holds the parameter tree, every bar of the pattern, swing and speed, the editor's switches,
// the output routing, the kit and beat with their lane variations and modified flags, and the
// MIDI mapping. The standalone program saves it too but never restores it: it always starts
// from its start-up state.
#include "processor/PluginProcessor.h"

#include "effects/ImpulseResponseList.h"
#include "library/LibraryNames.h"
#include "library/LibraryXml.h"
#include "processor/ParameterLayout.h"

#include <cmath>
#include <optional>

namespace
{
const juce::Identifier stateType ("VORNState");

/** A double attribute of a state element, or the fallback when it is missing or not finite. */
double readFinite (const juce::ValueTree& tree, const juce::Identifier& name, double fallback)
{
    const auto value = (double) tree.getProperty (name, fallback);
    return std::isfinite (value) ? value : fallback;
}

/** A value of a state limited to low..high before it becomes a float: a host hands back
    whatever bytes it kept, and a number beyond the float range has no float value. */
float readWithin (const juce::ValueTree& tree, const juce::Identifier& name, double fallback, double low, double high)
{
    return (float) juce::jlimit (low, high, readFinite (tree, name, fallback));
}

int readInt (const juce::ValueTree& tree, const juce::Identifier& name, int fallback)
{
    return (int) tree.getProperty (name, fallback);
}

/** The number a saved parameter value holds, when it is a plain finite decimal number; a
    damaged state's text ("nan", "inf", words) holds none. */
std::optional<double> readSavedNumber (const juce::var& value)
{
    if (value.isDouble() || value.isInt() || value.isInt64())
    {
        const auto number = (double) value;
        return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
    }

    const auto text = value.toString().trim();

    if (text.isEmpty() || ! text.containsOnly ("0123456789.-+eE") || ! text.containsAnyOf ("0123456789"))
        return std::nullopt;

    const auto number = text.getDoubleValue();
    return std::isfinite (number) ? std::optional<double> (number) : std::nullopt;
}

/** A fresh parameter tree built from a saved one: one entry per parameter, in the framework's
    own form and in the order of the current tree (so a restored state saves the same bytes),
    holding the saved value brought into the parameter's range, or the default when the state
    holds no usable entry (a state from an older version, or a damaged one). Only entries of the
    parameter type count: the framework ties a parameter to any child that carries its id, so
    another element with the same id would otherwise take it over, and a value outside the
    range or not a number would reach the framework's conversions. */
juce::ValueTree restorableParameterState (const juce::ValueTree& saved, juce::AudioProcessorValueTreeState& tree)
{
    const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");
    juce::ValueTree state (saved.getType());

    for (const auto& current : tree.state)
    {
        const auto id = current.getProperty (idProperty).toString();
        auto* parameter = tree.getParameter (id);
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        auto value = (double) parameter->convertFrom0to1 (parameter->getDefaultValue());

        // The framework connects the last of several entries with one id; so does this.
        for (const auto& child : saved)
            if (child.hasType (paramType) && child.getProperty (idProperty).toString() == id)
                if (const auto number = readSavedNumber (child.getProperty (valueProperty)))
                    value = juce::jlimit ((double) range.start, (double) range.end, *number);

        juce::ValueTree entry (paramType);
        entry.setProperty (idProperty, id, nullptr);
        entry.setProperty (valueProperty, value, nullptr);
        state.appendChild (entry, nullptr);
    }

    return state;
}

/** Removes what no state of ours holds and the framework cannot turn into a value tree without
    asserting: text elements, and attributes whose names say they hold base64 data (the value
    tree names the property by the rest of the name, which may be empty or no valid name). The
    depth is bounded by the structure check. */
void removeWhatNoStateHolds (juce::XmlElement& element)
{
    juce::StringArray base64Attributes;

    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (element.getAttributeName (i).startsWith ("base64:"))
            base64Attributes.add (element.getAttributeName (i));

    for (const auto& name : base64Attributes)
        element.removeAttribute (name);

    for (auto* child = element.getFirstChildElement(); child != nullptr;)
    {
        auto* next = child->getNextElement();

        if (child->isTextElement())
            element.removeChildElement (child, true);
        else
            removeWhatNoStateHolds (*child);

        child = next;
    }
}
} // namespace

void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (stateSaveWaitObserver != nullptr)
    {
        const juce::ScopedTryLock attempt (stateLock);

        if (! attempt.isLocked())
            stateSaveWaitObserver();
    }

    // A job or a restore that is applying finishes first, so the save holds one whole state.
    const juce::ScopedLock whole (stateLock);

    juce::ValueTree state (stateType);

    state.appendChild (parameters.copyState(), nullptr);

    juce::String page;
    {
        const juce::ScopedLock lock (snapshotLock);
        page = currentPage;
    }

    juce::ValueTree patternsTree ("Patterns");
    patternsTree.setProperty ("currentBar", (int) currentBar, nullptr);
    patternsTree.setProperty ("currentPage", page, nullptr);
    patternsTree.setProperty ("selectedDrumLane", (int) selectedDrumLane.load(), nullptr);

    for (int bar = 0; bar < PatternStore::numBars; ++bar)
    {
        juce::ValueTree barTree ("Bar");
        barTree.setProperty ("index", bar, nullptr);

        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        {
            const auto& lanePattern = patterns[bar][lane];
            juce::ValueTree laneTree ("Lane");
            laneTree.setProperty ("index", lane, nullptr);
            laneTree.setProperty ("numSteps", (int) lanePattern.numSteps, nullptr);

            for (int step = 0; step < LanePattern::maxSteps; ++step)
            {
                juce::ValueTree stepTree ("Step");

                for (int k = 0; k < LanePattern::maxSubsteps; ++k)
                {
                    const auto& substep = lanePattern.substeps[step][k];
                    const float velocity = substep.velocity, feel = substep.feel, spread = substep.spread,
                                tune = substep.tune;
                    if (! (velocity > 0.0f || feel != 0.0f || spread != 0.0f || tune != 0.0f))
                        continue;

                    juce::ValueTree substepTree ("Substep");
                    substepTree.setProperty ("index", k, nullptr);
                    substepTree.setProperty ("velocity", (double) velocity, nullptr);
                    substepTree.setProperty ("feel", (double) feel, nullptr);
                    substepTree.setProperty ("spread", (double) spread, nullptr);
                    substepTree.setProperty ("tune", (double) tune, nullptr);
                    stepTree.appendChild (substepTree, nullptr);
                }

                const int numSubsteps = lanePattern.numSubsteps[step];
                const int articulation = lanePattern.articulation[step];
                if (stepTree.getNumChildren() == 0 && numSubsteps == 1 && articulation == 0)
                    continue;

                // Attributes go before the children in the written text, in this order.
                stepTree.setProperty ("index", step, nullptr);
                stepTree.setProperty ("numSubsteps", numSubsteps, nullptr);
                if (articulation != 0)
                    stepTree.setProperty ("articulation", articulation, nullptr);
                laneTree.appendChild (stepTree, nullptr);
            }

            barTree.appendChild (laneTree, nullptr);
        }

        patternsTree.appendChild (barTree, nullptr);
    }
    state.appendChild (patternsTree, nullptr);

    juce::ValueTree swing ("Swing");
    swing.setProperty ("amount", (double) readParameter (swingParameter, 0.0f), nullptr);
    swing.setProperty ("division", (int) swingDivision, nullptr);
    state.appendChild (swing, nullptr);

    juce::ValueTree speed ("PlaybackSpeed");
    speed.setProperty ("speed", (double) (float) playbackSpeed, nullptr);
    state.appendChild (speed, nullptr);

    juce::ValueTree ui ("UIState");
    ui.setProperty ("soundDesignLocked", soundDesignLocked.load(), nullptr);
    ui.setProperty ("kitLocked", kitLocked.load(), nullptr);
    ui.setProperty ("micLinkEnabled", micLinkEnabled.load(), nullptr);
    ui.setProperty ("syncMode", syncMode.load(), nullptr);
    ui.setProperty ("freeBpm", (double) freeBpm.load(), nullptr);
    ui.setProperty ("modwheel", (double) (float) modwheel, nullptr);
    ui.setProperty ("pitchwheel", (double) (float) pitchwheel, nullptr);
    ui.setProperty ("windowWidth", (int) windowWidth.load(), nullptr);
    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        ui.setProperty ("laneStepType" + juce::String (lane), (int) laneStepType[lane].load(), nullptr);
    state.appendChild (ui, nullptr);

    juce::ValueTree routing ("OutputRouting");
    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        routing.setProperty ("lane" + juce::String (lane), (int) outputRouting[lane].load(), nullptr);
    state.appendChild (routing, nullptr);

    juce::ValueTree kitInfo ("KitInfo");
    {
        const juce::ScopedLock lock (snapshotLock);

        // A load whose job has not applied yet has changed nothing but the names it shows.
        if (namesBeforeLoad.has_value())
        {
            kitInfo.setProperty ("kitName", namesBeforeLoad->kitName, nullptr);
            kitInfo.setProperty ("beatName", namesBeforeLoad->beatName, nullptr);
            kitInfo.setProperty ("kitModified", namesBeforeLoad->kitModified, nullptr);
            kitInfo.setProperty ("beatModified", namesBeforeLoad->beatModified, nullptr);
        }
        else
        {
            kitInfo.setProperty ("kitName", kitName, nullptr);
            kitInfo.setProperty ("beatName", beatName, nullptr);
            kitInfo.setProperty ("kitModified", kitModified.load(), nullptr);
            kitInfo.setProperty ("beatModified", beatModified.load(), nullptr);
        }

        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        {
            kitInfo.setProperty ("variation" + juce::String (lane), getCurrentVariation (lane), nullptr);
            kitInfo.setProperty ("kitRef" + juce::String (lane), kitRef[lane], nullptr);
        }
    }
    if (auto* reverbType = parameters.getRawParameterValue ("reverbType"))
    {
        const auto value = reverbType->load();
        const auto& list = getImpulseResponses();
        if (std::isfinite (value) && value >= 0.0f && value < (float) list.size())
            kitInfo.setProperty ("reverbIRName", list[(size_t) value].displayName, nullptr);
    }
    state.appendChild (kitInfo, nullptr);

    if (auto mapping = midiMapping.toXml())
        state.appendChild (juce::ValueTree::fromXml (*mapping), nullptr);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (wrapperType == wrapperType_Standalone)
        return;

    // The framework's reader parses whatever text is there when the stated length runs past the
    // end; a state cut short is refused here instead, so it can never half-apply.
    if (data == nullptr || sizeInBytes < 9 || juce::ByteOrder::littleEndianInt (data) != 0x21324356u
        || (juce::int64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4)) > (juce::int64) sizeInBytes - 8)
        return;

    // Bytes that are not UTF-8 are no state of ours (and the framework's conversion asserts).
    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    const auto* textBytes = static_cast<const char*> (data) + 8;
    if (! juce::CharPointer_UTF8::isValidString (textBytes, length))
        return;

    // The text is checked before the framework's parser sees it: a host hands back whatever
    // bytes it kept, and deep nesting exhausts the parser's stack while some malformed text
    // makes it loop for ever.
    const auto text = juce::String::fromUTF8 (textBytes, length);
    if (! LibraryXml::isSafeToParse (text))
        return;

    const auto xml = juce::parseXML (text);
    if (xml == nullptr)
        return;

    removeWhatNoStateHolds (*xml);

    const auto state = juce::ValueTree::fromXml (*xml);
    if (! state.isValid())
        return;

    // This restore supersedes every kit and beat load asked for before it: a job that has not
    // applied yet applies nothing, and one loading its lanes stops at the next lane, so the
    // restore waits for one lane at most.
    ++restoreGeneration;

    {
        const juce::ScopedLock applying (applyLock);
        const juce::ScopedLock whole (stateLock);
        applyRestoredState (state);
    }

    notifyStateListeners (StateChangeType::everything);

    // The LV2 wrapper passes on only the values that changed; the host is told them all.
    if (wrapperType == wrapperType_LV2)
        parameterAnnouncer.announce();
}

void PluginProcessor::applyRestoredState (const juce::ValueTree& state)
{
    // The names a superseded load showed before its job ran are no part of any state.
    putBackNamesBeforeLoad();
    applyingPreset = true;

    const auto parameterState = state.getChildWithName (parameters.state.getType());
    if (parameterState.isValid())
        parameters.replaceState (restorableParameterState (parameterState, parameters));

    for (auto& bar : patterns)
        for (auto& lane : bar)
            lane.clear (0);

    const auto patternsTree = state.getChildWithName ("Patterns");
    if (patternsTree.isValid())
    {
        // The editor indexes bars and lanes with these: out-of-range values are brought inside.
        currentBar = juce::jlimit (0, PatternStore::numBars - 1, readInt (patternsTree, "currentBar", 0));
        {
            const juce::ScopedLock lock (snapshotLock);
            currentPage = patternsTree.getProperty ("currentPage", "home").toString();
        }
        selectedDrumLane.store (juce::jlimit (0, PatternStore::numLanes - 1, readInt (patternsTree, "selectedDrumLane", 0)));

        for (const auto& barTree : patternsTree)
        {
            const int bar = readInt (barTree, "index", -1);
            if (! barTree.hasType ("Bar") || ! PatternStore::isValidBar (bar))
                continue;

            for (const auto& laneTree : barTree)
            {
                const int lane = readInt (laneTree, "index", -1);
                if (! laneTree.hasType ("Lane") || ! PatternStore::isValidLane (lane))
                    continue;

                auto& lanePattern = patterns[bar][lane];
                lanePattern.numSteps = readInt (laneTree, "numSteps", LanePattern::defaultNumSteps);

                for (const auto& stepTree : laneTree)
                {
                    const int step = readInt (stepTree, "index", -1);
                    if (! stepTree.hasType ("Step") || ! juce::isPositiveAndBelow (step, LanePattern::maxSteps))
                        continue;

                    lanePattern.numSubsteps[step] = readInt (stepTree, "numSubsteps", 1);
                    lanePattern.articulation[step] = readInt (stepTree, "articulation", 0);

                    for (const auto& substepTree : stepTree)
                    {
                        const int k = readInt (substepTree, "index", -1);
                        if (! substepTree.hasType ("Substep") || ! juce::isPositiveAndBelow (k, LanePattern::maxSubsteps))
                            continue;

                        // Within the ranges the pattern store's setters keep: every later
                        // reader (sequencer, snapshot, MIDI export) relies on them.
                        auto& substep = lanePattern.substeps[step][k];
                        substep.velocity = readWithin (substepTree, "velocity", 0.0, 0.0, 1.0);
                        substep.feel = readWithin (substepTree, "feel", 0.0, -1.0, 1.0);
                        substep.spread = readWithin (substepTree, "spread", 0.0, -1.0, 1.0);
                        substep.tune = readWithin (substepTree, "tune", 0.0, -1.0, 1.0);
                    }
                }
            }
        }
    }

    const auto swing = state.getChildWithName ("Swing");
    if (swing.isValid())
    {
        setSwing (readWithin (swing, "amount", 0.0, 0.0, 1.0));
        swingDivision = readInt (swing, "division", 2);
    }

    const auto speed = state.getChildWithName ("PlaybackSpeed");
    if (speed.isValid())
        playbackSpeed = (float) juce::jlimit (0.5, 2.0, readFinite (speed, "speed", 1.0));

    const auto ui = state.getChildWithName ("UIState");
    if (ui.isValid())
    {
        soundDesignLocked.store ((bool) ui.getProperty ("soundDesignLocked", false));
        kitLocked.store ((bool) ui.getProperty ("kitLocked", false));
        micLinkEnabled.store ((bool) ui.getProperty ("micLinkEnabled", false));
        syncMode.store ((bool) ui.getProperty ("syncMode", wrapperType != wrapperType_Standalone));
        freeBpm.store ((float) juce::jlimit ((double) minFreeBpm, (double) maxFreeBpm, readFinite (ui, "freeBpm", 120.0)));
        setModWheel (readWithin (ui, "modwheel", 0.0, 0.0, 1.0));
        pitchwheel = (float) juce::jlimit (-1.0, 1.0, readFinite (ui, "pitchwheel", 0.0));
        windowWidth.store (readInt (ui, "windowWidth", -1));
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            laneStepType[lane].store (juce::jlimit (0, 3, readInt (ui, "laneStepType" + juce::String (lane), 0)));
    }

    const auto routing = state.getChildWithName ("OutputRouting");
    if (routing.isValid())
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            outputRouting[lane].store (juce::jlimit (0, numOutputBuses - 1, readInt (routing, "lane" + juce::String (lane), 0)));

    const auto kitInfo = state.getChildWithName ("KitInfo");
    if (kitInfo.isValid())
    {
        const auto savedKitName = kitInfo.getProperty ("kitName").toString();
        const auto savedBeatName = kitInfo.getProperty ("beatName").toString();

        // The lookups never leave their library folder.
        juce::File foundBeat, foundKit;
        if (savedBeatName.isNotEmpty())
            foundBeat = findBeatFile (getBeatsFolder(), savedBeatName);
        if (savedKitName.isNotEmpty())
            foundKit = findKitFile (getKitsFolder(), savedKitName);

        {
            const juce::ScopedLock lock (snapshotLock);
            // A name no longer in the library keeps its text, without a file.
            kitName = savedKitName;
            beatName = savedBeatName;
            kitFile = juce::File();
            beatFile = juce::File();

            if (foundBeat.existsAsFile())
            {
                beatFile = foundBeat;
                beatName = LibraryNames::nameOfFile (foundBeat, getBeatsFolder(), 5);
            }
            if (foundKit.existsAsFile())
            {
                kitFile = foundKit;
                kitName = LibraryNames::nameOfFile (foundKit, getKitsFolder(), 4);
            }
        }

        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        {
            const auto variation = kitInfo.getProperty ("variation" + juce::String (lane)).toString();
            if (variation.isNotEmpty() && variation != getCurrentVariation (lane))
                sampleManager.loadLaneVariation (lane, variation, true);

            const juce::ScopedLock lock (snapshotLock);
            kitRef[lane] = kitInfo.getProperty ("kitRef" + juce::String (lane)).toString();
        }

        kitModified = (bool) kitInfo.getProperty ("kitModified", false);
        beatModified = (bool) kitInfo.getProperty ("beatModified", false);
        if (! kitModified)
            captureKitReference();
        if (! beatModified)
            captureBeatSnapshot();

        const auto irName = kitInfo.getProperty ("reverbIRName").toString();
        if (irName.isNotEmpty())
        {
            const int index = findImpulseResponse (getImpulseResponses(), irName);
            if (auto* parameter = parameters.getParameter ("reverbType"); parameter != nullptr && index >= 0)
                parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
        }
    }

    const auto mapping = state.getChildWithName ("MidiMapping");
    if (mapping.isValid())
        if (auto mappingXml = mapping.createXml())
            midiMapping.fromXml (*mappingXml);

    // A job this restore stopped may have named lanes it never loaded: they get the sounds of
    // the variation they show (the sample manager skips a lane that already has them).
    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        if ((lanesAwaitingLoad & (1u << lane)) == 0)
            continue;

        if (const auto shown = getCurrentVariation (lane); shown.isNotEmpty())
            sampleManager.loadLaneVariation (lane, shown, true);
    }

    lanesAwaitingLoad = 0;
    applyingPreset = false;
}
