/*
 * Checks VelocityLayerTable's key ordering, its whole-table replacement and its lookups. Keys
 * compare field by field by exact byte value. A variation with no entry falls back to the entry
 * with an empty variation, and an empty table returns DEFAULT_VELOCITY_LAYER_BOUNDS. The last test
 * replaces the table over and over on the main thread while three reader threads check that each
 * answer belongs to a published map.
 */
#include "processor/VelocityLayerTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Builds two entries whose first bounds differ by one, so a reader can tell which entry answered
// and which call built the map. The exact "Brass" entry gives firstBound and the empty-variation
// entry gives firstBound + 1.
VelocityLayerTable::Map mapWith (int firstBound)
{
    VelocityLayerTable::Map map;
    map[{ "5 Ride", "Brass", "Bell" }] = { firstBound, 73, 111, 121, 127 };
    map[{ "5 Ride", "", "Bell" }] = { firstBound + 1, 52, 77, 102, 127 };
    return map;
}
} // namespace

TEST (VelocityLayerTable, OrdersKeysFieldByFieldAndExactly)
{
    const VelocityLayerKeyLess less;
    struct Case { VelocityLayerKey a; VelocityLayerKey b; bool aBeforeB; };
    const Case cases[] = {
        { { "1 Kick", "Z", "Z" }, { "2 Snare", "A", "A" }, true },
        { { "2 Snare", "A", "Z" }, { "2 Snare", "B", "A" }, true },
        { { "2 Snare", "B", "A" }, { "2 Snare", "B", "B" }, true },
        { { "2 Snare", "b", "A" }, { "2 Snare", "B", "A" }, false }, // 'B' (66) < 'b' (98)
        { { "2 Snare", "", "A" }, { "2 Snare", "A", "A" }, true },
        { { "2 Snare", "B", "A" }, { "2 Snare", "B", "A" }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.a.laneFolder + "/" + c.a.variation + "/" + c.a.articulation + " vs " + c.b.variation + "/" + c.b.articulation);
        EXPECT_EQ (less (c.a, c.b), c.aBeforeB);
    }
}

TEST (VelocityLayerTable, ReplaceSwapsTheWholeTable)
{
    VelocityLayerTable table;
    EXPECT_EQ (table.getBounds ("5 Ride", "Brass", "Bell"), DEFAULT_VELOCITY_LAYER_BOUNDS);

    table.replace (mapWith (30));
    EXPECT_EQ (table.size(), 2u);
    EXPECT_TRUE (table.contains ("5 Ride", "Brass", "Bell"));
    EXPECT_EQ (table.getBounds ("5 Ride", "Brass", "Bell")[0], 30);
    // "Oak" has no entry of its own, so it takes the empty-variation entry's bounds: 30 + 1 = 31.
    EXPECT_EQ (table.getBounds ("5 Ride", "Oak", "Bell")[0], 31);

    // An empty map empties the table, and lookups return the defaults again.
    table.replace ({});
    EXPECT_EQ (table.size(), 0u);
    EXPECT_FALSE (table.contains ("5 Ride", "Brass", "Bell"));
    EXPECT_EQ (table.getBounds ("5 Ride", "Oak", "Bell"), DEFAULT_VELOCITY_LAYER_BOUNDS);
}

// Readers on other threads always see one whole published table, never a mix or freed memory,
// while the table is replaced again and again (run under the address and thread sanitizers).
TEST (VelocityLayerTable, ReadersSeeWholeTablesDuringReplacement)
{
    VelocityLayerTable table;
    table.replace (mapWith (10));

    std::atomic<bool> stop { false };
    std::atomic<int> inconsistent { 0 };
    std::atomic<int> reads { 0 };

    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
    {
        readers.emplace_back ([&]
        {
            const juce::String lane ("5 Ride"), brass ("Brass"), oak ("Oak"), bell ("Bell");
            while (! stop.load())
            {
                const auto own = table.getBounds (lane, brass, bell);
                const auto wide = table.getBounds (lane, oak, bell);
                // Only mapWith (10) and mapWith (20) are ever published, so the exact entry must
                // read 10 or 20 and the fallback 11 or 21. Any other value, or a missing key,
                // counts as inconsistent.
                const bool ok = (own[0] == 10 || own[0] == 20) && (wide[0] == 11 || wide[0] == 21)
                                && table.contains (lane, brass, bell);
                if (! ok)
                    ++inconsistent;
                ++reads;
            }
        });
    }

    // Alternating 20 and 10 makes each new table differ from the one it replaces.
    for (int i = 0; i < 2000; ++i)
        table.replace (mapWith (i % 2 == 0 ? 20 : 10));

    // Waits for at least 1000 reads, so the check still means something if all replacements finish
    // before the readers get going.
    while (reads.load() < 1000)
        std::this_thread::yield();

    stop = true;
    for (auto& t : readers)
        t.join();

    EXPECT_EQ (inconsistent.load(), 0);
}
