/*
 * Checks compareNaturalIgnoreCase against a table of pairs, then uses it as a sort predicate on
 * small lists. Each pair is compared both ways, so the table also checks that swapping the
 * arguments negates the result.
 */
#include "library/NaturalCompare.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST (NaturalCompare, OrdersNumbersByValueLettersWithoutCase)
{
    struct Case { const char* a; const char* b; int expected; };
    const Case cases[] = {
        { "Kit 2", "Kit 10", -1 },
        { "Kit 10", "Kit 2", 1 },
        { "kit", "KIT", 0 },
        { "a2", "a01", -1 },   // a leading zero makes the run longer
        { "a01", "a10", -1 },
        { "a01", "a01", 0 },
        { "a", "ab", -1 },
        { "ab", "a", 1 },
        { "", "", 0 },
        { "", "a", -1 },
        { "b", "A", 1 },
        { "x9y", "x9z", -1 },
        { "x12b", "x12a", 1 },
        { "7", "a", -1 },      // '7' sorts before 'a' as a character
        { "Kit 2 b", "Kit 2 A", 1 },
    };

    for (const auto& c : cases)
    {
        const auto a = juce::String::fromUTF8 (c.a), b = juce::String::fromUTF8 (c.b);
        SCOPED_TRACE (a + " vs " + b);
        // Only -1, 0 and 1 are expected, so the function must return the sign itself, not a
        // difference of characters or numbers.
        EXPECT_EQ (compareNaturalIgnoreCase (a, b), c.expected);
        EXPECT_EQ (compareNaturalIgnoreCase (b, a), -c.expected);
    }
}

TEST (NaturalCompare, SortsTheListsAsTheUserExpects)
{
    struct Case { juce::StringArray input, sorted; };
    const Case cases[] = {
        { { "Kit 10", "Kit 2", "kit 1" }, { "kit 1", "Kit 2", "Kit 10" } },
        { { "a1", "a01", "a10", "a2" }, { "a1", "a2", "a01", "a10" } },
        { { "Rock/Kit 3", "Jazz/Kit 1", "Rock/Kit 12" }, { "Jazz/Kit 1", "Rock/Kit 3", "Rock/Kit 12" } },
    };

    // Taken by copy so the sort can reorder input while the table stays const.
    for (auto c : cases)
    {
        // In the second list "a1" and "a2" sort before "a01" and "a10" because the run with the
        // leading zero counts as longer, as in the pair table.
        std::sort (c.input.begin(), c.input.end(),
                   [] (const juce::String& a, const juce::String& b) { return compareNaturalIgnoreCase (a, b) < 0; });
        EXPECT_EQ (c.input, c.sorted);
    }
}
