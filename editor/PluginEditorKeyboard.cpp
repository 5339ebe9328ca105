// On-screen keyboard, wheels, keyboard drawer, reverb menu, about overlay, page changes and the samples-folder chooser result.

#include "editor/PluginEditor.h"

void PluginEditor::keyboardNoteOn (int, int) {}

void PluginEditor::keyboardNoteOff (int) {}

void PluginEditor::modWheelMoved (double) {}

void PluginEditor::pitchWheelMoved (double) {}

void PluginEditor::toggleKeyboardDrawer() {}

void PluginEditor::showReverbMenu() {}

void PluginEditor::showAbout() {}

void PluginEditor::hideAbout() {}

void PluginEditor::openAccountPage() {}

void PluginEditor::pageChanged (const juce::String&) {}

void PluginEditor::samplesFolderChosen (const juce::File&) {}

void PluginEditor::bringWindowToFront() {}
