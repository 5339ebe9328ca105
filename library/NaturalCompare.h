#pragma once

#include <juce_core/juce_core.h>

/** The order of the kit and beat lists: case-insensitive, with runs of decimal digits compared
    as numbers by their length first ("Kit 2" before "Kit 10"; a leading zero counts as a digit,
    so "a2" sorts before "a01"). Returns -1, 0 or 1. Any thread. */
int compareNaturalIgnoreCase (const juce::String& a, const juce::String& b);
