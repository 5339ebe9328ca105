// MIDI mapping page and MIDI learn.

#include "editor/PluginEditor.h"

bool PluginEditor::mappingPageHitTest (int, int)
{
    return true;
}

void PluginEditor::learnClicked (const juce::String&) {}

void PluginEditor::showMappingMenu() {}

void PluginEditor::stepMapping (int) {}

void PluginEditor::closeMappingPage() {}

void PluginEditor::showMappingSaveDialog() {}

void PluginEditor::hideMappingSaveDialog() {}

void PluginEditor::commitMappingSave() {}
