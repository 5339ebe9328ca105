/*
 * Maps a design text box's alignment word to a top-anchored justification, falling back to left
 * for any unrecognised word.
 */
#include "ui/TextAlign.h"

juce::Justification parseTextAlign (const juce::String& alignment)
{
    if (alignment == "CENTER")
        return juce::Justification::centredTop;

    if (alignment == "RIGHT")
        return juce::Justification::topRight;

    return juce::Justification::topLeft;
}
