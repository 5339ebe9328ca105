// Kit and beat browsing: the category menus, stepping through the lists and the lock toggles.

#include "editor/PluginEditor.h"

void PluginEditor::showKitMenu() {}

void PluginEditor::stepKit (int) {}

void PluginEditor::showBeatMenu() {}

void PluginEditor::stepBeat (int) {}

void PluginEditor::toggleKitLock() {}

void PluginEditor::toggleSoundDesignLock() {}

std::vector<DropdownMenu::Item> PluginEditor::buildCategoryMenu (const juce::StringArray&, const juce::String&)
{
    return {};
}
