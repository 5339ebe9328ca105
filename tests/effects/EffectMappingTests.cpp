/*
 * Tests for the channel-strip mapping: how each parameter id is named, how a macro value between 0
 * and 1 is turned into ChannelStripParams through each id's range, how SaturationType and
 * GainMatch are converted from floats, and which compressor values are clamped or reset. The
 * helper floatField reads the eighteen float fields by id so that results can be compared against
 * expectedDefaults, and mappingWithConstant builds a mapping whose one changed id gives the same
 * value at every macro position.
 */
#include "effects/EffectMapping.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
// The channel strip's defaults, in id order, as the strip's documentation gives them.
constexpr float expectedDefaults[20] = { 0, 0, 0, 0, 0, 0, 0, 0, 40, 10000,
                                         20000, 20, 0, 50, 3, 0, 6, 100, 0, 0 };

// Precondition: id must be 0 to 17, because the local array holds only the eighteen float fields.
float floatField (const ChannelStripParams& p, int id)
{
    // The order must match ChannelStripParamId, or a correct mapping would be compared against the
    // wrong expected value.
    const float fields[] = { p.inputGain, p.outputGain, p.satInputGain, p.satOutputGain, p.saturation,
                             p.low, p.mid, p.high, p.lowCrossover, p.highCrossover,
                             p.lowPassFilter, p.highPassFilter, p.threshold, p.attack, p.release,
                             p.compress, p.compressorRatio, p.mix };
    return fields[id];
}

EffectMapping mappingWithConstant (ChannelStripParamId id, float value)
{
    EffectMapping mapping;
    // Both ends are the same value, so the mapped result does not depend on the macro; the tests
    // below pass 0.3 or 0.0 without it mattering.
    mapping.range (id) = { value, value, 1.0f };
    return mapping;
}
} // namespace

TEST (ChannelStripParamId, NamesEveryIdAndUnknownOtherwise)
{
    const char* expected[] = { "InputGain", "OutputGain", "SatInputGain", "SatOutputGain", "Saturation",
                               "Low", "Mid", "High", "LowCrossover", "HighCrossover",
                               "LowPassFilter", "HighPassFilter", "Threshold", "Attack", "Release",
                               "Compress", "CompressorRatio", "Mix", "GainMatch", "SaturationType" };

    // Ids 0 to 19 are checked; the values just outside that span, 20 and -1, must both fall back
    // to "Unknown".
    for (int id = 0; id < 20; ++id)
        EXPECT_EQ (std::string (getChannelStripParamName (static_cast<ChannelStripParamId> (id))), expected[id]) << id;

    EXPECT_EQ (std::string (getChannelStripParamName (static_cast<ChannelStripParamId> (20))), "Unknown");
    EXPECT_EQ (std::string (getChannelStripParamName (static_cast<ChannelStripParamId> (-1))), "Unknown");
}

TEST (EffectMapping, DefaultMappingGivesDefaultParamsAtAnyMacro)
{
    const EffectMapping mapping;
    EXPECT_FALSE (mapping.oversampling);

    // The ends and a value in between are all checked, since an untouched mapping must ignore the
    // macro entirely.
    for (float x : { 0.0f, 0.37f, 1.0f })
    {
        SCOPED_TRACE (x);
        const auto params = mapChannelStripParams (mapping, x);
        for (int id = 0; id < 18; ++id)
            EXPECT_EQ (floatField (params, id), expectedDefaults[id]) << "id " << id;

        EXPECT_EQ (params.saturationType, 0);
        EXPECT_FALSE (params.gainMatch);
        EXPECT_FALSE (params.enableSaturation);
        EXPECT_FALSE (params.enableToneShaper);
        EXPECT_FALSE (params.enableCompressor);
    }

    // This also checks that a plain ChannelStripParams starts from the same defaults that the
    // mapping produces.
    const ChannelStripParams defaults;
    for (int id = 0; id < 18; ++id)
        EXPECT_EQ (floatField (defaults, id), expectedDefaults[id]) << "id " << id;
}

TEST (EffectMapping, MapsEveryFloatIdThroughItsOwnRange)
{
    EffectMapping mapping;
    // Every id gets a different range, so a swapped field would fail. For example, id 3 maps 3 to
    // 34, which is 18.5 at macro 0.5.
    for (int id = 0; id < 18; ++id)
        mapping.ranges[id] = { static_cast<float> (id), static_cast<float> (10 * id + 4), 1.0f };

    const auto params = mapChannelStripParams (mapping, 0.5f);
    for (int id = 0; id < 18; ++id)
        EXPECT_FLOAT_EQ (floatField (params, id), (id + (10 * id + 4)) / 2.0f) << "id " << id;
}

TEST (EffectMapping, SaturationTypeRoundsHalfAwayFromZero)
{
    struct Case { float value; int expected; };
    // Negative halves round away from zero too: -0.5 becomes -1, not 0.
    for (auto c : { Case { 0.0f, 0 }, Case { 0.49f, 0 }, Case { 0.5f, 1 }, Case { 1.49f, 1 },
                    Case { 1.5f, 2 }, Case { 2.5f, 3 }, Case { -0.5f, -1 }, Case { 2.0f, 2 } })
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (mapChannelStripParams (mappingWithConstant (ChannelStripParamId::SaturationType, c.value), 0.3f).saturationType,
                   c.expected);
    }

    // A rising range passing through 0.5 at macro 0.5.
    EffectMapping rising;
    // At macro 0.5 this range yields exactly 0.5, which rounds to 1; at 0.4 it yields 0.4, which
    // rounds to 0.
    rising.range (ChannelStripParamId::SaturationType) = { 0.0f, 1.0f, 1.0f };
    EXPECT_EQ (mapChannelStripParams (rising, 0.5f).saturationType, 1);
    EXPECT_EQ (mapChannelStripParams (rising, 0.4f).saturationType, 0);
}

TEST (EffectMapping, GainMatchSwitchesOnAtHalf)
{
    struct Case { float value; bool on; };
    // 0.49999997f is the largest float below 0.5, so the switch point is 0.5 itself, and 0.5
    // counts as on.
    for (auto c : { Case { 0.0f, false }, Case { 0.49999997f, false }, Case { 0.5f, true }, Case { 1.0f, true } })
    {
        SCOPED_TRACE (c.value);
        EXPECT_EQ (mapChannelStripParams (mappingWithConstant (ChannelStripParamId::GainMatch, c.value), 0.0f).gainMatch, c.on);
    }
}

TEST (EffectMapping, CopiesTheStageSwitches)
{
    EffectMapping mapping;
    mapping.enableSaturation = true;
    mapping.enableCompressor = true;
    // Oversampling is set as well, to show that it does not turn on a stage; the tone shaper was
    // left off and must stay off.
    mapping.oversampling = true;

    const auto params = mapChannelStripParams (mapping, 0.2f);
    EXPECT_TRUE (params.enableSaturation);
    EXPECT_FALSE (params.enableToneShaper);
    EXPECT_TRUE (params.enableCompressor);
}

TEST (EffectMapping, KeepsTheCompressorValuesFiniteAndSensible)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        ChannelStripParamId id;
        float value, expected;
    };

    // Ratio at least 1 (no expansion), times of at least 0.01 ms, Mix within 0 to 100 %; a
    // value that is not a number takes the parameter's default.
    for (const auto c : { Case { ChannelStripParamId::CompressorRatio, 0.0f, 1.0f },
                          Case { ChannelStripParamId::CompressorRatio, -3.0f, 1.0f },
                          Case { ChannelStripParamId::CompressorRatio, nan, 6.0f },
                          Case { ChannelStripParamId::CompressorRatio, inf, 100.0f },
                          Case { ChannelStripParamId::CompressorRatio, 4.0f, 4.0f },
                          Case { ChannelStripParamId::Attack, 0.0f, 0.01f },
                          Case { ChannelStripParamId::Attack, nan, 50.0f },
                          Case { ChannelStripParamId::Release, -inf, 0.01f },
                          Case { ChannelStripParamId::Release, 120.0f, 120.0f },
                          Case { ChannelStripParamId::Compress, 1.0e9f, 120.0f },
                          Case { ChannelStripParamId::Compress, nan, 0.0f },
                          Case { ChannelStripParamId::Mix, 250.0f, 100.0f },
                          Case { ChannelStripParamId::Mix, nan, 100.0f } })
    {
        const auto params = mapChannelStripParams (mappingWithConstant (c.id, c.value), 0.3f);
        // EXPECT_EQ compares exact floats, so a clamped limit such as 0.01f must come out bit for
        // bit.
        EXPECT_EQ (floatField (params, toIndex (c.id)), c.expected) << getChannelStripParamName (c.id) << " = " << c.value;
    }
}
