/*
 * Drives the editor through each page and overlay in a fixed order and captures a snapshot of each
 * one. Every capture runs settle first, then paints the whole editor. Each overlay is opened and
 * closed again before the next, so no picture shows two overlays at once. The editor's first
 * bounds and its home page are restored at the end.
 */
#include "EditorViews.h"

#include "editor/PluginEditor.h"

namespace
{
void setVisible (PluginEditor& editor, const char* name, bool visible)
{
    if (auto* element = editor.renderer->getElement (name))
    {
        // Loads the element's deferred images before showing it, so the snapshot does not catch it
        // without its pictures.
        editor.renderer->loadDeferredImages (name);
        element->setVisible (visible);

        if (visible)
            element->toFront (false);
    }
}

juce::Image paint (PluginEditor& editor)
{
    // Paints the editor and all its children at scale 1, at its current bounds.
    return editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
}
} // namespace

std::vector<EditorView> paintEditorViews (PluginEditor& editor, const std::function<void()>& settle)
{
    std::vector<EditorView> views;

    if (editor.renderer == nullptr)
        return views;

    auto& r = *editor.renderer;
    // Kept so the size changes made below can be undone at the end.
    const auto firstSize = editor.getBounds();

    const auto capture = [&] (const juce::String& name)
    {
        if (settle)
            settle();

        views.push_back ({ name, paint (editor) });
    };

    r.showPage ("home");
    capture ("home");

    r.showPage ("beatmaker");
    capture ("beatmaker");

    r.showPage ("home");
    setVisible (editor, "midi_mapping", true);
    capture ("midi_mapping");

    editor.showMappingSaveDialog();
    capture ("save_mapping_as_dialog");
    editor.hideMappingSaveDialog();
    setVisible (editor, "midi_mapping", false);

    // The overlays open through the editor's own handlers, so they show what a click shows
    // (the pre-filled name, the version text).
    editor.showSaveDialog (true);
    capture ("save_beat_as_dialog");
    editor.hideSaveDialogs();

    editor.showSaveDialog (false);
    capture ("save_kit_as_dialog");
    editor.hideSaveDialogs();

    editor.showAbout();
    capture ("about");
    editor.hideAbout();

    setVisible (editor, "keyboard_drawer", false);
    // Shrinks the editor to match the closed drawer. It is reopened and resized right after,
    // before the largest view is taken.
    editor.updateEditorSize (false);
    capture ("keyboard_drawer_closed");
    setVisible (editor, "keyboard_drawer", true);
    editor.updateEditorSize (true);

    editor.setSize (1500, 1377);
    r.showPage ("beatmaker");
    capture ("beatmaker_largest");

    r.showPage ("home");
    editor.setBounds (firstSize);
    return views;
}
