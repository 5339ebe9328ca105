/*
 * Tests the editor's periodic display refresh and the readout text it formats. The first test
 * calls formatReadout directly on a table of values for each ReadoutFormat. The other tests set
 * processor fields or parameters, call tick to run one refresh, and then check element text,
 * alpha, frames, colours or component values. platform.buttonDownOn is the set of components that
 * the tests treat as held by the mouse, which switches readouts between idle captions and live
 * values and decides whether wheels are left alone. Fields such as kitName, beatName and
 * currentPage are written while snapshotLock is held.
 */
#include "EditorFixture.h"

#include "editor/ReadoutFormat.h"
#include "ui/LevelMeter.h"
#include "ui/LoadingBar.h"
#include "ui/PianoKeyboard.h"
#include "ui/StepLane.h"

TEST (ReadoutFormat, TurnsPlainValuesIntoText)
{
    // Expected text for silent values, shared by micDb and masterVolume.
    const juce::String minusInfinity (juce::CharPointer_UTF8 ("-\xe2\x88\x9e dB"));

    struct Case
    {
        ReadoutFormat format;
        float value;
        juce::String text;
    };

    // The table holds one expected text per value. eqDb scales by 12 (0.25 gives +3.0 dB, -0.5
    // gives -6.0 dB). Frequencies below 1 kHz show whole hertz, and higher ones show kilohertz
    // with one decimal. Semitones within 0.05 of zero show 0st with no sign or decimal. micDb
    // already shows the silent text at 0.0009, where 24 log10 would be about -73.1.
    const Case cases[] {
        // 24 log10 v: 0.5 -> -7.22, 1 -> 0, 2 -> +7.22.
        { ReadoutFormat::micDb, 0.5f, "-7.2 dB" },
        { ReadoutFormat::micDb, 1.0f, "0.0 dB" },
        { ReadoutFormat::micDb, 2.0f, "+7.2 dB" },
        { ReadoutFormat::micDb, 0.0009f, minusInfinity },
        { ReadoutFormat::micDb, 0.0f, minusInfinity },
        // Rounded v x 100, ties to even: -0.005 -> -0.5 -> 0.
        { ReadoutFormat::pan, -0.5f, "L 50%" },
        { ReadoutFormat::pan, 0.0f, "C" },
        { ReadoutFormat::pan, -0.004f, "C" },
        { ReadoutFormat::pan, 0.33f, "R 33%" },
        { ReadoutFormat::pan, 1.0f, "R 100%" },
        // v x 12 semitones: 0.002 -> 0.024 is under 0.05.
        { ReadoutFormat::semitones, 0.002f, "0st" },
        { ReadoutFormat::semitones, 0.5f, "+6.0st" },
        { ReadoutFormat::semitones, -1.0f, "-12.0st" },
        { ReadoutFormat::semitones, 0.01f, "+0.1st" },
        { ReadoutFormat::eqDb, 0.25f, "+3.0 dB" },
        { ReadoutFormat::eqDb, -0.5f, "-6.0 dB" },
        { ReadoutFormat::eqDb, 0.0f, "0.0 dB" },
        // 20 x 2^(9.965784 v): 0.1464 -> 55.0 Hz, 0.9484 -> 14.0 kHz, 0 -> 20 Hz, 1 -> 20.0 kHz.
        { ReadoutFormat::frequency, 0.1464f, "55 Hz" },
        { ReadoutFormat::frequency, 0.9484f, "14.0 kHz" },
        { ReadoutFormat::frequency, 0.0f, "20 Hz" },
        { ReadoutFormat::frequency, 1.0f, "20.0 kHz" },
        // (v - 0.5) x 200.
        { ReadoutFormat::bipolarPercent, 0.75f, "+50%" },
        { ReadoutFormat::bipolarPercent, 0.5f, "0%" },
        { ReadoutFormat::bipolarPercent, 0.0f, "-100%" },
        { ReadoutFormat::percent, 0.3f, "30%" },
        { ReadoutFormat::percent, 0.125f, "12%" }, // 12.5, ties to even
        { ReadoutFormat::percent, 1.0f, "100%" },
        // Master volume: above 0.5 linear (v - 0.5) x 24, below 20 log10 (2v)^2.
        { ReadoutFormat::masterVolume, 0.5f, "0.0 dB" },
        { ReadoutFormat::masterVolume, 1.0f, "+12.0 dB" },
        { ReadoutFormat::masterVolume, 0.25f, "-12.0 dB" }, // 40 log10 0.5 = -12.04
        { ReadoutFormat::masterVolume, 0.0f, minusInfinity },
        { ReadoutFormat::masterVolume, 0.501f, "0.0 dB" }, // 0.024 is under 0.05
    };

    for (const auto& c : cases)
        EXPECT_EQ (formatReadout (c.format, c.value), c.text) << "format " << (int) c.format << ", value " << c.value;

    // Values that are not numbers never give text that is not one.
    for (auto format : { ReadoutFormat::micDb, ReadoutFormat::pan, ReadoutFormat::frequency, ReadoutFormat::masterVolume })
    {
        // NaN and infinity are tried on a logarithmic format, pan, frequency and the piecewise
        // master volume.
        EXPECT_FALSE (formatReadout (format, std::numeric_limits<float>::quiet_NaN()).containsIgnoreCase ("nan"));
        EXPECT_FALSE (formatReadout (format, std::numeric_limits<float>::infinity()).containsIgnoreCase ("inf"));
    }
}

using DisplayRefresh = EditorFixture;

TEST_F (DisplayRefresh, ReadoutsShowTheValueOnlyWhileTheKnobIsHeld)
{
    // Selecting lane 3 and rebinding points the drum-detail knobs at the lane-3 parameters, so
    // pan_3 and tune_3 drive drum_pan and drum_tune.
    editor->selectedLane = 3;
    editor->rebindDrumKnobs();
    setParameter ("pan_3", -0.5f);
    setParameter ("tune_3", 0.5f);
    setParameter ("masterVolume", 1.0f);

    // With nothing held, each label shows its caption whatever the value.
    tick();
    EXPECT_EQ (element ("drum_pan_label").textContent, "PAN");
    EXPECT_EQ (element ("drum_tune_label").textContent, "TUNE");
    EXPECT_EQ (element ("master_vol_readout").textContent, "VOL");

    // Only drum_pan and master_vol are held, so drum_tune keeps its caption while the other two
    // show formatted values.
    platform.buttonDownOn = { slider ("drum_pan"), slider ("master_vol") };
    tick();
    EXPECT_EQ (element ("drum_pan_label").textContent, "L 50%");
    EXPECT_EQ (element ("drum_tune_label").textContent, "TUNE");
    EXPECT_EQ (element ("master_vol_readout").textContent, "+12.0 dB");

    // While the knob is held, its readout follows a value change on the next tick.
    setParameter ("pan_3", 0.0f);
    tick();
    EXPECT_EQ (element ("drum_pan_label").textContent, "C");

    platform.buttonDownOn.clear();
    tick();
    EXPECT_EQ (element ("drum_pan_label").textContent, "PAN");
    EXPECT_EQ (element ("master_vol_readout").textContent, "VOL");

    // Every drum readout shows its idle caption.
    for (const auto& readout : DrumDetailReadout)
        EXPECT_EQ (element (readout.readoutElement).textContent, readout.idleCaption);
}

TEST_F (DisplayRefresh, PlayHeadsFollowThePlayPosition)
{
    // One play position and the step and substep that every lane must show for it; -1 means that
    // play-head is hidden.
    struct Case
    {
        int numSteps;
        int substepsOfStep;
        int bar;
        double fraction;
        int step, substep;
    };

    // The last row expects the result of 8 steps with no substep play-head, so for bar 9 the
    // patterns[0] settings written below do not apply.
    const Case cases[] {
        // x = 4 x 0.3 = 1.2: step 1; 0.2 x 3 = 0.6: substep 0.
        { 4, 3, 0, 0.3, 1, 0 },
        // x = 4 x 0.45 = 1.8: step 1; 0.8 x 3 = 2.4: substep 2.
        { 4, 3, 0, 0.45, 1, 2 },
        // One substep: no substep play-head.
        { 4, 1, 0, 0.45, 1, -1 },
        // x = 16 x 0.99 = 15.84: step 15.
        { 16, 1, 0, 0.99, 15, -1 },
        // A position at or past the bar end wraps: 4 x 1.0 = 4 -> step 0.
        { 4, 1, 0, 1.0, 0, -1 },
        // Start of the bar.
        { 7, 2, 0, 0.0, 0, 0 },
        // A bar outside the store: trunc (8 x 0.3) mod 8 = 2.
        { 4, 3, 9, 0.3, 2, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.numSteps << " steps, fraction " << c.fraction << ", bar " << c.bar);

        // Every lane gets the same step count and per-step substep count, so all lanes must agree;
        // all 16 step slots are filled, whatever numSteps is.
        for (int lane = 0; lane < numLanes; ++lane)
        {
            processor->patterns[0][lane].numSteps = c.numSteps;

            for (int s = 0; s < 16; ++s)
                processor->patterns[0][lane].numSubsteps[s] = c.substepsOfStep;
        }

        processor->currentBar = c.bar;
        processor->isPlaying = true;
        // The bar fraction is playPosition / patternLength, so 96000 x 0.3 over 96000 gives 0.3.
        processor->patternLength = 96000.0;
        processor->playPosition = 96000.0 * c.fraction;
        tick();

        for (int lane = 0; lane < numLanes; ++lane)
        {
            EXPECT_EQ (editor->stepLanes[(size_t) lane]->playStep, c.step) << lane;
            EXPECT_EQ (editor->stepLanes[(size_t) lane]->playSubstep, c.substep) << lane;
        }
    }

    // No bar length yet: fraction 0.
    processor->currentBar = 0;
    processor->patternLength = 0.0;
    processor->playPosition = 5000.0;
    tick();
    EXPECT_EQ (editor->stepLanes[0]->playStep, 0);

    // Stopping clears every play-head on the next tick.
    processor->isPlaying = false;
    tick();

    for (auto& lane : editor->stepLanes)
    {
        EXPECT_EQ (lane->playStep, -1);
        EXPECT_EQ (lane->playSubstep, -1);
    }
}

TEST_F (DisplayRefresh, LoadingBarShowsAFinishedLoadForOneTick)
{
    // The bar starts hidden before any load.
    auto& bar = *editor->loadingBar;
    EXPECT_FALSE (bar.isVisible());

    processor->loadingInProgress = true;
    processor->sampleManager.loadProgress = 0.4f;
    tick();
    EXPECT_FLOAT_EQ (bar.getProgress(), 0.4f);
    EXPECT_TRUE (bar.isVisible());

    // The first tick after loading ends shows a full bar once; the next tick resets it to zero and
    // hides it.
    processor->loadingInProgress = false;
    tick();
    EXPECT_FLOAT_EQ (bar.getProgress(), 1.0f);

    tick();
    EXPECT_FLOAT_EQ (bar.getProgress(), 0.0f);
    EXPECT_FALSE (bar.isVisible());
}

TEST_F (DisplayRefresh, ReleasedPitchWheelSpringsBack)
{
    auto* pitch = slider ("pitchwheel");
    ASSERT_NE (pitch, nullptr);

    // A bend left over with no bend active is cleared and the wheel centred.
    processor->pitchActive = false;
    processor->pitchwheel = 0.3f;
    // The slider is set without a notification, so only the tick's reset can move it back.
    pitch->setValue (0.3, juce::dontSendNotification);
    tick();
    EXPECT_EQ (processor->pitchwheel.get(), 0.0f);
    EXPECT_EQ (pitch->getValue(), 0.0);

    // An active bend is shown.
    processor->pitchActive = true;
    processor->pitchwheel = -0.6f;
    tick();
    EXPECT_NEAR (pitch->getValue(), -0.6, 1e-6);

    // A wheel held by the mouse is left alone.
    platform.buttonDownOn = { pitch };
    // A new processor value while the wheel is held is not shown; the wheel keeps -0.6.
    processor->pitchwheel = 0.9f;
    tick();
    EXPECT_NEAR (pitch->getValue(), -0.6, 1e-6);
    platform.buttonDownOn.clear();

    // The mod wheel takes processor->modwheel on the tick.
    processor->modwheel = 0.7f;
    tick();
    EXPECT_NEAR (slider ("modwheel")->getValue(), 0.7, 1e-6);
}

TEST_F (DisplayRefresh, MeterPeaksFallAndGainRecoversByTheTickBallistics)
{
    auto& meter = *editor->levelMeter;

    processor->outputPeakLeft = 0.8f;
    processor->outputPeakRight = 0.2f;
    processor->limiterGainDisplay = 0.5f;
    tick();
    EXPECT_FLOAT_EQ (meter.levelLeft, 0.8f);
    EXPECT_FLOAT_EQ (meter.levelRight, 0.2f);
    EXPECT_FLOAT_EQ (meter.gainReduction, 0.5f); // drops at once

    // Levels jump straight up to a higher peak, but otherwise fall by a factor of 0.65 per tick.
    // Gain reduction recovers 35% of the gap to the new value each tick, so 0.5 becomes 0.675.
    processor->outputPeakLeft = 0.1f;
    processor->outputPeakRight = 0.5f;
    processor->limiterGainDisplay = 1.0f;
    tick();
    EXPECT_FLOAT_EQ (meter.levelLeft, 0.8f * 0.65f);
    EXPECT_FLOAT_EQ (meter.levelRight, 0.5f); // jumps up
    EXPECT_NEAR (meter.gainReduction, 0.5f + 0.5f * 0.35f, 1e-6f);

    tick();
    // 0.8 x 0.65 x 0.65 = 0.338 is still above the new 0.1 peak; the gain goes 0.675 + 0.325 x
    // 0.35 = 0.78875.
    EXPECT_FLOAT_EQ (meter.levelLeft, juce::jmax (0.8f * 0.65f * 0.65f, 0.1f));
    EXPECT_NEAR (meter.gainReduction, 0.675f + 0.325f * 0.35f, 1e-6f);

    // A broken display value does not stick.
    processor->outputPeakLeft = std::numeric_limits<float>::quiet_NaN();
    processor->limiterGainDisplay = std::numeric_limits<float>::infinity();
    tick();
    processor->outputPeakLeft = 0.0f;
    processor->limiterGainDisplay = 1.0f;
    // After a NaN peak and an infinite gain, one tick with finite values must leave the meter
    // finite.
    tick();
    EXPECT_TRUE (std::isfinite (meter.levelLeft));
    EXPECT_TRUE (std::isfinite (meter.gainReduction));
}

TEST_F (DisplayRefresh, DrumNotesSelectTheLaneOnlyOnTheHomePageWhileStopped)
{
    // The snare's key comes from the current MIDI mapping and must exist for the test to mean
    // anything.
    const int snareNote = processor->midiMapping.getNote (processor->midiMapping.indexOfSlot ("snare"));
    ASSERT_GE (snareNote, 0);

    // Beat-maker page: the note only lights its key.
    element ("beatmaker").onClick (&element ("beatmaker"), 1.0f);
    {
        const juce::ScopedLock lock (processor->snapshotLock);
        processor->currentPage = "beatmaker";
    }
    // On the beat-maker page the note lights its key on the keyboard but must not change the
    // selected lane.
    processor->markNoteOn (snareNote);
    tick();
    EXPECT_EQ (editor->selectedLane, 0);
    EXPECT_EQ (editor->keyboard->pressedNotes.count (snareNote), 1u);

    processor->markNoteOff (snareNote);
    tick();
    EXPECT_EQ (editor->keyboard->pressedNotes.count (snareNote), 0u);

    // Playing: no change either.
    {
        const juce::ScopedLock lock (processor->snapshotLock);
        processor->currentPage = "home";
    }
    // While playing on the home page the note must not select a lane either.
    processor->isPlaying = true;
    processor->markNoteOn (snareNote);
    tick();
    EXPECT_EQ (editor->selectedLane, 0);

    // Home page, stopped: the snare lane is selected and its knobs bound.
    processor->isPlaying = false;
    processor->markNoteOn (snareNote);
    tick();
    // The snare is lane 1: the tick must select it in the editor and in the processor, and move
    // the lit tab.
    EXPECT_EQ (editor->selectedLane, 1);
    EXPECT_EQ (processor->selectedDrumLane.load(), 1);
    EXPECT_TRUE (element ("snare_tab").isOn);
    EXPECT_FALSE (element ("kick_tab").isOn);
    // The drum_tune slider now drives tune_1's index, which shows the knobs were rebound to the
    // new lane.
    EXPECT_EQ (editor->getControlParameterIndex (*slider ("drum_tune")),
               processor->parameters.getParameter ("tune_1")->getParameterIndex());
}

TEST_F (DisplayRefresh, LabelsFollowTheProcessor)
{
    {
        const juce::ScopedLock lock (processor->snapshotLock);
        // Only the part after the slash is shown, with " *" added while kitModified is set:
        // "Rock/Big Room" shows as "Big Room *".
        processor->kitName = "Rock/Big Room";
        processor->beatName = "Funk 2";
    }
    processor->kitModified = true;
    processor->beatModified = false;
    processor->hostBpm = 97.5;
    // With syncMode set, the test expects tempo_sync lit and the bpm label dimmed to alpha 0.35.
    processor->syncMode = true;
    // currentBar is zero-based, so bar 6 lights btn_bar7.
    processor->currentBar = 6;
    processor->isPlaying = true;
    // Swing division 2 shows as 1/16, and speed 0.5 lights time_half.
    processor->swingDivision = 2;
    processor->playbackSpeed = 0.5f;
    // Muting lane 4 must dim its row and tom2_tab to alpha 76/255, while lane 3 stays fully
    // opaque.
    setParameter ("mute_4", 1.0f);
    tick();

    EXPECT_EQ (element ("kit_selection").textContent, "Big Room *");
    EXPECT_EQ (element ("beat_selection").textContent, "Funk 2");
    EXPECT_EQ (element ("bpm").textContent, "98 bpm"); // 97.5, ties to even
    EXPECT_NEAR (element ("bpm").getAlpha(), 0.35f, 0.003f);
    EXPECT_TRUE (element ("tempo_sync").isOn);
    EXPECT_TRUE (element ("btn_bar7").isOn);
    EXPECT_FALSE (element ("btn_bar1").isOn);
    EXPECT_TRUE (element ("play").isOn);
    EXPECT_EQ (element ("swing_menu").textContent, "1/16");
    EXPECT_TRUE (element ("time_half").isOn);
    EXPECT_EQ (element ("lane2_name").textContent, "HI HAT");
    EXPECT_EQ (element ("num_voices").textContent, "0");
    EXPECT_NEAR (element ("lane4").getAlpha(), 76.0f / 255.0f, 0.003f);
    EXPECT_NEAR (element ("tom2_tab").getAlpha(), 76.0f / 255.0f, 0.003f);
    EXPECT_FLOAT_EQ (element ("lane3").getAlpha(), 1.0f);

    // 96.5 also ties to even, so it shows 96, not 97.
    processor->hostBpm = 96.5;
    setParameter ("mute_4", 0.0f);
    tick();
    EXPECT_EQ (element ("bpm").textContent, "96 bpm");
    EXPECT_FLOAT_EQ (element ("lane4").getAlpha(), 1.0f);
}

TEST_F (DisplayRefresh, MidiIndicatorLightsFor100Milliseconds)
{
    auto& indicator = element ("midi_indicator");
    const auto now = platform.milliseconds.load();

    struct Case { juce::uint32 age; int frame; };

    // An age under 100 ms lights frame 1; 100 ms or more shows frame 0.
    for (const auto c : { Case { 0, 1 }, Case { 99, 1 }, Case { 100, 0 }, Case { 5000, 0 } })
    {
        // The millisecond counter is stored as a signed 32-bit copy, so the age has to be taken
        // modulo 2^32.
        processor->lastMidiActivityTime = (int32_t) (now - c.age);
        tick();
        EXPECT_EQ (indicator.currentFrame, c.frame) << c.age;
    }

    // The clock wraps: an event just before the wrap is still recent just after it.
    platform.milliseconds = 20;
    // 0xfffffff0 is 16 ms before the counter wraps to zero, so at 20 ms the age is 36 ms, inside
    // the 100 ms window.
    processor->lastMidiActivityTime = (int32_t) (juce::uint32) 0xfffffff0u;
    tick();
    EXPECT_EQ (indicator.currentFrame, 1);
}

TEST_F (DisplayRefresh, MemoryFigureRefreshesEveryThirtiethTickUnlessLoading)
{
    // The label shows the stored figure in whole megabytes; the 29 ticks fall short of the
    // refresh, so the figure is not recomputed.
    processor->sampleMemoryMB = 123.0f;
    tick (29);
    EXPECT_EQ (element ("mem").textContent, "123 MB");

    // The thirtieth tick recomputes the figure from the loaded bytes at 1048576 bytes per MB.
    tick();
    EXPECT_FLOAT_EQ (processor->sampleMemoryMB.load(),
                     (float) ((double) processor->sampleManager.getLoadedBytes() / 1048576.0));

    processor->sampleMemoryMB = 55.5f;
    // While loading, 30 ticks leave the stored 55.5 alone; it shows as 55, so the label drops the
    // fraction rather than rounding.
    processor->loadingInProgress = true;
    tick (30);
    EXPECT_FLOAT_EQ (processor->sampleMemoryMB.load(), 55.5f);
    EXPECT_EQ (element ("mem").textContent, "55 MB");
    processor->loadingInProgress = false;
}

TEST_F (DisplayRefresh, MappingPageShowsKeysLearnAndHeldNotes)
{
    auto& page = element ("midi_mapping");
    auto& mapping = processor->midiMapping;
    // Starts from the default keys, so the expected note names below hold.
    mapping.resetToDefaults();

    // Hidden: a finished learn waits for the page.
    processor->midiLearnCompleted = true;
    // With the page hidden, the completed-learn flag stays set for later.
    tick();
    EXPECT_TRUE (processor->midiLearnCompleted.load());

    page.setVisible (true);
    // A slot with no note (-1) shows as ---.
    mapping.slots[mapping.indexOfSlot ("perc3")].note = -1;
    // The snare slot is learning, so its button reads Listening, is lit and shows frame 1, while
    // the other learn buttons read Learn.
    processor->midiLearnSlot = mapping.indexOfSlot ("snare");
    tick();

    // With the page visible, the tick takes the completed-learn flag and clears it.
    EXPECT_FALSE (processor->midiLearnCompleted.load());
    EXPECT_EQ (element ("kick_key").textContent, "C1"); // 36, middle C (60) is C3
    EXPECT_EQ (element ("measure1_key").textContent, "C3");
    EXPECT_EQ (element ("tight_hat_key").textContent, "F#1"); // 42
    EXPECT_EQ (element ("perc3_key").textContent, "---");
    EXPECT_EQ (element ("snare_learn").textContent, "Listening");
    EXPECT_TRUE (element ("snare_learn").isOn);
    EXPECT_EQ (element ("snare_learn").currentFrame, 1);
    EXPECT_EQ (element ("kick_learn").textContent, "Learn");
    EXPECT_EQ (element ("ride_key_learn").textContent, "Learn");
    EXPECT_EQ (element ("mapping_selection").textContent, mapping.getName());

    // A held note darkens its pill by the theme's brightness until released.
    const auto grey = juce::Colour ((juce::uint8) 212, (juce::uint8) 212, (juce::uint8) 212);
    // The held colour is the 212 grey scaled by the renderer's keyPillBrightness and cut to a
    // byte.
    const auto held = (juce::uint8) (editor->renderer->keyPillBrightness * 212.0f);
    EXPECT_EQ (element ("kick_key").bgColour, grey);

    // 36 is the kick's default key, shown as C1 above.
    processor->markNoteOn (36);
    tick();
    EXPECT_EQ (element ("kick_key").bgColour, juce::Colour (held, held, held));

    processor->markNoteOff (36);
    tick();
    EXPECT_EQ (element ("kick_key").bgColour, grey);

    // -1 means no slot is learning, so the snare button returns to Learn and frame 0.
    processor->midiLearnSlot = -1;
    tick();
    EXPECT_EQ (element ("snare_learn").textContent, "Learn");
    EXPECT_EQ (element ("snare_learn").currentFrame, 0);
}
