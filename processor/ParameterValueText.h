#pragma once

#include <juce_core/juce_core.h>

/** The texts that hosts and the editor show for the instrument's float parameters, one function
    per display law, each taking the parameter's plain value. Pure functions; any thread. */
namespace ParameterValueText
{
/** Nearest integer of v * 100 with "%" (0.8 -> "80%"). */
juce::String percent (float v);

/** The master volume's level in dB: (2v)^2 up to 0.5, 24 dB per unit above ("+12.0 dB"). */
juce::String masterVolumeDb (float v);

/** A microphone level knob in dB under the v^1.2 gain law ("-7.2 dB"). */
juce::String microphoneLevel (float v);

/** Tune in semitones, one unit = 12 semitones ("+12.0 st", "0 st"). */
juce::String semitones (float v);

/** Pan position as "C", "L n" or "R n" in percent. */
juce::String pan (float v);

/** Equaliser band gain, one unit = 12 dB ("+6.0 dB", "0.0 dB"). */
juce::String equaliserGain (float v);

/** Equaliser frequency on the 20 Hz to 20 kHz logarithmic scale ("55 Hz", "14.0 kHz"). */
juce::String frequency (float v);

/** Transient shaper amount, centred at 0.5, -100% to +100%. */
juce::String shaperPercent (float v);

/** The plain value a typed text stands for: the number at its start, as the framework reads it
    (no number reads 0). The framework reads "nan" as NaN, which its ranges pass on unclamped, so
    that text reads 0 too. */
float plainValueFromText (const juce::String& text);
} // namespace ParameterValueText
