/*
 * Every lookup and setter checks bar, lane, step and substep against PatternStore's limits first,
 * so an out-of-range index changes nothing and a getter returns a default instead. Step counts,
 * lane details and swing are also written to the parameter tree with host notification, in
 * normalised form. The kit and beat modified flags come from comparing the current variations,
 * plain parameter values and bars with kitRef and patternSnapshot, and that comparison and the
 * capturing of both run under snapshotLock.
 */
#include "processor/PluginProcessor.h"

// The processor's pattern-store operations: thin glue between the pattern data
// (LanePattern, BeatSnapshot) and the parameter tree, the sample manager and the listeners.

namespace
{
// Joins the prefix and the lane number, e.g. "pan_" and lane 3 give "pan_3".
juce::String laneParameterId (const char* prefix, int lane)
{
    return juce::String (prefix) + juce::String (lane);
}

/** The field limits the value to its range as it stores it. */
template <typename Field>
void storeSubstepValue (Substep* substep, Field Substep::*field, float value)
{
    // A null substep, which findSubstep returns for any out-of-range index, makes the store do
    // nothing.
    if (substep != nullptr)
        substep->*field = value;
}
} // namespace

LanePattern* PluginProcessor::findLane (int bar, int lane)
{
    if (! PatternStore::isValidBar (bar) || ! PatternStore::isValidLane (lane))
        return nullptr;

    // The returned pointer is to the stored pattern itself, so writes through it change the live
    // bar.
    return &patterns[bar][lane];
}

Substep* PluginProcessor::findSubstep (int bar, int lane, int step, int substep)
{
    auto* lanePattern = findLane (bar, lane);

    if (lanePattern == nullptr || ! PatternStore::isValidStep (step, substep))
        return nullptr;

    return &lanePattern->substeps[step][substep];
}

void PluginProcessor::clearAllBars()
{
    // Each lane is cleared to its own default articulation, not to zero.
    for (auto& bar : patterns)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            bar[lane].clear (LANE_DEFAULT_ARTICULATION[lane]);

    // The flag is recomputed rather than set, since a cleared pattern can still match the saved
    // snapshot.
    updateBeatModified();
    notifyStateListeners (pattern);
}

void PluginProcessor::clearBar (int bar)
{
    if (! PatternStore::isValidBar (bar))
        return;

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        patterns[bar][lane].clear (LANE_DEFAULT_ARTICULATION[lane]);

    updateBeatModified();
    notifyStateListeners (pattern);
}

void PluginProcessor::resetDrumDetails (int lane)
{
    if (! PatternStore::isValidLane (lane))
        return;

    // A detail parameter missing from the tree is skipped; the rest go back to their defaults.
    for (auto* prefix : DRUM_DETAIL_PARAMETERS)
        if (auto* parameter = parameters.getParameter (laneParameterId (prefix, lane)))
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

    if (auto* pan = parameters.getParameter (laneParameterId ("pan_", lane)))
        pan->setValueNotifyingHost (pan->convertTo0to1 (LANE_DEFAULT_PAN[lane]));

    outputRouting[lane] = 0;
}

void PluginProcessor::setSubstepVelocity (int bar, int lane, int step, int substep, float value)
{
    storeSubstepValue (findSubstep (bar, lane, step, substep), &Substep::velocity, value);
}

void PluginProcessor::setSubstepFeel (int bar, int lane, int step, int substep, float value)
{
    storeSubstepValue (findSubstep (bar, lane, step, substep), &Substep::feel, value);
}

void PluginProcessor::setSubstepSpread (int bar, int lane, int step, int substep, float value)
{
    storeSubstepValue (findSubstep (bar, lane, step, substep), &Substep::spread, value);
}

void PluginProcessor::setSubstepTune (int bar, int lane, int step, int substep, float value)
{
    storeSubstepValue (findSubstep (bar, lane, step, substep), &Substep::tune, value);
}

int PluginProcessor::getNumSteps (int bar, int lane) const
{
    // An invalid bar or lane reads as the default step count rather than failing.
    if (! PatternStore::isValidBar (bar) || ! PatternStore::isValidLane (lane))
        return LanePattern::defaultNumSteps;

    return patterns[bar][lane].numSteps;
}

void PluginProcessor::setNumSteps (int bar, int lane, int count)
{
    auto* lanePattern = findLane (bar, lane);

    if (lanePattern == nullptr)
        return;

    lanePattern->numSteps = count;

    // The parameter is set from the value the lane holds after the assignment, converted to the
    // normalised range.
    if (auto* parameter = parameters.getParameter (laneParameterId ("numSteps_", lane)))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) (int) lanePattern->numSteps));
}

int PluginProcessor::getLaneStepType (int lane) const
{
    if (! PatternStore::isValidLane (lane))
        return 0;

    return laneStepType[lane].load();
}

float PluginProcessor::getPlainParameterValue (const juce::String& id) const
{
    // An id with no parameter reads as 0, which captureSound then records as that value.
    if (auto* value = parameters.getRawParameterValue (id))
        return value->load();

    return 0.0f;
}

juce::String PluginProcessor::getCurrentVariation (int lane) const
{
    // Takes the sample manager's lock inside snapshotLock; nothing takes them the other way.
    return sampleManager.getLaneVariationName (lane);
}

juce::String PluginProcessor::getSampleDisplayName (const juce::String& folderName) const
{
    return sampleManager.getSampleDisplayName (folderName);
}

// Takes no lock itself; captureBeatSnapshot and updateBeatModified call it while holding
// snapshotLock.
void PluginProcessor::captureSound (SoundSnapshot& sound) const
{
    for (int i = 0; i < SoundSnapshot::numSoundDesignValues; ++i)
        sound.soundDesign[i] = getPlainParameterValue (SOUND_DESIGN_PARAMETERS[i]);

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        for (int i = 0; i < SoundSnapshot::numLaneValues; ++i)
            sound.laneValues[lane][i] = getPlainParameterValue (laneParameterId (SNAPSHOT_LANE_PARAMETERS[i], lane));

        sound.variations[lane] = getCurrentVariation (lane);
    }

    sound.swingAmount = getPlainParameterValue ("swing");
    sound.swingDivision = swingDivision;
    sound.playbackSpeed = playbackSpeed;
    sound.kitName = kitName;
}

void PluginProcessor::captureKitReference()
{
    const juce::ScopedLock lock (snapshotLock);

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        kitRef[lane] = getCurrentVariation (lane);
}

void PluginProcessor::captureBeatSnapshot()
{
    const juce::ScopedLock lock (snapshotLock);

    captureSound (patternSnapshot);

    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            patternSnapshot.bars[bar][lane] = patterns[bar][lane];
}

void PluginProcessor::updateKitModified()
{
    const juce::ScopedLock lock (snapshotLock);

    bool modified = false;

    // Stops at the first lane whose shown variation differs from its reference name.
    for (int lane = 0; lane < PatternStore::numLanes && ! modified; ++lane)
        modified = getCurrentVariation (lane) != kitRef[lane];

    kitModified = modified;
}

void PluginProcessor::updateBeatModified()
{
    const juce::ScopedLock lock (snapshotLock);

    SoundSnapshot current;
    captureSound (current);

    // The beat counts as modified unless both the sound values and every bar match the snapshot.
    beatModified = ! (patternSnapshot.matches (current) && patternSnapshot.barsMatch (patterns));
}

void PluginProcessor::setSwing (float x)
{
    // Limits swing to 0..1 before normalising: 1.5 becomes 1, -0.2 becomes 0, and NaN also becomes
    // 0 because the comparison with zero fails.
    const auto amount = x > 0.0f ? juce::jmin (x, 1.0f) : 0.0f;

    if (auto* parameter = parameters.getParameter ("swing"))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (amount));
}

void PluginProcessor::notifyStateListeners (int code)
{
    stateListeners.notify (code);
}

void PluginProcessor::addStateListener (StateListener* listener)
{
    stateListeners.add (listener);
}

void PluginProcessor::removeStateListener (StateListener* listener)
{
    stateListeners.remove (listener);
}
