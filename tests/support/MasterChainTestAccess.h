#pragma once

#include "processor/PluginProcessor.h"

/** Reaches into the processor's master chain and reverb switching for tests: runs one slice of
    the chain, and reads or sets the state the audio thread and the impulse-response timer share. */
struct MasterChainTestAccess
{
    static void processMasterChain (PluginProcessor& p, juce::AudioBuffer<float>& buffer, int start, int length)
    {
        p.processMasterChain (buffer, start, length);
    }

    static float* reverbSend (PluginProcessor& p, int channel) { return p.reverbSend[channel]; }

    static int32_t& silenceCounter (PluginProcessor& p) { return p.reverbSilenceCounter; }
    static constexpr int32_t silenceLimit = PluginProcessor::reverbSilenceLimit;

    static StereoConvolver& convolver (PluginProcessor& p, int slot) { return *p.convolvers[slot]; }
    static int activeSlot (PluginProcessor& p) { return p.activeConvolver.load(); }
    static std::atomic<bool>& slotInUse (PluginProcessor& p, int slot) { return p.convolverInUse[slot]; }
    static std::atomic<int32_t>& pendingIndex (PluginProcessor& p) { return p.pendingIrIndex; }
    static std::atomic<bool>& loading (PluginProcessor& p) { return p.irLoading; }
    static std::mutex& loadLock (PluginProcessor& p) { return p.irLoadLock; }
    static void serveTimer (PluginProcessor& p) { p.serveImpulseResponseRequest(); }

    /** 0 saturation, 1 flanger, 2 distress, 3 reverb. */
    static juce::SmoothedValue<float>& engageFade (PluginProcessor& p, int index) { return p.engageFades[index]; }
    static juce::SmoothedValue<float>& masterVolume (PluginProcessor& p) { return p.masterVolumeSmoother; }
    static juce::SmoothedValue<float>& masterPan (PluginProcessor& p) { return p.masterPanSmoother; }
    static const juce::AudioBuffer<float>& dryBuffer (PluginProcessor& p) { return p.dryBuffer; }
    static float meterDecay (PluginProcessor& p) { return p.meterDecay; }
    static Flanger& flanger (PluginProcessor& p) { return p.flanger; }
    static PeakLimiter& limiter (PluginProcessor& p) { return p.limiter; }
};

/** Sets a parameter to a plain value, as a host would. */
inline void setPlainParameter (PluginProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}
