/*
 * Paints a fresh LevelMeter for each case with chosen left, right and gain-reduction values and
 * checks sampled pixels of its snapshot. The left bar's white fill is compared with the width a
 * level should reach on a 60 dB scale. The right bar and the gap are checked with one full right
 * level, and the orange line on the bottom row with the length a gain reduction should cover from
 * the right edge. The last test only requires that very small or unsized meters paint without
 * failing.
 */
#include "ui/LevelMeter.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// 200 x 10: two bars 4 high at y 0 and y 6 (a gap of 2); the level fill is 2 high inside each.
constexpr int meterWidth = 200;
constexpr int meterHeight = 10;
// Exact colours the tests require: unfilled bar pixels must equal track, and gain-reduction pixels
// must equal orange.
const juce::Colour track { 0xff3f3f3f };
const juce::Colour orange { 0xffe8a030 };

/** Width a level fills: its dB on a 60 dB scale, 0 dBFS filling the meter. */
float expectedFill (float level)
{
    // Level 0.1 gives -20 dB and (-20/60 + 1) × 200 ≈ 133.3 pixels. Level 0.001 gives exactly -60
    // dB and fails the > test, so 0. Zero gives log10 = -infinity and a negative level gives NaN,
    // and both also fall to 0 because the comparison is false.
    const auto db = 20.0 * std::log10 ((double) level);
    return db > -60.0 ? (float) ((db / 60.0 + 1.0) * meterWidth) : 0.0f;
}

juce::Image paintMeter (float left, float right, float gain, int width = meterWidth, int height = meterHeight)
{
    LevelMeter meter;
    meter.setSize (width, height);
    meter.levelLeft = left;
    meter.levelRight = right;
    meter.gainReduction = gain;
    return WidgetTest::snapshot (meter);
}

bool isWhite (juce::Colour c) { return c == juce::Colours::white; }
} // namespace

TEST (LevelMeter, BarsFillTheirShareOfSixtyDecibels)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case { float level; float fill; };

    // Levels above 1, including infinity, expect the full width. Zero, negative and NaN levels
    // expect none, as do 0.001 and 0.0011 near the -60 dB floor.
    for (auto c : { Case { 1.0f, (float) meterWidth }, Case { 0.1f, expectedFill (0.1f) },
                    Case { 0.01f, expectedFill (0.01f) }, Case { 0.0011f, 0.0f }, Case { 0.001f, 0.0f },
                    Case { 0.0f, 0.0f }, Case { -0.5f, 0.0f }, Case { nan, 0.0f },
                    Case { 4.0f, (float) meterWidth }, Case { inf, (float) meterWidth } })
    {
        SCOPED_TRACE (c.level);
        const auto image = paintMeter (c.level, 0.0f, 1.0f);

        // Sample the middle row of the left fill away from the rounded ends.
        for (int x = 4; x < meterWidth - 4; x += 3)
        {
            // Pixels within 3 of the expected edge are checked neither way, so the shape of the
            // fill's end cannot fail a case; with a fill of 133.3, x 130 must be white and x 139
            // onward must be track.
            const bool filled = (float) x < c.fill - 3.0f;
            const bool empty = (float) x > c.fill + 3.0f;

            if (filled)
                EXPECT_TRUE (isWhite (image.getPixelAt (x, 2))) << "x " << x;
            else if (empty)
                EXPECT_EQ (image.getPixelAt (x, 2), track) << "x " << x;
        }

        // Row 8 lies in the right bar (rows 6 to 9), whose level is 0 in every case.
        EXPECT_EQ (image.getPixelAt (meterWidth / 2, 8), track) << "the right bar stays empty";
    }
}

TEST (LevelMeter, RightBarFollowsTheRightLevel)
{
    const auto image = paintMeter (0.0f, 1.0f, 1.0f);

    // Only the right level is set, so the left bar at row 2 stays track while rows 7 and 8 of the
    // right bar are white.
    EXPECT_EQ (image.getPixelAt (100, 2), track);
    EXPECT_TRUE (isWhite (image.getPixelAt (100, 7)));
    EXPECT_TRUE (isWhite (image.getPixelAt (100, 8)));
    EXPECT_EQ (image.getPixelAt (100, 5).getAlpha(), 0) << "gap between the bars";
}

TEST (LevelMeter, GainReductionLineGrowsLeftwardFromTheRight)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    // Gain 0.5 is about 6.02 dB of reduction, 6.02 / 60 × 200 ≈ 20.1 pixels; 0.1 is 20 dB, about
    // 66.7 pixels. Gains at or above 1 and NaN expect no line, and 0.999 is too small to reach a
    // pixel. Zero, negative and tiny gains (1e-6 is 120 dB) expect the whole width.
    struct Case { float gain; float length; };

    // The line covers the reduction in dB over 60 dB of the width.
    for (auto c : { Case { 0.5f, (float) (-20.0 * std::log10 (0.5) / 60.0 * meterWidth) },
                    Case { 0.1f, (float) (20.0 / 60.0 * meterWidth) },
                    Case { 0.999f, 0.0f }, Case { 1.0f, 0.0f }, Case { 2.0f, 0.0f }, Case { nan, 0.0f },
                    Case { 1.0e-6f, (float) meterWidth }, Case { 0.0f, (float) meterWidth },
                    Case { -1.0f, (float) meterWidth } })
    {
        SCOPED_TRACE (c.gain);
        const auto image = paintMeter (0.0f, 0.0f, c.gain);

        for (int x = 2; x < meterWidth - 2; x += 3)
        {
            const auto distanceFromRight = (float) (meterWidth - x);

            // Samples within 1 pixel of the line's end are skipped; before it the bottom row must
            // be exactly orange, past it anything but orange.
            if (distanceFromRight < c.length - 1.0f)
                EXPECT_EQ (image.getPixelAt (x, meterHeight - 1), orange) << "x " << x;
            else if (distanceFromRight > c.length + 1.0f)
                EXPECT_NE (image.getPixelAt (x, meterHeight - 1), orange) << "x " << x;
        }
    }
}

TEST (LevelMeter, TinyAndEmptyMetersPaintWithoutTrouble)
{
    // Sizes smaller than the 10-pixel layout; a valid snapshot shows that painting finished.
    for (auto [w, h] : { std::pair { 200, 1 }, std::pair { 200, 2 }, std::pair { 1, 10 }, std::pair { 3, 3 } })
    {
        SCOPED_TRACE (testing::Message() << w << " x " << h);
        EXPECT_TRUE (paintMeter (1.0f, 1.0f, 0.1f, w, h).isValid());
    }

    // This meter is never sized, so it is painted with zero bounds straight into a transparent
    // canvas; a full level and full reduction must still leave the canvas untouched.
    LevelMeter empty;
    empty.levelLeft = 1.0f;
    empty.gainReduction = 0.0f;
    juce::Image canvas (juce::Image::ARGB, 4, 4, true);
    juce::Graphics g (canvas);
    empty.paint (g);
    EXPECT_EQ (canvas.getPixelAt (1, 1).getAlpha(), 0);
}
