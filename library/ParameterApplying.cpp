/*
 * Sets parameters from values read out of files, limiting each value to the parameter's range in
 * double before it becomes a float. setClamped drops non-finite values entirely. setSnapped also
 * snaps to the step and falls back to the parameter's current snapped value.
 * applyLaneParameterAttribute turns an optional XML attribute into setSnapped's optional.
 */
#include "library/ParameterApplying.h"

#include "library/LibraryXml.h"

#include <cmath>

namespace
{
/** The value limited to the range in double, so that no huge value is narrowed to float. */
float limitToRange (const juce::RangedAudioParameter& parameter, double value)
{
    const auto& range = parameter.getNormalisableRange();
    // For example, 1e300 becomes range.end before the cast, where casting it directly to float
    // would not fit.
    return (float) juce::jlimit ((double) range.start, (double) range.end, value);
}
} // namespace

namespace ParameterApplying
{
float currentSnappedValue (const juce::RangedAudioParameter& parameter)
{
    // getValue is clamped to 0..1 before conversion, so the snapped value lies inside the range.
    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter.getValue());
    return parameter.getNormalisableRange().snapToLegalValue (parameter.convertFrom0to1 (normalised));
}

void setClamped (juce::RangedAudioParameter& parameter, double value)
{
    // NaN and infinities leave the parameter untouched, with no host notification.
    if (! std::isfinite (value))
        return;

    parameter.setValueNotifyingHost (parameter.convertTo0to1 (limitToRange (parameter, value)));
}

void setSnapped (juce::RangedAudioParameter& parameter, std::optional<double> value)
{
    // Without a usable value, the current value is set again, which still notifies the host.
    const auto plain = value.has_value() && std::isfinite (*value)
                           ? parameter.getNormalisableRange().snapToLegalValue (limitToRange (parameter, *value))
                           : currentSnappedValue (parameter);

    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}
} // namespace ParameterApplying

void applyLaneParameterAttribute (juce::AudioProcessorValueTreeState& parameters, const juce::XmlElement& lane,
                                  const juce::String& attribute, const juce::String& parameterId)
{
    auto* parameter = parameters.getParameter (parameterId);

    if (parameter == nullptr)
        return;

    std::optional<double> value;

    // Only a present, finite attribute fills the optional; anything else reaches setSnapped empty.
    if (LibraryXml::hasFiniteDouble (lane, attribute))
        value = LibraryXml::readDouble (lane, attribute, 0.0);

    ParameterApplying::setSnapped (*parameter, value);
}
