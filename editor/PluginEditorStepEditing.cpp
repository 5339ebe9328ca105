// Step editing: the step lanes' callbacks and the step-count sliders.

#include "editor/PluginEditor.h"

void PluginEditor::stepValueChanged (int, int, int, float) {}

void PluginEditor::stepSubdivisionChanged (int, int, int) {}

void PluginEditor::stepArticulationChanged (int, int, int) {}

void PluginEditor::stepEditFinished (int) {}

void PluginEditor::auditionStep (int, int, int) {}

void PluginEditor::stepCountChanged (int, juce::Slider&) {}
