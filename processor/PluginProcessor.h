#pragma once

#include "effects/EffectMapping.h"
#include "effects/FlangerMapping.h"
#include "processor/DevSettings.h"
#include "processor/ParameterLayout.h"
#include "samples/SampleManager.h"
#include "samples/StreamingManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class SamplePackReader;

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

    //==============================================================================
    // User folders and background loading

    class BackgroundLoadThread;

    /** <common documents>/Quorvane Audio/VORN: the base of the settings, samples and library
        folders. Built anew on every call; nothing is created. Any thread. */
    static juce::File getContentFolder();
    /** The content folder's "Settings" folder (user settings, "samples_path.txt"). */
    static juce::File getSettingsFolder();
    /** The folder named by "samples_path.txt" when that names an existing folder, else the
        content folder's "Samples" folder. */
    static juce::File getSamplesFolder();
    /** True when the folder holds at least one "*.qpak" file directly (any case). */
    static bool containsSamplePacks (const juce::File& folder);

    /** Starts a job on a new "VORN Load" thread. Message thread only; the caller has checked that
        loadingInProgress is false. Sets loadingInProgress, which the job clears when its work is
        done; stops and deletes the previous thread object first. */
    void startBackgroundJob (std::function<void()> job);

    /** Re-reads the developer settings and loads the sample packs of the samples folder again
        on the "VORN Load" thread. Message thread. A request while a job runs is dropped. */
    void reloadSamples();

    /** Opens "samples.qpak" or its numbered parts "samples_0.qpak", "samples_1.qpak" ... beside
        packFile, replaces packReaders and re-indexes the sample manager. "VORN Load" thread. */
    void loadSamplePacks (const juce::File& packFile);

    /** The numbered part beside a pack file: samples.qpak, 2 -> samples_2.qpak. */
    static juce::File getPackPartFile (const juce::File& packFile, int part);

    /** The developer setting SampleStartOffsetMs, never negative. Lock-free; any thread. */
    int getSampleStartOffsetMs() const noexcept;

    /** True when the velocity mappings hold bounds for exactly this drum. Wait-free; called by
        the sample manager from its loading threads and from the audio thread. */
    bool hasCustomVelocityLayers (const juce::String& laneFolder, const juce::String& variation,
                                  const juce::String& articulation) const noexcept;

    /** The upper velocities of layers 1 to 5 for this drum, else for the lane folder's default
        entry of the articulation, else {25, 51, 76, 101, 127}. Wait-free; any thread. */
    std::array<int, 5> getVelocityLayerBounds (const juce::String& laneFolder, const juce::String& variation,
                                               const juce::String& articulation) const noexcept;

    juce::AudioProcessorValueTreeState parameters;

    StreamingManager streamingManager;
    SampleManager sampleManager { &streamingManager };
    DevSettings devSettings;

    /** The open packs, in opening order. Shared with the sample manager and every sound made
        from them, so a reader lives as long as anything still reads from it. */
    std::vector<std::shared_ptr<SamplePackReader>> packReaders;

    std::atomic<bool> loadingInProgress { false };
    std::atomic<bool> shuttingDown { false };
    std::atomic<bool> samplesMissing { false };

    std::unique_ptr<BackgroundLoadThread> backgroundLoadThread;

    // Raw parameter values read by the audio thread; null where the parameter does not exist,
    // in which case readers take the fallback (readParameter).
    std::atomic<float>* swingParameter = nullptr;
    std::atomic<float>* laneParameterPointers[numLanes][numLaneParameters] = {};
    std::atomic<float>* macroParameterPointers[numMacroParameters] = {};

    // Live effect mappings the master chain maps the macro knobs through; copied from the
    // developer settings once, before audio starts.
    EffectMapping distressMapping;
    EffectMapping saturationMapping;
    FlangerMapping flangerMapping;

    // Tempo sync: on in a plug-in, off in the standalone program until the user changes it.
    std::atomic<bool> syncMode { true };

    std::atomic<float>* masterTuneParameter = nullptr;
    std::atomic<float>* masterPanParameter = nullptr;

private:
    void fillParameterPointers();
    void installSampleManagerHooks();
    void startInitialPackLoad();
    void loadPacksJob (const juce::File& packFile);
    void reloadSamplesJob (const juce::File& packFile);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
