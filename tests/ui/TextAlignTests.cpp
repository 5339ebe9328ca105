/*
 * Checks that parseTextAlign turns each design alignment word into top-aligned justification
 * flags, matching only the exact upper-case words and falling back to left plus top otherwise.
 */
#include "ui/TextAlign.h"

#include <gtest/gtest.h>

TEST (ParseTextAlign, MapsDesignAlignmentToTopAlignedJustification)
{
    struct Case { const char* word; int flags; };
    const Case cases[] {
        { "CENTER", 12 },   // horizontally centred (4) + top (8)
        { "RIGHT", 10 },    // right (2) + top (8)
        { "LEFT", 9 },      // left (1) + top (8)
        { "JUSTIFIED", 9 },
        { "center", 9 },    // exact, case-sensitive
        { "Right", 9 },
        { "", 9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.word);
        EXPECT_EQ (parseTextAlign (c.word).getFlags(), c.flags);
    }
}
