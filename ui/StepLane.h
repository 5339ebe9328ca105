#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** Steps before which a strong divider is drawn, for the step counts that group their steps. */
struct StepGroupDividers
{
    int numSteps = 0;
    int count = 0;
    int before[3] {};
};

inline constexpr StepGroupDividers STEP_GROUP_DIVIDERS[] = {
    { 2, 1, { 1 } },        { 4, 1, { 2 } },     { 6, 1, { 3 } },  { 8, 3, { 2, 4, 6 } },
    { 9, 2, { 3, 6 } },     { 10, 1, { 5 } },    { 12, 2, { 4, 8 } }, { 14, 1, { 7 } },
    { 15, 2, { 5, 10 } },   { 16, 3, { 4, 8, 12 } }
};

/** Order of the articulation indexes in a lane's articulation menu; a count of 0 means the
    lane lists its articulations in index order. */
struct ArticulationMenuOrder
{
    int count = 0;
    int order[4] {};
};

inline constexpr ArticulationMenuOrder ARTICULATION_MENU_ORDER[10] = {
    {},
    { 3, { 2, 0, 1 } },
    { 4, { 3, 1, 0, 2 } },
    { 2, { 1, 0 } },
    { 2, { 1, 0 } },
    { 3, { 2, 0, 1 } },
    { 2, { 1, 0 } },
    {}, {}, {}
};

/** The short mark a step shows for its articulation. */
juce::String articulationGlyph (const juce::String& name);

/** True when a strong divider is drawn before the step for this step count. */
bool isStepGroupDivider (int numSteps, int step);

/** The step editor of one drum lane: one bar per substep whose height is the substep's value,
    a row above it that shows and drags the substep count of each step and, for lanes with two
    or more articulations, a row that shows each step's articulation and opens a menu to
    change it.

    The lane keeps its own copy of the displayed data; the editor writes the public members and
    repaints, and learns of every edit through the callbacks. A callback may delete the lane or
    rewrite its data; the lane stops handling the gesture when it is gone and checks its indexes
    again after every callback. Message thread only.
*/
class StepLane : public juce::Component
{
public:
    static constexpr int maxSteps = 16;
    static constexpr int maxSubsteps = 4;
    static constexpr int maxArticulations = 4;
    static constexpr float rowHeight = 14.0f;

    struct Substep
    {
        float value = 0.0f;
        float velocity = 0.0f;
    };

    struct Step
    {
        int numSubsteps = 1;
        int articulation = 0;
        std::array<Substep, maxSubsteps> substeps {};
    };

    explicit StepLane (int lane);

    std::function<void (int step, int substep, float value)> onValueChanged;
    std::function<void (int step, int numSubsteps)> onSubdivisionChanged;
    std::function<void (int step, int articulation)> onArticulationChanged;
    std::function<void()> onEditFinished;
    std::function<void (int lane, int step, int substep)> onAudition;

    int numSteps = 8;
    bool bipolar = false;   // values run from -1 to 1 instead of 0 to 1
    int valueKind = 0;      // 0 velocity, 1 feel, 2 spread, 3 tune
    juce::Colour stepColour { 0xffff312f };
    std::array<Step, maxSteps> steps {};
    int playStep = -1;
    int playSubstep = -1;   // -1: the whole step
    float uiScale = 1.0f;

    int getLane() const noexcept { return lane; }
    int getArticulationCount() const noexcept { return articulationCount; }
    const juce::String& getArticulationName (int index) const;
    int getHoveredStep() const noexcept { return hoveredStep; }

    /** The substep of a step under x; 0 for an invalid step. */
    int getSubstepAt (float x, int step) const;

    /** The value a pointer at y sets: 0 to 1 from the bottom of the value area to its top, or
        -1 to 1 for a bipolar lane. */
    float getValueAt (float y) const;

    /** The step under x, or -1. */
    int getStepAt (float x) const;

    /** Top of the value area. */
    float getValueAreaTop() const noexcept { return hasArticulationRow() ? 2.0f * rowHeight : rowHeight; }

    /** Shows the articulation menu of a step at a position in the coordinates of the lane's
        top-level component. */
    void openArticulationMenu (int step, juce::Point<int> position, bool shift);

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    const int lane;
    std::array<juce::String, maxArticulations> articulationNames;
    int articulationCount = 0;

    bool valueDragging = false;
    bool shiftEditing = false;
    bool subdivisionDragging = false;
    bool changed = false;
    bool moved = false;
    int pressStep = -1;
    int pressSubstep = -1;
    int subdivisionStep = -1;
    float subdivisionStartY = 0.0f;
    int subdivisionStartCount = 1;
    float shiftStartY = 0.0f;
    int shiftStep = -1;
    int shiftSubstep = -1;
    std::array<std::array<float, maxSubsteps>, maxSteps> shiftSnapshot {};
    int lastPaintedStep = -1;
    int lastPaintedSubstep = -1;

    int hoveredStep = -1;

    bool hasArticulationRow() const noexcept { return articulationCount >= 2; }
    int getVisibleSteps() const noexcept { return juce::jlimit (0, maxSteps, numSteps); }
    int getSubstepCount (int step) const noexcept;
    float getStepWidth() const noexcept;
    bool isValidStep (int step) const noexcept { return step >= 0 && step < getVisibleSteps(); }
    float getValueMinimum() const noexcept { return bipolar ? -1.0f : 0.0f; }
    void storeValue (int step, int substep, float value);
    void clearGesture();

    juce::Colour getDividerColour (int step) const;
    void paintRowGrid (juce::Graphics&, int step, float x, float stepWidth, float top);
    void paintSubdivisionRow (juce::Graphics&, float stepWidth);
    void paintArticulationRow (juce::Graphics&, float stepWidth);
    void paintValueArea (juce::Graphics&, float stepWidth);

    bool dragSubdivision (const juce::MouseEvent&);
    bool dragShiftEdit (const juce::MouseEvent&);
    bool dragValues (const juce::MouseEvent&);
    bool setSubdivision (int step, int count);
    void applyArticulationChoice (int step, int articulation, bool allSteps);

    /** Calls a callback through a copy, so the callback may delete the lane; false when the
        lane is gone afterwards. */
    template <typename Callback, typename... Args>
    bool report (const Callback& callback, Args... args)
    {
        if (! callback)
            return true;

        juce::Component::SafePointer<StepLane> alive (this);
        auto copy = callback;
        copy (args...);
        return alive != nullptr;
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StepLane)
};
