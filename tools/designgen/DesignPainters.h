#pragma once

#include "SvgFrames.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** The pictures of the design: bitmap strips drawn at twice the design size and SVG frame
    sets at the design size. Frame orders follow the element kinds: push buttons normal,
    pressed, hovered; toggles off, on, off pressed, on pressed, off hovered, on hovered.
    Generator thread only. */
namespace designdata
{
constexpr int KNOB_FRAMES = 128;

/** A rotary knob of 128 frames, minimum to maximum, stacked vertically. A bipolar knob
    fills its arc from the top centre. */
juce::Image paintKnobStrip (int size, juce::Colour accent, bool bipolar);

/** A pitch or modulation wheel of 128 frames laid side by side, minimum to maximum. */
juce::Image paintWheelStrip (int width, int height, bool bipolar);

/** The step-count box of a lane: 16 frames showing 1 to 16. */
juce::Image paintStepCountStrip (int width, int height, juce::Typeface::Ptr digits);

/** A six-frame tab: a lane tab, or (page) a page tab of the top bar. */
juce::Image paintTabStrip (int width, int height, bool page);

/** A single picture of the given design size, drawn by the painter in design units. */
juce::Image paintPicture (int width, int height, const std::function<void (juce::Graphics&)>& painter);

/** A raised panel with a soft shadow inside an element of the given size (dialogs). */
void paintDialogPanel (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour fill);

/** The VORN wordmark filling the given height, starting at the given position. */
juce::Path logoPath (float x, float y, float height);

// Icons, as filled outlines centred in the given area.
juce::Path iconArrow (juce::Rectangle<float> area, bool up);
juce::Path iconCopy (juce::Rectangle<float> area);
juce::Path iconPaste (juce::Rectangle<float> area);
juce::Path iconClear (juce::Rectangle<float> area);
juce::Path iconClearAll (juce::Rectangle<float> area);
juce::Path iconDice (juce::Rectangle<float> area);
juce::Path iconStepFill (juce::Rectangle<float> area);
juce::Path iconReset (juce::Rectangle<float> area);
juce::Path iconClose (juce::Rectangle<float> area);
juce::Path iconMenu (juce::Rectangle<float> area);
juce::Path iconPlay (juce::Rectangle<float> area);
juce::Path iconStop (juce::Rectangle<float> area);
juce::Path iconLock (juce::Rectangle<float> area, bool closed);
juce::Path iconLink (juce::Rectangle<float> area, bool joined);
juce::Path iconKeyboard (juce::Rectangle<float> area);
juce::Path iconDrag (juce::Rectangle<float> area);
juce::Path iconPanic (juce::Rectangle<float> area);

/** A three-frame push button showing an icon over a rounded face. */
SvgFrames iconButton (int width, int height, const juce::Path& icon, bool framed);

/** A six-frame toggle showing offIcon or onIcon; on is drawn in the accent colour. */
SvgFrames iconToggle (int width, int height, const juce::Path& offIcon, const juce::Path& onIcon,
                      juce::Colour onColour, bool framed);

/** A six-frame pill toggle whose label the element draws (bar buttons, speeds, sync). */
SvgFrames pillToggle (int width, int height);

/** A three-frame pill button whose label the element draws; primary buttons are filled. */
SvgFrames pillButton (int width, int height, bool primary, const juce::Path& icon);

/** The two-frame MIDI-learn pill: idle, listening. */
SvgFrames learnPill (int width, int height);

/** The two-frame activity light: off, lit. */
SvgFrames activityLight (int size);

/** A one-frame picture of filled paths in one colour. */
SvgFrames singlePicture (int width, int height, const juce::Path& path, juce::Colour colour);
} // namespace designdata
