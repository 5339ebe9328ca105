// Options menu and the kit and beat save dialogs.

#include "editor/PluginEditor.h"

void PluginEditor::showOptionsMenu() {}

void PluginEditor::showSaveDialog (bool) {}

void PluginEditor::hideSaveDialogs() {}

void PluginEditor::commitSaveDialog (bool) {}
