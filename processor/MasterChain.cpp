#include "processor/PluginProcessor.h"

// The master chain on the main bus (effects, reverb from reverbSend, volume, pan, limiter,
// meters) goes here.
void PluginProcessor::processMasterChain (juce::AudioBuffer<float>&, int, int) {}
