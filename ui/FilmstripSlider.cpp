#include "ui/FilmstripSlider.h"

#include <cmath>

namespace
{
constexpr int fullRangeDragPixels = 200;
}

FilmstripSlider::LAF::LAF (FilmstripSlider& ownerToDraw)
    : owner (ownerToDraw)
{
}

void FilmstripSlider::LAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                             float sliderPos, float, float, juce::Slider&)
{
    const auto index = owner.getFrameIndexForPosition (sliderPos);

    if (index < 0)
        return;

    if (! owner.drawables.empty())
    {
        if (auto* drawable = owner.drawables[(size_t) index].get())
            drawable->draw (g, 1.0f, juce::AffineTransform::translation ((float) x, (float) y));

        return;
    }

    const auto& frame = owner.frames.getReference (index);

    // A strip shorter than its frame count cuts into empty frames: nothing to scale.
    if (frame.isValid() && frame.getWidth() > 0 && frame.getHeight() > 0 && width > 0 && height > 0)
        g.drawImage (frame, x, y, width, height, 0, 0, frame.getWidth(), frame.getHeight());
}

//==============================================================================
FilmstripSlider::FilmstripSlider (int frameCount)
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox),
      numFrames (frameCount)
{
    setRange (0.0, 1.0, 0.0);
    setScrollWheelEnabled (false);
    setMouseDragSensitivity (fullRangeDragPixels);
    setLookAndFeel (&lookAndFeel);
}

FilmstripSlider::FilmstripSlider (juce::Array<juce::Image> imageFrames, int frameCount)
    : FilmstripSlider (frameCount)
{
    frames = std::move (imageFrames);
}

FilmstripSlider::FilmstripSlider (std::vector<std::unique_ptr<juce::Drawable>> svgFrames, int frameCount)
    : FilmstripSlider (frameCount)
{
    drawables = std::move (svgFrames);
}

FilmstripSlider::~FilmstripSlider()
{
    setLookAndFeel (nullptr);
}

void FilmstripSlider::setFrames (juce::Array<juce::Image> newFrames)
{
    frames = std::move (newFrames);
    repaint();
}

void FilmstripSlider::setDrawables (std::vector<std::unique_ptr<juce::Drawable>> newDrawables)
{
    drawables = std::move (newDrawables);
    repaint();
}

int FilmstripSlider::getFrameCount() const noexcept
{
    return drawables.empty() ? frames.size() : (int) drawables.size();
}

int FilmstripSlider::getFrameIndexForPosition (float sliderPos) const noexcept
{
    const auto available = getFrameCount();

    if (available == 0)
        return -1;

    // The strip's own frame count spreads the range; a strip that yielded fewer frames (an SVG
    // that did not split, a short bitmap) shows its last frame above them.
    const auto steps = (numFrames > 0 ? numFrames : available) - 1;
    const auto position = std::isfinite (sliderPos) ? juce::jlimit (0.0f, 1.0f, sliderPos) : 0.0f;

    return juce::jlimit (0, available - 1, juce::roundToInt ((float) steps * position));
}

void FilmstripSlider::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isCtrlDown())
    {
        // Resets only an enabled slider, and only to a return value inside the range, as one
        // gesture with synchronous notification. The framework's drag state stays closed, so
        // dragging on from this press moves nothing.
        juce::Slider::mouseDoubleClick (e);
        return;
    }

    juce::Slider::mouseDown (e);
}
