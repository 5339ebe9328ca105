#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

class PluginEditor;

/** One picture of the editor: a page or an overlay as the user sees it. */
struct EditorView
{
    juce::String name;
    juce::Image image;
};

/** Shows every page and overlay of the editor in turn (home, beat maker, the MIDI mapping page
    and its save dialog, the kit and beat save dialogs, the about box, the closed keyboard
    drawer, the largest size) and paints each at the editor's size. `settle` runs after each
    change, before painting (a tool lets the display timer and the audio run there). The editor
    is left on its home page at its first size. Message thread. */
std::vector<EditorView> paintEditorViews (PluginEditor& editor, const std::function<void()>& settle);
