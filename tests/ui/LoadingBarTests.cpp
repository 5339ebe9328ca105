/*
 * Checks that LoadingBar stores progress clamped to 0 to 1 with NaN read as 0, and that its
 * painting is empty at zero progress and otherwise fills that share of the width over a
 * translucent dark band.
 */
#include "ui/LoadingBar.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST (LoadingBar, ProgressIsClampedAndNaNCountsAsNothing)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    struct Case { float set; float expected; };

    for (auto c : { Case { 0.4f, 0.4f }, Case { -0.5f, 0.0f }, Case { 1.5f, 1.0f }, Case { nan, 0.0f },
                    Case { inf, 1.0f }, Case { -inf, 0.0f } })
    {
        SCOPED_TRACE (c.set);
        LoadingBar bar;
        // Setting 0.7 first shows that each case overwrites an earlier value rather than keeping a
        // default.
        bar.setProgress (0.7f);
        bar.setProgress (c.set);
        EXPECT_EQ (bar.getProgress(), c.expected);
    }
}

TEST (LoadingBar, FillsItsShareOverADarkBand)
{
    LoadingBar bar;
    bar.setSize (100, 4);

    EXPECT_EQ (WidgetTest::snapshot (bar).getPixelAt (50, 2).getAlpha(), 0) << "nothing before loading";

    bar.setProgress (0.25f);
    auto image = WidgetTest::snapshot (bar);
    EXPECT_GT (image.getPixelAt (10, 2).getRed(), 200);
    EXPECT_GT (image.getPixelAt (10, 2).getAlpha(), 200);
    // A quarter of 100 pixels ends at 25, so x 60 shows only the band.
    EXPECT_EQ (image.getPixelAt (60, 2), juce::Colour (0x66000000));

    bar.setProgress (2.0f);
    image = WidgetTest::snapshot (bar);
    EXPECT_GT (image.getPixelAt (99, 2).getRed(), 200);

    bar.setProgress (-1.0f);
    EXPECT_EQ (WidgetTest::snapshot (bar).getPixelAt (10, 2).getAlpha(), 0) << "a negative value clears it";
}
