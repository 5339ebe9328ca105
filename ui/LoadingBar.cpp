/*
 * Keeps a clamped progress value and paints a dark band with a white fill for that share of the
 * width; an empty bar paints nothing.
 */
#include "ui/LoadingBar.h"

#include <algorithm>
#include <cmath>

void LoadingBar::setProgress (float p)
{
    const auto previous = progress;
    // NaN fails every comparison, so it is mapped to 0 before clamping.
    progress = std::isnan (p) ? 0.0f : juce::jlimit (0.0f, 1.0f, p);

    // An empty bar draws nothing, so staying empty needs no repaint.
    if (progress > 0.0f || previous > 0.0f)
        repaint();
}

void LoadingBar::paint (juce::Graphics& g)
{
    if (progress <= 0.0f)
        return;

    g.fillAll (juce::Colour (0x66000000));
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, std::max ((float) getWidth() * progress, 0.0f),
                                        (float) getHeight()));
}
