/*
 * Checks that one normalised value x is spread linearly over each flanger parameter's min-to-max
 * range, and that the ranges feed the FlangerParams fields in a fixed order with matching names.
 * It also checks what FlangerParams holds by default. fieldsOf flattens a FlangerParams in that
 * same order so results can be indexed against the tables.
 */
#include "effects/FlangerMapping.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace
{
std::array<float, 7> fieldsOf (const FlangerParams& p)
{
    return { p.rate, p.depth, p.centreDelay, p.feedback, p.phase, p.colour, p.mix };
}
} // namespace

TEST (FlangerMapping, DefaultMappingFollowsItsTable)
{
    // min and max of Speed, Depth, CentreDelay, Feedback, Phase, Color, Mix.
    const float mins[7] = { 0.2f, 0.1f, 2.0f, 0.0f, 0.0f, 20000.0f, 0.0f };
    // Colour falls as x rises and the centre delay never moves. At x = 0.5, colour is 20000 +
    // (3000 - 20000) × 0.5 = 11500 and speed is 0.2 + 1.3 × 0.5 = 0.85.
    const float maxs[7] = { 1.5f, 0.7f, 2.0f, 0.6f, 0.25f, 3000.0f, 0.65f };

    const FlangerMapping mapping;
    for (float x : { 0.0f, 0.5f, 0.8f, 1.0f })
    {
        SCOPED_TRACE (x);
        const auto values = fieldsOf (mapFlangerParams (mapping, x));
        for (int i = 0; i < 7; ++i)
            EXPECT_NEAR (values[(size_t) i], mins[i] + (maxs[i] - mins[i]) * x, 1.0e-6 * (1.0 + mins[i])) << i;
    }

    const auto half = fieldsOf (mapFlangerParams (mapping, 0.5f));
    EXPECT_FLOAT_EQ (half[5], 11500.0f);
    EXPECT_FLOAT_EQ (half[0], 0.85f);
}

TEST (FlangerMapping, FieldsFollowTheRangeOrder)
{
    FlangerMapping mapping;
    for (int i = 0; i < 7; ++i)
        mapping.ranges[i] = { 100.0f * (float) (i + 1), 100.0f * (float) (i + 1), 1.0f };

    const auto values = fieldsOf (mapFlangerParams (mapping, 0.3f));
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (values[(size_t) i], 100.0f * (float) (i + 1)) << i;

    const char* names[] = { "Speed", "Depth", "CentreDelay", "Feedback", "Phase", "Color", "Mix" };
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (std::string (FLANGER_PARAM_NAMES[i]), names[i]);
}

TEST (FlangerParams, MemberDefaults)
{
    const auto values = fieldsOf (FlangerParams {});
    const std::array<float, 7> expected { 0.5f, 0.3f, 2.0f, 0.3f, 0.0f, 20000.0f, 0.5f };
    EXPECT_EQ (values, expected);
}
