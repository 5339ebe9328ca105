// Lane actions and mute gestures: reset, dice, step fill, copy and paste of a lane, the lane-name mute and solo gestures and the value-kind menu.

#include "editor/PluginEditor.h"

juce::RangedAudioParameter* PluginEditor::getMuteParameter (int)
{
    return nullptr;
}

void PluginEditor::setLaneMuted (int, bool) {}

void PluginEditor::applyLaneAction (int, int) {}

void PluginEditor::applyLaneActionByDrag (const juce::MouseEvent&, FigmaElement* const[10]) {}

void PluginEditor::laneActionMouseDown (int, int, const juce::MouseEvent&) {}

void PluginEditor::laneActionMouseUp() {}

void PluginEditor::showStepFillMenu (int) {}

void PluginEditor::copyLane (int) {}

void PluginEditor::pasteLane (int) {}

void PluginEditor::laneNameMouseDown (int, const juce::MouseEvent&) {}

void PluginEditor::laneNameMouseDrag (const juce::MouseEvent&) {}

void PluginEditor::laneNameMouseUp() {}

void PluginEditor::showValueKindMenu (int) {}
