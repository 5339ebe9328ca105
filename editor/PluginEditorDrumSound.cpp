// Drum sound and drum details: lane tabs, the variation and output menus, the drum-details reset and the punch/grit/bloom link.

#include "editor/PluginEditor.h"

#include "platform/Platform.h"

namespace
{
/** The output menu's entries, index = routing (the label under the menu is OUTPUT_LABELS). */
constexpr const char* OUTPUT_MENU_TEXTS[8] = { "Main", "3/4", "5/6", "7/8", "9/10", "11/12", "13/14", "15/16" };

/** The three linked drum knobs' parameter prefixes, in the order of DRUM_DETAIL_KNOBS. */
constexpr const char* LINKED_PREFIXES[3] = { "punch_", "grit_", "bloom_" };

constexpr int variationMenuMaxHeight = 400;

bool isMuted (PluginEditor& editor, int lane)
{
    if (auto* mute = editor.getMuteParameter (lane))
        return mute->convertFrom0to1 (mute->getValue()) > 0.5f;

    return false;
}

/** A parameter write on the user's behalf: one change gesture. */
void writeAsGesture (juce::RangedAudioParameter& parameter, float normalised)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalised);
    parameter.endChangeGesture();
}

/** After a lane's variation changed: the flags, the editor and the host learn of it. */
void variationChanged (PluginProcessor& processor)
{
    processor.updateKitModified();
    processor.updateBeatModified();
    processor.notifyStateListeners (PluginProcessor::samples);
    processor.notifyHostStateChanged();
}
} // namespace

void PluginEditor::selectLane (int lane)
{
    if (! juce::isPositiveAndBelow (lane, numLanes))
        return;

    if (isMuted (*this, lane))
        for (int i = 0; i < numLanes; ++i)
            setLaneMuted (i, false);

    showLane (lane);
}

void PluginEditor::showLane (int lane)
{
    if (! juce::isPositiveAndBelow (lane, numLanes))
        return;

    selectedLane = lane;
    processorRef.selectedDrumLane.store (lane);
    rebindDrumKnobs();

    if (renderer != nullptr)
    {
        for (int i = 0; i < numLanes; ++i)
        {
            if (auto* tab = renderer->getElement (LANE_TAB_ELEMENTS[i]))
            {
                tab->isOn = i == lane;
                tab->updateFrame();
            }
        }
    }

    showSelectedLaneOutput();
}

void PluginEditor::showSelectedLaneOutput()
{
    auto* output = renderer != nullptr ? renderer->getElement ("output") : nullptr;

    if (output == nullptr)
        return;

    const int routing = juce::isPositiveAndBelow (selectedLane, numLanes)
                            ? processorRef.outputRouting[(size_t) selectedLane].load()
                            : 0;
    output->textContent = outputLabelFor (routing);
    output->repaint();
}

void PluginEditor::toggleLaneSolo (int lane)
{
    if (! juce::isPositiveAndBelow (lane, numLanes))
        return;

    if (! isMuted (*this, lane))
    {
        int muted = 0;

        for (int i = 0; i < numLanes; ++i)
            if (isMuted (*this, i))
                ++muted;

        if (muted == numLanes - 1)
        {
            for (int i = 0; i < numLanes; ++i)
                setLaneMuted (i, false);

            return;
        }
    }

    for (int i = 0; i < numLanes; ++i)
        setLaneMuted (i, i != lane);
}

void PluginEditor::showVariationMenu()
{
    auto* anchor = renderer != nullptr ? renderer->getElement ("select_drum") : nullptr;
    const int lane = selectedLane;
    const auto names = processorRef.sampleManager.getVariationNames (lane);

    if (anchor == nullptr || names.isEmpty())
        return;

    const auto current = juce::isPositiveAndBelow (lane, numLanes) ? processorRef.sampleManager.getLaneVariationName (lane)
                                                                    : juce::String();
    std::vector<DropdownMenu::Item> items;

    for (int i = 0; i < names.size(); ++i)
    {
        DropdownMenu::Item item;
        item.text = processorRef.getSampleDisplayName (names[i]);
        item.id = i + 1;
        item.ticked = names[i] == current;
        items.push_back (std::move (item));
    }

    auto* menu = new DropdownMenu();
    menu->minWidth = anchor->designWidth;
    menu->maxHeight = variationMenuMaxHeight;

    menu->onResult = [safeEditor = juce::Component::SafePointer<PluginEditor> (this), names, lane] (int id, bool)
    {
        if (safeEditor == nullptr || id < 1 || id > names.size())
            return;

        // The flags are recomputed whatever the load gave; they stay as they were when it failed.
        auto& processor = safeEditor->processorRef;
        processor.loadLaneVariationAsync (lane, names[id - 1], [&processor] (bool) { variationChanged (processor); });
    };

    menu->showAt (anchor, items, renderer->uiScale, false, this);
}

void PluginEditor::stepVariation (int direction)
{
    const int lane = selectedLane;
    const auto names = processorRef.sampleManager.getVariationNames (lane);

    if (names.isEmpty())
        return;

    int k = processorRef.sampleManager.getVariationIndex (lane);

    if (direction < 0)
        k = (k <= 0 ? names.size() : k) - 1;
    else
        k = (k + 1) % names.size();

    auto& processor = processorRef;
    processor.loadLaneVariationAsync (lane, names[k], [&processor] (bool loaded)
    {
        if (loaded)
            variationChanged (processor);
    });
}

void PluginEditor::showOutputMenu()
{
    auto* anchor = renderer != nullptr ? renderer->getElement ("output") : nullptr;

    if (anchor == nullptr)
        return;

    const int lane = selectedLane;
    const bool laneValid = juce::isPositiveAndBelow (lane, numLanes);
    const int routing = laneValid ? processorRef.outputRouting[(size_t) lane].load() : 0;
    std::vector<DropdownMenu::Item> items;

    for (int r = 0; r < (int) std::size (OUTPUT_MENU_TEXTS); ++r)
    {
        DropdownMenu::Item item;
        item.text = OUTPUT_MENU_TEXTS[r];
        item.id = r + 1;
        item.ticked = r == routing;
        items.push_back (std::move (item));
    }

    auto* menu = new DropdownMenu();
    juce::Component::SafePointer<PluginEditor> safeEditor (this);

    menu->onResult = [safeEditor, lane, laneValid] (int id, bool)
    {
        if (safeEditor == nullptr)
            return;

        auto& editor = *safeEditor;

        if (laneValid)
        {
            editor.processorRef.outputRouting[(size_t) lane].store (juce::jlimit (0, numLanes - 1, id - 1));
            editor.processorRef.notifyHostStateChanged();
        }

        // The selected lane may have changed while the menu was open: show its routing.
        editor.showSelectedLaneOutput();
    };

    menu->showAt (anchor, items, renderer->uiScale, false, this);
}

void PluginEditor::resetSelectedDrumDetails()
{
    processorRef.resetDrumDetails (selectedLane);
    showSelectedLaneOutput();
}

void PluginEditor::setMicLink (bool enabled)
{
    processorRef.micLinkEnabled.store (enabled);
    processorRef.notifyHostStateChanged();
}

void PluginEditor::linkedKnobChanged (int index)
{
    if (! juce::isPositiveAndBelow (index, 3) || renderer == nullptr || linkGuard)
        return;

    const auto lane = juce::String (juce::jlimit (0, numLanes - 1, selectedLane));
    auto* moved = processorRef.parameters.getParameter (LINKED_PREFIXES[index] + lane);
    auto* slider = renderer->getSlider (DRUM_DETAIL_KNOBS[index].knob);

    if (moved == nullptr)
        return;

    const float value = moved->getValue();
    const float old = lastLinkedValues[index];
    lastLinkedValues[index] = value;

    // Only the user's own drag moves the other two: host automation and program changes reach
    // this handler through the attachment too and must not propagate. Their values are still
    // taken as the new starting point, or the next linked drag would move the other knobs by
    // everything that changed meanwhile.
    if (! processorRef.micLinkEnabled.load() || slider == nullptr || ! Platform::isMouseButtonDownOn (*slider))
        return;

    if (std::abs (value - old) < 1.0e-6f)
        return;

    linkGuard = true;

    for (int j = 0; j < 3; ++j)
    {
        if (j == index)
            continue;

        if (auto* other = processorRef.parameters.getParameter (LINKED_PREFIXES[j] + lane))
        {
            const float target = juce::jlimit (0.0f, 1.0f, value - old + other->getValue());
            writeAsGesture (*other, target);
            lastLinkedValues[j] = target;
        }
    }

    linkGuard = false;
}
