/*
 * Paints and edits one lane of a step pattern: a top row of substep counts, an optional
 * articulation row and a value area with one bar per substep. Geometry helpers turn mouse x and y
 * into step, substep and value; mouseDown picks a gesture by row and modifiers, mouseDrag
 * continues it and mouseUp reports the finished edit. Edits are written into steps and passed
 * through report to the lane's callbacks, and whenever report returns false the code returns at
 * once without touching further state. clearGesture resets the gesture flags at every press and
 * release.
 */
#include "StepLane.h"

#include "DropdownMenu.h"
#include "processor/LaneArticulationNames.h"

#include <cmath>

namespace
{
const juce::Colour gridColour { 0x52ff69b4 };
const juce::Colour dividerColour { 0xffff69b4 };
const juce::Colour labelColour { 0xabffffff };
const juce::Colour hoverFill { 0x18ffffff };
const juce::Colour hitBackground { 0x26000000 };
const juce::Colour centreLineColour { 0x4dffffff };

constexpr float audibleThreshold = 0.001f;
constexpr float pixelsPerSubstep = 30.0f;

bool isAudible (float value) noexcept
{
    return std::abs (value) > audibleThreshold; // false for NaN as well
}
} // namespace

// Maps an articulation name to the short label shown in the row and as the menu's secondary text;
// any name not listed gets the default label.
juce::String articulationGlyph (const juce::String& name)
{
    if (name == "Drag" || name == "Bell" || name == "Side")
        return juce::String (juce::CharPointer_UTF8 ("\xc2\xb7\xc2\xb7"));

    if (name == "Choke" || name == "Sidestick" || name == "Stomp")
        return "=";

    if (name == "Open")
        return "<";

    return juce::String (juce::CharPointer_UTF8 ("\xc2\xb7"));
}

// Finds the table entry for this step count and tests whether step is one of its divider
// positions; a step count with no entry has no group dividers.
bool isStepGroupDivider (int numSteps, int step)
{
    for (const auto& dividers : STEP_GROUP_DIVIDERS)
        if (dividers.numSteps == numSteps)
            for (int i = 0; i < dividers.count; ++i)
                if (dividers.before[i] == step)
                    return true;

    return false;
}

//==============================================================================
StepLane::StepLane (int laneIndex)
    : lane (laneIndex)
{
    // Lanes outside 0..9 leave the articulation names untouched.
    if (juce::isPositiveAndBelow (lane, 10))
    {
        const auto& table = LANE_ARTICULATION_NAMES[lane];
        articulationCount = table.count;

        for (int i = 0; i < table.count; ++i)
            articulationNames[(size_t) i] = table.names[i];
    }
}

// An out-of-range index returns the static empty string, so callers always receive a valid
// reference.
const juce::String& StepLane::getArticulationName (int index) const
{
    static const juce::String none;
    return juce::isPositiveAndBelow (index, articulationCount) ? articulationNames[(size_t) index] : none;
}

int StepLane::getSubstepCount (int step) const noexcept
{
    // The editor copies counts straight from stored patterns; anything out of range draws and
    // edits as the nearest valid count.
    return juce::isPositiveAndBelow (step, maxSteps) ? juce::jlimit (1, maxSubsteps, steps[(size_t) step].numSubsteps) : 1;
}

float StepLane::getStepWidth() const noexcept
{
    // jmax guards the division when no steps are visible; 400 pixels with 16 steps gives 25 pixels
    // a step.
    return (float) getWidth() / (float) juce::jmax (1, getVisibleSteps());
}

int StepLane::getStepAt (float x) const
{
    const auto count = getVisibleSteps();

    if (count < 1 || getWidth() <= 0 || ! std::isfinite (x))
        return -1;

    // x is scaled to step units and clamped twice: first as a float so a huge x cannot overflow
    // the int cast, then into 0..count-1. With 16 steps over 400 pixels, x 130 gives 5.2 and step
    // 5, and x -10 gives step 0.
    const auto position = (float) count * x / (float) getWidth();
    return juce::jlimit (0, count - 1, (int) juce::jlimit (-1.0f, (float) count, position));
}

int StepLane::getSubstepAt (float x, int step) const
{
    const auto w = getStepWidth();

    if (! isValidStep (step) || w <= 0.0f || ! std::isfinite (x))
        return 0;

    const auto count = getSubstepCount (step);
    // Position within the step in substep units: for 25-pixel steps of 3 substeps, x 60 in step 2
    // gives (60 - 50) / 25 × 3 = 1.2, substep 1.
    const auto position = (x - (float) step * w) / w * (float) count;
    return juce::jlimit (0, count - 1, (int) juce::jlimit (-1.0f, (float) count, position));
}

float StepLane::getValueAt (float y) const
{
    const auto top = getValueAreaTop();
    const auto h = (float) getHeight() - top;

    if (h <= 0.0f || ! std::isfinite (y))
        return 0.0f;

    // The top of the value area maps to 1 and its bottom to 0; bipolar lanes stretch that to
    // -1..1, so the middle reads 0.
    const auto v = juce::jlimit (0.0f, 1.0f, 1.0f - (y - top) / h);
    return bipolar ? 2.0f * v - 1.0f : v;
}

void StepLane::storeValue (int step, int substep, float value)
{
    // Requires a valid step and substep: neither index is checked here.
    auto& target = steps[(size_t) step].substeps[(size_t) substep];
    target.value = value;

    // For valueKind 0 the value doubles as the velocity, which the value area uses to shade hits.
    if (valueKind == 0)
        target.velocity = value;
}

void StepLane::clearGesture()
{
    valueDragging = shiftEditing = subdivisionDragging = changed = moved = false;
    subdivisionStep = -1;
    lastPaintedStep = lastPaintedSubstep = -1;
}

//==============================================================================
void StepLane::paint (juce::Graphics& g)
{
    // Without area every step would collapse onto x 0 and stack its dividers there.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;

    const auto w = getStepWidth();
    g.setFont (juce::Font (10.0f));

    paintSubdivisionRow (g, w);

    if (hasArticulationRow())
        paintArticulationRow (g, w);

    paintValueArea (g, w);
}

juce::Colour StepLane::getDividerColour (int step) const
{
    return isStepGroupDivider (numSteps, step) ? dividerColour : gridColour;
}

void StepLane::paintRowGrid (juce::Graphics& g, int step, float x, float w, float top)
{
    g.setColour (gridColour);
    // Each row cell gets a bottom line; step 0 gets no left divider, leaving the lane's left edge
    // clear.
    g.fillRect (x, top + rowHeight - 1.0f, w, 1.0f);

    if (step > 0)
    {
        g.setColour (getDividerColour (step));
        g.fillRect (x, top, 1.0f, rowHeight);
    }
}

void StepLane::paintSubdivisionRow (juce::Graphics& g, float w)
{
    for (int i = 0; i < getVisibleSteps(); ++i)
    {
        const auto x = (float) i * w;
        paintRowGrid (g, i, x, w, 0.0f);

        g.setColour (labelColour);
        g.drawText (juce::String (getSubstepCount (i)), juce::Rectangle<float> (x, 0.0f, w, 11.0f),
                    juce::Justification::centredBottom, false);
    }
}

void StepLane::paintArticulationRow (juce::Graphics& g, float w)
{
    for (int j = 0; j < getVisibleSteps(); ++j)
    {
        const auto x = (float) j * w;
        paintRowGrid (g, j, x, w, rowHeight);

        const bool hovered = j == hoveredStep;

        if (hovered)
        {
            g.setColour (hoverFill);
            g.fillRect (x, rowHeight, w, rowHeight);
        }

        const auto articulation = steps[(size_t) j].articulation;

        // Unset or out-of-range articulations draw no glyph.
        if (juce::isPositiveAndBelow (articulation, articulationCount))
        {
            g.setColour (hovered ? juce::Colours::white : labelColour);
            g.drawText (articulationGlyph (articulationNames[(size_t) articulation]),
                        juce::Rectangle<float> (x, rowHeight, w, 11.0f), juce::Justification::centred, false);
        }
    }
}

void StepLane::paintValueArea (juce::Graphics& g, float w)
{
    const auto t = getValueAreaTop();
    const auto h = (float) getHeight() - t;

    if (h <= 0.0f)
        return;

    for (int j = 0; j < getVisibleSteps(); ++j)
    {
        const auto count = getSubstepCount (j);
        // Each step's width is split evenly among its substeps; getSubstepCount is at least 1, so
        // this never divides by zero.
        const auto sw = w / (float) count;

        for (int k = 0; k < count; ++k)
        {
            const auto x = (float) j * w + (float) k * sw;
            const auto& substep = steps[(size_t) j].substeps[(size_t) k];

            if (substep.velocity > 0.0f)
            {
                g.setColour (hitBackground);
                g.fillRect (x, t, sw, h);
            }

            // A playSubstep of -1 lights every substep of the playing step.
            const bool playing = j == playStep && (playSubstep == -1 || playSubstep == k);
            g.setColour (playing ? stepColour.brighter (0.9f) : stepColour);

            // NaN and out-of-range values from a damaged pattern draw as the nearest valid bar.
            const auto value = juce::jlimit (getValueMinimum(), 1.0f, std::isfinite (substep.value) ? substep.value : 0.0f);

            // Unipolar bars grow up from the bottom; bipolar bars grow up or down from the centre
            // line and reach the edge at ±1.
            if (! bipolar)
            {
                if (value > audibleThreshold)
                    g.fillRect (x, t + h - value * h, sw, value * h);
            }
            else
            {
                const auto centre = t + h / 2.0f;

                if (value > audibleThreshold)
                    g.fillRect (x, centre - value * h / 2.0f, sw, value * h / 2.0f);
                else if (value < -audibleThreshold)
                    g.fillRect (x, centre, sw, -value * h / 2.0f);

                g.setColour (centreLineColour);
                g.fillRect (x + 1.0f, centre, sw - 2.0f, 1.0f);
            }

            if (k > 0)
            {
                g.setColour (gridColour);
                g.fillRect (x, t, 1.0f, h);
            }
        }

        if (j > 0)
        {
            g.setColour (getDividerColour (j));
            g.fillRect ((float) j * w, t, 1.0f, h);
        }
    }
}

//==============================================================================
void StepLane::mouseDown (const juce::MouseEvent& e)
{
    // A gesture whose release never arrived (the lane was hidden mid-drag) must not leak into
    // this one.
    clearGesture();

    const auto& mods = e.mods;
    const auto y = e.position.y;
    const auto d = getStepAt (e.position.x);

    if (d < 0)
        return;

    // Subdivision row: a plain press starts a vertical drag that changes the count, Ctrl resets
    // this step to 1 substep, and Ctrl with Alt resets every visible step.
    if (y < rowHeight)
    {
        if (! mods.isCtrlDown())
        {
            subdivisionDragging = true;
            subdivisionStep = d;
            subdivisionStartY = y;
            subdivisionStartCount = getSubstepCount (d);
            return;
        }

        if (! mods.isAltDown())
        {
            steps[(size_t) d].numSubsteps = 1;

            if (! report (onSubdivisionChanged, d, 1))
                return;
        }
        else
        {
            for (int i = 0; i < getVisibleSteps(); ++i)
            {
                steps[(size_t) i].numSubsteps = 1;

                if (! report (onSubdivisionChanged, i, 1))
                    return;
            }
        }

        repaint();
        return;
    }

    // Articulation row: opens the menu at the press point in top-level coordinates and passes
    // Shift on to it.
    if (hasArticulationRow() && y < 2.0f * rowHeight)
    {
        const auto* topLevel = getTopLevelComponent();
        openArticulationMenu (d, topLevel->getLocalPoint (this, e.getPosition()), mods.isShiftDown());
        return;
    }

    // Value area: the press position and the last painted position both start at the pressed
    // substep, so a drag fills onward from there.
    const auto s = getSubstepAt (e.position.x, d);
    valueDragging = true;
    pressStep = lastPaintedStep = d;
    pressSubstep = lastPaintedSubstep = s;

    if (mods.isShiftDown())
    {
        shiftEditing = true;
        shiftStartY = y;
        shiftStep = d;
        shiftSubstep = s;

        // Every value is snapshotted, visible or not; each drag move recomputes from it so moves
        // do not accumulate, and mouseUp compares against it to report only changed substeps.
        for (size_t i = 0; i < (size_t) maxSteps; ++i)
            for (size_t k = 0; k < (size_t) maxSubsteps; ++k)
                shiftSnapshot[i][k] = steps[i].substeps[k].value;

        return;
    }

    const auto v = mods.isCtrlDown() ? 0.0f : getValueAt (y);
    storeValue (d, s, v);
    changed = true;

    if (! report (onValueChanged, d, s, v))
        return;

    repaint();
}

void StepLane::mouseDrag (const juce::MouseEvent& e)
{
    bool needsRepaint = false;

    if (subdivisionDragging)
        needsRepaint = dragSubdivision (e);
    else if (valueDragging && shiftEditing)
        needsRepaint = dragShiftEdit (e);
    else if (valueDragging)
        needsRepaint = dragValues (e);

    if (needsRepaint)
        repaint();
}

bool StepLane::setSubdivision (int step, int count)
{
    // An invalid step or an unchanged count counts as success and reports nothing.
    if (! isValidStep (step) || steps[(size_t) step].numSubsteps == count)
        return true;

    steps[(size_t) step].numSubsteps = count;
    return report (onSubdivisionChanged, step, count);
}

bool StepLane::dragSubdivision (const juce::MouseEvent& e)
{
    // Dragging up adds one substep per 30 pixels, rounded: 44 pixels up from 2 substeps gives 2 +
    // 1 = 3, clamped to 1..maxSubsteps.
    const auto offset = juce::roundToInt ((subdivisionStartY - e.position.y) * (1.0f / pixelsPerSubstep));
    const auto n = juce::jlimit (1, maxSubsteps, subdivisionStartCount + offset);

    // Alt or Shift applies the count to every visible step; setSubdivision skips steps already at
    // that count, so only real changes are reported.
    if (e.mods.isAltDown() || e.mods.isShiftDown())
    {
        for (int i = 0; i < getVisibleSteps(); ++i)
            if (! setSubdivision (i, n))
                return false;
    }
    else if (! setSubdivision (subdivisionStep, n))
    {
        return false;
    }

    return true;
}

bool StepLane::dragShiftEdit (const juce::MouseEvent& e)
{
    // The reference substep is remembered from the press; it always indexes the snapshot.
    const auto reference = shiftSnapshot[(size_t) juce::jlimit (0, maxSteps - 1, shiftStep)]
                                        [(size_t) juce::jlimit (0, maxSubsteps - 1, shiftSubstep)];
    changed = true;

    // A silent reference gives no sign to follow, so the drag changes nothing, though the gesture
    // still counts as changed.
    if (! isAudible (reference))
        return true;

    const auto span = (float) getHeight() - getValueAreaTop();
    // Moving up the full value area adds 1, or 2 on a bipolar lane whose area spans -1..1;
    // dragging 50 of 200 pixels up on a unipolar lane adds 0.25.
    const auto delta = span > 0.0f ? (shiftStartY - e.position.y) / span * (bipolar ? 2.0f : 1.0f) : 0.0f;
    const bool raisingPositives = reference > 0.0f;

    for (int i = 0; i < getVisibleSteps(); ++i)
    {
        for (int k = 0; k < getSubstepCount (i); ++k)
        {
            const auto o = shiftSnapshot[(size_t) i][(size_t) k];

            // Only audible values with the same sign as the reference move; silent values stay
            // silent.
            if (! isAudible (o) || (o > 0.0f) != raisingPositives)
                continue;

            auto v = juce::jlimit (getValueMinimum(), 1.0f, o + delta);

            // On a bipolar lane a value may shrink to 0 but never cross to the other sign.
            if (bipolar && ((o > 0.0f && v <= 0.0f) || (o < 0.0f && v >= 0.0f)))
                v = 0.0f;

            storeValue (i, k, v);
        }
    }

    return true;
}

bool StepLane::dragValues (const juce::MouseEvent& e)
{
    const auto d = getStepAt (e.position.x);

    if (d < 0)
        return false;

    const auto s = getSubstepAt (e.position.x, d);
    const auto v = e.mods.isCtrlDown() ? 0.0f : getValueAt (e.position.y);

    // Any move off the pressed substep marks the gesture as a drag, which rules out the audition
    // on release.
    if (d != pressStep || s != pressSubstep)
        moved = true;

    if (lastPaintedStep >= 0 && (lastPaintedStep != d || lastPaintedSubstep != s))
    {
        // Fill every substep a fast drag jumped over, in step order.
        const bool forward = lastPaintedStep < d || (lastPaintedStep == d && lastPaintedSubstep < s);
        // Walks one substep at a time from the last painted substep toward the current one,
        // excluding both ends; from (2,1) to (4,0) with 2 substeps a step it fills (3,0) and
        // (3,1).
        int step = lastPaintedStep;
        // Clamped because the last painted step may have fewer substeps now than when it was
        // painted.
        int substep = juce::jmin (lastPaintedSubstep, getSubstepCount (step) - 1);

        for (;;)
        {
            if (forward)
            {
                if (++substep >= getSubstepCount (step))
                {
                    ++step;
                    substep = 0;
                }
            }
            else if (--substep < 0)
            {
                --step;
                substep = getSubstepCount (step) - 1;
            }

            // A callback may have shortened the lane; stop at either end of what is left.
            if (! isValidStep (step))
                break;

            const bool reached = forward ? (step > d || (step == d && substep >= s))
                                         : (step < d || (step == d && substep <= s));

            if (reached)
                break;

            storeValue (step, substep, v);

            if (! report (onValueChanged, step, substep, v))
                return false;
        }
    }

    if (! isValidStep (d))
        return true;

    // A callback during the fill may have changed the substep count, so the target is clamped
    // again.
    const auto target = juce::jmin (s, getSubstepCount (d) - 1);
    lastPaintedStep = d;
    lastPaintedSubstep = target;
    storeValue (d, target, v);
    changed = true;
    return report (onValueChanged, d, target, v);
}

void StepLane::mouseUp (const juce::MouseEvent&)
{
    // The flags are read before clearGesture resets them.
    const bool valueEdit = valueDragging && changed;
    const bool wasShiftEdit = shiftEditing;
    const bool wasMoved = moved;
    clearGesture();

    if (! valueEdit)
        return;

    // A Shift edit reports nothing while dragging; here every visible substep that differs from
    // the snapshot is reported at once.
    if (wasShiftEdit)
    {
        for (int i = 0; i < getVisibleSteps(); ++i)
        {
            for (int k = 0; k < getSubstepCount (i); ++k)
            {
                const auto value = steps[(size_t) i].substeps[(size_t) k].value;

                if (std::abs (value - shiftSnapshot[(size_t) i][(size_t) k]) > audibleThreshold)
                    if (! report (onValueChanged, i, k, value))
                        return;
            }
        }
    }
    else if (! wasMoved && valueKind != 1 && isValidStep (pressStep))
    {
        // A click without a drag on an audible substep auditions it; valueKind 1 never auditions,
        // valueKind 0 tests the value and other kinds test the velocity.
        const auto s = juce::jlimit (0, getSubstepCount (pressStep) - 1, pressSubstep);
        const auto& substep = steps[(size_t) pressStep].substeps[(size_t) s];
        const auto level = valueKind == 0 ? substep.value : substep.velocity;

        if (level > audibleThreshold)
            if (! report (onAudition, lane, pressStep, s))
                return;
    }

    // Every value edit ends with onEditFinished unless a report stopped early.
    report (onEditFinished);
}

void StepLane::mouseMove (const juce::MouseEvent& e)
{
    const auto y = e.position.y;
    // Hover is tracked only over the articulation row and is -1 everywhere else.
    const auto hovered = hasArticulationRow() && y >= rowHeight && y < 2.0f * rowHeight ? getStepAt (e.position.x) : -1;

    if (hovered != hoveredStep)
    {
        hoveredStep = hovered;
        repaint();
    }
}

void StepLane::mouseExit (const juce::MouseEvent&)
{
    if (hoveredStep != -1)
    {
        hoveredStep = -1;
        repaint();
    }
}

//==============================================================================
void StepLane::openArticulationMenu (int step, juce::Point<int> position, bool shift)
{
    if (! isValidStep (step) || articulationCount < 1)
        return;

    std::vector<DropdownMenu::Item> items;
    // The lane index is clamped into the table's 0..9 range.
    const auto& order = ARTICULATION_MENU_ORDER[(size_t) juce::jlimit (0, 9, lane)];

    const auto addItem = [&] (int index)
    {
        if (! juce::isPositiveAndBelow (index, articulationCount))
            return;

        DropdownMenu::Item item;
        item.text = articulationNames[(size_t) index];
        item.secondaryText = articulationGlyph (item.text);
        item.id = index;
        item.ticked = steps[(size_t) step].articulation == index;
        items.push_back (item);
    };

    // A lane with a menu order lists its articulations in that order, skipping any index past
    // articulationCount; otherwise they appear by index.
    if (order.count > 0)
        for (int i = 0; i < order.count; ++i)
            addItem (order.order[i]);
    else
        for (int i = 0; i < articulationCount; ++i)
            addItem (i);

    // The menu outlives this call and may outlive the lane: it reports through a safe pointer.
    auto* menu = new DropdownMenu ("ALL STEPS", false);
    // The callback keeps the step from when the menu opened, and the SafePointer drops the choice
    // if the lane is gone.
    menu->onResult = [safeThis = juce::Component::SafePointer<StepLane> (this), step] (int id, bool shiftHeld)
    {
        if (auto* laneComponent = safeThis.getComponent())
            laneComponent->applyArticulationChoice (step, id, shiftHeld);
    };

    // A non-finite or non-positive scale falls back to 1.
    const auto scale = std::isfinite (uiScale) && uiScale > 0.0f ? uiScale : 1.0f;
    menu->show (position, items, scale, shift, getTopLevelComponent());
}

void StepLane::applyArticulationChoice (int step, int articulation, bool allSteps)
{
    if (! juce::isPositiveAndBelow (articulation, articulationCount))
        return;

    // Shift in the menu applies the choice to every visible step and reports each one.
    if (allSteps)
    {
        for (int i = 0; i < getVisibleSteps(); ++i)
        {
            steps[(size_t) i].articulation = articulation;

            if (! report (onArticulationChanged, i, articulation))
                return;
        }
    }
    else
    {
        // The editor may have shortened the lane while the menu was open.
        if (! isValidStep (step))
            return;

        steps[(size_t) step].articulation = articulation;

        if (! report (onArticulationChanged, step, articulation))
            return;
    }

    repaint();
}
