#pragma once

#include "support/StubAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Small helpers for the widget tests: mouse events made with the desktop's main mouse source,
    component snapshots, solid-colour frames, and a parameter whose change gestures are
    recorded. */
namespace WidgetTest
{
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = {}, juce::Point<float> downPosition = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY,
                             &component, &component, now, downPosition, now, 1, false);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys leftButtonShift { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
inline const juce::ModifierKeys leftButtonCtrl { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier };

/** The component painted onto a transparent ARGB image of its own size. */
inline juce::Image snapshot (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

inline juce::Image solidImage (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), colour);
    return image;
}

/** Frame j is a solid colour whose red channel is j, so a pixel tells which frame was drawn. */
inline juce::Array<juce::Image> numberedFrames (int count, int width = 8, int height = 8)
{
    juce::Array<juce::Image> frames;

    for (int j = 0; j < count; ++j)
        frames.add (solidImage (width, height, juce::Colour ((juce::uint8) j, 0, 200)));

    return frames;
}

inline std::unique_ptr<juce::Drawable> solidDrawable (float width, float height, juce::Colour colour)
{
    auto drawable = std::make_unique<juce::DrawableRectangle>();
    drawable->setRectangle (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, width, height)));
    drawable->setFill (colour);
    drawable->setStrokeThickness (0.0f);
    return drawable;
}

/** An audio processor with one parameter whose gestures are recorded as "begin" / "end". */
class GestureRecorder : public StubAudioProcessor,
                        private juce::AudioProcessorParameter::Listener
{
public:
    GestureRecorder()
    {
        addParameter (parameter = new juce::AudioParameterFloat (juce::ParameterID { "knob", 1 }, "Knob", 0.0f, 1.0f, 0.5f));
        parameter->addListener (this);
    }

    ~GestureRecorder() override { parameter->removeListener (this); }

    juce::AudioParameterFloat* parameter = nullptr;
    std::vector<juce::String> gestures;

private:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting ? "begin" : "end"); }
};
} // namespace WidgetTest
