// MIDI files dropped on a bar, and the current bar dragged out as a MIDI file.

#include "editor/PluginEditor.h"

#include "editor/BarMidiExport.h"
#include "platform/Platform.h"

namespace
{
/** A dropped MIDI file larger than this is not read: a bar's worth of notes is a few kB. */
constexpr juce::int64 maxDroppedFileBytes = 16 * 1024 * 1024;

bool isMidiFilePath (const juce::String& path)
{
    return path.endsWithIgnoreCase (".mid") || path.endsWithIgnoreCase (".midi");
}
} // namespace

bool PluginEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // Without the design there are no bars to drop on: no drop feedback either.
    if (renderer == nullptr)
        return false;

    for (const auto& path : files)
        if (isMidiFilePath (path))
            return true;

    return false;
}

int PluginEditor::barAtEditorPoint (int x, int y) const
{
    if (renderer == nullptr)
        return -1;

    for (int k = 1; k <= PatternStore::numBars; ++k)
    {
        auto* button = renderer->getElement ("btn_bar" + juce::String (k));

        if (button == nullptr || button->getParentComponent() == nullptr)
            continue;

        // Through the component hierarchy, so the design root's scale applies.
        const auto area = getLocalArea (button->getParentComponent(), button->getBounds());

        if (area.contains (x, y))
            return k - 1;
    }

    return -1;
}

void PluginEditor::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (renderer == nullptr)
        return;

    int bar = barAtEditorPoint (x, y);

    if (bar < 0)
        bar = processorRef.currentBar.get();

    for (const auto& path : files)
    {
        if (! isMidiFilePath (path))
            continue;

        if (path.isEmpty() || ! juce::File::isAbsolutePath (path))
            continue;

        const juce::File file (path);

        if (! file.existsAsFile())
            continue;

        // Only the first existing MIDI file of a drop counts, imported or not.
        if (file.getSize() > maxDroppedFileBytes)
            return;

        juce::MemoryBlock data;

        if (file.loadFileAsData (data) && data.getSize() > 0
            && processorRef.importMidiToMeasure (data.getData(), data.getSize(), bar))
        {
            for (int lane = 0; lane < numLanes; ++lane)
                refreshLaneRow (lane);

            processorRef.updateBeatModified();
            processorRef.notifyHostStateChanged();
        }

        return;
    }
}

void PluginEditor::beginMidiDragGesture()
{
    midiDragGestureTried = false;
}

void PluginEditor::exportMidiDrag (const juce::MouseEvent&)
{
    // One attempt per press: an export that failed (an earlier file another program holds
    // open) would fail the same way on every further drag event of the gesture.
    if (midiDragGestureTried)
        return;

    bool expected = false;

    // The many drag events of one gesture start one export.
    if (! dragGuard.compare_exchange_strong (expected, true))
        return;

    midiDragGestureTried = true;

    const int bar = processorRef.currentBar.get();
    const auto sequence = BarMidiExport::buildSequence (processorRef, bar);

    // A folder only this user can enter: a predictable name in the shared temporary folder
    // could be a link planted by someone else.
    const auto folder = Platform::getPrivateTempFolder();

    if (folder == juce::File() || ! folder.isDirectory())
    {
        dragGuard.store (false);
        return;
    }

    const auto target = folder.getChildFile (BarMidiExport::fileNameForBar (bar));

    if (! BarMidiExport::writeFile (sequence, target))
    {
        dragGuard.store (false);
        return;
    }

    pendingDragFile = target.getFullPathName();
    performMidiDragDrop();
}

void PluginEditor::performMidiDragDrop()
{
    if (pendingDragFile.isEmpty())
    {
        dragGuard.store (false);
        return;
    }

    if (juce::File (pendingDragFile).existsAsFile())
    {
        juce::Component::SafePointer<PluginEditor> safeThis (this);

        // The editor is the drag's source: on Linux the drag belongs to a window.
        Platform::startExternalFileDrag (juce::StringArray (pendingDragFile), false, this, [safeThis]
                                         {
                                             if (auto* editor = safeThis.getComponent())
                                                 editor->bringWindowToFront();
                                         });
    }

    pendingDragFile.clear();
    dragGuard.store (false);
}
