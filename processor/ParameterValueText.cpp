/*
 * Turns a float parameter's plain value into its display text, one function per display law, and
 * reads typed text back into a plain value. The unnamed helpers share the one-decimal format, the
 * plus sign and the zero case.
 */
#include "processor/ParameterValueText.h"

#include <cmath>

namespace ParameterValueText
{
namespace
{
juce::String oneDecimal (float value)
{
    return juce::String (static_cast<double> (value), 1);
}

juce::String signedOneDecimal (float value)
{
    return (value > 0.0f ? "+" : "") + oneDecimal (value);
}

// A signed one-decimal value with its unit, or zeroText while it would show as zero.
juce::String signedOrZero (float value, const char* zeroText, const char* unit)
{
    // Magnitudes under 0.05 would round to "0.0" or "-0.0", so zeroText stands in and no sign
    // shows.
    if (std::abs (value) < 0.05f)
        return zeroText;

    return signedOneDecimal (value) + unit;
}

constexpr float silenceThreshold = 0.001f;
} // namespace

juce::String percent (float v)
{
    return juce::String (juce::roundToInt (v * 100.0f)) + "%";
}

juce::String masterVolumeDb (float v)
{
    if (v <= silenceThreshold)
        return "-inf dB";

    const auto gain = 2.0f * v;
    // Both branches give 0 dB at v = 0.5. For example, v = 0.25 gives gain 0.5 and 20 * log10
    // (0.25), which shows as "-12.0 dB"; v = 1 gives (0.5) * 24 = "+12.0 dB".
    const auto db = v <= 0.5f ? 20.0f * std::log10 (gain * gain) : (v - 0.5f) * 24.0f;
    return signedOrZero (db, "0.0 dB", " dB");
}

juce::String microphoneLevel (float v)
{
    if (v <= silenceThreshold)
        return "-inf dB";

    // 24 * log10 (v) equals 20 * log10 (v^1.2); v = 0.5 gives "-7.2 dB".
    return signedOneDecimal (24.0f * std::log10 (v)) + " dB";
}

juce::String semitones (float v)
{
    return signedOrZero (v * 12.0f, "0 st", " st");
}

juce::String pan (float v)
{
    // Rounding first means values within half a percent of zero show "C"; -0.33 gives "L 33".
    const auto p = juce::roundToInt (v * 100.0f);
    if (p == 0)
        return "C";

    return p < 0 ? "L " + juce::String (-p) : "R " + juce::String (p);
}

juce::String equaliserGain (float v)
{
    return signedOrZero (v * 12.0f, "0.0 dB", " dB");
}

juce::String frequency (float v)
{
    // 9.965784 = log2 (1000): the knob spans 20 Hz to 20 kHz.
    const auto hz = 20.0f * std::pow (2.0f, v * 9.965784f);
    // v = 1 gives 20 * 1000 = 20000 Hz, shown as "20.0 kHz".
    if (hz >= 1000.0f)
        return oneDecimal (hz / 1000.0f) + " kHz";

    return juce::String (juce::roundToInt (hz)) + " Hz";
}

juce::String shaperPercent (float v)
{
    // v = 0.75 gives (0.25) * 200 = 50, shown as "+50%".
    const auto p = juce::roundToInt ((v - 0.5f) * 200.0f);
    if (p == 0)
        return "0%";

    return (p > 0 ? "+" : "") + juce::String (p) + "%";
}

float plainValueFromText (const juce::String& text)
{
    const auto value = text.getFloatValue();
    return std::isnan (value) ? 0.0f : value;
}
} // namespace ParameterValueText
