#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** One element of the design data: a component at the element's design rectangle that paints a
    background box, one frame of a bitmap strip or SVG frame set (or a single image), a stroke
    and a line of text.

    It runs the hover, press and toggle state machines of buttons and the vertical drag of
    knobs, and forwards mouse events to the function slots the editor fills. The renderer
    creates and configures every element and owns it; the editor then writes its state (on/off,
    frame, texts, colours) and reacts through the slots. Message thread only.

    The element kind is its frame count: 1 or less a static picture or label, 2 a toggle, 3 a
    push button, 4 a toggle with hover, 6 a toggle with hover and press, knobFrameCount or more
    a knob; any other count has no built-in behaviour (the editor sets the frame itself).
*/
class FigmaElement : public juce::Component
{
public:
    /** Frame counts from this one up are knobs driven by vertical drags. */
    static constexpr int knobFrameCount = 128;

    FigmaElement();
    ~FigmaElement() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    /** Shows the frame at index, clamped to the frames the element has; repaints every time. */
    void setFrame (int index);

    /** Recomputes the frame of a 2, 3, 4 or 6-frame element from its on, hover and press flags
        and repaints when it changed; other kinds keep their frame. Call after writing isOn. */
    void updateFrame();

    /** True when paint draws the element's text: there is text, a usable font size, and the
        text is dynamic or the element has no picture of its own. */
    bool drawsText() const;

    /** The rectangle paint lays the text out in, in element coordinates. */
    juce::Rectangle<int> getTextArea() const;

    int designX = 0;
    int designY = 0;
    int designWidth = 0;
    int designHeight = 0;
    juce::String name;
    juce::Colour bgColour { 0x00000000 };
    float radius = 0.0f;
    juce::Colour strokeColour { 0x00000000 };
    float strokeWeight = 0.0f;
    float opacity = 1.0f;
    juce::Image image;
    juce::Array<juce::Image> frames;
    int numFrames = 1;
    bool isHorizontal = false;
    int currentFrame = 0;
    std::vector<std::unique_ptr<juce::Drawable>> drawables;
    juce::String textContent;
    juce::Colour textColour { 0xffffffff };
    float fontSize = 0.0f;
    juce::String fontFamily;
    int fontWeight = 400;
    juce::Justification justification { juce::Justification::centredLeft };
    float letterSpacing = 0.0f;
    bool dynamicText = false;
    juce::Typeface::Ptr typeface;
    juce::Rectangle<int> textBounds;
    bool hasTextBox = false;
    bool isHovered = false;
    bool isPressed = false;
    bool isOn = false;
    bool isMomentary = false;

    /** Release of a button (1.0 when on, else 0.0), or a knob's unquantised value while it is
        dragged. */
    std::function<void (FigmaElement*, float)> onClick;
    std::function<void (FigmaElement*, const juce::MouseEvent&)> onDoubleClick;
    /** Press of anything but a knob. */
    std::function<void (FigmaElement*, const juce::MouseEvent&)> onMouseDown;
    /** Release; when set it is called instead of onClick. */
    std::function<void (FigmaElement*, const juce::MouseEvent&)> onMouseUp;
    /** Drag of anything but a knob. */
    std::function<void (FigmaElement*, const juce::MouseEvent&)> onMouseDrag;
    /** Replaces the component's own hit test when set. */
    std::function<bool (int x, int y)> hitTestCallback;

    /** Not owned. Each press is one change gesture of this parameter. */
    juce::AudioProcessorParameter* attachedParameter = nullptr;
    float dragStartValue = 0.0f;
    int dragStartY = 0;

private:
    bool isKnob() const noexcept { return numFrames >= knobFrameCount; }
    bool hasPicture() const noexcept;
    int frameForState() const noexcept;
    void paintPicture (juce::Graphics& g) const;
    void paintText (juce::Graphics& g) const;

    // The parameter whose gesture the current press began; it is ended even when the editor
    // re-attaches the element mid-press or the element goes away while pressed.
    juce::AudioProcessorParameter* gestureParameter = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FigmaElement)
};
