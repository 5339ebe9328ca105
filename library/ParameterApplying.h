#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

/** Setting parameters from values read out of library files, on the user's behalf (with host
    notification). Values from files are never trusted: they are limited to the parameter's
    range before they reach it. Message thread or "VORN Load". */
namespace ParameterApplying
{
/** The parameter's real value now, snapped to its range and step. */
float currentSnappedValue (const juce::RangedAudioParameter& parameter);

/** Sets the value limited to the range. */
void setClamped (juce::RangedAudioParameter& parameter, double value);

/** Sets the value snapped to the range and step; without a value the parameter is set again to
    its own current snapped value, which leaves it where it is. */
void setSnapped (juce::RangedAudioParameter& parameter, std::optional<double> value);
} // namespace ParameterApplying

/** One sound value of a beat's DrumDetails Lane: the attribute, when present and finite, snapped
    to the parameter's range, else the parameter's current value; nothing when the tree has no
    such parameter. */
void applyLaneParameterAttribute (juce::AudioProcessorValueTreeState& parameters, const juce::XmlElement& lane,
                                  const juce::String& attribute, const juce::String& parameterId);
