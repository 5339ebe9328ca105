/*
 * Reads the two embedded XML documents into DevSettings. load hands the developer settings to
 * parse, which fills the atomics, the default beat name, the transient-shaper and calibration
 * values and the effect mappings. It then hands the velocity mappings to parseVelocityMappings,
 * which builds a new map keyed by lane folder, variation and articulation and swaps it into the
 * table under velocityLayersLock. A top-level element that is absent leaves its members as they
 * were. Numeric text is clamped or saturated into range. The helpers in the anonymous namespace
 * hold the parsing rules shared across sections.
 */
#include "processor/DevSettings.h"

#include "processor/ExactXml.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// Reads text the way atoi does (leading blanks, an optional sign, then decimal digits up to the
// first other character; no digits give 0), saturating instead of overflowing.
int readLeadingInt (const juce::String& text) noexcept
{
    // findEndOfWhitespace skips the leading blanks. A sign is consumed even when no digits follow,
    // and the result is then 0.
    auto p = text.getCharPointer().findEndOfWhitespace();

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // limit is INT_MAX + 1, the magnitude of INT_MIN. The long long accumulator is clamped at
    // every digit, so it cannot overflow: "99999999999" stops at limit.
    constexpr auto limit = static_cast<long long> (std::numeric_limits<int>::max()) + 1;
    long long magnitude = 0;
    for (auto c = *p; c >= '0' && c <= '9'; c = *++p)
        magnitude = std::min (limit, magnitude * 10 + (c - '0'));

    // Only the positive side is pulled back by one, so "99999999999" returns INT_MAX and
    // "-99999999999" returns INT_MIN.
    const auto value = negative ? -magnitude : std::min (magnitude, limit - 1);
    return static_cast<int> (value);
}

// Clamps to [low, high]; NaN from a hostile document takes the low end.
float clampTo (double value, float low, float high) noexcept
{
    if (std::isnan (value))
        return low;

    // std::clamp sends infinities to the nearest bound.
    return static_cast<float> (std::clamp (value, static_cast<double> (low), static_cast<double> (high)));
}

float decibelsToGain (double db) noexcept
{
    // Converts decibels to linear amplitude: 20 dB gives 10, 0 dB gives 1 and -6 dB gives about
    // 0.501.
    return static_cast<float> (std::pow (10.0, db * 0.05));
}

// The Param rule shared by the channel-strip and flanger mappings: a value attribute makes a
// constant; otherwise min, max and curve, each with its default.
ParamRange readParamRange (const juce::XmlElement& param)
{
    if (param.hasAttribute ("value"))
    {
        const auto value = static_cast<float> (param.getDoubleAttribute ("value"));
        return { value, value, 1.0f };
    }

    // An element that has no value attribute and lacks both min and max gives the range {0, 0,
    // curve}.
    return { static_cast<float> (param.getDoubleAttribute ("min", 0.0)),
             static_cast<float> (param.getDoubleAttribute ("max", 0.0)),
             static_cast<float> (param.getDoubleAttribute ("curve", 1.0)) };
}

VelocityLayerBounds readVelocityLayers (const juce::XmlElement& layers)
{
    static constexpr const char* attributes[] = { "v1", "v2", "v3", "v4", "v5" };

    VelocityLayerBounds bounds {};
    // previous starts at 1, the lowest clamped velocity, so the first bound is only clamped.
    // Example: v1="40" v2="30" gives 40 and then max(40, 30) = 40, while v1="200" clamps to 127
    // and forces every later bound to 127.
    int previous = 1;
    for (size_t i = 0; i < bounds.size(); ++i)
    {
        // Attributes are read like atoi: "64abc" gives 64, and "abc" gives 0, which the clamp
        // lifts to 1.
        const auto value = layers.hasAttribute (attributes[i]) ? readLeadingInt (layers.getStringAttribute (attributes[i]))
                                                               : DEFAULT_VELOCITY_LAYER_BOUNDS[i];

        // Bounds are MIDI velocities and a layer's bound never lies below the previous one's,
        // whatever the document says.
        bounds[i] = std::max (previous, std::clamp (value, 1, 127));
        previous = bounds[i];
    }

    return bounds;
}

// Adds the bounds of every Articulation child of one Default or Variant element.
void addArticulations (VelocityLayerTable::Map& map, const juce::String& laneFolder,
                       const juce::String& variation, const juce::XmlElement& parent)
{
    for (auto* articulation : ExactXml::children (parent, "Articulation"))
    {
        // An Articulation with no VelocityLayers child adds nothing. A missing name attribute puts
        // the entry under the articulation "Default".
        auto* layers = ExactXml::firstChild (*articulation, "VelocityLayers");
        if (layers == nullptr)
            continue;

        VelocityLayerKey key { laneFolder, variation, articulation->getStringAttribute ("name", "Default") };
        // insert_or_assign lets a later element with the same key replace an earlier one, so the
        // last duplicate in the document wins.
        map.insert_or_assign (std::move (key), readVelocityLayers (*layers));
    }
}
} // namespace

DevSettings::DevSettings()
{
    // Each lane stays at unity gain until a DrumCalibration element sets it.
    for (auto& gain : laneCalibrationGain)
        gain.store (1.0f);
}

void DevSettings::load (const juce::File&)
{
    // Both documents come from BinaryData and are decoded as UTF-8 using their stored sizes.
    parse (juce::String::fromUTF8 (BinaryData::dev_settings_xml, BinaryData::dev_settings_xmlSize));
    parseVelocityMappings (juce::String::fromUTF8 (BinaryData::velocity_mappings_xml, BinaryData::velocity_mappings_xmlSize));
}

void DevSettings::parse (const juce::String& xmlText)
{
    const auto root = juce::parseXML (xmlText);
    if (root == nullptr || ! ExactXml::hasTag (*root, "DevSettings"))
        return;

    // Each section below is optional and independent of the others. This lets parse run over
    // values that were set before.
    if (auto* e = ExactXml::firstChild (*root, "SampleStartOffsetMs"))
        sampleStartOffsetMs.store (std::max (0, readLeadingInt (e->getAllSubText())));

    if (auto* e = ExactXml::firstChild (*root, "DefaultBeat"))
    {
        // The name is written under defaultBeatLock, the lock getDefaultBeatName takes, and is
        // trimmed of surrounding whitespace.
        const juce::ScopedLock sl (defaultBeatLock);
        defaultBeatName = e->getAllSubText().trim();
    }

    if (auto* e = ExactXml::firstChild (*root, "MasterCalibrationGainDb"))
        masterCalibrationGain.store (decibelsToGain (e->getAllSubText().getDoubleValue()));

    if (auto* e = ExactXml::firstChild (*root, "DSPBypass"))
    {
        // Once DSPBypass is present, every switch it does not name is cleared rather than kept.
        bypassTighten.store (e->getBoolAttribute ("tighten", false));
        bypassEq.store (e->getBoolAttribute ("eq", false));
        bypassTransientShaper.store (e->getBoolAttribute ("transientShaper", false));
        bypassDistress.store (e->getBoolAttribute ("distress", false));
        bypassSaturation.store (e->getBoolAttribute ("saturation", false));
        bypassFlanger.store (e->getBoolAttribute ("flanger", false));
        bypassReverb.store (e->getBoolAttribute ("reverb", false));
        bypassLimiter.store (e->getBoolAttribute ("limiter", false));
    }

    if (auto* e = ExactXml::firstChild (*root, "VelocitySensitivity"))
        velocitySensitivity.store (clampTo (e->getAllSubText().getDoubleValue(), 0.0f, 1.0f));

    if (auto* e = ExactXml::firstChild (*root, "TransientShaper"))
        parseTransientShaper (*e);

    if (auto* e = ExactXml::firstChild (*root, "FXMappings"))
    {
        for (auto* effect : ExactXml::children (*e, "Effect"))
        {
            // Effects with other names are skipped. A repeated Distress or Saturation element
            // replaces the earlier one outright, while repeated Flanger elements layer their
            // Params onto the same mapping.
            const auto name = effect->getStringAttribute ("name");

            if (name == "Distress" || name == "Saturation")
            {
                // The mapping starts default-constructed, so ranges the element does not name take
                // the defaults, not the previous mapping's values.
                EffectMapping mapping;
                parseChannelStripMapping (mapping, *effect);
                (name == "Distress" ? distressMapping : saturationMapping) = mapping;
            }
            else if (name == "Flanger")
            {
                parseFlangerMapping (flangerMapping, *effect);
            }
        }
    }

    if (auto* e = ExactXml::firstChild (*root, "DrumCalibration"))
        parseDrumCalibration (*e);
}

void DevSettings::parseTransientShaper (const juce::XmlElement& element)
{
    // Each row binds an attribute to its atomic, with a default used when the attribute is absent
    // and bounds applied when it is present. Example: fastAttackMs="0" stores 0.05, and an absent
    // slowReleaseMs stores 150.
    struct Setting { const char* attribute; std::atomic<float>& member; float defaultValue; float low; float high; };
    const Setting settings[] = {
        { "attackBoostMaxDB", attackBoostMaxDB, 15.0f, 0.0f, 30.0f },
        { "sustainBoostMaxDB", sustainBoostMaxDB, 14.0f, 0.0f, 30.0f },
        { "fastAttackMs", fastAttackMs, 0.5f, 0.05f, 10.0f },
        { "fastReleaseMs", fastReleaseMs, 5.0f, 0.5f, 50.0f },
        { "slowAttackMs", slowAttackMs, 20.0f, 1.0f, 100.0f },
        { "slowReleaseMs", slowReleaseMs, 150.0f, 10.0f, 500.0f },
        { "staticHoldMs", staticHoldMs, 5.0f, 0.0f, 100.0f },
        { "staticDecayMs", staticDecayMs, 20.0f, 1.0f, 200.0f },
    };

    for (const auto& s : settings)
        s.member.store (element.hasAttribute (s.attribute) ? clampTo (element.getDoubleAttribute (s.attribute), s.low, s.high)
                                                           : s.defaultValue);

    // If the attribute is absent, staticEnvelope is switched off.
    staticEnvelope.store (element.getBoolAttribute ("staticEnvelope", false));
}

void DevSettings::parseDrumCalibration (const juce::XmlElement& element)
{
    // Lanes the element does not name keep 0 dB. A present DrumCalibration therefore resets every
    // unnamed lane to unity gain.
    double gainDb[numLanes] = {};

    for (auto* lane : ExactXml::children (element, "Lane"))
    {
        const auto name = lane->getStringAttribute ("name");
        // Names are matched exactly against LANE_DISPLAY_NAMES. An unknown name is ignored, and a
        // repeated one takes its last gainDb.
        for (int i = 0; i < numLanes; ++i)
            if (name == LANE_DISPLAY_NAMES[i])
                gainDb[i] = lane->getDoubleAttribute ("gainDb", 0.0);
    }

    for (int i = 0; i < numLanes; ++i)
        laneCalibrationGain[i].store (decibelsToGain (gainDb[i]));
}

void DevSettings::parseChannelStripMapping (EffectMapping& mapping, const juce::XmlElement& effect)
{
    auto readSwitch = [&effect] (const char* attribute)
    {
        // A switch is on only when it is present and reads as a non-zero integer. "1" and "2x"
        // turn it on; "0" and "true" leave it off.
        return effect.hasAttribute (attribute) && readLeadingInt (effect.getStringAttribute (attribute)) != 0;
    };

    mapping.oversampling = readSwitch ("oversampling");
    mapping.enableSaturation = readSwitch ("enableSaturation");
    mapping.enableToneShaper = readSwitch ("enableToneShaper");
    mapping.enableCompressor = readSwitch ("enableCompressor");

    for (auto* param : ExactXml::children (effect, "Param"))
    {
        const auto id = param->getStringAttribute ("id");
        // Ids are compared against the name of every channel-strip parameter. Unmatched ids are
        // skipped, and a repeated id overwrites the earlier range.
        for (int i = 0; i < numChannelStripParams; ++i)
            if (id == getChannelStripParamName (static_cast<ChannelStripParamId> (i)))
                mapping.ranges[i] = readParamRange (*param);
    }
}

void DevSettings::parseFlangerMapping (FlangerMapping& mapping, const juce::XmlElement& effect)
{
    for (auto* param : ExactXml::children (effect, "Param"))
    {
        const auto id = param->getStringAttribute ("id");
        // Uses the same matching rule as the channel strip, against FLANGER_PARAM_NAMES.
        for (int i = 0; i < numFlangerParams; ++i)
            if (id == FLANGER_PARAM_NAMES[i])
                mapping.ranges[i] = readParamRange (*param);
    }
}

void DevSettings::parseVelocityMappings (const juce::String& xmlText)
{
    // The map is built completely before velocityLayersLock is taken, so the lock covers only the
    // replace.
    VelocityLayerTable::Map map;

    const auto root = juce::parseXML (xmlText);
    if (root != nullptr && ExactXml::hasTag (*root, "VelocityMappings"))
    {
        for (auto* drum : ExactXml::children (*root, "Drum"))
        {
            const auto laneFolder = drum->getStringAttribute ("lane");
            // A Drum without a lane attribute is skipped together with all its entries.
            if (laneFolder.isEmpty())
                continue;

            for (auto* laneDefault : ExactXml::children (*drum, "Default"))
                addArticulations (map, laneFolder, {}, *laneDefault);

            for (auto* variant : ExactXml::children (*drum, "Variant"))
            {
                const auto variation = variant->getStringAttribute ("name");
                if (variation.isNotEmpty())
                    addArticulations (map, laneFolder, variation, *variant);
            }
        }
    }

    const juce::ScopedLock sl (velocityLayersLock);
    velocityLayers.replace (std::move (map));
}

bool DevSettings::hasCustomVelocityLayers (const juce::String& laneFolder, const juce::String& variation,
                                           const juce::String& articulation) const noexcept
{
    return velocityLayers.contains (laneFolder, variation, articulation);
}

VelocityLayerBounds DevSettings::getVelocityLayerBounds (const juce::String& laneFolder, const juce::String& variation,
                                                         const juce::String& articulation) const noexcept
{
    return velocityLayers.getBounds (laneFolder, variation, articulation);
}

juce::String DevSettings::getDefaultBeatName() const
{
    const juce::ScopedLock sl (defaultBeatLock);
    return defaultBeatName;
}
