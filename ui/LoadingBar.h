#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The thin progress bar across the top of the interface while samples load: a dark band with
    a white fill for the share done; nothing at all while the progress is 0.

    The editor owns it and sets the progress every display tick. Message thread only.
*/
class LoadingBar : public juce::Component
{
public:
    LoadingBar() = default;

    /** Progress 0..1; values outside are clamped and NaN counts as 0. Repaints unless the bar
        stays empty. */
    void setProgress (float p);

    float getProgress() const noexcept { return progress; }

    void paint (juce::Graphics& g) override;

private:
    float progress = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadingBar)
};
