#pragma once

#include <juce_graphics/juce_graphics.h>

/** The justification of a design text box from its horizontal alignment word ("CENTER",
    "RIGHT"; anything else is left). Design texts always sit at the top of their box. The word
    is compared exactly, letter case included. */
juce::Justification parseTextAlign (const juce::String& alignment);
