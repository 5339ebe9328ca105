/*
 * Checks how DevSettings reads its XML documents: parse takes a DevSettings document,
 * parseVelocityMappings takes a VelocityMappings document, and load with a default juce::File
 * yields the embedded values. The helpers build documents from strings of child elements and
 * compare the atomic fields a parse fills against expected numbers. The tests pin down the reading
 * rules: element and attribute names match exactly, and numbers are clamped into fixed ranges.
 * Some sections reset absent values on every parse while others keep the last one. An unreadable
 * settings document leaves a fresh instance at its defaults, while an unreadable velocity document
 * empties the layer map.
 */
#include "processor/DevSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Converts decibels to linear gain as 10^(db/20): 6 dB gives about 1.9953 and -6 dB about 0.5012,
// the values the calibration checks expect.
float dbToGain (double db)
{
    return static_cast<float> (std::pow (10.0, db / 20.0));
}

// Wraps child elements in a DevSettings root behind an XML declaration. The unreadable-document
// cases show that parse ignores a root named otherwise, even when the name differs only in case.
juce::String devSettingsDocument (const juce::String& children)
{
    return "<?xml version=\"1.0\"?>\n<DevSettings>" + children + "</DevSettings>";
}

// Wraps drum entries in a VelocityMappings root; the bad-document test shows that a different root
// name empties the layer map.
juce::String velocityDocument (const juce::String& drums)
{
    return "<VelocityMappings version=\"1\">" + drums + "</VelocityMappings>";
}

// Holds the nine transient-shaper settings at one moment; the field order must match the order
// shaperOf loads them and the braced expectations list them.
struct ShaperValues { float attackBoost, sustainBoost, fastAttack, fastRelease, slowAttack, slowRelease; bool staticEnv; float hold, decay; };

// Loads each atomic once into a plain struct so the expectations compare fixed values.
ShaperValues shaperOf (const DevSettings& s)
{
    return { s.attackBoostMaxDB.load(), s.sustainBoostMaxDB.load(), s.fastAttackMs.load(), s.fastReleaseMs.load(),
             s.slowAttackMs.load(), s.slowReleaseMs.load(), s.staticEnvelope.load(), s.staticHoldMs.load(), s.staticDecayMs.load() };
}

// Compares every float with EXPECT_FLOAT_EQ, which allows a few units in the last place, so text
// such as 8.9 matches the float literal; the static-envelope flag is compared exactly.
void expectShaper (const DevSettings& s, const ShaperValues& e)
{
    const auto a = shaperOf (s);
    EXPECT_FLOAT_EQ (a.attackBoost, e.attackBoost);
    EXPECT_FLOAT_EQ (a.sustainBoost, e.sustainBoost);
    EXPECT_FLOAT_EQ (a.fastAttack, e.fastAttack);
    EXPECT_FLOAT_EQ (a.fastRelease, e.fastRelease);
    EXPECT_FLOAT_EQ (a.slowAttack, e.slowAttack);
    EXPECT_FLOAT_EQ (a.slowRelease, e.slowRelease);
    EXPECT_EQ (a.staticEnv, e.staticEnv);
    EXPECT_FLOAT_EQ (a.hold, e.hold);
    EXPECT_FLOAT_EQ (a.decay, e.decay);
}

// The shaper values of a fresh instance. The transient-shaper test shows that each attribute
// absent from a TransientShaper element falls back to these on every parse.
const ShaperValues shaperDefaults { 15.0f, 14.0f, 0.5f, 5.0f, 20.0f, 150.0f, false, 5.0f, 20.0f };

// Checks one parameter range: its lower end, upper end and curve. A min above max is expected as
// written, since ranges are kept unordered.
void expectRange (const ParamRange& r, float min, float max, float curve)
{
    EXPECT_FLOAT_EQ (r.min, min);
    EXPECT_FLOAT_EQ (r.max, max);
    EXPECT_FLOAT_EQ (r.curve, curve);
}

// Prints all five bounds on failure so the whole array shows, not only that it differs.
void expectBounds (const VelocityLayerBounds& actual, VelocityLayerBounds expected)
{
    EXPECT_EQ (actual, expected) << actual[0] << " " << actual[1] << " " << actual[2] << " " << actual[3] << " " << actual[4];
}

// The state of a default-constructed DevSettings, and what every unreadable document must leave in
// place. The distress Release range and the first flanger range serve as reference values that
// later parses must not disturb.
void expectDefaults (const DevSettings& s)
{
    EXPECT_EQ (s.sampleStartOffsetMs.load(), 95);
    EXPECT_EQ (s.getDefaultBeatName(), juce::String());
    EXPECT_EQ (s.masterCalibrationGain.load(), 1.0f);
    EXPECT_FALSE (s.bypassTighten || s.bypassEq || s.bypassTransientShaper || s.bypassDistress
                  || s.bypassSaturation || s.bypassFlanger || s.bypassReverb || s.bypassLimiter);
    EXPECT_FLOAT_EQ (s.velocitySensitivity.load(), 0.76f);
    expectShaper (s, shaperDefaults);
    EXPECT_EQ (s.velocityLayers.size(), 0u);
    for (int lane = 0; lane < 10; ++lane)
        EXPECT_EQ (s.laneCalibrationGain[lane].load(), 1.0f) << lane;
    EXPECT_FALSE (s.distressMapping.oversampling);
    expectRange (s.distressMapping.range (ChannelStripParamId::Release), 3.0f, 3.0f, 1.0f);
    expectRange (s.flangerMapping.ranges[0], 0.2f, 1.5f, 1.0f);
}
} // namespace

TEST (DevSettings, StartsAtItsDefaults)
{
    const DevSettings settings;
    expectDefaults (settings);
}

// Six documents that must change nothing: empty, not XML, an unclosed root, a DevSettings root
// whose children are cased differently, a root with another name and a root in lower case. The
// fourth shows that child element names are matched exactly too.
TEST (DevSettings, UnreadableDocumentsChangeNothing)
{
    const char* documents[] = {
        "",
        "not xml at all",
        "<DevSettings><VelocitySensitivity>0.2</VelocitySensitivity>",
        "<DevSettings><velocitysensitivity>0.2</velocitysensitivity><DSPBYPASS eq=\"1\"/></DevSettings>",
        "<Settings><VelocitySensitivity>0.2</VelocitySensitivity><SampleStartOffsetMs>3</SampleStartOffsetMs></Settings>",
        "<devsettings><VelocitySensitivity>0.2</VelocitySensitivity></devsettings>",
    };

    for (auto* doc : documents)
    {
        SCOPED_TRACE (doc);
        DevSettings settings;
        settings.parse (doc);
        expectDefaults (settings);
    }
}

// The offset is read like atoi and then floored at zero. Leading spaces are skipped and a plus
// sign is accepted. Reading stops at the first non-digit, so 17ms gives 17 and 12.9 gives 12. Text
// without digits gives 0, -30 clamps to 0, and a value past the int range saturates at 2147483647.
TEST (DevSettings, ReadsTheSampleStartOffsetLikeAtoiAndNeverNegative)
{
    struct Case { const char* text; int expected; };
    for (auto c : { Case { "42", 42 }, Case { "  17ms", 17 }, Case { "+7", 7 }, Case { "abc", 0 }, Case { "", 0 },
                    Case { "-30", 0 }, Case { "12.9", 12 }, Case { "99999999999", 2147483647 } })
    {
        SCOPED_TRACE (c.text);
        DevSettings settings;
        settings.parse (devSettingsDocument (juce::String ("<SampleStartOffsetMs>") + c.text + "</SampleStartOffsetMs>"));
        EXPECT_EQ (settings.sampleStartOffsetMs.load(), c.expected);
    }
}

// One document sets several sections at once. The default beat name loses its surrounding spaces
// and newline, 6 dB of master gain becomes about 1.9953, and DSPBypass attributes read 1 as on and
// 0 or absent as off.
TEST (DevSettings, ReadsDefaultBeatGainBypassAndSensitivity)
{
    DevSettings settings;
    settings.parse (devSettingsDocument ("<DefaultBeat>  120 Demo Beat \n</DefaultBeat>"
                                         "<MasterCalibrationGainDb>6.0</MasterCalibrationGainDb>"
                                         "<DSPBypass eq=\"1\" reverb=\"1\" limiter=\"0\" distress=\"1\"/>"));

    EXPECT_EQ (settings.getDefaultBeatName(), "120 Demo Beat");
    EXPECT_NEAR (settings.masterCalibrationGain.load(), 1.9952623f, 1.0e-6f);
    EXPECT_TRUE (settings.bypassEq);
    EXPECT_TRUE (settings.isReverbBypassed());
    EXPECT_TRUE (settings.isDistressBypassed());
    EXPECT_FALSE (settings.bypassLimiter);
    EXPECT_FALSE (settings.bypassTighten);
    EXPECT_FALSE (settings.isSaturationBypassed());
    EXPECT_FALSE (settings.isFlangerBypassed());

    // Absent bypass attributes read false again.
    settings.parse (devSettingsDocument ("<DSPBypass tighten=\"1\"/>"));
    EXPECT_TRUE (settings.bypassTighten);
    EXPECT_FALSE (settings.bypassEq);
    EXPECT_FALSE (settings.isReverbBypassed());

    struct Case { const char* text; float expected; };
    // Sensitivity is clamped to 0..1, so 1.5 becomes 1 and -0.2 becomes 0, while 0.3 and 1 pass
    // through. The last case leaves 1 in place for the check below.
    for (auto c : { Case { "0.3", 0.3f }, Case { "1.5", 1.0f }, Case { "-0.2", 0.0f }, Case { "1", 1.0f } })
    {
        SCOPED_TRACE (c.text);
        settings.parse (devSettingsDocument (juce::String ("<VelocitySensitivity>") + c.text + "</VelocitySensitivity>"));
        EXPECT_FLOAT_EQ (settings.velocitySensitivity.load(), c.expected);
    }

    // A document without the element keeps the last value.
    settings.parse (devSettingsDocument ("<DefaultBeat>Other</DefaultBeat>"));
    // Unlike DSPBypass, whose absent attributes reset, the missing VelocitySensitivity element
    // leaves the 1 from the loop above.
    EXPECT_FLOAT_EQ (settings.velocitySensitivity.load(), 1.0f);
}

// A TransientShaper element sets each attribute it carries, clamped to a fixed range, and resets
// each attribute it lacks to the defaults. The first document is all in range and stays as
// written.
TEST (DevSettings, TransientShaperResetsAbsentAttributesAndClampsPresentOnes)
{
    DevSettings settings;
    settings.parse (devSettingsDocument ("<TransientShaper attackBoostMaxDB=\"8.9\" sustainBoostMaxDB=\"23.3\" fastAttackMs=\"10\" "
                                         "fastReleaseMs=\"50\" slowAttackMs=\"71\" slowReleaseMs=\"500\" staticEnvelope=\"1\" "
                                         "staticHoldMs=\"70.5\" staticDecayMs=\"47\"/>"));
    expectShaper (settings, { 8.9f, 23.3f, 10.0f, 50.0f, 71.0f, 500.0f, true, 70.5f, 47.0f });

    // Only fastAttackMs is present, and 0.01 is raised to its floor of 0.05. Every other field
    // goes back to its default rather than keeping the values just set.
    settings.parse (devSettingsDocument ("<TransientShaper fastAttackMs=\"0.01\"/>"));
    expectShaper (settings, { 15.0f, 14.0f, 0.05f, 5.0f, 20.0f, 150.0f, false, 5.0f, 20.0f });

    // Every attribute is out of range here. Attack boost -1 rises to 0 and sustain boost 31 drops
    // to 30. Fast attack 11 drops to 10, fast release 0.1 rises to 0.5 and slow attack 0.5 rises
    // to 1. Slow release 900 drops to 500, hold -4 rises to 0 and decay 1000 drops to 200.
    settings.parse (devSettingsDocument ("<TransientShaper attackBoostMaxDB=\"-1\" sustainBoostMaxDB=\"31\" fastAttackMs=\"11\" "
                                         "fastReleaseMs=\"0.1\" slowAttackMs=\"0.5\" slowReleaseMs=\"900\" staticEnvelope=\"0\" "
                                         "staticHoldMs=\"-4\" staticDecayMs=\"1000\"/>"));
    expectShaper (settings, { 0.0f, 30.0f, 10.0f, 0.5f, 1.0f, 500.0f, false, 0.0f, 200.0f });

    // The remaining limits: slow attack 120 drops to 100, slow release 5 rises to 10 and fast
    // release 60 drops to 50. Slow release may end below slow attack, since no order between them
    // is enforced.
    settings.parse (devSettingsDocument ("<TransientShaper slowAttackMs=\"120\" slowReleaseMs=\"5\" fastReleaseMs=\"60\"/>"));
    expectShaper (settings, { 15.0f, 14.0f, 0.5f, 50.0f, 100.0f, 10.0f, false, 5.0f, 20.0f });
}

TEST (DevSettings, DrumCalibrationGivesNamedLanesTheirGainAndOthersUnity)
{
    DevSettings settings;
    // This parse gives HI HAT -3 dB. The next document omits HI HAT and must put it back to unity,
    // so each DrumCalibration element starts every lane at 0 dB.
    settings.parse (devSettingsDocument ("<DrumCalibration><Lane name=\"HI HAT\" gainDb=\"-3\"/></DrumCalibration>"));
    // Lane names match exactly, so lowercase kick is ignored and KICK keeps 6 dB. Of the two PERC
    // 3 entries, the later -6 dB wins. RIDE without gainDb stays at unity, and BELL matches no
    // lane and is dropped.
    settings.parse (devSettingsDocument ("<DrumCalibration>"
                                         "<Lane name=\"KICK\" gainDb=\"6.0\"/>"
                                         "<Lane name=\"kick\" gainDb=\"12\"/>"
                                         "<Lane name=\"PERC 3\" gainDb=\"-20\"/>"
                                         "<Lane name=\"PERC 3\" gainDb=\"-6\"/>"
                                         "<Lane name=\"RIDE\"/>"
                                         "<Lane name=\"BELL\" gainDb=\"3\"/>"
                                         "</DrumCalibration>"));

    // KICK's gain lands in lane 0 and PERC 3's in lane 9; every other lane is at gain 1.
    const float expected[10] = { dbToGain (6.0), 1, 1, 1, 1, 1, 1, 1, 1, dbToGain (-6.0) };
    for (int lane = 0; lane < 10; ++lane)
        EXPECT_NEAR (settings.laneCalibrationGain[lane].load(), expected[lane], 1.0e-6f) << lane;
}

TEST (DevSettings, ChannelStripMappingFollowsTheParamRules)
{
    // parseChannelStripMapping reads one Effect element into a mapping, and switches are read as
    // numbers, so 2 is on and abc is off. A Param with min or max sets both ends, the missing one
    // to 0, keeps min above max as given and takes curve when present. A value attribute sets both
    // ends to that value and the curve to 1. Unknown ids and ids in the wrong case are skipped.
    const auto root = juce::parseXML ("<Effect name=\"Distress\" enableSaturation=\"1\" enableToneShaper=\"abc\" enableCompressor=\"2\">"
                                      "<Param id=\"OutputGain\" min=\"0\" max=\"-8\"/>"
                                      "<Param id=\"Saturation\" min=\"0\" max=\"230\" curve=\"1.999\"/>"
                                      "<Param id=\"Threshold\" value=\"-42\" min=\"5\" max=\"6\" curve=\"3\"/>"
                                      "<Param id=\"High\" min=\"4\"/>"
                                      "<Param id=\"Mix\" max=\"70\"/>"
                                      "<Param id=\"Wobble\" value=\"9\"/>"
                                      "<Param id=\"release\" value=\"9\"/>"
                                      "</Effect>");
    ASSERT_NE (root, nullptr);

    EffectMapping mapping;
    // Set beforehand so the check below shows that an absent switch is cleared, not left as it
    // was.
    mapping.oversampling = true;
    DevSettings::parseChannelStripMapping (mapping, *root);

    EXPECT_FALSE (mapping.oversampling); // absent switches are off
    EXPECT_TRUE (mapping.enableSaturation);
    EXPECT_FALSE (mapping.enableToneShaper);
    EXPECT_TRUE (mapping.enableCompressor);

    expectRange (mapping.range (ChannelStripParamId::OutputGain), 0.0f, -8.0f, 1.0f);
    expectRange (mapping.range (ChannelStripParamId::Saturation), 0.0f, 230.0f, 1.999f);
    // The value -42 overrides min 5, max 6 and curve 3.
    expectRange (mapping.range (ChannelStripParamId::Threshold), -42.0f, -42.0f, 1.0f);
    expectRange (mapping.range (ChannelStripParamId::High), 4.0f, 0.0f, 1.0f);
    expectRange (mapping.range (ChannelStripParamId::Mix), 0.0f, 70.0f, 1.0f);
    // The lowercase release Param matched nothing, so Release and HighCrossover keep their default
    // ranges.
    expectRange (mapping.range (ChannelStripParamId::Release), 3.0f, 3.0f, 1.0f);
    expectRange (mapping.range (ChannelStripParamId::HighCrossover), 10000.0f, 10000.0f, 1.0f);
}

// Each Effect under FXMappings goes to the mapping of that name. A channel-strip effect is rebuilt
// from its defaults on every parse, while the flanger keeps any range the new element does not
// name.
TEST (DevSettings, EachChannelStripEffectStartsFreshButFlangerKeepsUnnamedRanges)
{
    DevSettings settings;
    settings.parse (devSettingsDocument ("<FXMappings>"
                                         "<Effect name=\"Saturation\" oversampling=\"1\"><Param id=\"Attack\" value=\"7\"/></Effect>"
                                         "<Effect name=\"Flanger\"><Param id=\"Speed\" value=\"0.4\"/><Param id=\"Mix\" min=\"0\" max=\"0.9\"/></Effect>"
                                         "</FXMappings>"));
    EXPECT_TRUE (settings.saturationMapping.oversampling);
    expectRange (settings.saturationMapping.range (ChannelStripParamId::Attack), 7.0f, 7.0f, 1.0f);
    expectRange (settings.flangerMapping.ranges[0], 0.4f, 0.4f, 1.0f);
    expectRange (settings.flangerMapping.ranges[6], 0.0f, 0.9f, 1.0f);

    // The second document drops Saturation's oversampling and Attack and adds a Flanger Depth
    // range. It also carries a lowercase saturation effect and an unknown Chorus effect, both of
    // which must be ignored.
    settings.parse (devSettingsDocument ("<FXMappings>"
                                         "<Effect name=\"Saturation\"><Param id=\"Mix\" value=\"20\"/></Effect>"
                                         "<Effect name=\"Flanger\"><Param id=\"Depth\" min=\"0.2\" max=\"0.5\" curve=\"2\"/></Effect>"
                                         "<Effect name=\"saturation\"><Param id=\"Mix\" value=\"99\"/></Effect>"
                                         "<Effect name=\"Chorus\"><Param id=\"Speed\" value=\"99\"/></Effect>"
                                         "</FXMappings>"));

    EXPECT_FALSE (settings.saturationMapping.oversampling);
    // Attack is back at its default of 50, and Mix holds 20 from the correctly cased element, not
    // 99.
    expectRange (settings.saturationMapping.range (ChannelStripParamId::Attack), 50.0f, 50.0f, 1.0f);
    expectRange (settings.saturationMapping.range (ChannelStripParamId::Mix), 20.0f, 20.0f, 1.0f);
    // Flanger range 0 (Speed) and range 6 (Mix) survive from the first document; range 1 (Depth)
    // comes from the second.
    expectRange (settings.flangerMapping.ranges[0], 0.4f, 0.4f, 1.0f);
    expectRange (settings.flangerMapping.ranges[1], 0.2f, 0.5f, 2.0f);
    expectRange (settings.flangerMapping.ranges[6], 0.0f, 0.9f, 1.0f);
    // Distress appears in neither document and keeps its Mix at 100.
    expectRange (settings.distressMapping.range (ChannelStripParamId::Mix), 100.0f, 100.0f, 1.0f);
}

// Velocity layers are keyed by lane, variation and articulation. A lookup takes the variation's
// own entry, else the lane-wide Default entry, else the split 25, 51, 76, 101, 127. The document
// adds awkward entries to show which ones are stored: an unnamed articulation, one without layers,
// a variant with an empty name, and drums with no lane or an empty one. The drum with lane="" is
// skipped as well, or its Default Normal entry would answer the X case.
TEST (DevSettings, VelocityBoundsPreferVariationThenLaneWideThenEvenSplit)
{
    DevSettings settings;
    settings.parseVelocityMappings (velocityDocument (
        "<Drum lane=\"5 Ride\">"
        "  <Default><Articulation name=\"Bell\"><VelocityLayers v1=\"10\" v2=\"20\" v3=\"30\" v4=\"40\" v5=\"127\"/></Articulation></Default>"
        "  <Variant name=\"Brass\"><Articulation name=\"Bell\"><VelocityLayers v1=\"36\" v2=\"73\" v3=\"111\" v4=\"121\" v5=\"127\"/></Articulation></Variant>"
        "  <Variant name=\"Dark\"><Articulation><VelocityLayers v1=\"50\" v5=\"120\"/></Articulation>"
        "                         <Articulation name=\"Choke\"/></Variant>"
        "  <Variant name=\"\"><Articulation name=\"Normal\"><VelocityLayers v1=\"1\" v2=\"2\" v3=\"3\" v4=\"4\" v5=\"5\"/></Articulation></Variant>"
        "</Drum>"
        "<Drum><Variant name=\"X\"><Articulation name=\"Normal\"><VelocityLayers v1=\"9\"/></Articulation></Variant></Drum>"
        "<Drum lane=\"\"><Default><Articulation name=\"Normal\"><VelocityLayers v1=\"9\"/></Articulation></Default></Drum>"));

    // custom is what hasCustomVelocityLayers must answer, and bounds is what
    // getVelocityLayerBounds must return.
    struct Case { const char* lane; const char* variation; const char* articulation; bool custom; VelocityLayerBounds bounds; };
    const Case cases[] = {
        { "5 Ride", "Brass", "Bell", true, { 36, 73, 111, 121, 127 } },
        { "5 Ride", "Oak", "Bell", false, { 10, 20, 30, 40, 127 } },        // lane-wide entry
        { "5 Ride", "", "Bell", true, { 10, 20, 30, 40, 127 } },           // the lane-wide key itself
        { "5 Ride", "Brass", "Normal", false, { 25, 51, 76, 101, 127 } },
        { "5 Ride", "Brass", "bell", false, { 25, 51, 76, 101, 127 } },     // exact comparison
        { "5 Ride", "Dark", "Default", true, { 50, 51, 76, 101, 120 } },    // unnamed articulation, absent bounds
        { "5 Ride", "Dark", "Choke", false, { 25, 51, 76, 101, 127 } },     // no VelocityLayers child
        { "5 Ride", "", "Normal", false, { 25, 51, 76, 101, 127 } },        // empty variant name skipped
        { "", "X", "Normal", false, { 25, 51, 76, 101, 127 } },             // drum without lane skipped
        { "1 Kick", "Brass", "Bell", false, { 25, 51, 76, 101, 127 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.lane << " / " << c.variation << " / " << c.articulation);
        // Custom is true for a variation's own entry and for the empty variation, under which the
        // Default element is stored. A variation that only falls back to the lane-wide bounds
        // reads as not custom.
        EXPECT_EQ (settings.hasCustomVelocityLayers (c.lane, c.variation, c.articulation), c.custom);
        expectBounds (settings.getVelocityLayerBounds (c.lane, c.variation, c.articulation), c.bounds);
    }

    // The lane-wide entry alone never counts as custom layers for a variation.
    EXPECT_FALSE (settings.hasCustomVelocityLayers ("5 Ride", "Oak", "Bell"));
}

// Each bound is read like atoi, clamped to 1..127, then raised to at least the one before so the
// five stay ascending. For example, 80, 40, 90, 60 become 80, 80, 90, 90. Also, x reads 0 and is
// raised to the previous 60. An overflowing v5 ends at 127, while the absent v1 to v4 take the
// default bounds.
TEST (DevSettings, VelocityBoundsAreClampedToMidiAndKeptAscending)
{
    struct Case { const char* attributes; VelocityLayerBounds expected; };
    const Case cases[] = {
        { "v1=\"0\" v2=\"51\" v3=\"76\" v4=\"101\" v5=\"300\"", { 1, 51, 76, 101, 127 } },
        { "v1=\"-5\" v2=\"-1\" v3=\"2\" v4=\"3\" v5=\"4\"", { 1, 1, 2, 3, 4 } },
        { "v1=\"80\" v2=\"40\" v3=\"90\" v4=\"60\" v5=\"127\"", { 80, 80, 90, 90, 127 } },
        { "v1=\"30abc\" v2=\" 60\" v3=\"x\" v4=\"+100\" v5=\"127\"", { 30, 60, 60, 100, 127 } },
        { "v5=\"99999999999\"", { 25, 51, 76, 101, 127 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.attributes);
        DevSettings settings;
        settings.parseVelocityMappings (velocityDocument (juce::String ("<Drum lane=\"2 Snare\"><Variant name=\"V\"><Articulation name=\"Hit\">"
                                                                        "<VelocityLayers ") + c.attributes + "/></Articulation></Variant></Drum>"));
        expectBounds (settings.getVelocityLayerBounds ("2 Snare", "V", "Hit"), c.expected);
    }
}

// Two entries with the same lane, variation and articulation leave one map entry holding the later
// bounds. Each bad document is read after the map is refilled and must empty it, so lookups fall
// back to the default bounds.
TEST (DevSettings, LaterVelocityEntryReplacesAndBadDocumentEmptiesTheMap)
{
    DevSettings settings;
    settings.parseVelocityMappings (velocityDocument (
        "<Drum lane=\"3 Hat\"><Variant name=\"A\"><Articulation name=\"Open\"><VelocityLayers v1=\"10\"/></Articulation></Variant></Drum>"
        "<Drum lane=\"3 Hat\"><Variant name=\"A\"><Articulation name=\"Open\"><VelocityLayers v1=\"20\"/></Articulation></Variant></Drum>"));
    EXPECT_EQ (settings.velocityLayers.size(), 1u);
    expectBounds (settings.getVelocityLayerBounds ("3 Hat", "A", "Open"), { 20, 51, 76, 101, 127 });

    for (auto* bad : { "<VelocityMappings><Drum lane=\"3 Hat\">", "<Mappings><Drum lane=\"3 Hat\"/></Mappings>", "" })
    {
        SCOPED_TRACE (bad);
        settings.parseVelocityMappings (velocityDocument (
            "<Drum lane=\"3 Hat\"><Variant name=\"A\"><Articulation name=\"Open\"><VelocityLayers v1=\"20\"/></Articulation></Variant></Drum>"));
        settings.parseVelocityMappings (bad);
        EXPECT_EQ (settings.velocityLayers.size(), 0u);
        EXPECT_FALSE (settings.hasCustomVelocityLayers ("3 Hat", "A", "Open"));
        expectBounds (settings.getVelocityLayerBounds ("3 Hat", "A", "Open"), { 25, 51, 76, 101, 127 });
    }
}

TEST (DevSettings, EmbeddedDocumentsGiveTheShippedValues)
{
    DevSettings settings;
    // Loading a default-constructed juce::File must give the embedded documents' values. These
    // differ from the constructor defaults in the beat name, master gain, shaper settings, lane
    // gains, mappings and layers.
    settings.load (juce::File());

    EXPECT_EQ (settings.sampleStartOffsetMs.load(), 95);
    EXPECT_EQ (settings.getDefaultBeatName(), "120 Demo Beat");
    EXPECT_NEAR (settings.masterCalibrationGain.load(), dbToGain (6.0), 1.0e-6f);
    EXPECT_FALSE (settings.bypassTighten || settings.bypassEq || settings.bypassTransientShaper || settings.bypassDistress
                  || settings.bypassSaturation || settings.bypassFlanger || settings.bypassReverb || settings.bypassLimiter);
    EXPECT_FLOAT_EQ (settings.velocitySensitivity.load(), 0.76f);
    expectShaper (settings, { 8.9f, 23.3f, 10.0f, 50.0f, 71.0f, 500.0f, true, 70.5f, 47.0f });

    // Per-lane calibration in dB, compared after conversion through dbToGain.
    const double laneDb[10] = { 6.0, 6.0, -3.95, 6.0, 6.0, -2.19, 0.55, 6.0, 6.0, 6.0 };
    for (int lane = 0; lane < 10; ++lane)
        EXPECT_NEAR (settings.laneCalibrationGain[lane].load(), dbToGain (laneDb[lane]), 1.0e-6f) << lane;

    const auto& distress = settings.distressMapping;
    EXPECT_TRUE (distress.oversampling);
    EXPECT_FALSE (distress.enableSaturation);
    EXPECT_FALSE (distress.enableToneShaper);
    EXPECT_TRUE (distress.enableCompressor);
    // Indexed by ChannelStripParamId value; every distress range is expected to have curve 1.
    const float distressRanges[20][2] = { { 0, 0 }, { 0, -8 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 6 },
                                          { 20, 20 }, { 7000, 7000 }, { 15000, 12000 }, { 20, 30 }, { -42, -42 },
                                          { 0.03f, 0.03f }, { 100, 100 }, { 20, 100 }, { 10, 10 }, { 50, 100 }, { 1, 1 }, { 0, 0 } };
    for (int id = 0; id < 20; ++id)
    {
        SCOPED_TRACE (testing::Message() << "Distress " << id);
        expectRange (distress.ranges[id], distressRanges[id][0], distressRanges[id][1], 1.0f);
    }

    const auto& saturation = settings.saturationMapping;
    EXPECT_TRUE (saturation.oversampling);
    EXPECT_TRUE (saturation.enableSaturation);
    EXPECT_FALSE (saturation.enableToneShaper);
    EXPECT_FALSE (saturation.enableCompressor);
    // Saturation carries its own curves: 0.8 on the first range and 1.999 on the fifth.
    const float saturationRanges[20][3] = { { 0, 14, 0.8f }, { 3, -14, 1 }, { -6, 12, 1 }, { 0, -12, 1 }, { 0, 230, 1.999f },
                                            { 0, 0, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 40, 40, 1 }, { 10000, 10000, 1 },
                                            { 20000, 20000, 1 }, { 20, 20, 1 }, { 0, 0, 1 }, { 50, 50, 1 }, { 3, 3, 1 },
                                            { 0, 0, 1 }, { 6, 6, 1 }, { 0, 0, 1 }, { 0, 0, 1 }, { 1, 1, 1 } };
    for (int id = 0; id < 20; ++id)
    {
        SCOPED_TRACE (testing::Message() << "Saturation " << id);
        expectRange (saturation.ranges[id], saturationRanges[id][0], saturationRanges[id][1], saturationRanges[id][2]);
    }

    // Of the seven flanger ranges, only the last spans values, from 0 to 0.9.
    const float flangerRanges[7][2] = { { 0.4f, 0.4f }, { 0.9f, 0.9f }, { 0, 0 }, { 0.35f, 0.35f }, { 0.4f, 0.4f },
                                        { 8000, 8000 }, { 0, 0.9f } };
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (testing::Message() << "Flanger " << i);
        expectRange (settings.flangerMapping.ranges[i], flangerRanges[i][0], flangerRanges[i][1], 1.0f);
    }

    // Only the ride's Bell, Choke and Normal carry their own layers.
    for (auto* articulation : { "Bell", "Choke", "Normal" })
    {
        SCOPED_TRACE (articulation);
        EXPECT_TRUE (settings.hasCustomVelocityLayers ("5 Ride", "Demo Ride", articulation));
        expectBounds (settings.getVelocityLayerBounds ("5 Ride", "Demo Ride", articulation), { 36, 73, 111, 121, 127 });
    }
    // The ride's Edge and the other lanes have no layers of their own, so they read as not custom
    // and get the default bounds.
    EXPECT_FALSE (settings.hasCustomVelocityLayers ("5 Ride", "Demo Ride", "Edge"));
    EXPECT_FALSE (settings.hasCustomVelocityLayers ("1 Kick", "Demo Kick", "Normal"));
    EXPECT_FALSE (settings.hasCustomVelocityLayers ("3 Hat", "Demo Hat", "Closed"));
    expectBounds (settings.getVelocityLayerBounds ("1 Kick", "Demo Kick", "Normal"), { 25, 51, 76, 101, 127 });
}
