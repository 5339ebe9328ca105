#include "processor/PluginProcessor.h"

#include "library/DicePool.h"
#include "processor/BackgroundLoadThread.h"

#include "BinaryData.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
constexpr const char* outputBusNames[PluginProcessor::numOutputBuses] = {
    "Main", "3/4", "5/6", "7/8", "9/10", "11/12", "13/14", "15/16", "17/18", "19/20"
};
} // namespace

PluginProcessor::BusesProperties PluginProcessor::createBusesProperties()
{
    BusesProperties properties;
    for (int bus = 0; bus < numOutputBuses; ++bus)
        properties = properties.withOutput (outputBusNames[bus], juce::AudioChannelSet::stereo(), bus == 0);
    return properties;
}

PluginProcessor::PluginProcessor()
    : juce::AudioProcessor (createBusesProperties()),
      parameters (*this, nullptr, "VORN_PARAMS", createParameterLayout()),
      pendingTriggers (StepSequencer::makeTriggerList()),
      impulseResponses (buildImpulseResponseList())
{
    // Made here, on the constructing thread, so the jobs only ever copy it.
    selfReference = this;

    // The dice pool is parsed once per process, on a thread of its own, while the instance
    // starts; the first throw then finds it ready.
    sharedDicePool = SharedDicePool::acquire (BinaryData::dice_pool_xml, (size_t) BinaryData::dice_pool_xmlSize);

    for (auto& convolver : convolvers)
        convolver = std::make_unique<StereoConvolver>();
    irLoaderTimer.startTimer (50);

    devSettings.load (getSettingsFolder());

    userSettings.file = getSettingsFolder().getChildFile ("user_settings.xml");
    userSettings.load();

    if (const auto mappingName = userSettings.getMidiMappingName(); mappingName.isNotEmpty())
        loadMidiMapping (mappingName);

    keyboardVisible.store (userSettings.keyboardVisible);

    syncMode.store (wrapperType != wrapperType_Standalone);

    applyStartupState();

    installSampleManagerHooks();

    fillParameterPointers();

    distressMapping = devSettings.distressMapping;
    saturationMapping = devSettings.saturationMapping;
    flangerMapping = devSettings.flangerMapping;

    startInitialPackLoad();
}

void PluginProcessor::installSampleManagerHooks()
{
    sampleManager.getSampleStartOffsetMs = [this] { return getSampleStartOffsetMs(); };
    sampleManager.getVelocityLayerBounds = [this] (const juce::String& laneFolder, const juce::String& variation,
                                                   const juce::String& articulation)
    {
        return getVelocityLayerBounds (laneFolder, variation, articulation);
    };
    sampleManager.hasCustomVelocityLayers = [this] (const juce::String& laneFolder, const juce::String& variation,
                                                    const juce::String& articulation)
    {
        return hasCustomVelocityLayers (laneFolder, variation, articulation);
    };
}

void PluginProcessor::fillParameterPointers()
{
    for (int i = 0; i < numMacroParameters; ++i)
        macroParameterPointers[i] = parameters.getRawParameterValue (MACRO_PARAMETER_IDS[i]);

    masterTuneParameter = parameters.getRawParameterValue ("masterTune");
    masterPanParameter = parameters.getRawParameterValue ("masterPan");
    swingParameter = parameters.getRawParameterValue ("swing");

    masterChainParameters.masterVolume = parameters.getRawParameterValue ("masterVolume");
    masterChainParameters.distress = parameters.getRawParameterValue ("distress");
    masterChainParameters.saturation = parameters.getRawParameterValue ("saturation");
    masterChainParameters.flanger = parameters.getRawParameterValue ("flanger");
    masterChainParameters.reverbType = parameters.getRawParameterValue ("reverbType");

    for (int lane = 0; lane < numLanes; ++lane)
        for (int p = 0; p < numLaneParameters; ++p)
            laneParameterPointers[lane][p] = parameters.getRawParameterValue (LANE_PARAMETER_PREFIXES[p] + juce::String (lane));
}

int PluginProcessor::getSampleStartOffsetMs() const noexcept
{
    return juce::jmax (0, devSettings.sampleStartOffsetMs.load());
}

bool PluginProcessor::hasCustomVelocityLayers (const juce::String& laneFolder, const juce::String& variation,
                                               const juce::String& articulation) const noexcept
{
    return devSettings.hasCustomVelocityLayers (laneFolder, variation, articulation);
}

std::array<int, 5> PluginProcessor::getVelocityLayerBounds (const juce::String& laneFolder, const juce::String& variation,
                                                            const juce::String& articulation) const noexcept
{
    return devSettings.getVelocityLayerBounds (laneFolder, variation, articulation);
}

PluginProcessor::~PluginProcessor()
{
    // No listener hears from a processor being destroyed, and none is still being called on
    // another thread once this returns: the LV2 wrapper, itself a listener it never removes, frees
    // itself right after the processor.
    listenerGate.close();

    holdMessageThread();

    // A job's message still in the queue finds nothing to act on from here on.
    masterReference.clear();

    audioEnabled.store (false, std::memory_order_release);
    for (auto& slot : voiceSlots)
        slot.active = slot.releasing = false;
    isPlaying = false;

    irLoaderTimer.stopTimer();

    shuttingDown = true;

    // Every job gives up between two lanes once shuttingDown is set, far inside the limit.
    if (backgroundLoadThread != nullptr)
    {
        if (backgroundLoadThread->isThreadRunning())
            backgroundLoadThread->stopThread (5000);
        backgroundLoadThread.reset();
    }

    sampleManager.stopRoundRobinLoading();
    streamingManager.stop();
}

void PluginProcessor::holdMessageThread()
{
    // The LV2 wrapper destroys the processor on the host's thread while the framework's message
    // thread runs on: it may be inside one of this processor's callbacks (the reverb's loader
    // timer filling a convolver, the parameter tree's flush timer, the announcer, a job's
    // message) while the members it uses are freed, and a timer that is stopped while its
    // callback runs is not waited for. So the destructor first waits for the message thread's
    // current callback and then keeps it from starting another until every member is gone.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || messageManager->isThisTheMessageThread())
        return;

    if (destructionWaitObserver)
        destructionWaitObserver();

    // Returns at once, without the hold, when the message loop has been told to quit (no
    // callback starts any more). A host that destroys the processor on one thread while the thread
    // serving as the message thread waits for that would never let the hold be taken: after the
    // limit every thread stop has, the destructor goes on without it rather than hang the host.
    std::mutex watchdogMutex;
    std::condition_variable watchdogWake;
    bool holdSettled = false;
    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> lock (watchdogMutex);
        if (! watchdogWake.wait_for (lock, std::chrono::milliseconds (messageThreadHoldLimitMs),
                                     [&] { return holdSettled; }))
            messageThreadHold.abort();
    });

    messageThreadHold.tryEnter();

    {
        const std::lock_guard<std::mutex> lock (watchdogMutex);
        holdSettled = true;
    }
    watchdogWake.notify_one();
    watchdog.join();
}

const juce::String PluginProcessor::getName() const { return "VORN"; }

void PluginProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;
    parameterAnnouncer.blockProcessed();

    if (! audioEnabled.load (std::memory_order_acquire))
    {
        buffer.clear();
        midi.clear();
        return;
    }

    // An offline bounce waits for the loads under way so that it drops no hit and plays every
    // round robin.
    if (isNonRealtime())
        waitForLoadsOffline();

    buffer.clear();
    for (auto& lane : pendingShaperHits)
        std::fill (std::begin (lane), std::end (lane), -1);
    serveVoiceReleaseRequest();
    runTransport (buffer, midi);

    // The voice, lane and master buffers hold maxSliceLength samples: longer blocks go through
    // in slices, each one finished by the master chain before the next starts.
    const int numSamples = buffer.getNumSamples();
    for (int sliceStart = 0; sliceStart < numSamples; sliceStart += maxSliceLength)
    {
        const int sliceLength = juce::jmin (maxSliceLength, numSamples - sliceStart);
        renderSlice (buffer, sliceStart, sliceLength);
        processMasterChain (buffer, sliceStart, sliceLength);
    }

    publishActiveVoiceCount();
}

void PluginProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    parameterAnnouncer.blockProcessed();
    buffer.clear();

    if (! audioEnabled.load (std::memory_order_acquire))
        return;

    followHostWhileBypassed (buffer.getNumSamples());
}

double PluginProcessor::getTailLengthSeconds() const { return 0.5; }
bool PluginProcessor::acceptsMidi() const { return true; }
bool PluginProcessor::producesMidi() const { return false; }

void PluginProcessor::reset()
{
    stopPlayback();
}

// createEditor is defined beside the editor (editor/PluginEditor.cpp), which the processor
// does not otherwise know about.

bool PluginProcessor::hasEditor() const { return true; }

int PluginProcessor::getNumPrograms() { return 1; }
int PluginProcessor::getCurrentProgram() { return 0; }
void PluginProcessor::setCurrentProgram (int) {}
const juce::String PluginProcessor::getProgramName (int) { return {}; }
void PluginProcessor::changeProgramName (int, const juce::String&) {}


void PluginProcessor::addListener (juce::AudioProcessorListener* listener)
{
    listenerGate.add (listener);
}

void PluginProcessor::removeListener (juce::AudioProcessorListener* listener)
{
    listenerGate.remove (listener);
}

bool PluginProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty() || layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    for (int bus = 1; bus < layouts.outputBuses.size(); ++bus)
    {
        const auto& set = layouts.outputBuses.getReference (bus);
        if (! set.isDisabled() && set != juce::AudioChannelSet::stereo())
            return false;
    }

    return true;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProcessor();
}
