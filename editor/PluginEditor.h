#pragma once

#include "editor/EditorTables.h"
#include "editor/LaneClipboard.h"
#include "editor/ReadoutFormat.h"
#include "processor/PluginProcessor.h"
#include "ui/DropdownMenu.h"
#include "ui/FigmaElement.h"
#include "ui/FigmaRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>
#include <unordered_map>
#include <vector>

class LevelMeter;
class LoadingBar;
class PianoKeyboard;
class StepLane;

/** The instrument's window content: the interface built from the embedded design data, bound
    to the processor's parameters and state and kept current by a 33 ms timer.

    One object per open editor, created by PluginProcessor::createEditor and deleted by the
    window that asked for it; the processor outlives it. Everything runs on the message thread
    except parameterChanged and stateChanged, which may be called on any thread and only set
    atomics and post to the message thread.

    The members are split into files by concern, each named after it:
    PluginEditor.cpp (construction, size, life cycle), PluginEditorBinding.cpp (the binding
    walk), PluginEditorDisplay.cpp (the display refresh), PluginEditorNotifications.cpp
    (parameter and state notifications), and the action handlers: PluginEditorBrowsing.cpp,
    PluginEditorDrumSound.cpp, PluginEditorLaneActions.cpp, PluginEditorStepEditing.cpp,
    PluginEditorTransport.cpp, PluginEditorOptions.cpp, PluginEditorMappingPage.cpp,
    PluginEditorKeyboard.cpp and PluginEditorDragAndDrop.cpp.
*/
class PluginEditor : public juce::AudioProcessorEditor,
                     public juce::FileDragAndDropTarget,
                     public juce::Timer,
                     public juce::AsyncUpdater,
                     public juce::AudioProcessorValueTreeState::Listener,
                     public PluginProcessor::StateListener
{
public:
    explicit PluginEditor (PluginProcessor& processor);
    ~PluginEditor() override;

    //==============================================================================
    // Component and editor (PluginEditor.cpp)
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    int getControlParameterIndex (juce::Component& component) override;

    /** Limits, aspect ratio and size for the keyboard drawer open (918 design units high) or
        closed (798). */
    void updateEditorSize (bool drawerOpen);

    /** The samples-missing alert; OK opens the samples folder chooser. */
    void checkForMissingSamples();

    /** Opens "Select Samples Folder" at the current samples folder; the result goes to
        samplesFolderChosen. */
    void showSamplesFolderPicker();

    /** Registers the factories of the ten "lane<i>_numsteps" step-count sliders. */
    void registerNumstepsFactories();

    /** Dismisses and deletes every menu still open over the editor (or over its window), so
        that none outlives it. */
    void closeOpenMenus();

    //==============================================================================
    // Drag and drop (PluginEditorDragAndDrop.cpp)
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    /** midi_drag's mouse down: the gesture that follows may make one export. */
    void beginMidiDragGesture();

    /** midi_drag's mouse drag: writes the current bar as a MIDI file and drags it out, once per
        gesture. */
    void exportMidiDrag (const juce::MouseEvent& event);

    /** Starts the external drag of pendingDragFile. */
    void performMidiDragDrop();
    /** The bar (0..7) whose bar button lies under a point in editor coordinates; -1 for none. */
    int barAtEditorPoint (int x, int y) const;

    //==============================================================================
    // Display refresh (PluginEditorDisplay.cpp)
    void timerCallback() override;
    void updateDisplays();

    /** One readout: the formatted value while a mouse button is down on the knob, else the
        idle caption. */
    void updateReadout (const juce::String& readoutElement, const juce::String& knobElement,
                        const juce::String& parameterId, const juce::String& idleCaption, ReadoutFormat format);

    //==============================================================================
    // Notifications (PluginEditorNotifications.cpp)
    void handleAsyncUpdate() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void stateChanged (int code) override;
    void handleStateMessage (int code);

    //==============================================================================
    // Binding (PluginEditorBinding.cpp)
    void wireControls();
    void bindKnob (const juce::String& elementId, const juce::String& parameterId,
                   std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>>& attachments);
    void bindClick (const juce::String& elementId, std::function<void()> action);
    void rebindDrumKnobs();
    void refreshLaneRow (int lane);
    void refreshKeyboardMapping();

    //==============================================================================
    // Kit and beat browsing (PluginEditorBrowsing.cpp)
    void showKitMenu();
    /** -1: the previous kit of the list (kit_inc), +1: the next (kit_dec); wraps. */
    void stepKit (int direction);
    void showBeatMenu();
    /** -1: the previous beat of the list (beat_inc), +1: the next (beat_dec); wraps. */
    void stepBeat (int direction);
    void toggleKitLock();
    void toggleSoundDesignLock();
    /** Category menu of library names; item ids are list index + 1. */
    static std::vector<DropdownMenu::Item> buildCategoryMenu (const juce::StringArray& names,
                                                             const juce::String& currentName);

    //==============================================================================
    // Drum sound and drum details (PluginEditorDrumSound.cpp)
    /** Lane tab click: unmutes every lane when this one is muted, then shows it. */
    void selectLane (int lane);
    /** Makes lane the selected one in the editor and the processor: drum-detail knobs, tabs
        and output label follow. */
    void showLane (int lane);
    /** The output label: the routing of the selected lane. Called whenever either changes. */
    void showSelectedLaneOutput();
    /** Lane tab double click: solo the lane, or undo the solo. */
    void toggleLaneSolo (int lane);
    void showVariationMenu();
    /** -1: the previous variation of the selected lane (drum_inc), +1: the next (drum_dec). */
    void stepVariation (int direction);
    void showOutputMenu();
    /** drum_details_reset. */
    void resetSelectedDrumDetails();
    /** link click, with the element's new on-state. */
    void setMicLink (bool enabled);
    /** Value change of drum_punch (0), drum_grit (1) or drum_bloom (2). */
    void linkedKnobChanged (int index);

    //==============================================================================
    // Lane actions and mute gestures (PluginEditorLaneActions.cpp)
    struct MuteDrag
    {
        bool dragging = false;
        bool paint = false;
        bool paintValue = false;
        int lastLane = -1;
    };

    struct LaneActionDrag
    {
        bool active = false;
        int action = 0;     // 0 none, 1 reset, 2 dice
        int lastLane = -1;
        float lastY = 0.0f; // screen y of the last pointer event
    };

    juce::RangedAudioParameter* getMuteParameter (int lane);
    void setLaneMuted (int lane, bool muted);
    /** action 1 reset, 2 dice. */
    void applyLaneAction (int action, int lane);
    void applyLaneActionByDrag (const juce::MouseEvent& event, FigmaElement* const buttons[10]);
    /** Mouse down on lane's reset (action 1) or dice (action 2) button. */
    void laneActionMouseDown (int action, int lane, const juce::MouseEvent& event);
    void laneActionMouseUp();
    void showStepFillMenu (int lane);
    void copyLane (int lane);
    void pasteLane (int lane);
    void laneNameMouseDown (int lane, const juce::MouseEvent& event);
    void laneNameMouseDrag (const juce::MouseEvent& event);
    void laneNameMouseUp();
    void showValueKindMenu (int lane);

    //==============================================================================
    // Step editing (PluginEditorStepEditing.cpp)
    void stepValueChanged (int lane, int step, int substep, float value);
    void stepSubdivisionChanged (int lane, int step, int numSubsteps);
    void stepArticulationChanged (int lane, int step, int articulation);
    void stepEditFinished (int lane);
    void auditionStep (int lane, int step, int substep);
    /** Value change of lane's step-count slider. */
    void stepCountChanged (int lane, juce::Slider& slider);

    //==============================================================================
    // Bars, transport and tempo (PluginEditorTransport.cpp)
    void barClicked (int bar);
    void playClicked();
    void clearCurrentBar();
    void clearAllBars();
    void copyCurrentBar();
    void pasteIntoCurrentBar();
    /** Index into PLAYBACK_SPEED_BUTTONS. */
    void speedClicked (int buttonIndex);
    void showSwingMenu();
    void tempoSyncClicked();
    void bpmDoubleClicked (const juce::MouseEvent& event);
    void bpmMouseDown (const juce::MouseEvent& event);
    void bpmMouseDrag (const juce::MouseEvent& event);
    /** bpm_arrow_up (+1) and bpm_arrow_down (-1). */
    void nudgeBpm (int delta);
    void resetClicked();
    void closeBpmEditor (bool commit);

    //==============================================================================
    // Options menu and save dialogs (PluginEditorOptions.cpp)
    void showOptionsMenu();
    void showSaveDialog (bool isBeat);
    void hideSaveDialogs();
    /** save_beat / save_kit click, or Return in the save field. */
    void commitSaveDialog (bool isBeat);
    /** The options menu's items; "Audio/MIDI Settings..." only in the standalone program. */
    std::vector<DropdownMenu::Item> buildOptionsMenu() const;
    /** What an options menu id does. */
    void applyOptionsMenuResult (int id);
    /** "Initialize": the "init" beat when the library has one, else everything reset in place. */
    void initialiseEverything();
    void resetSoundDesign();
    /** A copy of the beat under "Favorites/", leaving the current beat's name, file, reference
        and both modified flags alone. */
    void saveFavouriteBeat();
    /** The editor at factor times the design size (the drawer decides the design height). */
    void zoomTo (double factor);
    /** Saves the typed name as a beat or kit (blank names save nothing), then closes the dialogs. */
    void saveFromField (const juce::String& typed, bool asBeat);

    //==============================================================================
    // MIDI mapping page and learn (PluginEditorMappingPage.cpp)
    /** midi_mapping's hit test, in element coordinates. */
    bool mappingPageHitTest (int x, int y);
    void learnClicked (const juce::String& slotId);
    void showMappingMenu();
    /** +1: the next preset (mapping_inc), -1: the previous (mapping_dec); wraps. */
    void stepMapping (int direction);
    void closeMappingPage();
    void showMappingSaveDialog();
    void hideMappingSaveDialog();
    /** save_mapping click, or Return in the mapping save field. */
    void commitMappingSave();
    /** True for the built-in mapping (an empty name or "Default") and for a preset file
        marked factory; such presets cannot be saved over or deleted. */
    bool isFactoryMapping (const juce::String& name) const;
    /** The mapping menu for the preset list and the current name: presets with ids from 1,
        then the commands from s = presets + 1 (at least one preset row, "Default"). */
    std::vector<DropdownMenu::Item> buildMappingMenu (const juce::StringArray& names, const juce::String& current) const;
    /** What a mapping menu id does, for the list and name the menu was built from. */
    void applyMappingMenuResult (int id, const juce::StringArray& names, const juce::String& current);

    //==============================================================================
    // Keyboard, wheels and small commands (PluginEditorKeyboard.cpp)
    void keyboardNoteOn (int note, int velocity);
    void keyboardNoteOff (int note);
    void modWheelMoved (double value);
    void pitchWheelMoved (double value);
    void toggleKeyboardDrawer();
    void showReverbMenu();
    void showAbout();
    void hideAbout();
    void openAccountPage();
    /** FigmaRenderer::onPageChanged. */
    void pageChanged (const juce::String& page);
    /** The samples folder chooser's result (an empty File when cancelled). */
    void samplesFolderChosen (const juce::File& folder);
    /** After a MIDI drag-out: the editor's window to the front. */
    void bringWindowToFront();
    /** A reverb menu id: the room of index id - 1 as one change gesture of "reverbType". */
    void chooseReverb (int id);

    //==============================================================================
    // Members, in the order they are built.

    juce::ComponentBoundsConstrainer constrainer;
    std::atomic<bool> masterDirty { false }, laneDirty { false };
    std::atomic<int32_t> dirtyLanes { 0 };
    PluginProcessor& processorRef;
    bool initialised = false;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::String pendingDragFile;
    std::atomic<bool> dragGuard { false };
    bool midiDragGestureTried = false;
    int32_t timerTicks = 0;
    std::unique_ptr<FigmaRenderer> renderer;
    int32_t selectedLane = 0;
    int32_t lastShownBar = -1;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> masterKnobAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> laneKnobAttachments;
    std::unordered_map<juce::Component*, int> knobParameterIndex;
    bool linkGuard = false;
    float lastLinkedValues[3] {};
    std::unique_ptr<PianoKeyboard> keyboard;
    std::array<std::unique_ptr<StepLane>, numLanes> stepLanes;
    std::unique_ptr<LevelMeter> levelMeter;
    std::unique_ptr<LoadingBar> loadingBar;
    uint64_t heldNotes[2] {};
    std::unique_ptr<LaneClipboard> laneClipboard;
    MuteDrag muteDrag;
    LaneActionDrag laneActionDrag;
    std::array<FigmaElement*, 30> laneButtons {};
    std::unique_ptr<juce::XmlElement> stepfillBeat;
    std::unique_ptr<juce::TextEditor> bpmEditor;
    int32_t bpmDragStartY = 0;
    float bpmDragStartValue = 120.0f;
    bool saveDialogIsBeat = false;

    /** How often the change notifications recomputed the kit's and the beat's modified flags
        (diagnostics: a burst of automation should cost one recomputation). */
    int kitModifiedUpdates = 0, beatModifiedUpdates = 0;

    /** True when the processor runs inside the standalone program's wrapper. */
    bool isStandaloneWrapper() const noexcept;

    /** Where message boxes go (Platform::showOkCancelAlert, showWarning): null in the standalone
        (a window of their own), the editor itself in a plug-in. */
    juce::Component* alertParent() noexcept;

private:
    /** The thread that made the editor: the message thread. */
    const juce::Thread::ThreadID messageThreadId = juce::Thread::getCurrentThreadId();

    /** Display timer: starts the update for parameter changes marked on other threads. */
    void pickUpParameterChanges();

    /** The processor's currentPage, read under its lock. */
    juce::String getCurrentPage() const;

    /** Parameter IDs the editor listens to (every parameter with an ID). */
    juce::StringArray listenedParameterIds;

    /** A pass of updateDisplays' note-driven lane selection. */
    void selectLaneFromNotes (const uint64_t onBits[2]);

    /** The play-head of one step lane for the current tick. */
    void updatePlayHead (int lane, double fraction, int bar);

    /** The MIDI-mapping page part of updateDisplays. */
    void updateMappingPage();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditor)
};
