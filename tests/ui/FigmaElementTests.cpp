/*
 * Exercises FigmaElement, whose frame count picks its behaviour: in these tests 1 frame is static,
 * 2, 4 and 6 are toggles, 3 is a push button, and 128 or 129 are a vertical-drag knob.
 * ElementFixture calls the mouse handlers directly, with events built by WidgetTest::mouseAt, and
 * records every onClick value, so each test can compare the values reported with the frame shown.
 * Further tests cover the per-event slots, begin and end gestures on an attached parameter,
 * deleting the element from inside a slot, frame clamping, text area layout, and painting of
 * frames, drawables, background, stroke and opacity.
 */
#include "ui/FigmaElement.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using WidgetTest::mouseAt;

namespace
{
/** An element of the given kind with its click value recorded. */
struct ElementFixture
{
    // Bounds of 40 x 40 put the press point (10, 10) inside and the exit point (50, 50) outside.
    // The lambda captures this, so the fixture has to stay where it was built.
    explicit ElementFixture (int numFrames)
    {
        element.numFrames = numFrames;
        element.setBounds (0, 0, 40, 40);
        element.onClick = [this] (FigmaElement*, float value) { clicks.push_back (value); };
    }

    // Enter, press and release use a point inside the bounds and exit uses one outside. Only press
    // carries the left-button modifier.
    void enter() { element.mouseEnter (mouseAt (element, { 10.0f, 10.0f })); }
    void exit() { element.mouseExit (mouseAt (element, { 50.0f, 50.0f })); }
    void press() { element.mouseDown (mouseAt (element, { 10.0f, 10.0f }, WidgetTest::leftButton)); }
    void release() { element.mouseUp (mouseAt (element, { 10.0f, 10.0f })); }

    FigmaElement element;
    std::vector<float> clicks;
};

/** The largest alpha of any pixel of the image. */
int maxAlpha (const juce::Image& image)
{
    // Starting at 0 means an empty or fully transparent image gives 0. Tests use the result to
    // measure how opaque the drawn text came out.
    int result = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            result = std::max (result, (int) image.getPixelAt (x, y).getAlpha());

    return result;
}
} // namespace

TEST (FigmaElement, SixFrameToggleWalksHoverPressAndOnFrames)
{
    ElementFixture f (6);

    // For six frames, the expectations below give 4 for hovered-off, 2 for pressed-off, 5 for
    // hovered-on, 1 for idle-on and 3 for pressed-on.
    f.enter();
    EXPECT_EQ (f.element.currentFrame, 4);
    f.press();
    EXPECT_EQ (f.element.currentFrame, 2);
    f.release();
    EXPECT_TRUE (f.element.isOn);
    EXPECT_EQ (f.element.currentFrame, 5);
    // A toggle's release reports its new state: 1.0 after turning on and 0.0 after turning off.
    ASSERT_EQ (f.clicks.size(), 1u);
    EXPECT_EQ (f.clicks[0], 1.0f);
    f.exit();
    EXPECT_EQ (f.element.currentFrame, 1);

    // Pressing while on shows the pressed-on frame; the next release turns it off.
    f.enter();
    f.press();
    EXPECT_EQ (f.element.currentFrame, 3);
    f.release();
    EXPECT_FALSE (f.element.isOn);
    EXPECT_EQ (f.element.currentFrame, 4);
    EXPECT_EQ (f.clicks.back(), 0.0f);
}

TEST (FigmaElement, MomentaryToggleStaysOffAndReportsZero)
{
    ElementFixture f (6);
    // isMomentary keeps a six-frame toggle off through the click. The release therefore leaves the
    // hovered-off frame 4 and reports 0.
    f.element.isMomentary = true;

    f.enter();
    f.press();
    f.release();

    EXPECT_FALSE (f.element.isOn);
    EXPECT_EQ (f.element.currentFrame, 4);
    ASSERT_EQ (f.clicks.size(), 1u);
    EXPECT_EQ (f.clicks[0], 0.0f);
}

TEST (FigmaElement, PushButtonShowsHoverAndPressAndReportsTheEditorsOnState)
{
    // Three frames: 0 is idle, 1 is pressed and 2 is hovered. The reported value is whatever isOn
    // holds at release, and that value comes from the editor, not from the press.
    ElementFixture f (3);

    f.enter();
    EXPECT_EQ (f.element.currentFrame, 2);
    f.press();
    EXPECT_EQ (f.element.currentFrame, 1);
    f.release();
    EXPECT_EQ (f.element.currentFrame, 2);
    EXPECT_FALSE (f.element.isOn); // a push button never toggles itself
    f.exit();
    EXPECT_EQ (f.element.currentFrame, 0);
    ASSERT_EQ (f.clicks.size(), 1u);
    EXPECT_EQ (f.clicks[0], 0.0f);

    // Setting isOn by hand, as the editor would, changes only the value the next click reports.
    f.element.isOn = true;
    f.press();
    f.release();
    EXPECT_EQ (f.clicks.back(), 1.0f);
}

TEST (FigmaElement, UpdateFrameFollowsTheStateTableOfEachKind)
{
    struct Case { int numFrames; bool on, hovered, pressed; int expected; };

    // Two frames show only the on state (0 off, 1 on), whatever the hover or press. Four frames
    // add 2 when hovered. Six frames follow the mapping of the first test. With 16 frames and with
    // 1 frame, the preset 7 is left alone.
    for (auto c : { Case { 2, false, true, true, 0 }, Case { 2, true, false, false, 1 },
                    Case { 4, false, false, false, 0 }, Case { 4, true, false, false, 1 },
                    Case { 4, false, true, false, 2 }, Case { 4, true, true, true, 3 },
                    Case { 6, true, true, true, 3 }, Case { 6, false, true, false, 4 },
                    Case { 6, true, false, false, 1 },
                    Case { 16, true, true, true, 7 }, Case { 1, true, true, false, 7 } })
    {
        // The loop body runs once per case, so the trace prints that case's inputs beside any
        // failing expectation.
        SCOPED_TRACE (testing::Message() << c.numFrames << " frames, on " << c.on << ", hovered "
                                         << c.hovered << ", pressed " << c.pressed);
        FigmaElement element;
        element.numFrames = c.numFrames;
        element.currentFrame = 7; // kinds without a state table keep what the editor set
        element.isOn = c.on;
        element.isHovered = c.hovered;
        element.isPressed = c.pressed;

        element.updateFrame();

        EXPECT_EQ (element.currentFrame, c.expected);
    }
}

TEST (FigmaElement, TwoAndFourFrameTogglesFlipOnRelease)
{
    for (int frames : { 2, 4 })
    {
        SCOPED_TRACE (frames);
        ElementFixture f (frames);

        // There is no enter first, so the toggle flips on release even without a hover event.
        f.press();
        f.release();
        EXPECT_TRUE (f.element.isOn);
        EXPECT_EQ (f.clicks.back(), 1.0f);
        f.press();
        f.release();
        EXPECT_FALSE (f.element.isOn);
        EXPECT_EQ (f.clicks.back(), 0.0f);
    }
}

TEST (FigmaElement, StaticElementReportsZeroAndIgnoresHover)
{
    ElementFixture f (1);
    // isOn is set so the test can show that a static element ignores it. Enter and press leave
    // both flags false, yet the release still reports one click, with value 0.
    f.element.isOn = true;

    f.enter();
    EXPECT_FALSE (f.element.isHovered);
    f.press();
    EXPECT_FALSE (f.element.isPressed);
    f.release();

    ASSERT_EQ (f.clicks.size(), 1u);
    EXPECT_EQ (f.clicks[0], 0.0f);
}

TEST (FigmaElement, MouseUpSlotReplacesTheClick)
{
    ElementFixture f (6);
    int ups = 0;
    // Once onMouseUp is set, the release calls it instead of onClick. The six-frame toggle still
    // flips on.
    f.element.onMouseUp = [&ups] (FigmaElement*, const juce::MouseEvent&) { ++ups; };

    f.press();
    f.release();

    EXPECT_EQ (ups, 1);
    EXPECT_TRUE (f.clicks.empty());
    EXPECT_TRUE (f.element.isOn); // the toggle itself still runs
}

TEST (FigmaElement, PressAndDragSlotsSeeTheEvent)
{
    ElementFixture f (3);
    std::vector<int> downs, drags;
    f.element.onMouseDown = [&downs] (FigmaElement*, const juce::MouseEvent& e) { downs.push_back (e.y); };
    f.element.onMouseDrag = [&drags] (FigmaElement*, const juce::MouseEvent& e) { drags.push_back (e.y); };

    // The press and drag carry y values of 12 and 30, and the slots record e.y, so each slot must
    // receive the event given to its handler.
    f.element.mouseDown (mouseAt (f.element, { 5.0f, 12.0f }, WidgetTest::leftButton));
    f.element.mouseDrag (mouseAt (f.element, { 5.0f, 30.0f }, WidgetTest::leftButton));

    EXPECT_EQ (downs, std::vector<int> { 12 });
    EXPECT_EQ (drags, std::vector<int> { 30 });
}

TEST (FigmaElement, KnobFollowsTheVerticalDragLaw)
{
    // One pixel is 1/200 of the range, or 1/800 with Shift; the frame is the rounded share of
    // the 127 steps; a drag that keeps the frame reports nothing.
    struct Case { int startFrame; int upPixels; bool shift; std::optional<float> value; int frame; };

    // From frame 0, 200 px up without Shift gives 200/200 = 1.0 and frame round(127 x 1.0) = 127.
    // With Shift it gives 200/800 = 0.25 and round(31.75) = 32. One px with Shift is 0.00125,
    // which rounds to frame 0, so no value is reported. From 64, 50 px down gives 64/127 - 0.25,
    // about 0.254, which is frame round(32.25) = 32. 400 px up and 1000 px down clamp to the ends.
    for (auto c : { Case { 0, 200, false, 1.0f, 127 },
                    Case { 0, 200, true, 0.25f, 32 },
                    Case { 0, 1, true, std::nullopt, 0 },
                    Case { 0, 1, false, 0.005f, 1 },
                    Case { 0, 400, false, 1.0f, 127 },
                    Case { 127, -1000, false, 0.0f, 0 },
                    Case { 64, -50, false, 64.0f / 127.0f - 0.25f, 32 } })
    {
        SCOPED_TRACE (testing::Message() << "from frame " << c.startFrame << ", " << c.upPixels
                                         << " px up, shift " << c.shift);
        // 128 frames make the element a knob. The last case shows its starting value is
        // currentFrame divided by 127.
        ElementFixture f (128);
        f.element.currentFrame = c.startFrame;
        const auto mods = c.shift ? WidgetTest::leftButtonShift : WidgetTest::leftButton;

        // The press is at y 500, so the drag goes to 500 - upPixels. A negative count drags
        // downward.
        f.element.mouseDown (mouseAt (f.element, { 10.0f, 500.0f }, mods));
        f.element.mouseDrag (mouseAt (f.element, { 10.0f, 500.0f - (float) c.upPixels }, mods));

        EXPECT_EQ (f.element.currentFrame, c.frame);

        if (c.value.has_value())
        {
            ASSERT_EQ (f.clicks.size(), 1u);
            EXPECT_NEAR (f.clicks[0], *c.value, 1.0e-6f);
        }
        else
        {
            EXPECT_TRUE (f.clicks.empty());
        }

        f.release();
        EXPECT_LE (f.clicks.size(), 1u) << "a knob release reports no click";
    }
}

TEST (FigmaElement, KnobPressCallsNoPressSlot)
{
    // 129 frames also act as a knob: the press skips onMouseDown, and with no drag the release
    // reports nothing.
    ElementFixture f (129);
    int downs = 0;
    f.element.onMouseDown = [&downs] (FigmaElement*, const juce::MouseEvent&) { ++downs; };

    f.press();
    f.release();

    EXPECT_EQ (downs, 0);
    EXPECT_TRUE (f.clicks.empty());
}

TEST (FigmaElement, SetFrameClampsToTheFramesPresent)
{
    struct Case { int numFrames; int index; int expected; };

    // Indices clamp to 0 through numFrames - 1. With 1 frame or 0 frames, every index gives 0.
    for (auto c : { Case { 6, -3, 0 }, Case { 6, 999, 5 }, Case { 6, 3, 3 }, Case { 1, 4, 0 },
                    Case { 0, 4, 0 }, Case { 16, 15, 15 } })
    {
        SCOPED_TRACE (testing::Message() << c.numFrames << " frames, index " << c.index);
        FigmaElement element;
        element.numFrames = c.numFrames;
        element.setFrame (c.index);
        EXPECT_EQ (element.currentFrame, c.expected);
    }
}

TEST (FigmaElement, EachPressIsOneParameterGesture)
{
    WidgetTest::GestureRecorder processor;

    // A static element, a toggle and a knob must each wrap the whole press, drag and release in
    // exactly one begin and one end on the attached parameter.
    for (int frames : { 1, 6, 128 })
    {
        SCOPED_TRACE (frames);
        processor.gestures.clear();
        ElementFixture f (frames);
        f.element.attachedParameter = processor.parameter;
        std::vector<juce::String> seenByClick;
        // The gesture log is copied when the click fires. The check below can then see that the
        // click or knob value came after begin and before end.
        f.element.onClick = [&] (FigmaElement*, float) { seenByClick = processor.gestures; };

        f.press();
        // The drag to y -50 moves a knob. For the other kinds it must not add a second gesture.
        f.element.mouseDrag (mouseAt (f.element, { 10.0f, -50.0f }, WidgetTest::leftButton));
        f.release();

        EXPECT_EQ (processor.gestures, (std::vector<juce::String> { "begin", "end" }));
        // Clicks and knob values arrive inside the gesture.
        EXPECT_EQ (seenByClick, std::vector<juce::String> { "begin" });
    }
}

TEST (FigmaElement, ClickSlotMayDeleteTheElement)
{
    WidgetTest::GestureRecorder processor;

    for (bool useMouseUpSlot : { false, true })
    {
        SCOPED_TRACE (useMouseUpSlot);
        processor.gestures.clear();
        auto element = std::make_unique<FigmaElement>();
        element->numFrames = 6;
        element->setBounds (0, 0, 20, 20);
        element->attachedParameter = processor.parameter;

        // The editor may close an overlay, and with it the element, from the click.
        if (useMouseUpSlot)
            element->onMouseUp = [&element] (FigmaElement*, const juce::MouseEvent&) { element.reset(); };
        else
            element->onClick = [&element] (FigmaElement*, float) { element.reset(); };

        // The slot resets the unique_ptr during mouseUp. The expected log still holds both begin
        // and end, so the gesture begun by mouseDown is closed even though the element goes away.
        element->mouseDown (mouseAt (*element, { 5.0f, 5.0f }, WidgetTest::leftButton));
        element->mouseUp (mouseAt (*element, { 5.0f, 5.0f }));

        EXPECT_EQ (element, nullptr);
        EXPECT_EQ (processor.gestures, (std::vector<juce::String> { "begin", "end" }));
    }
}

TEST (FigmaElement, DeletedWhileHeldEndsItsGesture)
{
    WidgetTest::GestureRecorder processor;
    auto element = std::make_unique<FigmaElement>();
    element->numFrames = 128;
    element->attachedParameter = processor.parameter;

    element->mouseDown (mouseAt (*element, { 5.0f, 5.0f }, WidgetTest::leftButton));
    // The knob is destroyed mid-press with no mouseUp. It is still expected to emit the matching
    // end.
    element.reset();

    EXPECT_EQ (processor.gestures, (std::vector<juce::String> { "begin", "end" }));
}

TEST (FigmaElement, TextIsDrawnOverAPictureOnlyWhenDynamic)
{
    struct Case { bool picture; bool dynamic; float fontSize; const char* text; bool drawn; };

    // Over a picture, text is drawn only when dynamicText is set. Without a picture it is drawn
    // unless the font size is 0 or the text is empty.
    for (auto c : { Case { true, false, 14.0f, "Play", false }, Case { true, true, 14.0f, "Play", true },
                    Case { false, false, 14.0f, "Play", true }, Case { false, false, 0.0f, "Play", false },
                    Case { false, true, 14.0f, "", false } })
    {
        SCOPED_TRACE (testing::Message() << "picture " << c.picture << ", dynamic " << c.dynamic
                                         << ", size " << c.fontSize << ", text '" << c.text << "'");
        FigmaElement element;
        element.numFrames = 6;
        element.hasTextBox = true;
        element.textBounds = { 2, 2, 30, 16 };
        element.textContent = c.text;
        element.fontSize = c.fontSize;
        element.dynamicText = c.dynamic;

        if (c.picture)
            element.frames = WidgetTest::numberedFrames (6);

        EXPECT_EQ (element.drawsText(), c.drawn);
    }
}

TEST (FigmaElement, TextAreaFollowsTheTextKind)
{
    FigmaElement dynamicOverPicture;
    dynamicOverPicture.setBounds (0, 0, 60, 20);
    dynamicOverPicture.image = WidgetTest::solidImage (4, 4, juce::Colours::red);
    dynamicOverPicture.dynamicText = true;
    dynamicOverPicture.hasTextBox = true;
    dynamicOverPicture.textBounds = { 5, 6, 40, 9 };
    dynamicOverPicture.fontSize = 16.0f;
    // At least one line of 16, plus ceil (0.2 x 16) = 4, lifted by (16 - 9) / 2 = 3.
    EXPECT_EQ (dynamicOverPicture.getTextArea(), juce::Rectangle<int> (5, 3, 40, 20));

    // Without the picture the upward lift is dropped, so the top stays at the textBounds y of 6
    // while the height stays 20.
    dynamicOverPicture.image = {};
    EXPECT_EQ (dynamicOverPicture.getTextArea(), juce::Rectangle<int> (5, 6, 40, 20));

    // With no text box, the area starts from the 50 x 13 component bounds. A 16 pt font widens it
    // to 58, and the height stays at designHeight 13.
    FigmaElement label;
    label.setBounds (0, 0, 50, 13);
    label.designHeight = 13;
    label.fontSize = 16.0f;
    EXPECT_EQ (label.getTextArea(), juce::Rectangle<int> (0, 0, 58, 13));

    // With a text box, the area starts from textBounds and again widens by 8 at 16 pt.
    label.hasTextBox = true;
    label.textBounds = { 1, 2, 30, 10 };
    EXPECT_EQ (label.getTextArea(), juce::Rectangle<int> (1, 2, 38, 10));

    // At 12 pt the text box is used unchanged.
    label.fontSize = 12.0f;
    EXPECT_EQ (label.getTextArea(), juce::Rectangle<int> (1, 2, 30, 10));
}

TEST (FigmaElement, TranslucentElementDrawsItsTextAtThatOpacity)
{
    FigmaElement label;
    label.setBounds (0, 0, 120, 80);
    label.designWidth = 120;
    label.designHeight = 80;
    label.textContent = "M";
    label.fontSize = 60.0f;
    label.textColour = juce::Colours::white;
    label.justification = juce::Justification::centred;

    // A white 60 pt centred letter gives fully opaque pixels at opacity 1, and about 128 at
    // opacity 0.5.
    EXPECT_EQ (maxAlpha (WidgetTest::snapshot (label)), 255);

    label.opacity = 0.5f;
    EXPECT_NEAR (maxAlpha (WidgetTest::snapshot (label)), 128, 1);
}

TEST (FigmaElement, TranslucentElementDrawsItsPictureAtThatOpacityOverItsBackground)
{
    FigmaElement element;
    element.setBounds (0, 0, 20, 20);
    element.designWidth = 20;
    element.designHeight = 20;
    element.bgColour = juce::Colour (0xff000000);
    element.image = WidgetTest::solidImage (10, 10, juce::Colour (0xffff0000));
    element.opacity = 0.5f;

    // Half of the red picture over the opaque black box.
    const auto pixel = WidgetTest::snapshot (element).getPixelAt (10, 10);
    EXPECT_NEAR (pixel.getRed(), 128, 2);
    EXPECT_EQ (pixel.getAlpha(), 255);
}

TEST (FigmaElement, PaintsTheCurrentFrameScaledToTheDesignSize)
{
    FigmaElement element;
    element.numFrames = 6;
    element.setBounds (0, 0, 40, 40);
    element.designWidth = 20;  // the component grew (text fitting): the bitmap keeps its design size
    element.designHeight = 20;
    // numberedFrames gives frame n a red channel of n. The 40 x 40 frames are drawn into the 20 x
    // 20 design area, so (30, 30) stays transparent.
    element.frames = WidgetTest::numberedFrames (6, 40, 40);

    for (int frame : { 0, 3, 5 })
    {
        element.setFrame (frame);
        const auto image = WidgetTest::snapshot (element);
        EXPECT_EQ (image.getPixelAt (10, 10).getRed(), frame);
        EXPECT_EQ (image.getPixelAt (30, 30).getAlpha(), 0);
    }

    // A frame index past a short frame list shows the last frame.
    element.frames.removeLast (3);
    // Three frames remain, so index 5 is shown as frame 2.
    element.currentFrame = 5;
    EXPECT_EQ (WidgetTest::snapshot (element).getPixelAt (10, 10).getRed(), 2);
}

TEST (FigmaElement, PaintsTheCurrentDrawableAtItsOwnSize)
{
    FigmaElement element;
    element.numFrames = 2;
    element.setBounds (0, 0, 40, 40);
    element.designWidth = 40;
    element.designHeight = 40;
    element.drawables.push_back (WidgetTest::solidDrawable (10.0f, 10.0f, juce::Colours::red));
    element.drawables.push_back (WidgetTest::solidDrawable (10.0f, 10.0f, juce::Colours::blue));

    // isOn with two frames selects frame 1, the blue drawable. Each 10 x 10 drawable covers (5, 5)
    // but not (20, 20).
    element.isOn = true;
    element.updateFrame();
    auto image = WidgetTest::snapshot (element);
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (20, 20).getAlpha(), 0) << "drawables are not scaled to the element";

    // Only one drawable converted: every frame shows it.
    element.drawables.pop_back();
    EXPECT_EQ (WidgetTest::snapshot (element).getPixelAt (5, 5), juce::Colours::red);
}

TEST (FigmaElement, PaintsBackgroundAndStroke)
{
    FigmaElement element;
    element.setBounds (0, 0, 30, 30);
    element.bgColour = juce::Colours::green;
    element.strokeColour = juce::Colours::red;
    element.strokeWeight = 2.0f;

    // The centre shows the background. Columns 0 and 29 fall inside the 2 px stroke along the left
    // and right edges.
    const auto image = WidgetTest::snapshot (element);
    EXPECT_EQ (image.getPixelAt (15, 15), juce::Colours::green);
    EXPECT_EQ (image.getPixelAt (0, 15), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (29, 15), juce::Colours::red);
}

TEST (FigmaElement, EmptyPicturesAndSizesPaintNothing)
{
    // A strip shorter than its frame count cuts into empty frames; an element may have no size.
    for (auto size : { 0, 20 })
    {
        SCOPED_TRACE (size);
        FigmaElement element;
        element.numFrames = 3;
        element.setBounds (0, 0, size, size);
        element.designWidth = size;
        element.designHeight = size;
        element.frames.add (juce::Image());
        element.frames.add (juce::Image());
        element.strokeColour = juce::Colours::red;
        element.strokeWeight = 4.0f;
        element.radius = 3.0f;
        element.bgColour = juce::Colours::green;
        element.textContent = "Label";
        element.fontSize = 12.0f;
        element.dynamicText = true;
        element.hasTextBox = true;
        // Frame 2 lies past the two null images. paint and paintOverChildren must cope with null
        // frames and a 0 x 0 size: at size 0 the canvas stays empty, and at size 20 it holds only
        // the green background.
        element.setFrame (2);

        juce::Image canvas (juce::Image::ARGB, 30, 30, true);
        juce::Graphics g (canvas);
        element.paint (g);
        element.paintOverChildren (g);

        if (size == 0)
            EXPECT_EQ (canvas.getPixelAt (15, 15).getAlpha(), 0);
        else
            EXPECT_EQ (canvas.getPixelAt (10, 10), juce::Colours::green);
    }
}

TEST (FigmaElement, HitTestCallbackReplacesTheDefault)
{
    FigmaElement element;
    element.setBounds (0, 0, 20, 20);
    EXPECT_TRUE (element.hitTest (15, 5));

    // By default any point inside the 20 x 20 bounds hits. Once hitTestCallback is set, its answer
    // alone decides.
    element.hitTestCallback = [] (int x, int) { return x < 10; };
    EXPECT_TRUE (element.hitTest (5, 5));
    EXPECT_FALSE (element.hitTest (15, 5));
}
