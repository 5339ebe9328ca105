/*
 * Builds the processor's parameter layout. First come the master floats from a table, then a
 * hidden integer that picks the reverb impulse response, then for each lane its float family, a
 * mute switch and a hidden step count. Every float parameter formats its value with its table
 * entry's text law and parses typed text back through ParameterValueText::plainValueFromText.
 * Parameters are added in table and loop order, so reordering a table or a loop reorders the
 * parameters the host sees.
 */
#include "processor/ParameterLayout.h"

#include "effects/ImpulseResponseList.h"
#include "processor/ParameterValueText.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <memory>

namespace
{
using TextLaw = juce::String (*) (float);

// min and max become a linear NormalisableRange with no step or skew, and defaultValue is given in
// those plain units, not normalised.
struct FloatSpec
{
    const char* id;
    const char* name;
    float min;
    float max;
    float defaultValue;
    TextLaw text;
};

using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

void addFloat (Layout& layout, const juce::String& id, const juce::String& name,
               float min, float max, float defaultValue, TextLaw text)
{
    // The lambda drops the framework's length argument, so the text law's string is returned whole
    // and is never shortened to a host's limit.
    auto attributes = juce::AudioParameterFloatAttributes()
                          .withStringFromValueFunction ([text] (float value, int) { return text (value); })
                          .withValueFromStringFunction (ParameterValueText::plainValueFromText);

    // Every parameter ID carries version hint 1.
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                             juce::NormalisableRange<float> (min, max),
                                                             defaultValue, attributes));
}

void addFloat (Layout& layout, const FloatSpec& definition, const juce::String& idSuffix = {}, const juce::String& namePrefix = {})
{
    // The identifier is id plus suffix and the name is prefix plus name. For lane 3, "volume_" and
    // " Volume" give "volume_3" and "TOM 1 Volume"; master entries keep both unchanged.
    addFloat (layout, definition.id + idSuffix, namePrefix + definition.name, definition.min, definition.max, definition.defaultValue, definition.text);
}

void addHiddenInt (Layout& layout, const juce::String& id, const juce::String& name, int min, int max, int defaultValue)
{
    // Marked not automatable, so it stays off the host's automation. min and max are both
    // reachable values.
    layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, name, min, max, defaultValue,
                                                           juce::AudioParameterIntAttributes().withAutomatable (false)));
}

namespace Law = ParameterValueText;

// Master parameters before reverbType, in the host's order.
const FloatSpec masterFloats[] = {
    { "swing", "Swing", 0.0f, 1.0f, 0.0f, Law::percent },
    { "masterVolume", "Master Volume", 0.0f, 1.0f, 0.5f, Law::masterVolumeDb },
    { "masterTune", "Master Tune", -1.0f, 1.0f, 0.0f, Law::semitones },
    { "masterPan", "Master Pan", -1.0f, 1.0f, 0.0f, Law::pan },
    { "distress", "Glue", 0.0f, 1.0f, 0.0f, Law::percent },
    { "saturation", "Saturation", 0.0f, 1.0f, 0.0f, Law::percent },
    { "flanger", "Flanger", 0.0f, 1.0f, 0.0f, Law::percent },
    { "reverb", "Reverb", 0.0f, 1.0f, 0.0f, Law::percent },
    { "punch", "Punch Mics", 0.0f, 1.0f, 0.5f, Law::microphoneLevel },
    { "grit", "Grit Mics", 0.0f, 1.0f, 0.5f, Law::microphoneLevel },
    { "bloom", "Bloom Mics", 0.0f, 1.0f, 0.5f, Law::microphoneLevel },
};

// Per-lane float families before mute_ and numSteps_, in the host's order; the id is a prefix
// and the name a suffix of the lane's display name.
const FloatSpec laneFloats[] = {
    { "volume_", " Volume", 0.0f, 1.0f, 0.8f, Law::percent },
    { "punch_", " Punch", 0.0f, 1.0f, 0.5f, Law::microphoneLevel },
    { "grit_", " Grit", 0.0f, 1.0f, 0.5f, Law::microphoneLevel },
    { "bloom_", " Bloom", 0.0f, 1.0f, 0.5f, Law::microphoneLevel },
    { "pan_", " Pan", -1.0f, 1.0f, 0.0f, Law::pan },
    { "tune_", " Tune", -1.0f, 1.0f, 0.0f, Law::semitones },
    { "eqLow_", " EQ Low", -1.0f, 1.0f, 0.0f, Law::equaliserGain },
    { "eqMid_", " EQ Mid", -1.0f, 1.0f, 0.0f, Law::equaliserGain },
    { "eqHi_", " EQ High", -1.0f, 1.0f, 0.0f, Law::equaliserGain },
    { "eqLowFreq_", " EQ Low Freq", 0.0f, 1.0f, 0.1464f, Law::frequency },
    { "eqMidFreq_", " EQ Mid Freq", 0.0f, 1.0f, 0.5073f, Law::frequency },
    { "eqHiFreq_", " EQ High Freq", 0.0f, 1.0f, 0.9484f, Law::frequency },
    { "attack_", " Attack", 0.0f, 1.0f, 0.5f, Law::shaperPercent },
    { "sustain_", " Sustain", 0.0f, 1.0f, 0.5f, Law::shaperPercent },
    { "tighten_", " Tighten", 0.0f, 1.0f, 0.0f, Law::percent },
    { "reverbLane_", " Reverb", 0.0f, 1.0f, 0.0f, Law::percent },
};
} // namespace

int getReverbTypeMaximum (int numImpulseResponses) noexcept
{
    // For example, five impulse responses give 4. One or none give 1, so the range still spans two
    // values and min stays below max.
    return std::max (1, numImpulseResponses - 1);
}

juce::AudioProcessorValueTreeState::ParameterLayout PluginProcessor::createParameterLayout()
{
    Layout layout;

    for (const auto& definition : masterFloats)
        addFloat (layout, definition);

    // One choice per embedded impulse response.
    const auto numImpulseResponses = static_cast<int> (buildImpulseResponseList().size());
    // The range follows the size of the impulse response list when the layout is built, so
    // changing that list changes the range.
    addHiddenInt (layout, "reverbType", "Reverb Type", 0, getReverbTypeMaximum (numImpulseResponses), 0);

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const juce::String index (lane);
        // Used as a prefix of every name in this lane, which matches the lane tables' leading
        // spaces.
        const juce::String laneName (LANE_DISPLAY_NAMES[lane]);

        for (const auto& definition : laneFloats)
            addFloat (layout, definition, index, laneName);

        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "mute_" + index, 1 },
                                                                laneName + " Mute", false));
        // Steps range from 1 to 16 and start at 8. Like reverbType, this is left out of
        // automation.
        addHiddenInt (layout, "numSteps_" + index, laneName + " Steps", 1, 16, 8);
    }

    return layout;
}
