#include "ui/FigmaElement.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float knobStepPerPixel = 0.005f;     // full sweep in 200 pixels
constexpr float fineKnobStepPerPixel = 0.00125f; // full sweep in 800 pixels with Shift

/** Calls a copy of the slot, so a callback that deletes the element (and with it the slot)
    does not destroy the function object while it runs. */
template <typename Function, typename... Args>
void callSlot (const Function& slot, Args&&... args)
{
    if (slot)
    {
        auto copy = slot;
        copy (std::forward<Args> (args)...);
    }
}
} // namespace

FigmaElement::FigmaElement()
{
    setPaintingIsUnclipped (true);
}

FigmaElement::~FigmaElement()
{
    // An element that goes away while it is held must not leave the host's gesture open.
    if (gestureParameter != nullptr)
        gestureParameter->endChangeGesture();
}

//==============================================================================
void FigmaElement::setFrame (int index)
{
    currentFrame = numFrames < 2 ? 0 : juce::jlimit (0, numFrames - 1, index);
    repaint();
}

void FigmaElement::updateFrame()
{
    const auto frame = frameForState();

    if (frame != currentFrame)
    {
        currentFrame = frame;
        repaint();
    }
}

int FigmaElement::frameForState() const noexcept
{
    switch (numFrames)
    {
        case 2: return isOn ? 1 : 0;
        case 3: return isPressed ? 1 : (isHovered ? 2 : 0);
        case 4: return isHovered ? (isOn ? 3 : 2) : (isOn ? 1 : 0);
        case 6: return isPressed ? (isOn ? 3 : 2) : isHovered ? (isOn ? 5 : 4) : (isOn ? 1 : 0);
        default: return currentFrame;
    }
}

//==============================================================================
void FigmaElement::mouseEnter (const juce::MouseEvent&)
{
    if (numFrames < 2)
        return;

    isHovered = true;
    updateFrame();
}

void FigmaElement::mouseExit (const juce::MouseEvent&)
{
    if (numFrames < 2)
        return;

    isHovered = false;
    isPressed = false;
    updateFrame();
}

void FigmaElement::mouseDown (const juce::MouseEvent& e)
{
    // A second press before the release (another button) keeps the gesture already open.
    if (attachedParameter != nullptr && gestureParameter == nullptr)
    {
        gestureParameter = attachedParameter;
        gestureParameter->beginChangeGesture();
    }

    if (numFrames > 1)
    {
        isPressed = true;

        if (isKnob())
        {
            dragStartY = e.y;
            dragStartValue = (float) currentFrame / (float) (numFrames - 1);
            return;
        }

        updateFrame();
    }

    callSlot (onMouseDown, this, e);
}

void FigmaElement::mouseDrag (const juce::MouseEvent& e)
{
    if (! isKnob())
    {
        callSlot (onMouseDrag, this, e);
        return;
    }

    const auto step = e.mods.isShiftDown() ? fineKnobStepPerPixel : knobStepPerPixel;
    const auto value = juce::jlimit (0.0f, 1.0f, dragStartValue + (float) (dragStartY - e.y) * step);
    const auto frame = juce::roundToInt ((float) (numFrames - 1) * value);

    if (frame == currentFrame)
        return;

    currentFrame = frame;
    repaint();
    callSlot (onClick, this, value);
}

void FigmaElement::mouseUp (const juce::MouseEvent& e)
{
    // Taken before any callback: the element may be gone when the callback returns.
    auto* parameter = std::exchange (gestureParameter, nullptr);

    if (numFrames > 1)
    {
        isPressed = false;

        if (isKnob())
        {
            if (parameter != nullptr)
                parameter->endChangeGesture();

            return;
        }

        if (! isMomentary && (numFrames == 2 || numFrames == 4 || numFrames == 6))
            isOn = ! isOn;

        updateFrame();
    }

    if (onMouseUp)
        callSlot (onMouseUp, this, e);
    else
        callSlot (onClick, this, numFrames > 1 && isOn ? 1.0f : 0.0f);

    if (parameter != nullptr)
        parameter->endChangeGesture();
}

void FigmaElement::mouseDoubleClick (const juce::MouseEvent& e)
{
    callSlot (onDoubleClick, this, e);
}

bool FigmaElement::hitTest (int x, int y)
{
    if (hitTestCallback)
        return hitTestCallback (x, y);

    return juce::Component::hitTest (x, y);
}

//==============================================================================
bool FigmaElement::hasPicture() const noexcept
{
    return ! drawables.empty() || ! frames.isEmpty() || image.isValid();
}

bool FigmaElement::drawsText() const
{
    return textContent.isNotEmpty()
        && fontSize > 0.0f && std::isfinite (fontSize)
        && (dynamicText || ! hasPicture());
}

juce::Rectangle<int> FigmaElement::getTextArea() const
{
    if (dynamicText && hasTextBox)
    {
        // A changing text keeps at least one full line and a little room for descenders.
        const auto h = std::max (textBounds.getHeight(), (int) fontSize);
        auto y = textBounds.getY();

        if (hasPicture())
            y -= std::max (h - textBounds.getHeight(), 0) / 2;

        return { textBounds.getX(), y, textBounds.getWidth(), h + (int) std::ceil (0.2f * fontSize) };
    }

    auto area = (hasTextBox && ! dynamicText) ? textBounds : getLocalBounds();

    // Labels drawn as large as their own box would otherwise lose their last glyph.
    if (fontSize >= (float) designHeight)
        area.setWidth (area.getWidth() + (int) std::ceil (0.5f * fontSize));

    return area;
}

void FigmaElement::paint (juce::Graphics& g)
{
    const bool translucent = opacity < 1.0f;

    if (translucent)
        g.setOpacity (opacity);

    if (bgColour.getAlpha() != 0)
    {
        g.setColour (bgColour);
        const auto box = getLocalBounds().toFloat();

        if (radius > 0.0f)
            g.fillRoundedRectangle (box, radius);
        else
            g.fillRect (box);
    }

    // The background colour replaced the drawing opacity; images draw with the current one.
    if (translucent)
        g.setOpacity (opacity);

    paintPicture (g);

    if (drawsText())
        paintText (g);

    if (translucent)
        g.setOpacity (1.0f);
}

void FigmaElement::paintPicture (juce::Graphics& g) const
{
    if (! drawables.empty())
    {
        const auto index = juce::jlimit (0, (int) drawables.size() - 1, currentFrame);

        if (auto* drawable = drawables[(size_t) index].get())
            drawable->draw (g, opacity);

        return;
    }

    const auto& picture = frames.isEmpty() ? image
                                           : frames.getReference (juce::jlimit (0, frames.size() - 1, currentFrame));

    // Bitmaps are made at twice the design size and drawn into the design rectangle; an empty
    // picture or rectangle has nothing to scale.
    if (picture.isValid() && picture.getWidth() > 0 && picture.getHeight() > 0
        && designWidth > 0 && designHeight > 0)
    {
        g.drawImage (picture, 0, 0, designWidth, designHeight,
                     0, 0, picture.getWidth(), picture.getHeight());
    }
}

void FigmaElement::paintText (juce::Graphics& g) const
{
    auto colour = textColour;

    if (opacity < 1.0f)
        colour = colour.withAlpha ((juce::uint8) std::min (255, juce::roundToInt ((float) colour.getAlpha() * opacity)));

    auto font = typeface != nullptr ? juce::Font (typeface).withHeight (fontSize)
                                    : juce::Font (fontSize, juce::Font::plain);

    if (letterSpacing != 0.0f)
        font.setExtraKerningFactor (letterSpacing);

    g.setColour (colour);
    g.setFont (font);
    g.drawText (textContent, getTextArea(), justification, true);
}

void FigmaElement::paintOverChildren (juce::Graphics& g)
{
    if (strokeColour.getAlpha() == 0 || ! (strokeWeight > 0.0f))
        return;

    if (opacity < 1.0f)
        g.setOpacity (opacity);

    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto sw = strokeWeight;

    g.setColour (strokeColour);

    if (radius > 0.0f)
        g.drawRoundedRectangle (sw / 2.0f, sw / 2.0f, std::max (w - sw, 0.0f), std::max (h - sw, 0.0f), radius, sw);
    else
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, w, h), sw);

    if (opacity < 1.0f)
        g.setOpacity (1.0f);
}
