#pragma once

#include "effects/EffectMapping.h"
#include "effects/FlangerMapping.h"
#include "processor/ParameterLayout.h"
#include "processor/VelocityLayerTable.h"

#include <juce_core/juce_core.h>

#include <atomic>

/** The instrument's tuning data: sample start offset, start-up beat, calibration gains, DSP
    bypass switches, velocity sensitivity, transient-shaper settings, the macro-to-effect mappings
    and the velocity-layer bounds, read from the embedded "dev_settings.xml" and
    "velocity_mappings.xml".

    load and parse run on the message thread. The audio thread reads the atomic members and the
    velocity-layer lookups at any time; the lookups never wait. The three mappings are read only
    by the processor's constructor, which copies them before audio starts. defaultBeatName is
    read and written under defaultBeatLock. */
class DevSettings
{
public:
    DevSettings();

    /** Applies the embedded developer settings, then rebuilds the velocity-layer table from the
        embedded velocity mappings. The settings folder holds nothing that is read here. */
    void load (const juce::File& settingsFolder);

    /** Applies one "dev_settings.xml" document; anything unreadable changes nothing. */
    void parse (const juce::String& xmlText);

    /** Rebuilds the velocity-layer table from one "velocity_mappings.xml" document; a document
        that does not parse or has another root leaves the table empty. */
    void parseVelocityMappings (const juce::String& xmlText);

    /** Fills a channel-strip mapping from one FXMappings Effect element. */
    static void parseChannelStripMapping (EffectMapping& mapping, const juce::XmlElement& effect);

    /** Applies the Param children of one FXMappings Effect element to a flanger mapping; ranges
        it does not name keep their values. */
    static void parseFlangerMapping (FlangerMapping& mapping, const juce::XmlElement& effect);

    bool isDistressBypassed() const noexcept { return bypassDistress.load(); }
    bool isSaturationBypassed() const noexcept { return bypassSaturation.load(); }
    bool isFlangerBypassed() const noexcept { return bypassFlanger.load(); }
    bool isReverbBypassed() const noexcept { return bypassReverb.load(); }

    /** True when the velocity mappings hold bounds for exactly this drum. Wait-free. */
    bool hasCustomVelocityLayers (const juce::String& laneFolder, const juce::String& variation,
                                  const juce::String& articulation) const noexcept;

    /** The bounds of this drum, else of the lane folder's default entry for the articulation,
        else the even split {25, 51, 76, 101, 127}. Wait-free. */
    VelocityLayerBounds getVelocityLayerBounds (const juce::String& laneFolder, const juce::String& variation,
                                                const juce::String& articulation) const noexcept;

    /** A copy of defaultBeatName taken under defaultBeatLock. */
    juce::String getDefaultBeatName() const;

    static constexpr int defaultSampleStartOffsetMs = 95;
    static constexpr float defaultVelocitySensitivity = 0.76f;

    // Never negative: a start before the sample's first frame is meaningless.
    std::atomic<int> sampleStartOffsetMs { defaultSampleStartOffsetMs };
    juce::String defaultBeatName;
    juce::CriticalSection defaultBeatLock;
    std::atomic<float> masterCalibrationGain { 1.0f };
    std::atomic<bool> bypassTighten { false };
    std::atomic<bool> bypassEq { false };
    std::atomic<bool> bypassTransientShaper { false };
    std::atomic<bool> bypassDistress { false };
    std::atomic<bool> bypassSaturation { false };
    std::atomic<bool> bypassFlanger { false };
    std::atomic<bool> bypassReverb { false };
    std::atomic<bool> bypassLimiter { false };
    std::atomic<float> velocitySensitivity { defaultVelocitySensitivity };
    std::atomic<float> attackBoostMaxDB { 15.0f };
    std::atomic<float> sustainBoostMaxDB { 14.0f };
    std::atomic<float> fastAttackMs { 0.5f };
    std::atomic<float> fastReleaseMs { 5.0f };
    std::atomic<float> slowAttackMs { 20.0f };
    std::atomic<float> slowReleaseMs { 150.0f };
    std::atomic<bool> staticEnvelope { false };
    std::atomic<float> staticHoldMs { 5.0f };
    std::atomic<float> staticDecayMs { 20.0f };
    VelocityLayerTable velocityLayers;
    // Serialises rebuilds of velocityLayers; lookups do not take it.
    juce::CriticalSection velocityLayersLock;
    EffectMapping distressMapping;
    EffectMapping saturationMapping;
    FlangerMapping flangerMapping;
    std::atomic<float> laneCalibrationGain[numLanes];

private:
    void parseTransientShaper (const juce::XmlElement& element);
    void parseDrumCalibration (const juce::XmlElement& element);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevSettings)
};
