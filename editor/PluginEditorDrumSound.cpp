// Drum sound and drum details: lane tabs, the variation and output menus, the drum-details reset and the punch/grit/bloom link.

#include "editor/PluginEditor.h"

void PluginEditor::selectLane (int) {}

void PluginEditor::toggleLaneSolo (int) {}

void PluginEditor::showVariationMenu() {}

void PluginEditor::stepVariation (int) {}

void PluginEditor::showOutputMenu() {}

void PluginEditor::resetSelectedDrumDetails() {}

void PluginEditor::setMicLink (bool) {}

void PluginEditor::linkedKnobChanged (int) {}
