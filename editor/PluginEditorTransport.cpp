// Bars, transport and tempo: bar buttons, play, the measure commands, speed, swing division, sync and the BPM controls.

#include "editor/PluginEditor.h"

void PluginEditor::barClicked (int) {}

void PluginEditor::playClicked() {}

void PluginEditor::clearCurrentBar() {}

void PluginEditor::clearAllBars() {}

void PluginEditor::copyCurrentBar() {}

void PluginEditor::pasteIntoCurrentBar() {}

void PluginEditor::speedClicked (int) {}

void PluginEditor::showSwingMenu() {}

void PluginEditor::tempoSyncClicked() {}

void PluginEditor::bpmDoubleClicked (const juce::MouseEvent&) {}

void PluginEditor::bpmMouseDown (const juce::MouseEvent&) {}

void PluginEditor::bpmMouseDrag (const juce::MouseEvent&) {}

void PluginEditor::nudgeBpm (int) {}

void PluginEditor::resetClicked() {}

void PluginEditor::closeBpmEditor (bool) {}
