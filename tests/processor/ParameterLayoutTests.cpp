/*
 * Checks the processor's parameter layout against a table written out by hand: each parameter's
 * ID, name, class, range, default and automation flag, in host order. It then checks the text each
 * parameter family shows for a value, and how typed text reads back into a plain value. The
 * fixture helpers go through the processor's parameter tree and convert between plain units and
 * the 0..1 normalised values that the parameter calls take. Two free functions are checked case by
 * case: the reverb-type maximum derived from a count of impulse responses, and the raw-value read
 * that falls back when a value is missing or not finite.
 */
#include "support/TestEnvironment.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
// Which parameter class an entry must be; the layout test tells them apart with dynamic_cast.
enum class Kind { floating, integer, boolean };

// One row of the expected layout; min, max and defaultValue are in plain units, not normalised.
struct Expected
{
    juce::String id;
    juce::String name;
    Kind kind;
    float min;
    float max;
    float defaultValue;
    bool automatable;
};

// The whole layout in host order, written out from the parameter tables.
std::vector<Expected> expectedLayout()
{
    // The twelve global parameters come first, in this order; of these only reverbType is not
    // automatable.
    std::vector<Expected> all = {
        { "swing", "Swing", Kind::floating, 0, 1, 0, true },
        { "masterVolume", "Master Volume", Kind::floating, 0, 1, 0.5f, true },
        { "masterTune", "Master Tune", Kind::floating, -1, 1, 0, true },
        { "masterPan", "Master Pan", Kind::floating, -1, 1, 0, true },
        { "distress", "Glue", Kind::floating, 0, 1, 0, true },
        { "saturation", "Saturation", Kind::floating, 0, 1, 0, true },
        { "flanger", "Flanger", Kind::floating, 0, 1, 0, true },
        { "reverb", "Reverb", Kind::floating, 0, 1, 0, true },
        { "punch", "Punch Mics", Kind::floating, 0, 1, 0.5f, true },
        { "grit", "Grit Mics", Kind::floating, 0, 1, 0.5f, true },
        { "bloom", "Bloom Mics", Kind::floating, 0, 1, 0.5f, true },
        { "reverbType", "Reverb Type", Kind::integer, 0, 8, 0, false },
    };

    // Lane display names, indexed by lane number; each family's name is appended to one of these,
    // e.g. "KICK" + " Volume".
    const char* lanes[] = { "KICK", "SNARE", "HI HAT", "TOM 1", "TOM 2", "RIDE", "CRASH", "PERC 1", "PERC 2", "PERC 3" };
    // Per-lane families. Here id is a prefix that gets the lane digit appended (volume_ with lane
    // 0 gives volume_0), and name is a suffix. numSteps_ is the only family that is not
    // automatable.
    const Expected families[] = {
        { "volume_", " Volume", Kind::floating, 0, 1, 0.8f, true },
        { "punch_", " Punch", Kind::floating, 0, 1, 0.5f, true },
        { "grit_", " Grit", Kind::floating, 0, 1, 0.5f, true },
        { "bloom_", " Bloom", Kind::floating, 0, 1, 0.5f, true },
        { "pan_", " Pan", Kind::floating, -1, 1, 0, true },
        { "tune_", " Tune", Kind::floating, -1, 1, 0, true },
        { "eqLow_", " EQ Low", Kind::floating, -1, 1, 0, true },
        { "eqMid_", " EQ Mid", Kind::floating, -1, 1, 0, true },
        { "eqHi_", " EQ High", Kind::floating, -1, 1, 0, true },
        { "eqLowFreq_", " EQ Low Freq", Kind::floating, 0, 1, 0.1464f, true },
        { "eqMidFreq_", " EQ Mid Freq", Kind::floating, 0, 1, 0.5073f, true },
        { "eqHiFreq_", " EQ High Freq", Kind::floating, 0, 1, 0.9484f, true },
        { "attack_", " Attack", Kind::floating, 0, 1, 0.5f, true },
        { "sustain_", " Sustain", Kind::floating, 0, 1, 0.5f, true },
        { "tighten_", " Tighten", Kind::floating, 0, 1, 0, true },
        { "reverbLane_", " Reverb", Kind::floating, 0, 1, 0, true },
        { "mute_", " Mute", Kind::boolean, 0, 1, 0, true },
        { "numSteps_", " Steps", Kind::integer, 1, 16, 8, false },
    };

    // Lane-major order: all 18 families of lane 0, then those of lane 1, and so on, so the list
    // holds 12 + 10 × 18 = 192 entries.
    for (int lane = 0; lane < 10; ++lane)
        for (const auto& f : families)
            all.push_back ({ f.id + juce::String (lane), lanes[lane] + f.name, f.kind, f.min, f.max, f.defaultValue, f.automatable });

    return all;
}

class ParameterLayoutTest : public testing::Test
{
protected:
    std::unique_ptr<PluginProcessor> processor = TestEnvironment::createProcessor();

    // Reports an unknown ID as a test failure, tagged with the ID.
    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor->parameters.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Converts the plain value to normalised first because getText takes a normalised value; 1024
    // is a maximum length wide enough for any text here.
    juce::String textOf (const juce::String& id, float plainValue)
    {
        auto& p = param (id);
        return p.getText (p.convertTo0to1 (plainValue), 1024);
    }

    // getValueForText returns a normalised value, which is mapped back to plain units here, so the
    // result always lies within the parameter's range.
    float plainFromText (const juce::String& id, const juce::String& text)
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};
} // namespace

TEST_F (ParameterLayoutTest, HoldsAll192ParametersInHostOrder)
{
    const auto expected = expectedLayout();
    const auto& actual = processor->getParameters();

    // Checks the hand-written table itself first, so a mistake in it is not mistaken for a layout
    // mismatch.
    ASSERT_EQ (expected.size(), 192u);
    ASSERT_EQ (actual.size(), 192);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        SCOPED_TRACE (e.id);

        // Every parameter must be ranged so its ID, range and default can be read; the ASSERT
        // skips the rest of the checks if it is not.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (actual[(int) i]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), e.id);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (1024), e.name);
        EXPECT_EQ (ranged->getLabel(), juce::String());
        EXPECT_EQ (ranged->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_EQ (ranged->isAutomatable(), e.automatable);

        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ (range.start, e.min);
        EXPECT_EQ (range.end, e.max);
        // A skew of 1 means a linear mapping between plain and normalised values.
        EXPECT_EQ (range.skew, 1.0f);
        // getDefaultValue is normalised, so it is mapped through the range before it is compared
        // with the plain default.
        EXPECT_FLOAT_EQ (range.convertFrom0to1 (ranged->getDefaultValue()), e.defaultValue);

        // The tree starts at the defaults, in plain units.
        EXPECT_FLOAT_EQ (processor->parameters.getRawParameterValue (e.id)->load(), e.defaultValue);

        // AudioParameterInt and AudioParameterBool are ranged too, so the kind can only be told
        // apart by the concrete class.
        switch (e.kind)
        {
            case Kind::floating: EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr); break;
            case Kind::integer: EXPECT_NE (dynamic_cast<juce::AudioParameterInt*> (ranged), nullptr); break;
            case Kind::boolean: EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr); break;
        }
    }
}

TEST_F (ParameterLayoutTest, EveryFamilyShowsItsValueText)
{
    struct Case { const char* id; float value; const char* text; };
    // Each case gives a plain value and the text it must show exactly. Pairs close to a threshold
    // fix where one form ends and the next begins: pan 0.004 still shows "C" while 0.006 shows "R
    // 1", and masterVolume 0.001 shows "-inf dB" while 0.0011 does not.
    const Case cases[] = {
        { "swing", 0.5f, "50%" },
        { "masterVolume", 0.001f, "-inf dB" },
        { "masterVolume", 0.0011f, "-106.3 dB" },
        { "masterVolume", 0.25f, "-12.0 dB" },
        { "masterVolume", 1.0f, "+12.0 dB" },
        { "masterTune", -0.5f, "-6.0 st" },
        { "masterPan", -0.33f, "L 33" },
        { "distress", 0.8f, "80%" },
        { "saturation", 1.0f, "100%" },
        { "flanger", 0.0f, "0%" },
        { "reverb", 0.25f, "25%" },
        { "punch", 0.0f, "-inf dB" },
        { "grit", 0.5f, "-7.2 dB" },
        { "bloom", 1.0f, "0.0 dB" },
        { "reverbType", 3.0f, "3" },
        { "volume_0", 0.8f, "80%" },
        { "punch_1", 0.5f, "-7.2 dB" },
        { "grit_2", 0.25f, "-14.4 dB" },
        { "bloom_3", 0.0f, "-inf dB" },
        { "pan_4", 0.004f, "C" },
        { "pan_4", 0.006f, "R 1" },
        { "tune_5", 0.004f, "0 st" },
        { "tune_5", 1.0f, "+12.0 st" },
        { "eqLow_6", 0.5f, "+6.0 dB" },
        { "eqMid_7", 0.0f, "0.0 dB" },
        { "eqHi_8", -1.0f, "-12.0 dB" },
        { "eqLowFreq_9", 0.1464f, "55 Hz" },
        { "eqMidFreq_0", 0.5073f, "665 Hz" },
        { "eqHiFreq_1", 0.9484f, "14.0 kHz" },
        { "attack_2", 0.5f, "0%" },
        { "attack_2", 0.51f, "+2%" },
        { "sustain_3", 0.0f, "-100%" },
        { "tighten_4", 0.125f, "12%" },
        { "reverbLane_5", 0.375f, "38%" },
        { "mute_6", 1.0f, "On" },
        { "mute_6", 0.0f, "Off" },
        { "numSteps_7", 16.0f, "16" },
        { "numSteps_9", 1.0f, "1" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " = " << c.value);
        EXPECT_EQ (textOf (c.id, c.value), juce::String (c.text));
    }
}

TEST_F (ParameterLayoutTest, TextToValueTakesTheLeadingNumberAsPlainValueWithinRange)
{
    struct Case { const char* id; const char* text; float plain; };
    // These cases rely on the text being read for its leading number as a plain value, with the
    // result then clamped into the range. For swing, "50%" reads 50 and is clamped to 1. For
    // steps, "0" is clamped up to the start of 1. A text with no number reads 0.
    const Case cases[] = {
        { "masterVolume", "0.25", 0.25f },
        { "masterVolume", "-inf dB", 0.0f },
        { "masterTune", "-0.5", -0.5f },
        { "masterTune", "+12.0 st", 1.0f },     // 12 is beyond the range's end
        { "masterPan", "C", 0.0f },             // no number reads 0
        { "swing", "50%", 1.0f },               // the number is a plain value, not a percentage
        { "swing", "0.3%", 0.3f },
        { "eqLowFreq_2", "55 Hz", 1.0f },
        { "pan_1", "-2", -1.0f },
        { "reverbType", "3", 3.0f },
        { "reverbType", "42", 8.0f },
        { "numSteps_4", "12", 12.0f },
        { "numSteps_4", "0", 1.0f },
        { "mute_3", "On", 1.0f },
        { "mute_3", "Off", 0.0f },
        // Texts the framework reads as not-a-number or infinite: never a NaN value.
        { "masterVolume", "nan", 0.0f },
        { "masterPan", "-NaN dB", 0.0f },
        { "eqHi_5", "inf", 1.0f },
        { "masterTune", "-inf st", -1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.id << " <- \"" << c.text << "\"");
        EXPECT_NEAR (plainFromText (c.id, c.text), c.plain, 1.0e-6f);
    }
}

TEST (ParameterLayout, ReverbTypeRangeNeverCollapses)
{
    struct Case { int numImpulseResponses; int maximum; };
    // The expected maximum is one less than the count, but never below 1, so the integer range
    // always ends above its start of 0: 3 responses give 2, while 0, 1 and 2 all give 1.
    for (auto c : { Case { 0, 1 }, Case { 1, 1 }, Case { 2, 1 }, Case { 3, 2 }, Case { 9, 8 } })
    {
        SCOPED_TRACE (c.numImpulseResponses);
        EXPECT_EQ (getReverbTypeMaximum (c.numImpulseResponses), c.maximum);
    }
}

TEST (ParameterLayout, RawReadsTakeTheFallbackForAMissingParameterOrAValueThatIsNotFinite)
{
    // stored is what the atomic holds; exists false passes a null pointer in place of the atomic.
    struct Case { const char* what; float stored; bool exists; float expected; };
    const Case cases[] = {
        { "value", 0.25f, true, 0.25f },
        { "range end", -1.0f, true, -1.0f },
        { "missing parameter", 0.25f, false, 0.8f },
        { "not a number", std::numeric_limits<float>::quiet_NaN(), true, 0.8f },
        { "infinite", std::numeric_limits<float>::infinity(), true, 0.8f },
        { "negative infinite", -std::numeric_limits<float>::infinity(), true, 0.8f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::atomic<float> raw { c.stored };
        // 0.8 is the fallback; a finite value, including a range end such as -1, comes back
        // unchanged.
        EXPECT_EQ (readParameter (c.exists ? &raw : nullptr, 0.8f), c.expected);
    }
}
