/*
 * Checks FilmstripSlider, a slider that draws one of a set of images or drawables chosen from its
 * value. shownFrame reads the frame number back from the red channel of a snapshot's centre pixel,
 * and GestureLog records listener callbacks in order so drag start, value changes and drag end can
 * be compared. The tests cover rounding value to frame, scaling images but not drawables, frames
 * supplied after construction, clamping when fewer frames exist than the count, the 200-pixel
 * vertical drag, and the Ctrl-click reset.
 */
#include "ui/FilmstripSlider.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using WidgetTest::mouseAt;

namespace
{
/** Red channel of the slider's centre pixel: the number of the frame drawn. */
int shownFrame (FilmstripSlider& slider)
{
    const auto pixel = WidgetTest::snapshot (slider).getPixelAt (slider.getWidth() / 2, slider.getHeight() / 2);
    // Alpha 0 means nothing was drawn there. Returning -1 lets tests tell that apart from frame 0.
    return pixel.getAlpha() == 0 ? -1 : (int) pixel.getRed();
}

struct GestureLog : juce::Slider::Listener
{
    // The value is printed with three decimals, so 0.3 logs as "value 0.300".
    void sliderValueChanged (juce::Slider* s) override { events.push_back ("value " + juce::String (s->getValue(), 3)); }
    void sliderDragStarted (juce::Slider*) override { events.push_back ("start"); }
    void sliderDragEnded (juce::Slider*) override { events.push_back ("end"); }

    std::vector<juce::String> events;
};
} // namespace

TEST (FilmstripSlider, ValueChoosesTheRoundedFrame)
{
    FilmstripSlider slider (WidgetTest::numberedFrames (128), 128);
    slider.setBounds (0, 0, 8, 8);

    // 0.004 x 127 = 0.508 rounds to frame 1, and 0.999 x 127 = 126.873 rounds to frame 127.
    for (double value : { 0.0, 0.004, 0.25, 0.5, 0.75, 0.999, 1.0 })
    {
        SCOPED_TRACE (value);
        slider.setValue (value, juce::dontSendNotification);
        // round (127 x value); 63.5 at the middle goes to 64.
        EXPECT_EQ (shownFrame (slider), (int) std::lround (127.0 * value));
    }
}

TEST (FilmstripSlider, FramesAreScaledIntoTheSlider)
{
    // The frames are 4 x 4 in a 20 x 20 slider. Both the near corner (1, 1) and the far corner
    // (18, 18) show frame 127, so the frame is stretched to fill the bounds.
    FilmstripSlider slider (WidgetTest::numberedFrames (128, 4, 4), 128);
    slider.setBounds (0, 0, 20, 20);
    slider.setValue (1.0, juce::dontSendNotification);

    const auto image = WidgetTest::snapshot (slider);
    EXPECT_EQ (image.getPixelAt (1, 1).getRed(), 127);
    EXPECT_EQ (image.getPixelAt (18, 18).getRed(), 127);
}

TEST (FilmstripSlider, StepCountSliderShowsOneFramePerStep)
{
    FilmstripSlider slider (WidgetTest::numberedFrames (16), 16);
    slider.setBounds (0, 0, 8, 8);
    // With a range of 1 to 16 in steps of 1, the value's place in the range picks the frame. For
    // example, 5 is at 4/15 of the range, which gives round(15 x 4/15) = 4.
    slider.setRange (1.0, 16.0, 1.0);

    for (int steps : { 1, 5, 16 })
    {
        slider.setValue (steps, juce::dontSendNotification);
        EXPECT_EQ (shownFrame (slider), steps - 1);
    }
}

TEST (FilmstripSlider, SingleDrawableIsShownAtEveryValueAtItsOwnSize)
{
    std::vector<std::unique_ptr<juce::Drawable>> drawables;
    drawables.push_back (WidgetTest::solidDrawable (5.0f, 5.0f, juce::Colours::red));
    // One drawable with a frame count of 129 is shown at every value. It is drawn 5 x 5 at the top
    // left and is not stretched to 20 x 20.
    FilmstripSlider slider (std::move (drawables), 129);
    slider.setBounds (0, 0, 20, 20);

    for (double value : { 0.0, 0.5, 1.0 })
    {
        SCOPED_TRACE (value);
        slider.setValue (value, juce::dontSendNotification);
        const auto image = WidgetTest::snapshot (slider);
        EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::red);
        EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    }
}

TEST (FilmstripSlider, DrawableFramesFollowTheValue)
{
    std::vector<std::unique_ptr<juce::Drawable>> drawables;

    for (int j = 0; j < 3; ++j)
        drawables.push_back (WidgetTest::solidDrawable (8.0f, 8.0f, juce::Colour ((juce::uint8) j, 0, 200)));

    FilmstripSlider slider (std::move (drawables), 3);
    slider.setBounds (0, 0, 8, 8);

    // Three frames give index round(2 x value): 0.3 gives round(0.6) = 1 and 0.8 gives round(1.6)
    // = 2.
    for (auto [value, frame] : { std::pair { 0.0, 0 }, std::pair { 0.3, 1 }, std::pair { 0.8, 2 } })
    {
        slider.setValue (value, juce::dontSendNotification);
        EXPECT_EQ (shownFrame (slider), frame);
    }
}

TEST (FilmstripSlider, FramesArrivingLaterAreShown)
{
    // A knob of a page that was not shown yet starts without frames.
    FilmstripSlider slider (juce::Array<juce::Image>(), 128);
    slider.setBounds (0, 0, 8, 8);
    slider.setValue (0.5, juce::dontSendNotification);
    EXPECT_EQ (shownFrame (slider), -1);

    // setFrames shows the frame for the current value 0.5, which is round(63.5) = 64. setDrawables
    // then replaces the images, and its single drawable (red 99) is shown.
    slider.setFrames (WidgetTest::numberedFrames (128));
    EXPECT_EQ (shownFrame (slider), 64);

    std::vector<std::unique_ptr<juce::Drawable>> drawables;
    drawables.push_back (WidgetTest::solidDrawable (8.0f, 8.0f, juce::Colour ((juce::uint8) 99, 0, 200)));
    slider.setDrawables (std::move (drawables));
    EXPECT_EQ (shownFrame (slider), 99);
}

TEST (FilmstripSlider, FewerFramesThanTheStripCountShowTheLastOne)
{
    // A strip cut into fewer frames, empty frames or a frame count of 0 never index past the
    // frames present.
    FilmstripSlider shortStrip (WidgetTest::numberedFrames (10), 128);
    shortStrip.setBounds (0, 0, 8, 8);
    shortStrip.setValue (1.0, juce::dontSendNotification);
    // Ten frames with a count of 128: the value 1.0 maps to 127 but is held at the last frame, 9.
    EXPECT_EQ (shownFrame (shortStrip), 9);
    shortStrip.setValue (0.04, juce::dontSendNotification); // round (127 x 0.04) = 5
    EXPECT_EQ (shownFrame (shortStrip), 5);

    // A count of 0 still shows the last of the four frames at 1.0.
    FilmstripSlider noCount (WidgetTest::numberedFrames (4), 0);
    noCount.setBounds (0, 0, 8, 8);
    noCount.setValue (1.0, juce::dontSendNotification);
    EXPECT_EQ (shownFrame (noCount), 3);

    juce::Array<juce::Image> emptyFrames;
    emptyFrames.add (juce::Image());
    emptyFrames.add (juce::Image());
    // With two null images nothing is drawn, so shownFrame gives -1.
    FilmstripSlider empty (emptyFrames, 2);
    empty.setBounds (0, 0, 8, 8);
    empty.setValue (1.0, juce::dontSendNotification);
    EXPECT_EQ (shownFrame (empty), -1);
}

TEST (FilmstripSlider, FrameChoiceIgnoresPositionsOutsideTheRange)
{
    FilmstripSlider slider (WidgetTest::numberedFrames (128), 128);

    // NaN and infinity both fall back to frame 0. Finite positions outside 0 to 1 clamp to 0 or
    // 127.
    EXPECT_EQ (slider.getFrameIndexForPosition (std::nanf ("")), 0);
    EXPECT_EQ (slider.getFrameIndexForPosition (-2.0f), 0);
    EXPECT_EQ (slider.getFrameIndexForPosition (7.0f), 127);
    EXPECT_EQ (slider.getFrameIndexForPosition (std::numeric_limits<float>::infinity()), 0);
}

TEST (FilmstripSlider, DragOf200PixelsSweepsTheRange)
{
    FilmstripSlider slider (WidgetTest::numberedFrames (128), 128);
    slider.setBounds (0, 0, 50, 50);
    slider.setValue (0.0, juce::dontSendNotification);

    slider.mouseDown (mouseAt (slider, { 25.0f, 25.0f }, WidgetTest::leftButton));
    // Dragging from y 25 to -25 is 50 px up, and 50/200 = 0.25. Dragging to -175 is 200 px, which
    // covers the full range.
    slider.mouseDrag (mouseAt (slider, { 25.0f, -25.0f }, WidgetTest::leftButton, { 25.0f, 25.0f }));
    EXPECT_NEAR (slider.getValue(), 0.25, 1.0e-9);
    slider.mouseDrag (mouseAt (slider, { 25.0f, -175.0f }, WidgetTest::leftButton, { 25.0f, 25.0f }));
    EXPECT_NEAR (slider.getValue(), 1.0, 1.0e-9);
    slider.mouseUp (mouseAt (slider, { 25.0f, -175.0f }));

    EXPECT_FALSE (slider.isScrollWheelEnabled());
}

TEST (FilmstripSlider, CtrlClickResetsToTheDoubleClickValueWithoutDragging)
{
    FilmstripSlider slider (WidgetTest::numberedFrames (128), 128);
    slider.setBounds (0, 0, 50, 50);
    GestureLog log;
    slider.addListener (&log);

    // An ordinary drag first, so the framework holds drag state from an earlier press.
    slider.mouseDown (mouseAt (slider, { 25.0f, 25.0f }, WidgetTest::leftButton));
    slider.mouseDrag (mouseAt (slider, { 25.0f, -135.0f }, WidgetTest::leftButton, { 25.0f, 25.0f }));
    slider.mouseUp (mouseAt (slider, { 25.0f, -135.0f }));
    // 160 px up from 0 is 160/200 = 0.8.
    EXPECT_NEAR (slider.getValue(), 0.8, 1.0e-9);

    slider.setDoubleClickReturnValue (true, 0.3);
    log.events.clear();

    slider.mouseDown (mouseAt (slider, { 25.0f, 25.0f }, WidgetTest::leftButtonCtrl));
    // With a reset value set, the Ctrl-press delivers drag start, the new value and drag end, all
    // within mouseDown.
    EXPECT_EQ (log.events, (std::vector<juce::String> { "start", "value 0.300", "end" }));

    // The Ctrl-drag and release that follow add no events and do not move the value.
    slider.mouseDrag (mouseAt (slider, { 25.0f, -100.0f }, WidgetTest::leftButtonCtrl, { 25.0f, 25.0f }));
    slider.mouseUp (mouseAt (slider, { 25.0f, -100.0f }));
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.3);
    EXPECT_EQ (log.events.size(), 3u);

    slider.removeListener (&log);
}

TEST (FilmstripSlider, CtrlClickWithoutAResetValueDoesNothing)
{
    struct Case { const char* what; bool enabled; bool hasResetValue; double resetValue; };

    // Each case must leave the value at 0.6 and log nothing.
    for (auto c : { Case { "no reset value", true, false, 0.3 },
                    Case { "reset value outside the range", true, true, 2.0 },
                    Case { "disabled", false, true, 0.3 } })
    {
        SCOPED_TRACE (c.what);
        FilmstripSlider slider (WidgetTest::numberedFrames (128), 128);
        slider.setBounds (0, 0, 50, 50);
        slider.setValue (0.6, juce::dontSendNotification);
        slider.setDoubleClickReturnValue (c.hasResetValue, c.resetValue);
        slider.setEnabled (c.enabled);
        GestureLog log;
        slider.addListener (&log);

        slider.mouseDown (mouseAt (slider, { 25.0f, 25.0f }, WidgetTest::leftButtonCtrl));
        slider.mouseDrag (mouseAt (slider, { 25.0f, -100.0f }, WidgetTest::leftButtonCtrl, { 25.0f, 25.0f }));
        slider.mouseUp (mouseAt (slider, { 25.0f, -100.0f }));

        EXPECT_DOUBLE_EQ (slider.getValue(), 0.6);
        EXPECT_TRUE (log.events.empty());
        slider.removeListener (&log);
    }
}
