/*
 * Pins down, case by case, the tolerance of isApproximatelyEqual and the mapping of
 * ParamRange::valueAt. The comparison needs a tolerance of one epsilon times the larger magnitude,
 * with the smallest normal float as a floor, and NaN equal to nothing. valueAt must follow start +
 * (end − start) · x^curve, with x not clamped, and must be exact for a constant range or for a
 * curve within one float step of 1.
 */
#include "effects/FloatComparison.h"
#include "effects/ParamRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (FloatComparison, UsesSmallestNormalAndEpsilonAsTolerance)
{
    // Near 1 the tolerance is one epsilon, so 1 + eps passes and 1 + 2·eps fails. Near 0 the floor
    // decides, so 1e-38 passes and 2e-38 fails.
    constexpr float eps = std::numeric_limits<float>::epsilon();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    struct Case { const char* what; float a; float b; bool equal; };
    const Case cases[] = {
        { "identical", 3.5f, 3.5f, true },
        { "one epsilon apart at 1", 1.0f, 1.0f + eps, true },
        { "two epsilons apart at 1", 1.0f, 1.0f + 2.0f * eps, false },
        { "relative to the larger magnitude", 1.0e30f, std::nextafter (1.0e30f, 2.0e30f), true },
        { "below the smallest normal", 0.0f, 1.0e-38f, true },
        { "above the smallest normal", 0.0f, 2.0e-38f, false },
        { "opposite signs", -1.0f, 1.0f, false },
        { "equal infinities", inf, inf, true },
        { "opposite infinities", inf, -inf, false },
        { "infinity and large finite", inf, std::numeric_limits<float>::max(), false },
        { "NaN with itself", nan, nan, false },
        { "NaN with a number", nan, 0.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (isApproximatelyEqual (c.a, c.b), c.equal);
        EXPECT_EQ (isApproximatelyEqual (c.b, c.a), c.equal);
    }
}

TEST (ParamRange, ConstantRangeIgnoresMacroAndCurve)
{
    const ParamRange range { 5.0f, 5.0f, 2.0f };
    for (float x : { -3.0f, 0.0f, 0.5f, 1.0f, 7.0f })
    {
        SCOPED_TRACE (x);
        EXPECT_EQ (range.valueAt (x), 5.0f);
    }
}

TEST (ParamRange, MapsLinearlyAndAlongCurve)
{
    struct Case { const char* what; ParamRange range; float x; double expected; };
    // Worked values: the falling cut-off gives 20000 − 17000 · 0.5 = 11500, and the square-root
    // curve gives 10 + 10 · 0.25^0.5 = 15. On a linear 0…10 range, x = 1.5 gives 15.
    const Case cases[] = {
        { "falling range to negative", { 0.0f, -8.0f, 1.0f }, 0.5f, -4.0 },
        { "falling cut-off", { 20000.0f, 3000.0f, 1.0f }, 0.5f, 11500.0 },
        { "rising at 0", { 2.0f, 6.0f, 1.0f }, 0.0f, 2.0 },
        { "rising at 1", { 2.0f, 6.0f, 1.0f }, 1.0f, 6.0 },
        { "curved at half", { 0.0f, 230.0f, 1.999f }, 0.5f, 230.0 * std::pow (0.5, 1.999) },
        { "curved at 0", { 0.0f, 230.0f, 1.999f }, 0.0f, 0.0 },
        { "square root curve", { 10.0f, 20.0f, 0.5f }, 0.25f, 15.0 },
        { "not clamped above 1", { 0.0f, 10.0f, 1.0f }, 1.5f, 15.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (c.range.valueAt (c.x), c.expected, std::abs (c.expected) * 1.0e-6 + 1.0e-6);
    }

    // By hand, 0.5^1.999 = 0.25 · 2^0.001 ≈ 0.25017, and 230 times that is about 57.54.
    EXPECT_NEAR (ParamRange ({ 0.0f, 230.0f, 1.999f }).valueAt (0.5f), 57.54, 0.01);
}

TEST (ParamRange, CurveWithinEpsilonOfOneCountsAsLinear)
{
    // 1.0000001 is one float step above 1: treated as exactly linear.
    const ParamRange nearlyLinear { 0.0f, 1.0f, 1.0000001f };
    EXPECT_EQ (nearlyLinear.valueAt (0.25f), 0.25f);
    EXPECT_EQ (nearlyLinear.valueAt (0.7f), 0.7f);

    const ParamRange curved { 0.0f, 1.0f, 1.001f };
    // The NE check shows that a curve of 1.001, unlike one float step above 1, is not treated as
    // linear.
    EXPECT_NEAR (curved.valueAt (0.25f), std::exp (1.001 * std::log (0.25)), 1.0e-7);
    EXPECT_NE (curved.valueAt (0.25f), 0.25f);
}
