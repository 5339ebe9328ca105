// Step editing: the step lanes' callbacks and the step-count sliders.

#include "editor/PluginEditor.h"

#include "platform/Platform.h"

namespace
{
/** Substeps quieter than this are too soft to audition. */
constexpr float auditionThreshold = 0.001f;

// Points into processor.patterns for the bar and lane, or returns nullptr when either index fails
// PatternStore's checks, so the callers below need only one null test before writing.
LanePattern* findLane (PluginProcessor& processor, int bar, int lane)
{
    if (! PatternStore::isValidBar (bar) || ! PatternStore::isValidLane (lane))
        return nullptr;

    return &processor.patterns[bar][lane];
}
} // namespace

void PluginEditor::stepValueChanged (int lane, int step, int substep, float value)
{
    const int bar = processorRef.currentBar.get();
    // The lane's step type picks which substep property the value goes to: 0 velocity, 1 feel, 2
    // spread, 3 tune. Any other type writes nothing, and a lane that fails isValidLane takes type
    // 0.
    const int kind = PatternStore::isValidLane (lane) ? processorRef.getLaneStepType (lane) : 0;

    // The modified flag and the host hear of it when the gesture ends (stepEditFinished).
    switch (kind)
    {
        case 0: processorRef.setSubstepVelocity (bar, lane, step, substep, value); break;
        case 1: processorRef.setSubstepFeel (bar, lane, step, substep, value); break;
        case 2: processorRef.setSubstepSpread (bar, lane, step, substep, value); break;
        case 3: processorRef.setSubstepTune (bar, lane, step, substep, value); break;
        default: break;
    }
}

void PluginEditor::stepSubdivisionChanged (int lane, int step, int numSubsteps)
{
    // Writes only when the lane and step are valid, and clamps the count to 1..maxSubsteps, so 0
    // becomes 1. The modified flag and the host notice below run even when nothing was written.
    if (auto* pattern = findLane (processorRef, processorRef.currentBar.get(), lane);
        pattern != nullptr && juce::isPositiveAndBelow (step, LanePattern::maxSteps))
        pattern->numSubsteps[step] = juce::jlimit (1, LanePattern::maxSubsteps, numSubsteps);

    processorRef.updateBeatModified();
    processorRef.notifyHostStateChanged();
}

void PluginEditor::stepArticulationChanged (int lane, int step, int articulation)
{
    // Negative articulations are stored as 0; no upper limit is applied here.
    if (auto* pattern = findLane (processorRef, processorRef.currentBar.get(), lane);
        pattern != nullptr && juce::isPositiveAndBelow (step, LanePattern::maxSteps))
        pattern->articulation[step] = juce::jmax (0, articulation);

    processorRef.updateBeatModified();
    processorRef.notifyHostStateChanged();
}

void PluginEditor::stepEditFinished (int)
{
    processorRef.updateBeatModified();
    processorRef.notifyHostStateChanged();
}

void PluginEditor::auditionStep (int lane, int step, int substep)
{
    if (processorRef.isPlaying.get())
        return;

    const auto* pattern = findLane (processorRef, processorRef.currentBar.get(), lane);

    if (pattern == nullptr || ! PatternStore::isValidStep (step, substep))
        return;

    const auto& hit = pattern->substeps[step][substep];
    const float velocity = hit.velocity.get();

    // The negated test also turns away a NaN velocity, since that compares false.
    if (! (velocity > auditionThreshold))
        return;

    // Velocity is scaled to 0..127, truncated, then clamped to 1..127. For example, 0.5 gives 63.5
    // and is sent as 63, while 0.005 gives 0.635, truncates to 0 and is raised to 1.
    processorRef.queueUiTrigger (lane, juce::jlimit (1, 127, (int) (velocity * 127.0f)), pattern->articulation[step].get(),
                                 hit.spread.get(), hit.tune.get());
}

void PluginEditor::stepCountChanged (int lane, juce::Slider& slider)
{
    const int bar = processorRef.currentBar.get();
    const int count = (int) slider.getValue();

    // With Shift held, the count goes to every lane, but only lanes whose count differs are
    // written and redrawn.
    if (Platform::isShiftKeyDown())
    {
        for (int i = 0; i < numLanes; ++i)
        {
            if (count != processorRef.getNumSteps (bar, i))
            {
                processorRef.setNumSteps (bar, i, count);
                refreshLaneRow (i);
            }

            // The dragged lane's slider already shows the count. The other sliders are set without
            // notification, so they do not re-enter this method.
            if (i == lane || renderer == nullptr)
                continue;

            if (auto* other = renderer->getSlider ("lane" + juce::String (i) + "_numsteps"))
                other->setValue (count, juce::dontSendNotification);
        }
    }
    else
    {
        processorRef.setNumSteps (bar, lane, count);
        refreshLaneRow (lane);
    }

    processorRef.updateBeatModified();
    processorRef.notifyHostStateChanged();
}
