#pragma once

#include <juce_core/juce_core.h>

/** The order of the categories in the kit and beat menus: names that start with a number (after
    leading blanks) come first, in the numeric order of that number; the rest follow in
    case-insensitive text order. Names with the same leading number rank equal. A strict weak
    order, so it can drive std::sort. Any thread. */
bool naturalNameLess (const juce::String& a, const juce::String& b);

/** The number a name starts with after leading blanks, saturating at the int range instead of
    wrapping (a folder name can hold any run of digits); 0 when it starts with no digit. */
int leadingNameNumber (const juce::String& name);
