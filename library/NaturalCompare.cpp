/*
 * Orders names by decoding both strings into code points and walking them in step. Where both
 * sides start a run of decimal digits, the runs are compared by length and then digit by digit.
 * Anywhere else, single lower-cased code points are compared. When everything compared is equal,
 * the total code point counts break the tie.
 */
#include "library/NaturalCompare.h"

#include <vector>

namespace
{
std::vector<juce::juce_wchar> codePoints (const juce::String& text)
{
    std::vector<juce::juce_wchar> result;
    // The reservation uses the string's length in characters, which is also the number of code
    // points pushed.
    result.reserve ((size_t) text.length());

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result.push_back (p.getAndAdvance());

    return result;
}

bool isDecimalDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

size_t digitRunEnd (const std::vector<juce::juce_wchar>& text, size_t start) noexcept
{
    while (start < text.size() && isDecimalDigit (text[start]))
        ++start;

    return start;
}

// Only called with unequal values, so it never yields 0.
int sign (juce::juce_wchar a, juce::juce_wchar b) noexcept
{
    return a < b ? -1 : 1;
}
} // namespace

int compareNaturalIgnoreCase (const juce::String& aText, const juce::String& bText)
{
    const auto a = codePoints (aText);
    const auto b = codePoints (bText);
    size_t i = 0, j = 0;

    while (i < a.size() && j < b.size())
    {
        if (isDecimalDigit (a[i]) && isDecimalDigit (b[j]))
        {
            const auto aEnd = digitRunEnd (a, i);
            const auto bEnd = digitRunEnd (b, j);
            const auto aLength = aEnd - i, bLength = bEnd - j;

            // For example, "Kit 2" against "Kit 10" compares run lengths 1 and 2 and returns -1.
            if (aLength != bLength)
                return aLength < bLength ? -1 : 1;

            // With equal lengths, digit order is numeric order. For example, "a07" against "a10"
            // is decided at '0' < '1'.
            for (size_t k = 0; k < aLength; ++k)
                if (a[i + k] != b[j + k])
                    return sign (a[i + k], b[j + k]);

            i = aEnd;
            j = bEnd;
            continue;
        }

        // When only one side is a digit, the two characters are compared as plain characters.
        const auto ca = juce::CharacterFunctions::toLowerCase (a[i]);
        const auto cb = juce::CharacterFunctions::toLowerCase (b[j]);

        if (ca != cb)
            return sign (ca, cb);

        ++i;
        ++j;
    }

    // Whole lengths decide, not what is left of each name.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;

    // For example, "Kit" and "kit" reach here and compare equal.
    return 0;
}
