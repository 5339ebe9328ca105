#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The stereo output meter: two horizontal bars for the left and right peak levels on a 60 dB
    scale (0 dBFS fills the width), and a thin orange line along the bottom that grows leftward
    with the limiter's gain reduction.

    The editor owns it and writes the three values every display tick, then repaints. Any value
    is accepted: silence, negative, NaN or infinite levels draw as the nearest sensible picture
    instead of upsetting the graphics context. Message thread only.
*/
class LevelMeter : public juce::Component
{
public:
    LevelMeter() = default;

    void paint (juce::Graphics& g) override;

    /** Linear peak levels. */
    float levelLeft = 0.0f;
    float levelRight = 0.0f;

    /** Linear limiter gain; 1 means no reduction. */
    float gainReduction = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
