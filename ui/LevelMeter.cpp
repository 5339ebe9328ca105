#include "ui/LevelMeter.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Colour trackColour { 0xff3f3f3f };
const juce::Colour reductionColour { 0xffe8a030 };
constexpr float meterRangeDb = 60.0f;
constexpr float levelBarThreshold = 0.02f;
constexpr float noReductionThreshold = 0.999f;

// Levels louder than 0 dBFS run past the width; this far (+60 dB) covers any real signal and
// keeps an infinite level from reaching the graphics context.
constexpr float maxLevelFraction = 2.0f;

/** Share of the width that a linear level fills: 0 at -60 dB and below, 1 at 0 dBFS. */
float levelFraction (float level)
{
    if (! (level > 0.0f)) // also NaN
        return 0.0f;

    const auto db = 20.0f * std::log10 (level);

    if (! (db > -meterRangeDb))
        return 0.0f;

    return std::min (db / meterRangeDb + 1.0f, maxLevelFraction);
}

/** Share of the width that the reduction line covers: the reduction in dB over 60 dB, at most
    the whole width. A zero or negative gain is total reduction; NaN is taken as none. */
float reductionFraction (float gain)
{
    if (std::isnan (gain) || gain >= noReductionThreshold)
        return 0.0f;

    if (gain <= 0.0f)
        return 1.0f;

    return std::min (-std::log10 (gain) / 3.0f, 1.0f);
}
} // namespace

void LevelMeter::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    // Two bars of equal height with a gap of up to 2 pixels; a very flat meter keeps no bars.
    const auto barHeight = juce::jlimit (0.0f, std::max (h, 0.0f), (h - 2.0f) / 2.0f);
    const auto gap = std::min (h - barHeight, 2.0f);
    const auto secondY = barHeight + gap;
    const auto secondHeight = std::max (h - barHeight - gap, 0.0f);
    const auto cornerRadius = barHeight / 2.0f;

    if (w <= 0.0f || h <= 0.0f)
        return;

    g.setColour (trackColour);
    g.fillRoundedRectangle (0.0f, 0.0f, w, barHeight, cornerRadius);
    g.fillRoundedRectangle (0.0f, secondY, w, secondHeight, cornerRadius);

    const auto leftFraction = levelFraction (levelLeft);
    const auto rightFraction = levelFraction (levelRight);

    g.setColour (juce::Colours::white);

    if (leftFraction > levelBarThreshold)
        g.fillRoundedRectangle (0.0f, 1.0f, std::max (w * leftFraction, 0.0f),
                                std::max (barHeight - 2.0f, 0.0f), cornerRadius);

    if (rightFraction > levelBarThreshold)
        g.fillRoundedRectangle (0.0f, secondY + 1.0f, std::max (w * rightFraction, 0.0f),
                                std::max (secondHeight - 2.0f, 0.0f), cornerRadius);

    const auto reductionLength = reductionFraction (gainReduction) * w;

    if (reductionLength > 1.0f)
    {
        g.setColour (reductionColour);
        g.fillRect (w - reductionLength, h - 1.0f, reductionLength, 1.0f);
    }
}
