/*
 * Checks each value-to-text law in ParameterValueText, by exact string, for chosen inputs. These
 * include values at the edges of rounding and at the thresholds where a law switches form.
 * expectTexts runs a list of cases through one law and traces each input; frequencyKnobFor inverts
 * the frequency law to reach a given frequency.
 */
#include "processor/ParameterValueText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct Case { float value; const char* text; };

void expectTexts (juce::String (*law) (float), std::initializer_list<Case> cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "value " << c.value);
        EXPECT_EQ (law (c.value), juce::String (c.text));
    }
}

// The knob value whose frequency law gives hz, worked out backwards in double precision.
float frequencyKnobFor (double hz)
{
    // The inverse of hz = 20 × 1000^v, which spans 20 Hz at 0 to 20 kHz at 1; for example, v = 0.5
    // gives 20 × √1000 ≈ 632 Hz, hence "632 Hz" below.
    return static_cast<float> (std::log2 (hz / 20.0) / std::log2 (1000.0));
}
} // namespace

TEST (ParameterValueText, Percent)
{
    expectTexts (ParameterValueText::percent, {
        { 0.0f, "0%" }, { 0.5f, "50%" }, { 0.8f, "80%" }, { 1.0f, "100%" }, { 0.994f, "99%" },
        // exact halves round to the even integer
        { 0.125f, "12%" }, { 0.375f, "38%" },
    });
}

TEST (ParameterValueText, MasterVolumeDb)
{
    // (2v)^2 as dB up to 0.5, (v - 0.5) * 24 dB above.
    expectTexts (ParameterValueText::masterVolumeDb, {
        { 0.0f, "-inf dB" }, { 0.001f, "-inf dB" }, { 0.0011f, "-106.3 dB" }, { 0.1f, "-28.0 dB" },
        { 0.25f, "-12.0 dB" }, { 0.5f, "0.0 dB" }, { 0.502f, "0.0 dB" }, { 0.503f, "+0.1 dB" },
        { 0.75f, "+6.0 dB" }, { 1.0f, "+12.0 dB" },
    });
}

TEST (ParameterValueText, MicrophoneLevel)
{
    // 24 * log10 (v), no special case around 0 dB.
    expectTexts (ParameterValueText::microphoneLevel, {
        { 0.0f, "-inf dB" }, { 0.001f, "-inf dB" }, { 0.0011f, "-71.0 dB" }, { 0.25f, "-14.4 dB" },
        { 0.5f, "-7.2 dB" }, { 1.0f, "0.0 dB" }, { 0.999f, "-0.0 dB" },
    });
}

// The value times 12 semitones with one decimal, except that a result that rounds to 0.0 shows as
// "0 st": 0.004 gives 0.048 and so "0 st", while 0.005 gives 0.06 and so "+0.1 st".
TEST (ParameterValueText, Semitones)
{
    expectTexts (ParameterValueText::semitones, {
        { 0.0f, "0 st" }, { 0.004f, "0 st" }, { -0.004f, "0 st" }, { 0.005f, "+0.1 st" },
        { 0.25f, "+3.0 st" }, { -0.5f, "-6.0 st" }, { 1.0f, "+12.0 st" }, { -1.0f, "-12.0 st" },
    });
}

TEST (ParameterValueText, Pan)
{
    expectTexts (ParameterValueText::pan, {
        { 0.0f, "C" }, { 0.004f, "C" }, { -0.004f, "C" }, { 0.006f, "R 1" }, { -0.33f, "L 33" },
        { 1.0f, "R 100" }, { -1.0f, "L 100" },
        // exact halves round to the even integer
        { 0.125f, "R 12" }, { -0.125f, "L 12" }, { 0.375f, "R 38" },
    });
}

// The value times 12 dB with one decimal, signed except at zero; 0.25 gives +3.0 dB.
TEST (ParameterValueText, EqualiserGain)
{
    expectTexts (ParameterValueText::equaliserGain, {
        { 0.0f, "0.0 dB" }, { 0.004f, "0.0 dB" }, { -0.004f, "0.0 dB" }, { 0.25f, "+3.0 dB" },
        { 0.5f, "+6.0 dB" }, { -1.0f, "-12.0 dB" }, { 1.0f, "+12.0 dB" },
    });
}

TEST (ParameterValueText, Frequency)
{
    expectTexts (ParameterValueText::frequency, {
        { 0.0f, "20 Hz" }, { 0.1464f, "55 Hz" }, { 0.5073f, "665 Hz" }, { 0.9484f, "14.0 kHz" },
        { 1.0f, "20.0 kHz" }, { 0.5f, "632 Hz" },
    });

    // Just below 1 kHz the nearest integer is shown; from 1 kHz on, kHz with one decimal.
    EXPECT_EQ (ParameterValueText::frequency (frequencyKnobFor (999.7)), "1000 Hz");
    // 1000.5 Hz would round to 1001 in Hz, but it is past the switch and shows as "1.0 kHz"; 1960
    // rounds up to 2.0 and 1940 rounds down to 1.9.
    EXPECT_EQ (ParameterValueText::frequency (frequencyKnobFor (1000.5)), "1.0 kHz");
    EXPECT_EQ (ParameterValueText::frequency (frequencyKnobFor (1960.0)), "2.0 kHz");
    EXPECT_EQ (ParameterValueText::frequency (frequencyKnobFor (1940.0)), "1.9 kHz");
}

// (v − 0.5) × 200 percent: 0.51 gives +2%, while 0.502 gives 0.4 and rounds to 0%.
TEST (ParameterValueText, ShaperPercent)
{
    expectTexts (ParameterValueText::shaperPercent, {
        { 0.0f, "-100%" }, { 0.25f, "-50%" }, { 0.5f, "0%" }, { 0.502f, "0%" }, { 0.51f, "+2%" },
        { 1.0f, "+100%" },
    });
}
