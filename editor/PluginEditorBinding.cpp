// The binding walk: every design element the editor knows is connected to its parameter,
// processor value or action handler, and the widgets the design only reserves room for are made.

#include "editor/PluginEditor.h"

#include "ui/FilmstripSlider.h"
#include "ui/LevelMeter.h"
#include "ui/LoadingBar.h"
#include "ui/PianoKeyboard.h"
#include "ui/StepLane.h"

#include <map>
#include <set>

namespace
{
juce::String laneElement (int lane, const char* suffix)
{
    // For example, laneElement (3, "_reset") gives "lane3_reset".
    return "lane" + juce::String (lane) + suffix;
}

/** The element takes clicks itself; its children only when asked. */
void intercept (FigmaElement* element, bool self, bool children)
{
    if (element != nullptr)
        element->setInterceptsMouseClicks (self, children);
}

void setOn (FigmaElement* element, bool on)
{
    // A null element is ignored, so a design that lacks the element still wires. updateFrame shows
    // the frame that matches the new state.
    if (element != nullptr)
    {
        element->isOn = on;
        element->updateFrame();
    }
}

void setText (FigmaElement* element, const juce::String& text)
{
    // A repaint happens only when the text actually changes.
    if (element != nullptr && element->textContent != text)
    {
        element->textContent = text;
        element->repaint();
    }
}
} // namespace

// Nothing is bound unless both the slider and the parameter exist. The slider takes the
// parameter's range. An alt double click returns the default, mapped linearly from 0..1 into
// start..end: for example, a range of 0..100 with default 0.5 returns 50. The parameter index is
// recorded for getControlParameterIndex.
void PluginEditor::bindKnob (const juce::String& elementId, const juce::String& parameterId,
                             std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>>& attachments)
{
    auto* slider = renderer->getSlider (elementId);
    auto* parameter = processorRef.parameters.getParameter (parameterId);

    if (slider == nullptr || parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    slider->setRange (range.start, range.end, range.interval);
    slider->setDoubleClickReturnValue (true, range.start + (range.end - range.start) * parameter->getDefaultValue(),
                                       juce::ModifierKeys::altModifier);

    // The attachment keeps the slider and the parameter in step for as long as the vector holds
    // it.
    attachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processorRef.parameters,
                                                                                                   parameterId, *slider));
    knobParameterIndex[slider] = parameter->getParameterIndex();
}

void PluginEditor::bindClick (const juce::String& elementId, std::function<void()> action)
{
    auto* element = renderer->getElement (elementId);

    // Elements with fewer than two frames are left unwired. The action ignores the element and
    // value arguments that onClick passes.
    if (element == nullptr || element->numFrames < 2)
        return;

    element->isMomentary = true;
    element->onClick = [action = std::move (action)] (FigmaElement*, float) { action(); };
}

void PluginEditor::wireControls()
{
    // With no design loaded there is nothing to wire.
    if (renderer == nullptr)
        return;

    auto& r = *renderer;
    auto* self = this;

    if (auto* voices = r.getElement ("num_voices"))
    {
        voices->textContent = juce::String (processorRef.getActiveVoiceCount());
        voices->hasTextBox = false;
    }

    if (auto* mem = r.getElement ("mem"))
    {
        mem->textContent = juce::String ((int) processorRef.sampleMemoryMB.load()) + " MB";
        mem->hasTextBox = false;
    }

    // Every callback here captures the raw editor pointer. The callbacks live in the renderer's
    // elements, and the editor owns the renderer and deletes it in its destructor.
    r.onPageChanged = [self] (const juce::String& page) { self->pageChanged (page); };

    // The master attachments are cleared first, so calling wireControls again does not attach a
    // knob twice.
    masterKnobAttachments.clear();

    for (const auto& knob : MASTER_KNOBS)
        bindKnob (knob.element, knob.parameter, masterKnobAttachments);

    // This first binding uses selectedLane as it is now. The end of this method reads the lane
    // from the processor and binds again.
    rebindDrumKnobs();

    for (const auto& row : DRUM_DETAIL_KNOBS)
    {
        auto* knob = r.getElement (row.knob);
        auto* caption = r.getElement (row.caption);

        if (knob != nullptr && caption != nullptr)
        {
            // Each caption takes its knob's x and width and a height of 15, and keeps its own y.
            caption->setBounds (knob->getX(), caption->getY(), knob->getWidth(), 15);
            caption->hasTextBox = false;
        }
    }

    //==============================================================================
    // Single elements, lane tabs to drum_details_reset.

    for (int lane = 0; lane < numLanes; ++lane)
    {
        if (auto* tab = r.getElement (LANE_TAB_ELEMENTS[lane]))
        {
            tab->onClick = [self, lane] (FigmaElement*, float) { self->selectLane (lane); };
            tab->onDoubleClick = [self, lane] (FigmaElement*, const juce::MouseEvent&) { self->toggleLaneSolo (lane); };
        }
    }

    if (auto* link = r.getElement ("link"))
    {
        setOn (link, processorRef.micLinkEnabled.load());
        link->onClick = [self] (FigmaElement* e, float) { self->setMicLink (e != nullptr && e->isOn); };
    }

    if (auto* reverbMenu = r.getElement ("reverb_menu"))
    {
        // Menu elements take clicks themselves but not through their children, and open their menu
        // on mouse down.
        intercept (reverbMenu, true, false);
        reverbMenu->onMouseDown = [self] (FigmaElement*, const juce::MouseEvent&) { self->showReverbMenu(); };
    }

    if (auto* swingMenu = r.getElement ("swing_menu"))
    {
        intercept (swingMenu, true, false);
        setText (swingMenu, swingDivisionLabelFor (processorRef.swingDivision.get()));
        swingMenu->onMouseDown = [self] (FigmaElement*, const juce::MouseEvent&) { self->showSwingMenu(); };
    }

    if (auto* output = r.getElement ("output"))
    {
        intercept (output, true, false);
        output->onMouseDown = [self] (FigmaElement*, const juce::MouseEvent&) { self->showOutputMenu(); };
    }

    for (int lane = 0; lane < numLanes; ++lane)
    {
        if (auto* menu = r.getElement (laneElement (lane, "_param_menu")))
        {
            intercept (menu, true, false);
            // Each lane's value-kind menu starts with the label of that lane's current step type.
            setText (menu, valueKindLabelFor (processorRef.getLaneStepType (lane)));
            menu->onMouseDown = [self, lane] (FigmaElement*, const juce::MouseEvent&) { self->showValueKindMenu (lane); };
        }
    }

    if (auto* selectDrum = r.getElement ("select_drum"))
    {
        intercept (selectDrum, true, false);
        selectDrum->onMouseDown = [self] (FigmaElement*, const juce::MouseEvent&) { self->showVariationMenu(); };
    }

    // Here inc steps by -1 and dec by +1, the same as for kits and beats. mapping_inc further down
    // steps by +1.
    bindClick ("drum_inc", [self] { self->stepVariation (-1); });
    bindClick ("drum_dec", [self] { self->stepVariation (1); });

    if (auto* kitSelection = r.getElement ("kit_selection"))
    {
        intercept (kitSelection, true, false);
        kitSelection->onMouseDown = [self] (FigmaElement*, const juce::MouseEvent&) { self->showKitMenu(); };
    }

    bindClick ("kit_inc", [self] { self->stepKit (-1); });
    bindClick ("kit_dec", [self] { self->stepKit (1); });

    if (auto* beatSelection = r.getElement ("beat_selection"))
    {
        intercept (beatSelection, true, false);
        beatSelection->onMouseDown = [self] (FigmaElement*, const juce::MouseEvent&) { self->showBeatMenu(); };
    }

    bindClick ("beat_inc", [self] { self->stepBeat (-1); });
    bindClick ("beat_dec", [self] { self->stepBeat (1); });

    if (auto* options = r.getElement ("options"))
    {
        intercept (options, true, false);
        options->onMouseDown = [self] (FigmaElement*, const juce::MouseEvent&) { self->showOptionsMenu(); };
    }

    for (int i = 0; i < (int) std::size (PLAYBACK_SPEED_BUTTONS); ++i)
    {
        if (auto* button = r.getElement (PLAYBACK_SPEED_BUTTONS[i].element))
        {
            // A button lights when the processor's speed lies within 0.01 of the button's speed.
            setOn (button, std::abs (processorRef.playbackSpeed.get() - PLAYBACK_SPEED_BUTTONS[i].speed) < 0.01f);
            button->onClick = [self, i] (FigmaElement*, float) { self->speedClicked (i); };
        }
    }

    bindClick ("measure_clear", [self] { self->clearCurrentBar(); });
    bindClick ("measure_clear_all", [self] { self->clearAllBars(); });
    bindClick ("measure_copy", [self] { self->copyCurrentBar(); });
    bindClick ("measure_paste", [self] { self->pasteIntoCurrentBar(); });

    if (auto* midiDrag = r.getElement ("midi_drag"))
    {
        // Mouse down opens a drag gesture, and the drag that follows may export one MIDI file.
        midiDrag->isMomentary = true;
        midiDrag->onMouseDown = [self] (FigmaElement*, const juce::MouseEvent&) { self->beginMidiDragGesture(); };
        midiDrag->onMouseDrag = [self] (FigmaElement*, const juce::MouseEvent& e) { self->exportMidiDrag (e); };
    }

    bindKnob (SWING_KNOB.element, SWING_KNOB.parameter, masterKnobAttachments);

    for (int bar = 0; bar < PatternStore::numBars; ++bar)
    {
        // Button names count from 1 and bars from 0: btn_bar1 is bar 0.
        if (auto* button = r.getElement ("btn_bar" + juce::String (bar + 1)))
        {
            setOn (button, bar == processorRef.currentBar.get());
            button->onClick = [self, bar] (FigmaElement*, float) { self->barClicked (bar); };
        }
    }

    if (auto* play = r.getElement ("play"))
    {
        setOn (play, processorRef.isPlaying.get());
        play->onClick = [self] (FigmaElement*, float) { self->playClicked(); };
    }

    if (auto* sync = r.getElement ("tempo_sync"))
    {
        setOn (sync, processorRef.syncMode.load());
        sync->onClick = [self] (FigmaElement*, float) { self->tempoSyncClicked(); };
    }

    if (auto* bpm = r.getElement ("bpm"))
    {
        // In sync mode the BPM readout is dimmed to 35% opacity. It takes clicks itself and
        // through its children.
        bpm->setAlpha (processorRef.syncMode.load() ? 0.35f : 1.0f);
        intercept (bpm, true, true);
        bpm->onDoubleClick = [self] (FigmaElement*, const juce::MouseEvent& e) { self->bpmDoubleClicked (e); };
        bpm->onMouseDown = [self] (FigmaElement*, const juce::MouseEvent& e) { self->bpmMouseDown (e); };
        bpm->onMouseDrag = [self] (FigmaElement*, const juce::MouseEvent& e) { self->bpmMouseDrag (e); };
    }

    bindClick ("bpm_arrow_up", [self] { self->nudgeBpm (1); });
    bindClick ("bpm_arrow_down", [self] { self->nudgeBpm (-1); });
    bindClick ("reset", [self] { self->resetClicked(); });

    if (auto* drawerButton = r.getElement ("keyboard_drawer_btn"))
    {
        // The drawer's visibility follows keyboardVisible. The drawer is touched only when its
        // button exists.
        const bool visible = processorRef.keyboardVisible.load();
        setOn (drawerButton, visible);
        drawerButton->onClick = [self] (FigmaElement*, float) { self->toggleKeyboardDrawer(); };

        if (auto* drawer = r.getElement ("keyboard_drawer"))
            drawer->setVisible (visible);
    }

    if (auto* sdLock = r.getElement ("sd_lock"))
    {
        setOn (sdLock, processorRef.soundDesignLocked.load());
        sdLock->onClick = [self] (FigmaElement*, float) { self->toggleSoundDesignLock(); };
    }

    if (auto* kitLock = r.getElement ("kit_lock"))
    {
        setOn (kitLock, processorRef.kitLocked.load());
        kitLock->onClick = [self] (FigmaElement*, float) { self->toggleKitLock(); };
    }

    bindClick ("drum_details_reset", [self] { self->resetSelectedDrumDetails(); });

    //==============================================================================
    // The rest of the per-lane loop.

    for (int lane = 0; lane < numLanes; ++lane)
    {
        if (auto* slider = r.getSlider (laneElement (lane, "_numsteps")))
        {
            slider->setRange (1.0, 16.0, 1.0);
            slider->setDoubleClickReturnValue (true, 8.0, juce::ModifierKeys::altModifier);
            // The slider is filled from the current bar's step count without a notification, so
            // stepCountChanged does not fire during setup. An alt double click returns 8.
            slider->setValue (processorRef.getNumSteps (processorRef.currentBar.get(), lane), juce::dontSendNotification);
            slider->onValueChange = [self, lane, slider] { self->stepCountChanged (lane, *slider); };
        }

        // index is the slot in laneButtons: reset buttons use 0..9, dice buttons 10..19 and step
        // fill buttons 20..29. For example, lane 3 uses slots 3, 13 and 23.
        struct LaneButton
        {
            const char* suffix;
            int index;
            int action; // 1 reset, 2 dice, 0 step fill
        };

        for (const auto& b : { LaneButton { "_reset", lane, 1 }, LaneButton { "_stepfill", 20 + lane, 0 },
                               LaneButton { "_dice", 10 + lane, 2 } })
        {
            auto* button = r.getElement (laneElement (lane, b.suffix));

            // A button with fewer than two frames is skipped, and its laneButtons slot stays null.
            if (button == nullptr || button->numFrames < 2)
                continue;

            button->isMomentary = true;
            laneButtons[(size_t) b.index] = button;

            if (b.action == 0)
            {
                button->onMouseDown = [self, lane] (FigmaElement*, const juce::MouseEvent&) { self->showStepFillMenu (lane); };
                continue;
            }

            const int action = b.action;
            // first is the offset of the same action's row in laneButtons, so a drag across lanes
            // sees only buttons of that action. The ten pointers are read at drag time, after
            // every lane has filled its slots.
            const int first = action == 1 ? 0 : 10;
            button->onMouseDown = [self, lane, action] (FigmaElement*, const juce::MouseEvent& e)
            { self->laneActionMouseDown (action, lane, e); };
            button->onMouseDrag = [self, first] (FigmaElement*, const juce::MouseEvent& e)
            { self->applyLaneActionByDrag (e, self->laneButtons.data() + first); };
            button->onMouseUp = [self] (FigmaElement*, const juce::MouseEvent&) { self->laneActionMouseUp(); };
        }

        bindClick (laneElement (lane, "_copy"), [self, lane] { self->copyLane (lane); });
        bindClick (laneElement (lane, "_paste"), [self, lane] { self->pasteLane (lane); });

        if (auto* name = r.getElement (laneElement (lane, "_name")))
        {
            intercept (name, true, true);
            name->onMouseDown = [self, lane] (FigmaElement*, const juce::MouseEvent& e) { self->laneNameMouseDown (lane, e); };
            name->onMouseDrag = [self] (FigmaElement*, const juce::MouseEvent& e) { self->laneNameMouseDrag (e); };
            name->onMouseUp = [self] (FigmaElement*, const juce::MouseEvent&) { self->laneNameMouseUp(); };
        }
    }

    //==============================================================================
    // Wheels.

    if (auto* pitch = r.getSlider ("pitchwheel"))
    {
        // The pitch wheel runs from -1 to 1 and returns to centre 0 on an alt double click. The
        // mod wheel runs from 0 to 1 and returns to 0.
        pitch->setRange (-1.0, 1.0);
        pitch->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
        pitch->setValue (processorRef.pitchwheel.get(), juce::dontSendNotification);
        pitch->onValueChange = [self, pitch] { self->pitchWheelMoved (pitch->getValue()); };
    }

    if (auto* mod = r.getSlider ("modwheel"))
    {
        mod->setRange (0.0, 1.0);
        mod->setDoubleClickReturnValue (true, 0.0, juce::ModifierKeys::altModifier);
        mod->setValue (processorRef.modwheel.get(), juce::dontSendNotification);
        mod->onValueChange = [self, mod] { self->modWheelMoved (mod->getValue()); };
    }

    //==============================================================================
    // Widgets.

    if (auto* keyboardElement = r.getElement ("keyboard"))
    {
        keyboard = std::make_unique<PianoKeyboard>();
        keyboard->setLabelTypeface (r.getTypeface ("Helvetica Neue LT Com", 700));
        // The keyboard fills its element and is placed inside it. Its note mapping is filled
        // before the note callbacks are attached.
        keyboard->setBounds (keyboardElement->getLocalBounds());
        refreshKeyboardMapping();
        keyboard->onNoteOn = [self] (int note, int velocity) { self->keyboardNoteOn (note, velocity); };
        keyboard->onNoteOff = [self] (int note) { self->keyboardNoteOff (note); };
        keyboardElement->addAndMakeVisible (*keyboard);
    }

    for (int lane = 0; lane < numLanes; ++lane)
    {
        auto* element = r.getElement (laneElement (lane, "_steps"));

        if (element == nullptr)
            continue;

        auto stepLane = std::make_unique<StepLane> (lane);
        stepLane->setBounds (0, 0, element->getWidth(), element->getHeight());
        stepLane->uiScale = r.uiScale;
        // The value kind is clamped to 0..3. Any kind except 0 draws bipolar.
        stepLane->valueKind = juce::jlimit (0, 3, processorRef.getLaneStepType (lane));
        stepLane->bipolar = stepLane->valueKind != 0;
        stepLane->repaint();
        // The lane must be stored before refreshLaneRow, which returns early for a null entry.
        stepLanes[(size_t) lane] = std::move (stepLane);
        refreshLaneRow (lane);

        auto& l = *stepLanes[(size_t) lane];
        l.onValueChanged = [self, lane] (int step, int substep, float value) { self->stepValueChanged (lane, step, substep, value); };
        l.onSubdivisionChanged = [self, lane] (int step, int count) { self->stepSubdivisionChanged (lane, step, count); };
        l.onArticulationChanged = [self, lane] (int step, int articulation) { self->stepArticulationChanged (lane, step, articulation); };
        l.onEditFinished = [self, lane] { self->stepEditFinished (lane); };
        // Audition passes the lane given by the step lane rather than the captured one.
        l.onAudition = [self] (int auditionLane, int step, int substep) { self->auditionStep (auditionLane, step, substep); };
        element->addAndMakeVisible (l);
    }

    if (auto* meterElement = r.getElement ("master_level"))
    {
        // The meter element's own background is made transparent so that only the meter shows.
        meterElement->bgColour = juce::Colour (0x00000000);
        levelMeter = std::make_unique<LevelMeter>();
        levelMeter->setBounds (0, 0, meterElement->getWidth(), meterElement->getHeight());
        meterElement->addAndMakeVisible (*levelMeter);
    }

    loadingBar = std::make_unique<LoadingBar>();
    // The loading bar is a strip 2 design units high across the top of the root. It stays hidden
    // until needed.
    loadingBar->setBounds (0, 0, r.designWidth, 2);
    r.root.addAndMakeVisible (*loadingBar);
    loadingBar->setVisible (false);

    // Both save dialogs start hidden.
    for (auto* dialog : { "save_beat_as_dialog", "save_kit_as_dialog" })
        if (auto* element = r.getElement (dialog))
            element->setVisible (false);

    //==============================================================================
    // Single elements, save_beat to my_quorvane.

    bindClick ("save_beat", [self] { self->commitSaveDialog (true); });
    bindClick ("save_kit", [self] { self->commitSaveDialog (false); });
    bindClick ("cancel_beat", [self] { self->hideSaveDialogs(); });
    bindClick ("cancel_kit", [self] { self->hideSaveDialogs(); });

    if (auto* mapping = r.getElement ("midi_mapping"))
    {
        intercept (mapping, true, true);
        mapping->hitTestCallback = [self] (int x, int y) { return self->mappingPageHitTest (x, y); };
    }

    for (const auto& slot : MappingSlotElements)
    {
        if (auto* learn = r.getElement (slot.learnElement))
        {
            // The slot ID is copied into a String that the lambda owns.
            const juce::String slotId (slot.slotId);
            learn->onClick = [self, slotId] (FigmaElement*, float) { self->learnClicked (slotId); };
        }
    }

    if (auto* mappingSelection = r.getElement ("mapping_selection"))
    {
        intercept (mappingSelection, true, true);
        mappingSelection->onMouseDown = [self] (FigmaElement*, const juce::MouseEvent&) { self->showMappingMenu(); };
    }

    bindClick ("mapping_inc", [self] { self->stepMapping (1); });
    bindClick ("mapping_dec", [self] { self->stepMapping (-1); });
    bindClick ("midi_mapping_close", [self] { self->closeMappingPage(); });
    bindClick ("save_mapping", [self] { self->commitMappingSave(); });
    bindClick ("cancel_mapping", [self] { self->hideMappingSaveDialog(); });

    if (auto* logo = r.getElement ("logo"))
    {
        intercept (logo, true, false);
        logo->onMouseDown = [self] (FigmaElement*, const juce::MouseEvent&) { self->showAbout(); };
    }

    if (auto* about = r.getElement ("about"))
    {
        intercept (about, true, true);
        about->onMouseDown = [self] (FigmaElement*, const juce::MouseEvent&) { self->hideAbout(); };
    }

    // The window takes clicks itself, so a press inside it does not land on about, whose mouse
    // down hides the page.
    intercept (r.getElement ("about_window"), true, true);
    bindClick ("about_close", [self] { self->hideAbout(); });

    if (auto* account = r.getElement ("my_quorvane"))
    {
        account->isMomentary = true;
        account->onClick = [self] (FigmaElement*, float) { self->openAccountPage(); };
    }

    //==============================================================================
    // Page, selected lane, tabs and output label from the processor.

    // Only the two pages can be shown again: any other stored name (an overlay, or whatever a
    // restored state holds) would hide both and leave the editor without a page.
    // Home is shown by default; showing it explicitly for an unknown name also stores "home".
    if (const auto storedPage = getCurrentPage(); storedPage == "beatmaker")
        r.showPage ("beatmaker");
    else if (storedPage != "home")
        r.showPage ("home");

    // The processor's stored lane is clamped to 0..numLanes - 1, and the drum-detail knobs are
    // bound again for it.
    selectedLane = juce::jlimit (0, numLanes - 1, (int) processorRef.selectedDrumLane.load());
    rebindDrumKnobs();

    // Only the selected lane's tab is shown as on.
    for (int lane = 0; lane < numLanes; ++lane)
        setOn (r.getElement (LANE_TAB_ELEMENTS[lane]), lane == selectedLane);

    setText (r.getElement ("output"), outputLabelFor (processorRef.outputRouting[(size_t) selectedLane].load()));
}

void PluginEditor::rebindDrumKnobs()
{
    if (renderer == nullptr)
        return;

    // Clearing the attachments detaches the sliders from the previous lane's parameters before the
    // new ones attach.
    laneKnobAttachments.clear();
    const auto lane = juce::String (juce::jlimit (0, numLanes - 1, selectedLane));

    for (const auto& row : DRUM_DETAIL_KNOBS)
    {
        auto* slider = renderer->getSlider (row.knob);

        // The old index entry is erased first. If the new parameter is missing,
        // getControlParameterIndex then reports no parameter, rather than the previous lane's.
        if (slider != nullptr)
            knobParameterIndex.erase (slider);

        // For example, prefix "punch_" with lane 2 binds "punch_2".
        bindKnob (row.knob, row.prefix + lane, laneKnobAttachments);
    }

    static constexpr const char* linkedPrefixes[3] = { "punch_", "grit_", "bloom_" };

    // The first three detail rows also get the linked-knob handler with indices 0..2. Each records
    // its parameter's current normalised value in lastLinkedValues.
    for (int k = 0; k < 3; ++k)
    {
        auto* slider = renderer->getSlider (DRUM_DETAIL_KNOBS[k].knob);

        if (slider == nullptr)
            continue;

        auto* self = this;
        // The attachment listens to the slider through its listener list, so this onValueChange
        // runs alongside it.
        slider->onValueChange = [self, k] { self->linkedKnobChanged (k); };

        if (auto* parameter = processorRef.parameters.getParameter (linkedPrefixes[k] + lane))
            lastLinkedValues[k] = parameter->getValue();
    }
}

void PluginEditor::refreshLaneRow (int lane)
{
    // Out-of-range lanes, and lanes without a widget, are ignored.
    if (lane < 0 || lane >= numLanes || stepLanes[(size_t) lane] == nullptr)
        return;

    auto& stepLane = *stepLanes[(size_t) lane];
    const int bar = processorRef.currentBar.get();

    static const LanePattern defaultPattern = []
    {
        LanePattern p;
        p.clear (0);
        return p;
    }();

    // An invalid current bar shows the cleared static pattern, which is built only once.
    const auto& pattern = PatternStore::isValidBar (bar) ? processorRef.patterns[bar][lane] : defaultPattern;

    // The step count is clamped to 1..16 and the subdivisions to 1..4.
    stepLane.numSteps = juce::jlimit (1, 16, pattern.numSteps.get());
    stepLane.valueKind = juce::jlimit (0, 3, processorRef.getLaneStepType (lane));
    stepLane.bipolar = stepLane.valueKind != 0;

    for (int s = 0; s < StepLane::maxSteps; ++s)
    {
        auto& step = stepLane.steps[(size_t) s];

        if (s >= stepLane.numSteps)
        {
            // Steps past the step count are reset to one empty substep.
            step.numSubsteps = 1;

            for (auto& substep : step.substeps)
                substep = {};

            continue;
        }

        step.numSubsteps = juce::jlimit (1, 4, pattern.numSubsteps[s].get());
        step.articulation = pattern.articulation[s].get();

        for (int j = 0; j < StepLane::maxSubsteps; ++j)
        {
            const auto& stored = pattern.substeps[s][j];
            const float values[4] = { stored.velocity.get(), stored.feel.get(), stored.spread.get(), stored.tune.get() };
            // The shown value follows valueKind: 0 velocity, 1 feel, 2 spread, 3 tune. Velocity is
            // always copied separately. For example, kind 2 shows spread.
            step.substeps[(size_t) j].value = values[stepLane.valueKind];
            step.substeps[(size_t) j].velocity = stored.velocity.get();
        }
    }

    stepLane.repaint();
}

void PluginEditor::refreshKeyboardMapping()
{
    if (keyboard == nullptr)
        return;

    std::set<int> drumNotes;
    std::map<int, int> barNotes;
    std::map<int, std::pair<int, int>> noteInfo;
    const auto& mapping = processorRef.midiMapping;

    for (int note = PianoKeyboard::lowestNote; note <= PianoKeyboard::highestNote; ++note)
    {
        bool isBarNote = false;

        // Bar slots are checked first, and only the first bar slot holding this note counts. When
        // its measure is 0 or more, the note marks that bar and the drum slots are not looked at.
        for (int slot = MidiMapping::numDrumSlots; slot < MidiMapping::numSlots; ++slot)
        {
            if (mapping.getNote (slot) != note)
                continue;

            if (const int bar = mapping.slots[slot].measure; bar >= 0)
            {
                barNotes[note] = bar;
                isBarNote = true;
            }

            // The loop stops at the first matching bar slot even when its measure is negative. The
            // note then falls through to the drum slots.
            break;
        }

        if (isBarNote)
            continue;

        for (int slot = 0; slot < MidiMapping::numDrumSlots; ++slot)
        {
            // The first drum slot holding this note supplies its lane and articulation. For
            // example, a note on both a bar slot with measure 2 and drum slot 0 becomes a bar note
            // for bar 2 only.
            if (mapping.getNote (slot) == note)
            {
                drumNotes.insert (note);
                noteInfo[note] = { mapping.slots[slot].lane, mapping.slots[slot].articulation };
                break;
            }
        }
    }

    // All three maps replace the keyboard's previous ones before the repaint.
    keyboard->setManualNotes (drumNotes);
    keyboard->setBarNotes (barNotes);
    keyboard->setNoteInfo (noteInfo);
    keyboard->repaint();
}
