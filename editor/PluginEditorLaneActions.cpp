// Lane actions and mute gestures: reset, dice, step fill, copy and paste of a lane, the lane-name mute and solo gestures and the value-kind menu.

#include "editor/PluginEditor.h"

#include "library/LibraryXml.h"
#include "platform/Platform.h"
#include "processor/LaneArticulationNames.h"

#include "BinaryData.h"

namespace
{
/** The value kinds as the dice names them, index = kind. */
constexpr const char* VALUE_KIND_NAMES[4] = { "velocity", "feel", "spread", "tune" };

// Action ids shared by the press, the shift-press and the drag paths of the lane action buttons.
constexpr int resetAction = 1;
constexpr int diceAction = 2;

// Example: laneElement (3, "_name") gives "lane3_name".
juce::String laneElement (int lane, const char* suffix)
{
    return "lane" + juce::String (lane) + suffix;
}

bool isMuted (PluginEditor& editor, int lane)
{
    if (auto* mute = editor.getMuteParameter (lane))
        return mute->convertFrom0to1 (mute->getValue()) > 0.5f;

    return false;
}

/** Every other lane muted, this one audible. */
void solo (PluginEditor& editor, int lane)
{
    for (int i = 0; i < numLanes; ++i)
        editor.setLaneMuted (i, i != lane);
}

void unmuteAll (PluginEditor& editor)
{
    for (int i = 0; i < numLanes; ++i)
        editor.setLaneMuted (i, false);
}

/** The highest articulation index the lane's list has (0 for a lane outside 0..9). */
int lastArticulation (int lane)
{
    // Example: a lane with 5 articulation names gives 4. A lane with an empty list gives 0 through
    // jmax rather than -1.
    return juce::isPositiveAndBelow (lane, numLanes) ? juce::jmax (0, LANE_ARTICULATION_NAMES[lane].count - 1) : 0;
}

/** Whether two lanes play the same articulations under the same indexes. */
bool sameArticulationLists (int a, int b)
{
    // Names are compared as text, so two lanes whose lists match entry by entry can share
    // articulation indexes when pasting.
    if (! juce::isPositiveAndBelow (a, numLanes) || ! juce::isPositiveAndBelow (b, numLanes))
        return false;

    const auto& x = LANE_ARTICULATION_NAMES[a];
    const auto& y = LANE_ARTICULATION_NAMES[b];

    if (x.count != y.count)
        return false;

    for (int i = 0; i < x.count; ++i)
        if (juce::String (x.names[i]) != juce::String (y.names[i]))
            return false;

    return true;
}

/** One of a substep's four values by kind (0 velocity, 1 feel, 2 spread, 3 tune). */
float valueOfKind (const Substep& substep, int kind)
{
    switch (kind)
    {
        case 0: return substep.velocity.get();
        case 1: return substep.feel.get();
        case 2: return substep.spread.get();
        case 3: return substep.tune.get();
        // An unknown kind reads as 0 here and is ignored by setValueOfKind.
        default: return 0.0f;
    }
}

void setValueOfKind (Substep& substep, int kind, float value)
{
    switch (kind)
    {
        case 0: substep.velocity = value; break;
        case 1: substep.feel = value; break;
        case 2: substep.spread = value; break;
        case 3: substep.tune = value; break;
        default: break;
    }
}

void clearSubstep (Substep& substep)
{
    substep.velocity = 0.0f;
    substep.feel = 0.0f;
    substep.spread = 0.0f;
    substep.tune = 0.0f;
}

/** The n-th "Bar" child (1-based, counting every Bar) of the step-fill beat's pattern. */
const juce::XmlElement* findStepFillBar (const juce::XmlElement& beat, int n)
{
    // The Pattern element is found ignoring case. Bars are then counted in document order, so n
    // matches the menu id given in showStepFillMenu.
    const auto* pattern = LibraryXml::firstChildIgnoringCase (beat, "Pattern");

    if (pattern == nullptr)
        return nullptr;

    int counter = 0;

    // Every Bar counts toward n, including unnamed ones, which keeps menu ids aligned with bar
    // positions.
    for (const auto* bar : pattern->getChildWithTagNameIterator ("Bar"))
        if (++counter == n)
            return bar;

    return nullptr;
}

/** The lane's pattern replaced by a step-fill lane element. */
void applyStepFillLane (PluginProcessor& processor, int bar, int lane, const juce::XmlElement& fill)
{
    if (! PatternStore::isValidBar (bar) || ! PatternStore::isValidLane (lane))
        return;

    // A fill without numSteps falls back to the lane default, and setNumSteps is given the value
    // as read.
    processor.setNumSteps (bar, lane, LibraryXml::readInt (fill, "numSteps", LanePattern::defaultNumSteps));

    auto& pattern = processor.patterns[bar][lane];

    // Every step is first reset to one cleared substep with articulation 0, so steps the fill does
    // not list end up empty.
    for (int s = 0; s < LanePattern::maxSteps; ++s)
    {
        pattern.numSubsteps[s] = 1;
        pattern.articulation[s] = 0;

        for (auto& substep : pattern.substeps[s])
            clearSubstep (substep);
    }

    for (const auto* step : fill.getChildWithTagNameIterator ("Step"))
    {
        const int s = LibraryXml::readInt (*step, "index", -1);

        // Steps with a missing or out-of-range index are skipped; they stay cleared.
        if (! juce::isPositiveAndBelow (s, LanePattern::maxSteps))
            continue;

        // Example: numSubsteps 0 in the file is stored as 1. A count above maxSubsteps is stored
        // as maxSubsteps.
        pattern.numSubsteps[s] = juce::jlimit (1, LanePattern::maxSubsteps, LibraryXml::readInt (*step, "numSubsteps", 1));

        // An articulation past the lane's own list would name a sound the lane does not have.
        pattern.articulation[s] = juce::jlimit (0, lastArticulation (lane), LibraryXml::readInt (*step, "articulation", 0));

        for (const auto* substepElement : step->getChildWithTagNameIterator ("Substep"))
        {
            const int j = LibraryXml::readInt (*substepElement, "index", -1);

            // Substeps with a missing or out-of-range index are skipped. Values that are not given
            // read as 0.
            if (! juce::isPositiveAndBelow (j, LanePattern::maxSubsteps))
                continue;

            auto& substep = pattern.substeps[s][j];
            substep.velocity = (float) LibraryXml::readDouble (*substepElement, "velocity", 0.0);
            substep.feel = (float) LibraryXml::readDouble (*substepElement, "feel", 0.0);
            substep.spread = (float) LibraryXml::readDouble (*substepElement, "spread", 0.0);
            substep.tune = (float) LibraryXml::readDouble (*substepElement, "tune", 0.0);
        }
    }
}
} // namespace

// Looks up the parameter by id "mute_" plus the lane number. For a lane without such a parameter,
// the callers below treat the result as not muted and skip the write.
juce::RangedAudioParameter* PluginEditor::getMuteParameter (int lane)
{
    return processorRef.parameters.getParameter ("mute_" + juce::String (lane));
}

void PluginEditor::setLaneMuted (int lane, bool muted)
{
    if (auto* mute = getMuteParameter (lane))
    {
        mute->beginChangeGesture();
        // The plain 1 or 0 is mapped through the parameter's own range before the host is
        // notified.
        mute->setValueNotifyingHost (mute->convertTo0to1 (muted ? 1.0f : 0.0f));
        mute->endChangeGesture();
    }
}

void PluginEditor::applyLaneAction (int action, int lane)
{
    const int bar = processorRef.currentBar.get();
    // The lane's current value kind decides which of the four substep values reset clears and
    // which name the dice receives.
    const int kind = processorRef.getLaneStepType (lane);

    // Reset clears only the current kind across the lane's active steps. For velocity (kind 0) it
    // also collapses each step to one substep and restores the lane's default articulation.
    if (action == resetAction)
    {
        if (PatternStore::isValidBar (bar) && PatternStore::isValidLane (lane))
        {
            auto& pattern = processorRef.patterns[bar][lane];
            // Example: a stored step count of 0 still resets step 0, and a count above maxSteps
            // resets only maxSteps steps.
            const int numSteps = juce::jlimit (1, LanePattern::maxSteps, pattern.numSteps.get());

            for (int s = 0; s < numSteps; ++s)
            {
                for (auto& substep : pattern.substeps[s])
                    setValueOfKind (substep, kind, 0.0f);

                if (kind == 0)
                {
                    if (pattern.numSubsteps[s].get() > 1)
                        pattern.numSubsteps[s] = 1;

                    pattern.articulation[s] = LANE_DEFAULT_ARTICULATION[lane];
                }
            }
        }
    }
    else if (action == diceAction)
    {
        // The kind is clamped into 0..3, so the dice always receives one of the four names.
        processorRef.diceLane (bar, lane, VALUE_KIND_NAMES[juce::jlimit (0, 3, kind)]);
    }

    // The row, the modified flag and the host are updated after either action.
    refreshLaneRow (lane);
    processorRef.updateBeatModified();
    processorRef.notifyHostStateChanged();
}

void PluginEditor::laneActionMouseDown (int action, int lane, const juce::MouseEvent& event)
{
    // With shift held, the action goes to every lane at once, and no drag is started.
    if (event.mods.isShiftDown() || Platform::isShiftKeyDown())
    {
        for (int i = 0; i < numLanes; ++i)
            applyLaneAction (action, i);

        return;
    }

    applyLaneAction (action, lane);
    // The drag records the pressed lane and its screen height, so the drag handler does not apply
    // the action to that lane again straight away.
    laneActionDrag = { true, action, lane, (float) event.getScreenPosition().y };
}

void PluginEditor::applyLaneActionByDrag (const juce::MouseEvent& event, FigmaElement* const buttons[10])
{
    if (! laneActionDrag.active || buttons == nullptr)
        return;

    // The span from the last height to the current one is what gets tested, not just the current
    // point.
    const float from = laneActionDrag.lastY;
    const float to = (float) event.getScreenPosition().y;
    laneActionDrag.lastY = to;

    const float low = juce::jmin (from, to);
    const float high = juce::jmax (from, to);

    // Only the height counts, so a drag that drifts sideways off the column still paints; a
    // fast drag that sweeps several rows in one event reaches each of them, in lane order.
    for (int i = 0; i < numLanes; ++i)
    {
        // Only the most recently painted lane is skipped. A lane painted earlier can be painted
        // again after the drag has passed another lane.
        if (i == laneActionDrag.lastLane || buttons[i] == nullptr)
            continue;

        const auto bounds = buttons[i]->getScreenBounds();

        // Example: a move from y 100 to y 160 hits a row spanning 140..170, even if the pointer
        // never stopped inside it.
        if (low <= (float) bounds.getBottom() && high >= (float) bounds.getY())
        {
            laneActionDrag.lastLane = i;
            applyLaneAction (laneActionDrag.action, i);
        }
    }
}

void PluginEditor::laneActionMouseUp()
{
    laneActionDrag = {};
}

void PluginEditor::showStepFillMenu (int lane)
{
    if (renderer == nullptr)
        return;

    auto* anchor = renderer->getElement (laneElement (lane, "_stepfill"));

    if (anchor == nullptr)
        return;

    // The built-in step-fill beat is parsed on first use and kept for later menus. If it cannot be
    // read, no menu appears.
    if (stepfillBeat == nullptr)
    {
        int size = 0;

        if (const auto* data = BinaryData::getContentResource ("Stepfills_beat", size); data != nullptr && size > 0)
            stepfillBeat = LibraryXml::parseText (juce::String::fromUTF8 (data, size));

        if (stepfillBeat == nullptr)
            return;
    }

    std::vector<DropdownMenu::Item> items;

    if (const auto* pattern = LibraryXml::firstChildIgnoringCase (*stepfillBeat, "Pattern"))
    {
        int n = 0;

        for (const auto* bar : pattern->getChildWithTagNameIterator ("Bar"))
        {
            ++n;
            const auto name = bar->getStringAttribute ("name");

            if (name.isNotEmpty())
            {
                DropdownMenu::Item item;
                item.text = name;
                // The id is the bar's position among all Bars, so unnamed bars leave gaps in the
                // ids, and findStepFillBar finds the same bar.
                item.id = n;
                items.push_back (std::move (item));
            }
        }
    }

    if (items.empty())
        return;

    auto* menu = new DropdownMenu();
    juce::Component::SafePointer<PluginEditor> safeEditor (this);

    menu->onResult = [safeEditor, lane] (int id, bool)
    {
        // The editor and the parsed beat are checked again, since the menu result can arrive after
        // either is gone.
        if (safeEditor == nullptr || safeEditor->stepfillBeat == nullptr)
            return;

        auto& editor = *safeEditor;
        auto& processor = editor.processorRef;
        const auto* bar = findStepFillBar (*editor.stepfillBeat, id);

        if (bar == nullptr)
            return;

        // The fill goes into the bar current at the time of the choice, which can differ from the
        // bar when the menu opened.
        const int currentBar = processor.currentBar.get();

        for (const auto* fill : bar->getChildWithTagNameIterator ("Lane"))
        {
            // Only the first Lane element whose index matches is applied. A bar without one leaves
            // the lane unchanged, but the row is still refreshed.
            if (LibraryXml::readInt (*fill, "index", -1) == lane)
            {
                applyStepFillLane (processor, currentBar, lane, *fill);
                break;
            }
        }

        if (auto* slider = editor.renderer != nullptr ? editor.renderer->getSlider (laneElement (lane, "_numsteps")) : nullptr)
            slider->setValue (processor.getNumSteps (currentBar, lane), juce::dontSendNotification);

        editor.refreshLaneRow (lane);
        processor.updateBeatModified();
        processor.notifyHostStateChanged();
    };

    menu->showAt (anchor, items, renderer->uiScale, false, this);
}

void PluginEditor::copyLane (int lane)
{
    // The clipboard is built in full and then moved in, so the earlier clipboard stays in place
    // until the copy is complete.
    auto clipboard = std::make_unique<LaneClipboard>();
    clipboard->sourceLane = lane;
    clipboard->valueKind = processorRef.getLaneStepType (lane);

    const int bar = processorRef.currentBar.get();
    const int numSteps = processorRef.getNumSteps (bar, lane);
    // The step count is taken as getNumSteps returns it. Steps past it are left at their defaults
    // in the clipboard.
    clipboard->lane.numSteps = numSteps;

    if (PatternStore::isValidBar (bar) && PatternStore::isValidLane (lane))
    {
        const auto& source = processorRef.patterns[bar][lane];
        auto& copy = clipboard->lane;

        for (int s = 0; s < juce::jmin (numSteps, LanePattern::maxSteps); ++s)
        {
            // The counts and indexes are held to what a lane can have, whatever was stored.
            const int numSubsteps = juce::jlimit (1, LanePattern::maxSubsteps, source.numSubsteps[s].get());
            copy.numSubsteps[s] = numSubsteps;
            // The articulation is held within the source lane's own list.
            copy.articulation[s] = juce::jlimit (0, lastArticulation (lane), source.articulation[s].get());

            for (int j = 0; j < numSubsteps; ++j)
                copy.substeps[s][j] = source.substeps[s][j];
        }
    }

    laneClipboard = std::move (clipboard);
}

void PluginEditor::pasteLane (int lane)
{
    if (laneClipboard == nullptr || ! PatternStore::isValidLane (lane))
        return;

    const auto& clipboard = *laneClipboard;
    const int bar = processorRef.currentBar.get();
    // The kind is clamped into 0..3, so valueOfKind and the label always get a real kind.
    const int kind = juce::jlimit (0, 3, clipboard.valueKind);

    processorRef.setNumSteps (bar, lane, clipboard.lane.numSteps.get());

    if (PatternStore::isValidBar (bar))
    {
        // Articulations are carried over only when both lanes have identical lists; otherwise the
        // target keeps its own.
        const bool copyArticulations = sameArticulationLists (lane, clipboard.sourceLane);
        auto& target = processorRef.patterns[bar][lane];

        for (int s = 0; s < LanePattern::maxSteps; ++s)
        {
            const int n = juce::jlimit (0, LanePattern::maxSubsteps, clipboard.lane.numSubsteps[s].get());
            // Example: a stored count of 0 gives the step one substep, but n stays 0, so the
            // step's substeps are all cleared below.
            target.numSubsteps[s] = juce::jmax (1, n);

            if (copyArticulations)
                target.articulation[s] = juce::jlimit (0, lastArticulation (lane), clipboard.lane.articulation[s].get());

            // Only the copied kind's value is written into the first n substeps; the other three
            // values of those substeps are kept.
            for (int j = 0; j < n; ++j)
                setValueOfKind (target.substeps[s][j], kind, valueOfKind (clipboard.lane.substeps[s][j], kind));

            // Substeps past the copied count are cleared in all four values.
            for (int j = n; j < LanePattern::maxSubsteps; ++j)
                clearSubstep (target.substeps[s][j]);
        }
    }

    // The target lane takes the clipboard's kind, so its row shows the values that were just
    // pasted.
    processorRef.laneStepType[lane].store (kind);
    processorRef.notifyHostStateChanged();

    refreshLaneRow (lane);

    if (auto* menu = renderer != nullptr ? renderer->getElement (laneElement (lane, "_param_menu")) : nullptr)
    {
        menu->textContent = valueKindLabelFor (kind);
        menu->repaint();
    }

    processorRef.updateBeatModified();
    processorRef.notifyHostStateChanged();
}

void PluginEditor::laneNameMouseDown (int lane, const juce::MouseEvent& event)
{
    // A shift-press flips this lane's mute and starts a paint drag that sets later lanes to the
    // same new value.
    if (event.mods.isShiftDown() || Platform::isShiftKeyDown())
    {
        const bool newValue = ! isMuted (*this, lane);
        setLaneMuted (lane, newValue);
        muteDrag = { true, true, newValue, lane };
        return;
    }

    // Plain click: a muted lane becomes the only audible one. An audible lane unmutes everything
    // if anything is muted, and otherwise becomes the solo lane.
    if (isMuted (*this, lane))
    {
        solo (*this, lane);
    }
    else
    {
        bool anyMuted = false;

        for (int i = 0; i < numLanes; ++i)
            anyMuted = anyMuted || isMuted (*this, i);

        if (anyMuted)
            unmuteAll (*this);
        else
            solo (*this, lane);
    }

    // A plain press starts a drag with paint off, so every lane passed over afterwards is unmuted.
    muteDrag = { true, false, false, lane };
}

void PluginEditor::laneNameMouseDrag (const juce::MouseEvent& event)
{
    if (! muteDrag.dragging || renderer == nullptr)
        return;

    auto& root = renderer->root;
    // The pointer is taken into the design root's coordinates, and each lane name's area is
    // converted into the same space before testing.
    const auto point = root.getLocalPoint (nullptr, event.getScreenPosition());

    for (int i = 0; i < numLanes; ++i)
    {
        if (i == muteDrag.lastLane)
            continue;

        auto* name = renderer->getElement (laneElement (i, "_name"));

        if (name == nullptr || name->getParentComponent() == nullptr)
            continue;

        if (! root.getLocalArea (name->getParentComponent(), name->getBounds()).contains (point))
            continue;

        muteDrag.lastLane = i;
        // With paint off, this always unmutes. With paint on, it applies the value chosen at the
        // press.
        setLaneMuted (i, muteDrag.paint && muteDrag.paintValue);
        // At most one lane changes per drag event, and the lane just changed is skipped until
        // another lane is reached.
        return;
    }
}

void PluginEditor::laneNameMouseUp()
{
    muteDrag.dragging = false;
}

void PluginEditor::showValueKindMenu (int lane)
{
    auto* anchor = renderer != nullptr ? renderer->getElement (laneElement (lane, "_param_menu")) : nullptr;

    if (anchor == nullptr)
        return;

    const int current = processorRef.getLaneStepType (lane);
    std::vector<DropdownMenu::Item> items;

    for (int k = 0; k < 4; ++k)
    {
        DropdownMenu::Item item;
        item.text = VALUE_KIND_LABELS[k];
        // Ids here are 0-based, unlike the other menus, so an id is directly the value kind.
        item.id = k;
        item.ticked = k == current;
        items.push_back (std::move (item));
    }

    auto* menu = new DropdownMenu ("ALL LANES", lane >= 8);
    juce::Component::SafePointer<PluginEditor> safeEditor (this);

    menu->onResult = [safeEditor, lane] (int id, bool shift)
    {
        if (safeEditor == nullptr)
            return;

        auto& editor = *safeEditor;
        // The kind is clamped, but the label is looked up with the raw id.
        const int kind = juce::jlimit (0, 3, id);

        // Each lane updated stores the kind, notifies the host, refreshes its row and relabels its
        // own menu.
        const auto setKind = [&editor, kind, id] (int i)
        {
            editor.processorRef.laneStepType[i].store (kind);
            editor.processorRef.notifyHostStateChanged();
            editor.refreshLaneRow (i);

            if (auto* label = editor.renderer != nullptr ? editor.renderer->getElement (laneElement (i, "_param_menu")) : nullptr)
            {
                label->textContent = valueKindLabelFor (id);
                label->repaint();
            }
        };

        // A shift held when the result arrives applies the kind to every lane; otherwise only the
        // menu's own lane changes, if it is valid.
        if (shift)
        {
            for (int i = 0; i < numLanes; ++i)
                setKind (i);
        }
        else if (juce::isPositiveAndBelow (lane, numLanes))
        {
            setKind (lane);
        }
    };

    // Whether shift is held at the moment the menu opens is passed along to the menu.
    menu->showAt (anchor, items, renderer->uiScale, Platform::isShiftKeyDown(), this);
}
