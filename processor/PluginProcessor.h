#pragma once

#include "effects/ChannelStripEngine.h"
#include "effects/EffectMapping.h"
#include "effects/Flanger.h"
#include "effects/FlangerMapping.h"
#include "effects/ImpulseResponseList.h"
#include "effects/PeakLimiter.h"
#include "effects/StereoConvolver.h"
#include "library/BeatElement.h"
#include "library/MidiMapping.h"
#include "library/UserSettings.h"
#include "processor/BeatSnapshot.h"
#include "processor/DevSettings.h"
#include "processor/HostTimeline.h"
#include "processor/ListenerGate.h"
#include "processor/ParameterAnnouncer.h"
#include "processor/ParameterLayout.h"
#include "processor/RelaxedAtomic.h"
#include "processor/StateNotifier.h"
#include "processor/StepSequencer.h"
#include "processor/LaneGainSmoothers.h"
#include "processor/UiTriggerQueue.h"
#include "processor/VoiceSlot.h"
#include "effects/LaneEQ.h"
#include "effects/LaneTransientShaper.h"
#include "samples/SampleManager.h"
#include "samples/StreamingManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class SamplePackReader;
class DicePool;

/** The instrument's audio processor: one per instance, created by createPluginFilter.

    Owns the parameter tree and every engine object for its whole life and answers the
    framework's life-cycle calls. Construction and destruction run on the thread that creates
    the instance; prepareToPlay, releaseResources and reset are called while no audio callback
    runs; processBlock runs on the audio thread.
*/
class PluginProcessor : public juce::AudioProcessor
{
    /** Held from the start of the destructor until the last member is gone when the processor is
        destroyed off the message thread (see holdMessageThread). Declared first so that it is
        destroyed last. */
    juce::MessageManager::Lock messageThreadHold;

    /** The processor's listeners (the wrappers' own objects), held in place of the framework's
        list so that removing one, and destroying the processor, waits for a call into it on
        another thread. Declared before every member that notifies from a thread of its own, so
        it outlives them all. */
    ListenerGate listenerGate { *this };

public:
    /** Receives the processor's state-change codes, always on the message thread. */
    using StateListener = StateNotifier::Listener;

    /** The codes passed to StateListener::stateChanged. */
    enum StateChangeType : int
    {
        everything = 0, ///< a beat, saved state, MIDI mapping or start-up state was applied
        transport = 1,  ///< the sequencer's play state or playing bar changed
        pattern = 2,    ///< the pattern store changed outside step editing
        samples = 3     ///< lane variations or the kit changed
    };

    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    /** A block the host runs while it has the instance switched off: silence, the MIDI left as
        it is, but the host's transport is still read and the block counted, so the host's
        position, tempo and time signature are current when it switches the instance on again.
        The sequencer neither moves nor plays. Audio thread. */
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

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

    /** The wrappers' listeners go to the listener gate. removeListener returns only when the
        listener is not being called on another thread (the framework's own returns at once, and
        the wrapper then frees the listener under such a call). Any thread but the audio thread. */
    void addListener (juce::AudioProcessorListener* listener) override;
    void removeListener (juce::AudioProcessorListener* listener) override;

    /** The parameter layout of the tree "VORN_PARAMS". */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The output buses: "Main" then nine auxiliary stereo pairs. */
    static constexpr int numOutputBuses = 10;
    static BusesProperties createBusesProperties();

    //==============================================================================
    // Pattern store. Indices: bar 0..7, lane 0..9, step 0..15, substep 0..3; a setter given an
    // index out of range does nothing, a getter returns its default. Message thread or
    // "VORN Load" unless stated.

    /** Every bar and lane back to 8 steps of one substep on the lane's default articulation,
        all values 0; then the beat's modified flag and a pattern notification. */
    void clearAllBars();

    /** The same for the ten lanes of one bar; a bar out of range changes and notifies nothing. */
    void clearBar (int bar);

    /** The lane's drum-detail parameters to their defaults and its pan to the lane's default
        pan (with host notification), its output to the main bus. Pattern and listeners are
        left alone. */
    void resetDrumDetails (int lane);

    /** Store one substep value, limited to its range (0..1, or -1..1 for feel, spread and
        tune; not-a-number gives the lower end). Neither flags nor listeners are touched. */
    void setSubstepVelocity (int bar, int lane, int step, int substep, float value);
    void setSubstepFeel (int bar, int lane, int step, int substep, float value);
    void setSubstepSpread (int bar, int lane, int step, int substep, float value);
    void setSubstepTune (int bar, int lane, int step, int substep, float value);

    /** The lane's step count in a bar; 8 out of range. */
    int getNumSteps (int bar, int lane) const;

    /** Stores the count limited to 1..16 and sets numSteps_<lane> to it with host notification. */
    void setNumSteps (int bar, int lane, int count);

    /** Which substep value the lane's editor row edits (0 velocity, 1 feel, 2 spread, 3 tune). */
    int getLaneStepType (int lane) const;

    /** The display name of a variation folder ("sample_names.tsv"), or the folder name itself. */
    juce::String getSampleDisplayName (const juce::String& folderName) const;

    /** The current lane variations become the kit reference. */
    void captureKitReference();

    /** The current sound, swing, speed, kit name and all bars become the beat reference. */
    void captureBeatSnapshot();

    /** kitModified: whether any lane's variation differs from the kit reference. */
    void updateKitModified();

    /** beatModified: whether the sound or the pattern differs from the beat reference. */
    void updateBeatModified();

    /** Sets the swing parameter to x limited to 0..1 (not-a-number gives 0), notifying the host. */
    void setSwing (float x);

    /** Tells every state listener; callable from any thread (listeners are always called on the
        message thread, see StateNotifier). */
    void notifyStateListeners (int code);

    /** Message thread. */
    void addStateListener (StateListener* listener);
    void removeStateListener (StateListener* listener);

    //==============================================================================
    // Step sequencer timing. Audio thread, except that the editor reads playPosition,
    // patternLength, playingBar and currentStep for display.

    /** The bar length in quarter notes (4 for 4/4, 3 for 6/8). */
    double getBeatsPerBar() const;

    /** A host position relative to the host's last bar start, when the host reports one. */
    double ppqSinceBarStart (double ppq) const;

    /** Samples per bar at the tempo with the time signature and speed; 0 without a tempo. */
    double getPatternLengthFor (double bpm) const;

    /** A substep's hit time in samples inside the playing bar; 0 for indices out of range. */
    double getHitTime (int lane, int step, int substep, double stepLength, double substepLength) const;

    /** Fills pendingTriggers with the playing bar's hits that fall in the next block. */
    void collectTriggers (int numSamples);

    /** Moves the play position by the block (unless held) and updates currentStep. */
    void advancePlayhead (int numSamples);

    //==============================================================================
    // Voices and triggering. Audio thread unless stated.

    /** Starts one hit at block sample sampleOffset: chokes the lane's ringing hits as its
        articulation asks, takes a free slot (or steals the one closest to silence) and fills
        it from the sample manager. Nothing sounds while a load runs or when no sample is found. */
    void trigger (int lane, int articulation, int velocity, bool log, float spread, float tune, int sampleOffset);

    /** Message thread: an audition the next callback plays at its first sample. Lanes outside
        0..9, velocities not above 0 and a full queue (15 waiting) are dropped. */
    void queueUiTrigger (int lane, int velocity, int articulation, float spread, float tune);

    /** Slots sounding (not only releasing) at the end of the last callback. Any thread. */
    int getActiveVoiceCount() const noexcept;

    /** Bytes the four reverb convolvers hold for their loaded impulse responses. Message
        thread (the thread that loads them). */
    size_t getReverbMemoryBytes() const noexcept;

    /** Stops the sequencer, lets go of held and latched bar notes, the sustain latch and both
        wheels, and silences every voice at once; nothing when the sequencer is stopped and no
        bar note is held or latched. Audio thread, or reset/releaseResources while no callback
        runs. */
    void stopPlayback();

    /** Message thread: the next callback fades out every sounding voice over 128 frames (kit and
        beat loads ask for it before they replace the samples). */
    void requestVoiceRelease() noexcept;

    /** Message thread: the next callback silences every voice at once, rewinds the playing bar
        and forgets which of its hits fired (the editor's reset button; the callback stops
        the sequencer through stopRequested). */
    void requestReset() noexcept;

    /** modwheel = x limited to 0..1. Audio or message thread. */
    void setModWheel (float x) noexcept;

    /** Lights note 0..127 in the note-on or note-off activity mask; the editor takes the masks
        with exchange. Any thread. */
    void markNoteOn (int note) noexcept;
    void markNoteOff (int note) noexcept;

    /** Message thread: the free-running tempo, rounded and limited to 10..960 BPM; tells the host
        the project changed. */
    void setFreeBpm (float bpm);

    static constexpr int numVoiceSlots = 200;
    static constexpr int maxSliceLength = 2048;
    static constexpr int maxHeldBars = 8;
    static constexpr float minFreeBpm = 10.0f, maxFreeBpm = 960.0f;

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

    //==============================================================================
    // Library folders: kits, beats and MIDI mappings below the content folder. The lists run
    // on the message thread and create a missing folder; the lookups never return a file
    // outside their folder and also run on "VORN Load" and the constructing thread.

    /** The content folder's "Kits" and "Beats" folders. Any thread. */
    static juce::File getKitsFolder();
    static juce::File getBeatsFolder();

    /** Library names of every kit and beat, in natural order ("Kit 2" before "Kit 10"). */
    juce::StringArray listKits() const;
    juce::StringArray listBeats() const;

    /** Library names of every MIDI mapping, in plain case-insensitive order. */
    juce::StringArray listMidiMappings() const;

    /** The kit or beat file of a library name: the direct path, else the first file of the
        name's last component anywhere below the folder; an empty File when none. */
    static juce::File findKitFile (const juce::File& kitsFolder, const juce::String& name);
    static juce::File findBeatFile (const juce::File& beatsFolder, const juce::String& name);

    //==============================================================================
    // Kit and beat files. Lane variations are read under the sample manager's lock; the names
    // and files of the current kit and beat are replaced under snapshotLock.

    /** Saves every lane's variation, sound values and output as a kit under a name typed by the
        user: "Rock/My Kit" into Kits/Rock, a bare "My Kit" into Kits/User Kits. Illegal
        characters are removed and the file always lies inside the kits folder. The kit becomes
        the current kit. False when no legal file name is left or the file cannot be written;
        nothing changes then and an existing file is left as it was. Message thread. */
    bool saveKitAs (const juce::String& name);

    /** Loads the variations a kit names (first round robins, the rest in the background) and
        makes it the current kit. False, changing nothing, when the kit is missing or
        unreadable. The thread that runs the synchronous beat load. */
    bool loadKit (const juce::String& name);

    /** Saves the kit name, the master sound, the drum details, swing, speed and all 8 bars as a
        beat ("Favorites/Groove 1", or "Groove 1" into Beats/User Beats), with the same name
        rules and failures as saveKitAs; the beat becomes the current beat and reference. The
        kit's modified flag and reference are left as they are. Message thread. */
    bool saveBeatAs (const juce::String& name);

    // What the beat reading rules do to the processor (BeatElement does the reading).
    // Parameters are set with host notification; the listeners are not told. Message thread or
    // "VORN Load".

    /** The master macros and mic levels (limited to their ranges), the reverb type (by its
        impulse-response name when the list has it), swing, swing division and speed. */
    void applyBeatSoundDesign (const BeatSoundDesign& sound);
    /** The lane's 15 sound values, snapped to their ranges; missing ones stay as they are. */
    void applyBeatLaneValues (const LaneDetails& lane);
    /** All 8 bars, lane by lane. */
    void applyBeatPattern (const BeatPattern& pattern);
    /** The impulse response the sound design names, else its reverbType number. */
    int findBeatReverbType (const BeatSoundDesign& sound) const;

    //==============================================================================
    // Applying kits and beats (KitAndBeatApplying.cpp). The asynchronous loads return at once:
    // voices fade, and a job on "VORN Load" applies the file while loadProgress runs from 0 to 1.
    // A job and a host's setStateInformation never apply at the same time (applyLock). A restore
    // supersedes every load asked for before it: such a job applies nothing when the restore came
    // before it started applying, and stops between two lanes when the restore comes while it
    // loads them, so the restore never waits for more than one lane. A host's
    // getStateInformation taken during a job stores the state before the job or after it, never
    // a mix (stateLock).

    /** Message thread. Refused while loadingInProgress is set. A kit that is missing still runs
        the (empty) job: its name then shows with " (missing)" and the kit counts as modified. */
    void loadKitAsync (const juce::String& name);

    /** Message thread. Nothing happens while loadingInProgress is set, or when the beat is
        missing or does not parse. */
    void loadBeatAsync (const juce::String& name);

    /** Applies a beat at once on the calling thread (start-up). False, with nothing changed,
        when the beat is missing or does not parse. Gives the same names, flags, kit reference,
        parameters and bars as loadBeatAsync. */
    bool loadBeat (const juce::String& name);

    /** After a beat was applied with a lock on: the snapshot takes the beat file's values for the
        sections a lock kept (where they differ by 0.01 or more), so beatModified tells whether
        the kept sound differs from the beat. Nothing is written to parameters. */
    void applySoundDesignXml (const juce::XmlElement& beat);

    /** Message thread: tells the host that state outside the parameters changed. */
    void notifyHostStateChanged();

    /** Message thread: loads another variation into one lane on "VORN Load", as a kit load
        does (first round robins with the loading bar, the rest on the round-robin loader), so
        the interface never waits for the files. False, with nothing started, while
        loadingInProgress is set or for a lane outside 0..9. When the job has ended, onFinished
        is called on the message thread with whether the variation was loaded, unless the
        processor was destroyed meanwhile. */
    bool loadLaneVariationAsync (int lane, const juce::String& variation, std::function<void (bool loaded)> onFinished);

    //==============================================================================
    // Start-up state (StartupState.cpp) and the dice (DiceLane.cpp).

    /** The default beat of the developer settings, or a full reset when it cannot be applied.
        Once, from the constructor. */
    void applyStartupState();

    /** Replaces one lane of one bar with a lane drawn from the dice pool, preferring a beat
        other than the last one drawn from; without a candidate, randomises the lane's hits
        ("velocity" or "spread" kinds). Bar 0..7, lane 0..9, else nothing. Message thread. */
    void diceLane (int bar, int lane, const juce::String& kind);

    /** The pool the dice draws from: the process-wide parsed pool unless a test set another.
        Null when the pool cannot be read. Message thread. */
    std::shared_ptr<const DicePool> getDicePool();

    /** Replaces the pool the dice draws from (tests); null goes back to the process-wide pool. */
    void setDicePool (std::shared_ptr<const DicePool> pool);

    /** Replaces the framework's shared generator the dice draws from (tests give a seeded one,
        since the shared one cannot be seeded); null goes back to the shared generator. */
    void setDiceRandom (juce::Random* source) noexcept { diceRandomOverride = source; }

    /** The name of the pool beat the last drawn lane came from; empty at first. */
    juce::String lastDiceBeatName;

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

    //==============================================================================
    // MIDI mapping files and MIDI file import. Message thread (loadMidiMapping also from the
    // constructor).

    /** Loads "<content folder>/Mappings/<name>.mapping" ("/" in the name selects sub-folders)
        into midiMapping, names the mapping `name` and notifies everything. A missing,
        unreadable or foreign file, or a name that leads outside the folder, changes nothing
        and notifies nobody; returns whether the mapping was loaded. */
    bool loadMidiMapping (const juce::String& name);

    /** Writes midiMapping to the mappings folder under `name` (made a legal library name inside
        the folder), after renaming the mapping to the saved name; notifies everything when
        written. A name without a legal leaf saves and changes nothing. Returns whether the file
        was written. */
    bool saveMidiMapping (const juce::String& name);

    /** Replaces one bar with the first bar of a Standard MIDI File (see MidiFileImporter), marks
        the beat modified and notifies pattern. False, with the pattern untouched, for a bar
        outside 0..7, no bytes, an unreadable or SMPTE-timed file, or no mapped note in the
        file's first bar. */
    bool importMidiToMeasure (const void* data, size_t size, int bar);

    juce::AudioProcessorValueTreeState parameters;

    /** The drum lane the editor shows details of (0..9). Saved with the plug-in state. */
    std::atomic<int32_t> selectedDrumLane { 0 };

    StreamingManager streamingManager;
    SampleManager sampleManager { &streamingManager };
    DevSettings devSettings;
    UserSettings userSettings;

    /** The editor's width as last saved with the plug-in state; -1 when none was saved. */
    std::atomic<int32_t> windowWidth { -1 };

    /** The open packs, in opening order. Shared with the sample manager and every sound made
        from them, so a reader lives as long as anything still reads from it. */
    std::vector<std::shared_ptr<SamplePackReader>> packReaders;

    std::atomic<bool> loadingInProgress { false };

    /** The loaded samples' memory in MiB as the editor last measured it (it refreshes the figure
        about once a second while nothing loads). */
    std::atomic<float> sampleMemoryMB { 0.0f };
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

    MidiMapping midiMapping;

    juce::String kitName, beatName;
    juce::File kitFile, beatFile;
    std::atomic<bool> kitModified { false }, beatModified { false };
    juce::String kitRef[PatternStore::numLanes];

    /** Guards kitName, beatName, kitFile, beatFile, kitRef, patternSnapshot and currentPage
        between the message thread, "VORN Load" and the host's state calls. */
    juce::CriticalSection snapshotLock;
    BeatSnapshot patternSnapshot;

    /** Set while a kit, beat or stored state is being applied: the editor then leaves the
        sound design values and the modified flags alone. Written by the loading thread, read by
        the editor. */
    std::atomic<bool> applyingPreset { false };

    LanePattern patterns[PatternStore::numBars][PatternStore::numLanes];
    LanePattern barClipboard[PatternStore::numLanes];
    /** False until the editor's bar copy first filled barClipboard. Message thread. */
    bool barClipboardFilled = false;

    RelaxedAtomic<int> currentStep { 0 }, playingBar { 0 };

    double sampleRate = 44100.0;
    RelaxedAtomic<double> playPosition { 0.0 }, patternLength { 0.0 };

    RelaxedAtomic<int> timeSigNumerator { 4 }, timeSigDenominator { 4 };
    double barStartPpq = 0.0;
    bool barStartPpqValid = false;
    bool holdPosition = false;

    PatternField<int32_t, SwingDivisionLimits> swingDivision;
    PatternField<float, PlaybackSpeedLimits> playbackSpeed;

    std::atomic<int32_t> laneStepType[PatternStore::numLanes] {};

    // Editor switches saved with the plug-in state.
    std::atomic<bool> soundDesignLocked { false }, kitLocked { false }, micLinkEnabled { false };

    /** Per lane, bit step * 4 + substep: the hit was collected in this pass through the bar. */
    uint64_t triggeredMasks[PatternStore::numLanes] {};

    /** A one-shot window before the play position, consumed by the next collectTriggers;
        negative when the host repeated samples whose hits have already played. */
    double lookback = 0.0;

    /** The current block's hits; its capacity is reserved once and never grows. */
    StepSequencer::TriggerList pendingTriggers;

    //==============================================================================
    // Audio callback state. Written by the audio thread; the editor reads the relaxed and
    // atomic ones for display and sends requests through queuedBar, stopRequested,
    // midiLearnSlot, syncMode, freeBpm, the UI trigger queue and requestVoiceRelease.

    std::atomic<bool> audioEnabled { true };
    std::atomic<int32_t> midiLearnSlot { -1 };
    std::atomic<bool> midiLearnCompleted { false };

    RelaxedAtomic<int> currentBar { 0 };

    /** The editor page shown ("home" or the mapping page). Written under snapshotLock, which
        the plug-in state also takes to read it from whatever thread the host asks on. */
    juce::String currentPage { "home" };
    RelaxedAtomic<bool> isPlaying { false };
    int32_t heldBars[maxHeldBars] {};
    int32_t numHeldBars = 0;
    bool sustainLatch = false;
    int32_t latchedBars[maxHeldBars] {};
    int32_t numLatchedBars = 0;

    double lastHostPpq = -1.0;
    double expectedPosition = -1.0;
    double gridOffset = 0.0;          // host quarter notes of a bar start of the playing bar, modulo gridBarLength
    double gridBarLength = 0.0;       // the bar length in quarter notes gridOffset was measured for
    double gridHostBarStart = 0.0;    // the host's last bar start when gridOffset was last in use
    bool gridHostBarStartValid = false;
    bool gridStartedThisBlock = false; // a bar started on the grid in this block: its position stands
    bool snapPending = false;
    double snapTargetPpq = 0.0;
    int32_t snapBar = -1;
    std::atomic<bool> hostPlaying { false };

    /** The host's position for every block, also where its play head reports one only now and
        then; forgotten when the play head or the rate changes. */
    HostTimeline hostTimeline;
    const juce::AudioPlayHead* hostTimelineHead = nullptr;

    /** System milliseconds of the previous callback, 0 before the first. */
    juce::uint32 lastCallbackTime = 0;

    RelaxedAtomic<float> modwheel { 0.0f }, pitchwheel { 0.0f };
    std::atomic<bool> pitchActive { false };
    std::atomic<bool> sustainHeld { false };

    VoiceSlot voiceSlots[numVoiceSlots];

    float voiceScratch[2][maxSliceLength] {};
    float envelopeScratch[maxSliceLength] {};
    /** The slice's reverb send from the lanes on the main bus, samples from index 0. */
    float reverbSend[2][maxSliceLength] {};
    float reverbWet[2][maxSliceLength] {}; // the reverb's output for the slice
    float laneBuffers[2][PatternStore::numLanes][maxSliceLength] {};

    LaneEQ laneEQ[PatternStore::numLanes];
    LaneGainSmoothers laneGainSmoothers[PatternStore::numLanes];
    LaneTransientShaper laneShapers[PatternStore::numLanes];

    std::atomic<int32_t> queuedBar { -1 };
    std::atomic<bool> stopRequested { false };
    UiTriggerQueue uiTriggerQueue;

    /** Per lane: 0 the main bus, n = 1..9 auxiliary bus n. */
    std::atomic<int32_t> outputRouting[PatternStore::numLanes] {};

    StateNotifier stateListeners;

    /** Notes 0..63 in word 0, 64..127 in word 1, bit = note mod 64. */
    std::atomic<uint64_t> noteOnMask[2] {}, noteOffMask[2] {};
    std::atomic<int32_t> lastMidiActivityTime { 0 };
    std::atomic<float> freeBpm { 120.0f };
    std::atomic<double> hostBpm { 120.0 };

    /** Whether the editor's keyboard drawer is open; starts from the user settings. */
    std::atomic<bool> keyboardVisible { true };

    //==============================================================================
    // Master chain. Written by the audio thread, apart from what prepareToPlay,
    // releaseResources and the impulse-response timer set.

    /** Every 50 ms, on the message thread, loads a newly chosen impulse response into the
        reverb slot the audio thread is not playing from and switches to it. */
    class IRLoaderTimer : public juce::Timer
    {
    public:
        explicit IRLoaderTimer (PluginProcessor& processor) : owner (processor) {}
        void timerCallback() override;

    private:
        PluginProcessor& owner;
    };

    /** Display values the editor polls: output peaks (decaying) and the limiter's smallest gain
        of the last block. */
    RelaxedAtomic<float> outputPeakLeft { 0.0f }, outputPeakRight { 0.0f }, limiterGainDisplay { 1.0f };

    /** The reverb's choices; an index is a value of reverbType. */
    const std::vector<ImpulseResponseInfo>& getImpulseResponses() const noexcept { return impulseResponses; }

    /** Index of the impulse response the reverb plays, -1 while none is loaded. Any thread. */
    int getCurrentImpulseResponse() const noexcept { return currentIrIndex.load(); }

    /** True while the reverb has a loaded impulse response to play. Any thread. */
    bool isImpulseResponseReady() const noexcept { return irReady.load(); }

private:
    /** One callback's transport values (see runTransport). */
    struct TransportBlock
    {
        int numSamples = 0;
        double bpm = 120.0;
        double ppq = 0.0;
        double barLengthPpq = 4.0;
        double samplesPerBeat = 0.0;
        bool changed = false;
    };

    /** Gap detection, host transport, bar requests, MIDI, the sequencer and auditions: decides
        which hits start in this block and calls trigger for each. */
    void runTransport (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void readHostPosition (TransportBlock& block);

    /** The transport's part of a bypassed block of numSamples: the host's report is read and
        the samples counted, and the callback is stamped as having come. */
    void followHostWhileBypassed (int numSamples);

    void updatePatternLength (const TransportBlock& block);
    void takeQueuedBar (const TransportBlock& block);
    void handleControllersAndBarNotes (const juce::MidiBuffer& midi, TransportBlock& block);
    void handleBarNoteOn (int bar, int samplePosition, TransportBlock& block);
    void handleBarNoteOff (int bar, TransportBlock& block);
    void serveSnap (TransportBlock& block);
    void runSequencer (const TransportBlock& block);
    void followHost (const TransportBlock& block);
    void playDrumNotes (const juce::MidiBuffer& midi, int numSamples);
    void playUiTriggers();
    void startBarOnGrid (int bar, double gridPpq, const TransportBlock& block);
    void startBarFree (int bar, double position);
    void switchBar (int bar);
    void clearTriggeredMasks() noexcept;

    /** Renders the voices of one slice of at most maxSliceLength samples into the lane
        buffers, runs the lane kernels and adds the lanes to their buses and the reverb send. */
    void renderSlice (juce::AudioBuffer<float>& buffer, int sliceStart, int sliceLength);

    void serveVoiceReleaseRequest() noexcept;
    void serveResetRequest() noexcept;
    std::atomic<bool> resetRequested { false };
    void publishActiveVoiceCount() noexcept;
    /** Marks every voice slot free at once (stop and reset), keeping the slots' references. */
    void silenceAllVoices() noexcept;

    /** Per lane and slice of the block, the block sample of the slice's latest hit, which the
        lane's transient shaper hears of when the slice renders; -1 for none. Slices past the
        last entry share it. */
    static constexpr int maxShaperHitSlices = 16;
    int32_t pendingShaperHits[PatternStore::numLanes][maxShaperHitSlices] {};
    std::atomic<bool> voiceReleaseRequested { false };
    std::atomic<int> activeVoiceCount { 0 };

    friend struct MasterChainTestAccess;

    // The master chain's macros and controls, read by the audio thread; null where the
    // parameter does not exist.
    struct MasterChainParameters
    {
        std::atomic<float>* masterVolume = nullptr;
        std::atomic<float>* distress = nullptr;
        std::atomic<float>* saturation = nullptr;
        std::atomic<float>* flanger = nullptr;
        std::atomic<float>* reverbType = nullptr;
    };

    /** The master chain on the main bus for one slice of at most maxSliceLength samples, fed
        by reverbSend (slice samples from index 0). Audio thread. */
    void processMasterChain (juce::AudioBuffer<float>& buffer, int sliceStart, int sliceLength);

    /** Steps of the master chain; see MasterChain.cpp. */
    void requestImpulseResponse() noexcept;
    void runReverb (juce::AudioBuffer<float>& main, int numSamples) noexcept;
    void applyMasterVolumeAndPan (juce::AudioBuffer<float>& main, int numSamples) noexcept;
    void updateMeters (const juce::AudioBuffer<float>& main, int numSamples) noexcept;

    /** Runs one engaged effect with its engage fade: while the fade ramps the effect's output is
        mixed with a dry copy, in pieces of dryBuffer's length. */
    template <typename Effect>
    void runWithEngageFade (juce::SmoothedValue<float>& fade, juce::AudioBuffer<float>& main, Effect&& effect) noexcept;

    /** prepareToPlay and releaseResources for the master chain's engines. */
    void prepareMasterChain (double rate, int maxBlockSize);
    void releaseMasterChain();

    /** Resets both convolvers of a slot and, for an index in the list, loads that impulse
        response into them at irSampleRate. The caller holds irLoadLock and the audio thread is
        not playing from the slot. */
    void loadImpulseResponse (int irIndex, int slot);

    /** The timer's work: loads a pending impulse response into the slot the audio thread has
        left and switches to it. Message thread; never waits for the lock. */
    void serveImpulseResponseRequest();

    /** Audio thread: claims the active convolver slot for this slice, or -1 when none is ready. */
    int claimActiveConvolver() noexcept;

    MasterChainParameters masterChainParameters;

    ChannelStripEngine distressStrip, saturationStrip;
    Flanger flanger;
    float lastFlangerMacro = -1.0f;

    enum EngageFade { saturationFade = 0, flangerFade, distressFade, reverbFade, numEngageFades };
    juce::SmoothedValue<float> engageFades[numEngageFades] { 1.0f, 1.0f, 1.0f, 1.0f };

    /** The main bus before an effect while its engage fade ramps; sized by prepareToPlay. */
    juce::AudioBuffer<float> dryBuffer;

    // Two reverb slots: the audio thread plays from activeConvolver while the timer loads the
    // other, then switches with one atomic store. convolverInUse marks the slot the audio thread
    // is inside, so a load never starts on a slot the audio thread has not left.
    std::unique_ptr<StereoConvolver> convolvers[2];
    std::atomic<int32_t> activeConvolver { 0 }, pendingIrIndex { -1 };
    std::atomic<bool> irLoading { false };
    std::atomic<bool> irReady { false };
    std::atomic<int32_t> currentIrIndex { -1 };
    std::atomic<bool> convolverInUse[2] { false, false };

    /** Samples since the reverb send was last non-zero; saturates at its initial value. */
    int32_t reverbSilenceCounter = reverbSilenceLimit;
    static constexpr int32_t reverbSilenceLimit = 117440512;

    std::vector<ImpulseResponseInfo> impulseResponses;

    // Serialises impulse-response loads, convolver resets and the timer's work; the audio thread
    // never takes it. Also guards irSampleRate, the rate loads resample to.
    std::mutex irLoadLock;
    double irSampleRate = 44100.0;

    IRLoaderTimer irLoaderTimer { *this };

    PeakLimiter limiter;

    float meterDecay = 0.9914f;

    /** The rate the engines were last prepared at (always usable, unlike a host's report). */
    double engineSampleRate = 44100.0;

    juce::SmoothedValue<float> masterVolumeSmoother { 1.0f }, masterPanSmoother { 0.0f };

    /** In the LV2 wrapper, every parameter's value is announced to the host once it is prepared
        (at instantiation) and after each restored state, and again once the host has run the
        processor since. Last, so it is gone first. */
    ParameterAnnouncer parameterAnnouncer { *this };

    /** The parameter's plain value, 0 when it does not exist. */
    float getPlainParameterValue (const juce::String& id) const;

    /** The current sound as a beat snapshot records it. */
    void captureSound (SoundSnapshot& sound) const;

    /** The variation each lane plays now. */
    juce::String getCurrentVariation (int lane) const;

    /** The playing bar's timing for this block. */
    BarTiming getBarTiming() const;

    LanePattern* findLane (int bar, int lane);
    Substep* findSubstep (int bar, int lane, int step, int substep);
    void fillParameterPointers();
    void installSampleManagerHooks();
    void startInitialPackLoad();
    void loadPacksJob (const juce::File& packFile);
    /** Offline rendering only: waits for the background job in progress (a pack, kit or beat
        load), then for the round-robin loader, each at most offlineLoadWaitMs. */
    void waitForLoadsOffline();
    void reloadSamplesJob (const juce::File& packFile);

    //==============================================================================
    // Applying kits and beats: the jobs and what they share with the state restore.

    /** Steps every asynchronous load starts with: progress 0, loadingInProgress, voices fade,
        then the job on a new "VORN Load" thread. */
    void startLoadJob (std::function<void()> job);

    /** "VORN Load": names the kit's lane variations and the kit, then loads the lanes one after
        another. `generation` is restoreGeneration when the load was asked for. */
    void loadKitJob (const juce::String& name, juce::uint32 generation);
    /** Sets kitName and kitFile for a kit about to load, under snapshotLock. */
    void showKitName (const juce::String& name);

    /** "VORN Load": the beat's kit, sound design, drum details and pattern, then the lanes'
        first round robins. `generation` is restoreGeneration when the load was asked for. */
    void loadBeatJob (const juce::File& file, std::shared_ptr<juce::XmlElement> beat, juce::uint32 generation);

    /** The start-up state without a default beat: every parameter at its default, the lanes'
        default pans and articulations, empty names. */
    void applyDefaultState();

    /** The ending steps of every kit and beat job, on every path. */
    void finishLoadJob();

    /** True when a job should give up between two lanes: the processor shuts down or the thread
        is asked to stop. */
    bool shouldStopApplying() const noexcept;

    /** True when a host restore came after a load that was asked for at `generation`. */
    bool isSupersededByRestore (juce::uint32 generation) const noexcept;

    /** Message thread, before a load shows the names it is about to apply: keeps the present
        names and flags for saves taken before the job applies. The caller holds stateLock. */
    void rememberNamesBeforeLoad();

    /** setStateInformation's work on a readable state. The caller holds applyLock and
        stateLock. */
    void applyRestoredState (const juce::ValueTree& state);

    /** Puts back what rememberNamesBeforeLoad kept, when a load that was superseded left its
        names shown. The caller holds stateLock. */
    void putBackNamesBeforeLoad();

    void setLoadProgress (float progress);

    /** The names, file and kit reference a beat gives the kit, the same for both beat loaders:
        `kitVariations` are the variations the kit file names (empty for lanes it leaves out). */
    void applyBeatKitNames (const juce::String& kitText, const juce::File& kitFile, bool kitReadable,
                            const juce::String (&kitVariations)[PatternStore::numLanes]);

    /** Held by a kit or beat job while it applies, and by setStateInformation for the whole
        restore, so the two never write the pattern, parameters and names at once. Never taken
        on the audio thread. */
    juce::CriticalSection applyLock;

    /** Raised by every restore of a readable state before it waits for applyLock. A kit or beat
        load records it when the editor asks for the load; its job compares it before it applies
        anything and between lanes. */
    std::atomic<juce::uint32> restoreGeneration { 0 };

    /** Held while a job or a restore changes what the plug-in state holds (parameters, pattern,
        swing, speed, names, flags, kit reference, lane variations), and by getStateInformation
        while it reads them, so a save holds one whole state. A job holds it only while it
        applies, not while it loads lanes (which changes nothing a save writes). Lock order:
        applyLock, stateLock, snapshotLock, the sample manager's lock; never taken on the audio
        thread. */
    juce::CriticalSection stateLock;

    /** The names and flags as they were before a kit or beat load showed its own on the message
        thread; set until the load's job applies (or a restore supersedes it). A save writes
        these meanwhile, since nothing else of the load has been applied yet. Guarded by
        stateLock. */
    struct NamesBeforeLoad
    {
        juce::String kitName, beatName;
        juce::File kitFile, beatFile;
        bool kitModified = false, beatModified = false;
    };
    std::optional<NamesBeforeLoad> namesBeforeLoad;

    /** Bit per lane: a job has named the lane's new variation but not loaded it yet. A restore
        that stopped the job loads such lanes under the names they show, so none is left
        without sounds. Guarded by applyLock. */
    juce::uint32 lanesAwaitingLoad = 0;

    /** Tests learn through this that getStateInformation has to wait for stateLock (called on
        the saving thread before it waits). */
    std::function<void()> stateSaveWaitObserver;

    /** Tests learn through this that the destructor, running off the message thread, is about
        to wait for the message thread's current callback (called on the destroying thread). */
    std::function<void()> destructionWaitObserver;

    void holdMessageThread();

    /** How long the destructor waits for the message thread before it goes on without holding it. */
    static constexpr int messageThreadHoldLimitMs = 5000;

    /** Tests watch the progress steps of a job through this (called on "VORN Load"). */
    std::function<void (float)> loadProgressObserver;

    juce::Random* diceRandomOverride = nullptr;

    /** The dice pool a test put in place of the shared one. */
    std::shared_ptr<const DicePool> dicePoolOverride;

    /** Keeps the process-wide parsed dice pool alive while this processor exists. */
    std::shared_ptr<class SharedDicePool> sharedDicePool;

    /** Copied into the message each job posts, so the message never reaches a processor that
        has been destroyed meanwhile. Made on the constructing thread. */
    juce::WeakReference<PluginProcessor> selfReference;

    friend struct LoadJobTestAccess;
    friend struct ListenerGateTestAccess;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginProcessor)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
