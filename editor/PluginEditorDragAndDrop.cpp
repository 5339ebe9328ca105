// MIDI files dropped on a bar, and the current bar dragged out as a MIDI file.

#include "editor/PluginEditor.h"

bool PluginEditor::isInterestedInFileDrag (const juce::StringArray&)
{
    return false;
}

void PluginEditor::filesDropped (const juce::StringArray&, int, int) {}

void PluginEditor::exportMidiDrag (const juce::MouseEvent&) {}

void PluginEditor::performMidiDragDrop() {}
