// Parameter and state notifications: any thread marks what changed; the message thread
// recomputes the modified flags and refreshes what the display timer does not rewrite.

#include "editor/PluginEditor.h"

#include "editor/EditorMath.h"

namespace
{
/** The lane number after the last "_" of a parameter ID (leading digits; none reads as 0), or
    -1 when the ID has no "_". Allocates nothing: parameter changes arrive on the audio thread. */
int laneOfParameterId (const juce::String& id) noexcept
{
    const int underscore = id.lastIndexOfChar ('_');

    if (underscore < 0)
        return -1;

    int value = 0;

    for (auto p = id.getCharPointer() + (underscore + 1); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c < '0' || c > '9')
            break;

        value = value * 10 + (int) (c - '0');

        if (value > numLanes)
            return value;
    }

    return value;
}
} // namespace

void PluginEditor::parameterChanged (const juce::String& parameterID, float)
{
    bool isMaster = false;

    for (const auto* id : MASTER_PARAMETER_IDS)
        if (parameterID == id)
            isMaster = true;

    if (isMaster)
    {
        masterDirty.store (true);
    }
    else if (const int lane = laneOfParameterId (parameterID); lane >= 0 && lane < numLanes)
    {
        laneDirty.store (true);
        dirtyLanes.fetch_or (1 << lane);
    }

    // Posting a message locks the framework's queue and may allocate: other threads (the audio
    // thread among them) leave the flags for the display timer to pick up.
    if (juce::Thread::getCurrentThreadId() == messageThreadId)
        triggerAsyncUpdate();
}

void PluginEditor::pickUpParameterChanges()
{
    if (masterDirty.load() || laneDirty.load())
        triggerAsyncUpdate();
}

void PluginEditor::handleAsyncUpdate()
{
    const bool applying = processorRef.applyingPreset.load();

    if (masterDirty.exchange (false) && ! applying)
    {
        processorRef.updateBeatModified();
        ++beatModifiedUpdates;
    }

    if (laneDirty.exchange (false))
    {
        dirtyLanes.exchange (0);

        if (! applying)
        {
            processorRef.updateKitModified();
            processorRef.updateBeatModified();
            ++kitModifiedUpdates;
            ++beatModifiedUpdates;
        }
    }

    if (pendingDragFile.isNotEmpty())
        performMidiDragDrop();
}

void PluginEditor::stateChanged (int code)
{
    // The processor's notifier already calls listeners on the message thread only; the post
    // keeps the handling out of the notifier's own pass, so the editor may go away meanwhile.
    juce::Component::SafePointer<PluginEditor> safeThis (this);

    juce::MessageManager::callAsync ([safeThis, code]
                                     {
                                         if (auto* editor = safeThis.getComponent())
                                             editor->handleStateMessage (code);
                                     });
}

void PluginEditor::handleStateMessage (int code)
{
    if (code == PluginProcessor::everything)
    {
        for (int lane = 0; lane < numLanes; ++lane)
        {
            refreshLaneRow (lane);

            if (renderer != nullptr)
                if (auto* menu = renderer->getElement ("lane" + juce::String (lane) + "_param_menu"))
                {
                    menu->textContent = valueKindLabelFor (processorRef.getLaneStepType (lane));
                    menu->repaint();
                }
        }

        if (renderer != nullptr)
        {
            if (auto* sdLock = renderer->getElement ("sd_lock"))
            {
                sdLock->isOn = processorRef.soundDesignLocked.load();
                sdLock->updateFrame();
            }

            if (auto* kitLock = renderer->getElement ("kit_lock"))
            {
                kitLock->isOn = processorRef.kitLocked.load();
                kitLock->updateFrame();
            }

            showSelectedLaneOutput();
        }

        // A host restoring a project restores the editor's size with it; a width from a state
        // is kept within the editor's limits like any other.
        const auto stateWidth = processorRef.windowWidth.load();
        const auto aspect = constrainer.getFixedAspectRatio();

        if (stateWidth > 0 && aspect > 0.0)
        {
            const int width = clampEditorWidth (stateWidth);

            if (std::abs (width - getWidth()) > 2)
                setBounds (getX(), getY(), width, roundHalfToEven ((double) width / aspect));
        }
    }
    else if (code == PluginProcessor::pattern)
    {
        for (int lane = 0; lane < numLanes; ++lane)
            refreshLaneRow (lane);
    }
}
