/*
 * Orders names for display: names whose first non-blank character is a digit sort before all
 * others, by the value of their leading digits, and the rest sort by case-insensitive comparison.
 */
#include "editor/NaturalNameOrder.h"

#include <limits>

namespace
{
juce::String::CharPointerType skipBlanks (const juce::String& text)
{
    auto p = text.getCharPointer();

    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;

    return p;
}

bool startsWithNumber (const juce::String& text)
{
    const auto p = skipBlanks (text);
    return ! p.isEmpty() && juce::CharacterFunctions::isDigit (*p);
}
} // namespace

int leadingNameNumber (const juce::String& name)
{
    constexpr auto maximum = (juce::int64) std::numeric_limits<int>::max();
    juce::int64 value = 0;

    for (auto p = skipBlanks (name); ! p.isEmpty() && juce::CharacterFunctions::isDigit (*p); ++p)
        value = juce::jmin (maximum, value * 10 + (juce::int64) (*p - '0'));

    return (int) value;
}

bool naturalNameLess (const juce::String& a, const juce::String& b)
{
    const bool aNumber = startsWithNumber (a);
    const bool bNumber = startsWithNumber (b);

    // Numbered names with the same leading number, like "7 Kick" and "07 Snare", compare as
    // neither less.
    if (aNumber)
        return ! bNumber || leadingNameNumber (a) < leadingNameNumber (b);

    if (bNumber)
        return false;

    return a.compareIgnoreCase (b) < 0;
}
