/*
 * Checks tptG, the prewarped gain tan(π f / rate). It must equal std::tan exactly at common rates
 * up to a limit, stay finite and positive while clamping at tan(0.49π) near and above Nyquist, and
 * give zero for zero, negative or NaN input.
 */
#include "effects/FilterCoefficients.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (FilterCoefficients, IsExactlyTanBelowTheLimitAtCommonRates)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 })
        for (double f : { 2.6, 20.0, 632.0, 1100.0, 10000.0, 15635.0, 19999.0, 20000.0 })
            EXPECT_EQ (tptG (f, rate), std::tan (3.14159265358979323846 * f / rate)) << f << " Hz at " << rate;
}

TEST (FilterCoefficients, StaysFiniteAndPositiveAtAndAboveNyquist)
{
    // The clamp sits at 0.49 of the sample rate. At 22050 Hz that is 10804.5 Hz, so 20000 Hz lands
    // exactly on it while 10000 Hz stays below it.
    const double limit = std::tan (3.14159265358979323846 * 0.49);

    for (double f : { 10000.0, 11025.0, 15000.0, 20000.0, 1.0e9 })
    {
        const auto g = tptG (f, 22050.0);
        EXPECT_TRUE (std::isfinite (g)) << f;
        EXPECT_GT (g, 0.0) << f;
        EXPECT_LE (g, limit) << f;
    }

    EXPECT_EQ (tptG (20000.0, 22050.0), limit);
}

TEST (FilterCoefficients, NonPositiveInputsGiveZero)
{
    EXPECT_EQ (tptG (0.0, 44100.0), 0.0);
    EXPECT_EQ (tptG (-5.0, 44100.0), 0.0);
    EXPECT_EQ (tptG (1000.0, 0.0), 0.0);
    EXPECT_EQ (tptG (std::nan (""), 44100.0), 0.0);
}
