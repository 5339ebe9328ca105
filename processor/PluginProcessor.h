#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** The instrument's audio processor: one per instance, created by createPluginFilter.

    Owns the parameter tree and every engine object for its whole life and answers the
    framework's life-cycle calls. Construction and destruction run on the thread that creates
    the instance; prepareToPlay, releaseResources and reset are called while no audio callback
    runs; processBlock runs on the audio thread.
*/
class PluginProcessor : public juce::AudioProcessor
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** The parameter layout of the tree "VORN_PARAMS". */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The output buses: "Main" then nine auxiliary stereo pairs. */
    static constexpr int numOutputBuses = 10;
    static BusesProperties createBusesProperties();

    juce::AudioProcessorValueTreeState parameters;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
