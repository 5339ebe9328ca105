// The display refresh: every 33 ms the editor reads what the processor publishes and rewrites
// the elements whose content changed.

#include "editor/PluginEditor.h"

#include "editor/EditorMath.h"
#include "platform/Platform.h"
#include "ui/LevelMeter.h"
#include "ui/LoadingBar.h"
#include "ui/PianoKeyboard.h"
#include "ui/StepLane.h"

namespace
{
// At the 33 ms timer period, 30 ticks refresh the memory figure about once a second.
constexpr int memoryRefreshTicks = 30;

/** MIDI activity lights the indicator for this long after the last event. */
constexpr juce::uint32 midiIndicatorMs = 100;

// 76 of 255 is roughly 30% opacity, used for muted lanes and their tabs.
constexpr float mutedLaneAlpha = 76.0f / 255.0f;

// Both setters write and redraw only on a real change, so calling them every tick costs little
// while the display is steady.
void setTextIfChanged (FigmaElement* element, const juce::String& text)
{
    if (element != nullptr && element->textContent != text)
    {
        element->textContent = text;
        element->repaint();
    }
}

void setOnIfChanged (FigmaElement* element, bool on)
{
    if (element != nullptr && element->isOn != on)
    {
        element->isOn = on;
        element->updateFrame();
    }
}

/** Components keep their alpha in 8 bits: compare at that precision, or every pass would
    set (and repaint) it again. */
void setAlphaIfChanged (juce::Component* component, float alpha)
{
    // The tolerance is half an 8-bit step. For example, 0.35 stored as 89/255 reads back as about
    // 0.349, within 0.00196 of 0.35, so it is not set again.
    if (component != nullptr && std::abs (component->getAlpha() - alpha) > 0.5f / 255.0f)
        component->setAlpha (alpha);
}

/** The name after the last "/" (the whole name when it has none). */
juce::String leafName (const juce::String& libraryName)
{
    return libraryName.fromLastOccurrenceOf ("/", false, false);
}

// The 128-bit note mask is held in two 64-bit words: note 70 is bit 6 of words[1]. Negative notes
// and notes above 127 report false.
bool isNoteSet (const uint64_t words[2], int note) noexcept
{
    return note >= 0 && note < 128 && (words[note >> 6] & (uint64_t { 1 } << (note & 63))) != 0;
}
} // namespace

void PluginEditor::timerCallback()
{
    // Parameter changes are picked up even before the renderer exists; everything after this needs
    // it.
    pickUpParameterChanges();

    if (renderer == nullptr)
        return;

    updateDisplays();

    if (++timerTicks >= memoryRefreshTicks)
    {
        timerTicks = 0;

        // The figure is skipped while any load or the round-robin loader is running, so the
        // previous value stays shown until a later tick. Bytes divided by 1048576 give MB.
        if (! processorRef.loadingInProgress.load() && ! processorRef.sampleManager.isRoundRobinLoaderRunning())
            processorRef.sampleMemoryMB.store ((float) ((double) processorRef.sampleManager.getLoadedBytes() / 1048576.0));
    }
}

// Shows the parameter's current value only while the mouse is held on its knob and shows the idle
// caption otherwise. The normalised 0..1 value is converted to the parameter's real range before
// formatting.
void PluginEditor::updateReadout (const juce::String& readoutElement, const juce::String& knobElement,
                                  const juce::String& parameterId, const juce::String& idleCaption, ReadoutFormat format)
{
    auto* element = renderer->getElement (readoutElement);
    auto* parameter = processorRef.parameters.getParameter (parameterId);

    if (element == nullptr || parameter == nullptr)
        return;

    auto* slider = renderer->getSlider (knobElement);
    const bool held = slider != nullptr && Platform::isMouseButtonDownOn (*slider);
    const auto text = held ? formatReadout (format, parameter->convertFrom0to1 (parameter->getValue())) : idleCaption;

    setTextIfChanged (element, text);
}

void PluginEditor::updateDisplays()
{
    if (renderer == nullptr)
        return;

    auto& r = *renderer;
    auto& p = processorRef;

    // 1-2. Readouts.
    for (const auto& readout : MASTER_READOUTS)
        updateReadout (readout.readoutElement, readout.knobElement, readout.parameter, readout.idleCaption, readout.format);

    // Drum detail parameters are per lane: the selected lane, clamped to 0..numLanes-1, is
    // appended to each parameter id, so lane 2 reads the id followed by "2".
    const auto laneSuffix = juce::String (juce::jlimit (0, numLanes - 1, selectedLane));

    for (const auto& readout : DrumDetailReadout)
        updateReadout (readout.readoutElement, readout.knobElement, readout.parameter + laneSuffix, readout.idleCaption,
                       readout.format);

    // 3-5. Voices, memory, swing division.
    setTextIfChanged (r.getElement ("num_voices"), juce::String (p.getActiveVoiceCount()));
    // The stored float is truncated to whole megabytes.
    setTextIfChanged (r.getElement ("mem"), juce::String ((int) p.sampleMemoryMB.load()) + " MB");
    setTextIfChanged (r.getElement ("swing_menu"), swingDivisionLabelFor (p.swingDivision.get()));

    // 6-7. Speed, sync and link toggles.
    const float speed = p.playbackSpeed.get();

    // Speeds match within 0.01, so a speed that is not bit-exact still lights its button.
    for (const auto& button : PLAYBACK_SPEED_BUTTONS)
        setOnIfChanged (r.getElement (button.element), std::abs (speed - button.speed) < 0.01f);

    const bool sync = p.syncMode.load();
    setOnIfChanged (r.getElement ("tempo_sync"), sync);
    setOnIfChanged (r.getElement ("link"), p.micLinkEnabled.load());

    // 8. Tempo.
    if (auto* bpm = r.getElement ("bpm"))
    {
        // In sync mode the tempo is dimmed to 0.35 alpha. The text is left alone while the inline
        // BPM editor is open, so typing is not overwritten.
        setAlphaIfChanged (bpm, sync ? 0.35f : 1.0f);

        if (bpmEditor == nullptr || ! bpmEditor->isVisible())
            setTextIfChanged (bpm, juce::String (roundHalfToEven (p.hostBpm.load())) + " bpm");
    }

    // 9-10. Play state and MIDI activity.
    setOnIfChanged (r.getElement ("play"), p.isPlaying.get());

    if (auto* indicator = r.getElement ("midi_indicator"))
    {
        // Unsigned subtraction keeps the elapsed time correct across a wrap of the millisecond
        // counter. Frame 1 is shown for 100 ms after the last MIDI event.
        const auto elapsed = Platform::getMillisecondCounter() - (juce::uint32) p.lastMidiActivityTime.load();
        const int lit = elapsed < midiIndicatorMs ? 1 : 0;

        if (indicator->currentFrame != lit)
            indicator->setFrame (lit);
    }

    // 11-12. Bar.
    const int bar = p.currentBar.get();

    // Lane rows are rebuilt only when the bar changes, while the bar buttons below are checked
    // every tick; a bar outside 0..numBars-1 lights no button.
    if (bar != lastShownBar)
    {
        lastShownBar = bar;

        for (int lane = 0; lane < numLanes; ++lane)
            refreshLaneRow (lane);
    }

    for (int k = 0; k < PatternStore::numBars; ++k)
        setOnIfChanged (r.getElement ("btn_bar" + juce::String (k + 1)), bar == k);

    // 13-15. Names.
    {
        juce::String kitName, beatName;
        {
            const juce::ScopedLock lock (p.snapshotLock);
            kitName = p.kitName;
            beatName = p.beatName;
        }

        // Only the part after the last slash is shown, and " *" marks a modified kit or beat.
        setTextIfChanged (r.getElement ("kit_selection"), leafName (kitName) + (p.kitModified.load() ? " *" : ""));
        setTextIfChanged (r.getElement ("beat_selection"), leafName (beatName) + (p.beatModified.load() ? " *" : ""));
    }

    setTextIfChanged (r.getElement ("select_drum"),
                      p.getSampleDisplayName (p.sampleManager.getLaneVariationName (juce::jlimit (0, numLanes - 1, selectedLane))));

    for (int lane = 0; lane < numLanes; ++lane)
        setTextIfChanged (r.getElement ("lane" + juce::String (lane) + "_name"), LANE_DISPLAY_NAMES[lane]);

    // 16-17. Wheels.
    if (auto* pitch = r.getSlider ("pitchwheel"); pitch != nullptr && ! Platform::isMouseButtonDownOn (*pitch))
    {
        // While the pitch wheel is active, the slider follows the processor's value; once
        // inactive, the shared value is reset to zero and the slider centred. Neither happens
        // while the user holds the slider, and dontSendNotification keeps these writes from
        // reaching slider listeners.
        if (p.pitchActive.load())
        {
            const float bend = p.pitchwheel.get();

            if ((float) pitch->getValue() != bend)
                pitch->setValue (bend, juce::dontSendNotification);
        }
        else
        {
            if (std::abs (p.pitchwheel.get()) > 0.001f)
                p.pitchwheel.set (0.0f);

            if (pitch->getValue() != 0.0)
                pitch->setValue (0.0, juce::dontSendNotification);
        }
    }

    if (auto* mod = r.getSlider ("modwheel"); mod != nullptr && ! Platform::isMouseButtonDownOn (*mod))
    {
        const float value = p.modwheel.get();

        if ((float) mod->getValue() != value)
            mod->setValue (value, juce::dontSendNotification);
    }

    // 18. Play-heads.
    {
        // A fraction of -1 means stopped and clears the play-heads. A zero, negative or non-finite
        // length gives 0 instead, so the division never yields NaN or infinity.
        double fraction = -1.0;

        if (p.isPlaying.get())
        {
            const double length = p.patternLength.get();
            const double position = p.playPosition.get();
            fraction = length > 0.0 && std::isfinite (length) && std::isfinite (position) ? position / length : 0.0;
        }

        for (int lane = 0; lane < numLanes; ++lane)
            updatePlayHead (lane, fraction, bar);
    }

    // 19. Step-count sliders.
    for (int lane = 0; lane < numLanes; ++lane)
    {
        if (auto* slider = r.getSlider ("lane" + juce::String (lane) + "_numsteps"))
        {
            // An invalid bar shows 8 steps, matching the eight-step fallback in updatePlayHead.
            const int count = PatternStore::isValidBar (bar) ? p.getNumSteps (bar, lane) : 8;

            if ((int) slider->getValue() != count)
                slider->setValue (count, juce::dontSendNotification);
        }
    }

    // 20. Level meter.
    if (levelMeter != nullptr)
    {
        const float left = p.outputPeakLeft.get();
        const float right = p.outputPeakRight.get();
        const float gain = p.limiterGainDisplay.get();
        auto& m = *levelMeter;

        // Peak ballistics: a rising level is taken at once, while a falling one decays by 0.65 per
        // tick but never below the new peak. For example, shown 1.0 with new 0.2 gives 0.65, then
        // 0.4225. Gain reduction works the other way: a rise closes 35% of the gap per tick, and a
        // drop is taken at once.
        m.levelLeft = left >= m.levelLeft ? left : juce::jmax (m.levelLeft * 0.65f, left);
        m.levelRight = right >= m.levelRight ? right : juce::jmax (m.levelRight * 0.65f, right);
        m.gainReduction = gain > m.gainReduction ? m.gainReduction + (gain - m.gainReduction) * (1.0f - 0.65f) : gain;

        // A non-finite display value would stay stuck in the ballistics for good.
        for (auto* value : { &m.levelLeft, &m.levelRight })
            if (! std::isfinite (*value))
                *value = 0.0f;

        // A non-finite gain falls back to 1.0 rather than to 0.
        if (! std::isfinite (m.gainReduction))
            m.gainReduction = 1.0f;

        m.repaint();
    }

    // 21. Loading bar.
    if (loadingBar != nullptr)
    {
        // While loading, the bar shows the loader's progress. When loading has ended with the
        // shown progress strictly between 0 and 1, it is set to 1.0 for one tick; on a later tick,
        // with no load running, the progress is 0 and the bar hides.
        float progress = 0.0f;

        if (p.loadingInProgress.load())
            progress = p.sampleManager.loadProgress.load();
        else if (const auto shown = loadingBar->getProgress(); shown > 0.0f && shown < 1.0f)
            progress = 1.0f;

        loadingBar->setVisible (progress > 0.0f);
        loadingBar->setProgress (progress);
    }

    // 22. MIDI-mapping page.
    updateMappingPage();

    // 23. Mute dimming.
    for (int lane = 0; lane < numLanes; ++lane)
    {
        // A lane whose mute parameter is missing is skipped; a value above 0.5 dims both the lane
        // and its tab.
        auto* mute = p.parameters.getRawParameterValue ("mute_" + juce::String (lane));

        if (mute == nullptr)
            continue;

        const float alpha = mute->load() > 0.5f ? mutedLaneAlpha : 1.0f;
        setAlphaIfChanged (r.getElement ("lane" + juce::String (lane)), alpha);
        setAlphaIfChanged (r.getElement (LANE_TAB_ELEMENTS[lane]), alpha);
    }

    // 24. Keyboard highlights and note-driven lane selection.
    if (keyboard != nullptr)
    {
        // exchange(0) takes and clears the masks the processor publishes, so each note event is
        // handled here once. updateMappingPage, earlier in this pass, only reads them.
        uint64_t onBits[2], offBits[2];

        for (int w = 0; w < 2; ++w)
        {
            onBits[w] = p.noteOnMask[w].exchange (0);
            offBits[w] = p.noteOffMask[w].exchange (0);
        }

        bool changed = false;

        // Note-ons are applied before note-offs, so a note pressed and released within one tick
        // ends up released.
        for (int note = 0; note < 128; ++note)
            if (isNoteSet (onBits, note))
                changed |= keyboard->pressedNotes.insert (note).second;

        for (int note = 0; note < 128; ++note)
            if (isNoteSet (offBits, note))
                changed |= keyboard->pressedNotes.erase (note) > 0;

        if (changed)
            keyboard->repaint();

        // Played notes select a lane only when neither the internal transport nor the host is
        // playing and the home page is shown.
        if ((onBits[0] | onBits[1]) != 0 && ! p.isPlaying.get() && ! p.hostPlaying.load() && getCurrentPage() == "home")
            selectLaneFromNotes (onBits);
    }
}

// Maps the play fraction onto the lane's step count. With 16 steps and fraction 0.53, x = 8.48,
// giving step 8; with 4 substeps, the substep is trunc(0.48 * 4) = 1. A step of -1 clears the
// play-head.
void PluginEditor::updatePlayHead (int lane, double fraction, int bar)
{
    auto* stepLane = stepLanes[(size_t) lane].get();

    if (stepLane == nullptr)
        return;

    int step = -1, substep = -1;

    if (fraction >= 0.0)
    {
        if (PatternStore::isValidBar (bar))
        {
            const auto& pattern = processorRef.patterns[bar][lane];

            // Counts come from restored states and loaders: never trust them to divide by.
            const int n = juce::jlimit (1, LanePattern::maxSteps, pattern.numSteps.get());
            const double x = n * fraction;
            // fmod wraps a fraction of exactly 1.0, where x equals n, back to step 0.
            step = (int) std::fmod (std::trunc (x), (double) n);

            // The substep count is read for the current step and clamped to at least 1; a single
            // substep leaves substep at -1.
            const int numSubsteps = juce::jlimit (1, LanePattern::maxSubsteps, pattern.numSubsteps[step].get());

            if (numSubsteps >= 2)
                substep = juce::jmin ((int) std::trunc ((x - std::floor (x)) * numSubsteps), numSubsteps - 1);
        }
        else
        {
            // Invalid bars fall back to an eight-step grid with no substeps.
            step = (int) std::fmod (std::trunc (8.0 * fraction), 8.0);
        }
    }

    if (stepLane->playStep != step || stepLane->playSubstep != substep)
    {
        stepLane->playStep = step;
        stepLane->playSubstep = substep;
        stepLane->repaint();
    }
}

// Runs only while the mapping page is visible. It refreshes each slot's note name and learn
// button, then shades key pills by which mapped notes are held.
void PluginEditor::updateMappingPage()
{
    auto* page = renderer->getElement ("midi_mapping");

    if (page == nullptr || ! page->isVisible())
        return;

    auto& p = processorRef;
    const int learnSlot = p.midiLearnSlot.load();
    // The slot being learned is identified by its slot id, and each row compares against it to
    // decide whether it shows "Listening".
    const juce::String learnId = learnSlot >= 0 && learnSlot < MidiMapping::numSlots ? MappingSlotElements[learnSlot].slotId : "";

    for (const auto& row : MappingSlotElements)
    {
        const int slot = p.midiMapping.indexOfSlot (row.slotId);
        const int note = p.midiMapping.getNote (slot);
        auto* key = renderer->getElement (row.keyElement);

        // Slots with a negative note show "---"; otherwise the note name uses sharps and numbers
        // the octaves so that middle C is octave 3.
        setTextIfChanged (key, note < 0 ? juce::String ("---") : juce::MidiMessage::getMidiNoteName (note, true, true, 3));

        if (auto* learn = renderer->getElement (row.learnElement))
        {
            const bool listening = learnId == row.slotId;
            setTextIfChanged (learn, listening ? "Listening" : "Learn");
            // isOn is set directly without updateFrame. The frame is chosen here and clamped to
            // the element's frame count, so a single-frame element stays on frame 0.
            learn->isOn = listening;

            const int frame = juce::jlimit (0, juce::jmax (0, learn->numFrames - 1), listening ? 1 : 0);

            if (learn->currentFrame != frame)
                learn->setFrame (frame);
        }
    }

    setTextIfChanged (renderer->getElement ("mapping_selection"), p.midiMapping.getName());

    // exchange(false) consumes the completion flag, so the keyboard mapping is refreshed once per
    // finished learn.
    if (p.midiLearnCompleted.exchange (false))
        refreshKeyboardMapping();

    // heldNotes persists across ticks: new note-ons are added and note-offs removed. load is used
    // so the masks remain for step 24 later in this pass to take and clear.
    for (int w = 0; w < 2; ++w)
        heldNotes[w] = (heldNotes[w] | p.noteOnMask[w].load()) & ~p.noteOffMask[w].load();

    for (const auto& row : MappingSlotElements)
    {
        auto* key = renderer->getElement (row.keyElement);

        if (key == nullptr)
            continue;

        const int note = p.midiMapping.getNote (p.midiMapping.indexOfSlot (row.slotId));
        // A held note darkens its pill to 212 scaled by the renderer's brightness factor; an
        // unheld one stays at grey 212.
        const int grey = isNoteSet (heldNotes, note) ? (int) (renderer->keyPillBrightness * 212.0f) : 212;
        const auto colour = juce::Colour ((juce::uint8) grey, (juce::uint8) grey, (juce::uint8) grey, (juce::uint8) 255);

        if (key->bgColour != colour)
        {
            key->bgColour = colour;
            key->repaint();
        }
    }
}

// Selects the lane of the lowest played note that maps to a drum slot. For each note, the first
// slot holding it decides the lane, and notes mapping to no drum slot, to an out-of-range lane or
// to the current lane are skipped.
void PluginEditor::selectLaneFromNotes (const uint64_t onBits[2])
{
    for (int note = 0; note < 128; ++note)
    {
        if (! isNoteSet (onBits, note))
            continue;

        int lane = -1;

        for (int slot = 0; slot < MidiMapping::numDrumSlots; ++slot)
        {
            if (processorRef.midiMapping.getNote (slot) == note)
            {
                lane = processorRef.midiMapping.slots[slot].lane;
                break;
            }
        }

        if (lane < 0 || lane >= numLanes || lane == selectedLane)
            continue;

        showLane (lane);
        return;
    }
}
