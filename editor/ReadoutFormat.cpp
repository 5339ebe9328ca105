/*
 * Turns a knob's plain parameter value into readout text, using one formula per ReadoutFormat,
 * with any non-finite value read as 0. signedOneDecimal and integerText keep the sign and rounding
 * alike across the cases.
 */
#include "editor/ReadoutFormat.h"

#include "editor/EditorMath.h"

#include <cmath>

namespace
{
/** One decimal, with "+" in front of positive values. */
juce::String signedOneDecimal (double x)
{
    // Zero gets no sign, and negatives carry their own: 2.04 reads "+2.0".
    return (x > 0.0 ? "+" : "") + juce::String (x, 1);
}

/** Text of a value that should read as an integer, saturating (a hostile range could be vast). */
juce::String integerText (double x)
{
    return juce::String (roundHalfToEven (x));
}
} // namespace

juce::String formatReadout (ReadoutFormat format, float value)
{
    const double v = std::isfinite (value) ? (double) value : 0.0;

    switch (format)
    {
        case ReadoutFormat::micDb:
            // A value of 0.5 reads 24 log10 0.5 = -7.22, shown as "-7.2 dB".
            if (v > 0.001)
                return signedOneDecimal (24.0 * std::log10 (v)) + " dB";
            return juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB"));

        case ReadoutFormat::pan:
        {
            const int a = roundHalfToEven (v * 100.0);

            if (a == 0)
                return "C";

            return a < 0 ? "L " + juce::String (-(juce::int64) a) + "%" : "R " + juce::String (a) + "%";
        }

        case ReadoutFormat::semitones:
        {
            const double x = v * 12.0;

            // Under 0.05 st the text is "0st" rather than a signed zero.
            if (std::abs (x) >= 0.05)
                return signedOneDecimal (x) + "st";

            return "0st";
        }

        case ReadoutFormat::eqDb:
            return signedOneDecimal (v * 12.0) + " dB";

        case ReadoutFormat::frequency:
        {
            // 9.965784 is log2 1000, so v 0 reads 20 Hz and v 1 reads 20000 Hz, shown as "20.0
            // kHz".
            const double f = 20.0 * std::pow (2.0, 9.965784 * v);

            if (f >= 1000.0)
                return juce::String (f / 1000.0, 1) + " kHz";

            return integerText (f) + " Hz";
        }

        case ReadoutFormat::bipolarPercent:
        {
            const int a = roundHalfToEven ((v - 0.5) * 200.0);
            return (a > 0 ? "+" : "") + juce::String (a) + "%";
        }

        case ReadoutFormat::percent:
            return integerText (v * 100.0) + "%";

        case ReadoutFormat::masterVolume:
        {
            if (v <= 0.001)
                return juce::String (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB"));

            // Above 0.5 the law is 24 dB per unit, so 1 reads +12.0. At or below 0.5 it is 40
            // log10 (2v), so 0.25 reads -12.0. Both meet at 0 dB at 0.5.
            const double d = v > 0.5 ? (v - 0.5) * 24.0 : 20.0 * std::log10 ((2.0 * v) * (2.0 * v));

            if (std::abs (d) >= 0.05)
                return signedOneDecimal (d) + " dB";

            return "0.0 dB";
        }
    }

    return {};
}
