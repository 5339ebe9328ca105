#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** The rotary knob of the design data: a slider that draws one frame of a filmstrip, bitmap
    frames or SVG drawables, chosen by its value.

    Range 0 to 1 with 200 pixels of vertical or horizontal drag for the full range, no text box
    and no mouse wheel; Ctrl-click jumps to the double-click return value when one is set. The
    renderer creates one for every knob element (frames may arrive later, when a deferred page
    is first shown) and owns it; the editor may change the range (step-count sliders are 1..16
    in steps of 1). Message thread only.
*/
class FilmstripSlider : public juce::Slider
{
public:
    /** Draws the slider's frame in place of the framework's rotary knob. */
    class LAF : public juce::LookAndFeel_V4
    {
    public:
        explicit LAF (FilmstripSlider& owner);

        void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                               float sliderPos, float rotaryStartAngle, float rotaryEndAngle,
                               juce::Slider& slider) override;

    private:
        FilmstripSlider& owner;
    };

    FilmstripSlider (juce::Array<juce::Image> frames, int numFrames);
    FilmstripSlider (std::vector<std::unique_ptr<juce::Drawable>> drawables, int numFrames);
    ~FilmstripSlider() override;

    /** Replaces the bitmap frames (a deferred page's strip arriving) and repaints. */
    void setFrames (juce::Array<juce::Image> newFrames);

    /** Replaces the SVG frames and repaints. */
    void setDrawables (std::vector<std::unique_ptr<juce::Drawable>> newDrawables);

    int getNumFrames() const noexcept { return numFrames; }

    /** The frame shown at a slider position of 0..1, or -1 when there is nothing to draw. */
    int getFrameIndexForPosition (float sliderPos) const noexcept;

    void mouseDown (const juce::MouseEvent& e) override;

private:
    FilmstripSlider (int numFrames);

    int getFrameCount() const noexcept;

    juce::Array<juce::Image> frames;
    std::vector<std::unique_ptr<juce::Drawable>> drawables;
    int numFrames = 0;
    LAF lookAndFeel { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripSlider)
};
