/*
 * Decides, for each audio block, what the sequencer plays and where it stands. runTransport fills
 * a TransportBlock with the host's tempo, position and bar length, then passes it through steps
 * that share the processor's playback state: isPlaying, the playing bar, playPosition, the held
 * and latched bar lists, the pending snap and the grid kept against the host's quarter notes. The
 * order is needed: the block must be read before anything uses its tempo or position, and the
 * pattern length is rescaled before a start is placed in it. A grid start flags
 * gridStartedThisBlock, which followHost reads in the same block and runSequencer then clears.
 */
#include "processor/PluginProcessor.h"

#include "processor/MidiEventView.h"

#include "platform/Platform.h"

// The first half of the audio callback: everything that decides what plays and when. Audio
// thread only; log lines are built only while a logger is installed.

namespace
{
// A realtime gap between callbacks longer than this is taken for a stalled device and stops
// playback.
constexpr juce::uint32 maxCallbackGapMs = 200;
// The grid that synced starts snap to, in quarter notes.
constexpr double sixteenth = 0.25;
constexpr int sustainController = 64;
constexpr int modWheelController = 1;

/** x modulo m in [0, m). */
double wrapPositive (double x, double m) noexcept
{
    // fmod keeps the sign of x, so a negative remainder is moved up by m: x = -0.5, m = 4 gives
    // 3.5. A tiny negative remainder can round to exactly m when m is added, which the last line
    // folds to 0.
    auto r = std::fmod (x, m);
    if (r < 0.0)
        r += m;
    return r < m ? r : 0.0;
}

// Callers build log strings only after this returns true, so nothing is formatted while no logger
// is installed.
bool isLogging() noexcept
{
    return juce::Logger::getCurrentLogger() != nullptr;
}

juce::String ppqText (double ppq)
{
    return juce::String (ppq, 3);
}

juce::String samplesText (double samples)
{
    return juce::String (samples, 1);
}
} // namespace

void PluginProcessor::runTransport (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    TransportBlock block;
    block.numSamples = buffer.getNumSamples();

    // The unsigned subtraction stays right across the 32-bit clock's wrap. A zero lastCallbackTime
    // means there is no earlier callback to compare with. Offline rendering is exempt because its
    // blocks may come slowly.
    const auto now = Platform::getMillisecondCounter();
    if (! isNonRealtime() && lastCallbackTime != 0 && now - lastCallbackTime > maxCallbackGapMs)
        stopPlayback();
    lastCallbackTime = now;

    // The editor compares this stamp against the same clock.
    if (! midi.isEmpty())
        lastMidiActivityTime.store ((int32_t) Platform::getMillisecondCounter());

    readHostPosition (block);
    updatePatternLength (block);
    takeQueuedBar (block);

    // exchange consumes a stop request exactly once and also drops latched bars and a pending
    // snap.
    if (stopRequested.exchange (false))
    {
        isPlaying = false;
        numLatchedBars = 0;
        snapPending = false;
    }

    serveResetRequest();

    // Handlers set block.changed and may set a snap that serveSnap can fire in this same block, so
    // serveSnap must come next.
    handleControllersAndBarNotes (midi, block);
    serveSnap (block);
    runSequencer (block);
    playDrumNotes (midi, block.numSamples);
    playUiTriggers();
}

// Only the host state is kept current (timeline, hostPlaying, hostBpm); the block itself is
// discarded.
void PluginProcessor::followHostWhileBypassed (int numSamples)
{
    // The host goes on calling: a later block is not taken for one after a stalled device.
    lastCallbackTime = Platform::getMillisecondCounter();

    TransportBlock block;
    block.numSamples = numSamples;
    readHostPosition (block);
}

void PluginProcessor::readHostPosition (TransportBlock& block)
{
    // Starts from the free tempo; in sync mode a usable host tempo replaces it.
    double bpm = freeBpm.load();
    const bool sync = syncMode.load();
    bool playing = false;

    auto* head = getPlayHead();
    // The timeline state belongs to one play head, so a different head (or none) starts it afresh.
    if (head != hostTimelineHead)
    {
        hostTimeline.reset();
        hostTimelineHead = head;
    }

    if (head != nullptr)
    {
        // With no position, playing stays false and the previous signature and bar start are kept.
        if (const auto position = hostTimeline.next (head->getPosition(), block.numSamples, sampleRate, bpm))
        {
            // Recording counts as playing.
            playing = position->getIsPlaying() || position->getIsRecording();

            if (sync)
            {
                // A host tempo that is not a finite positive number is ignored; any other is
                // held to the range of the free tempo.
                if (const auto hostTempo = position->getBpm(); hostTempo && *hostTempo > 0.0 && std::isfinite (*hostTempo))
                    bpm = juce::jlimit ((double) minFreeBpm, (double) maxFreeBpm, *hostTempo);

                const auto hostPpq = position->getPpqPosition();
                block.ppq = hostPpq && std::isfinite (*hostPpq) ? *hostPpq : 0.0;

                // A signature with a zero part keeps the previous one.
                if (const auto signature = position->getTimeSignature();
                    signature && signature->numerator > 0 && signature->denominator > 0)
                {
                    timeSigNumerator = signature->numerator;
                    timeSigDenominator = signature->denominator;
                }

                const auto barStart = position->getPpqPositionOfLastBarStart();
                // This flag tells startBarOnGrid and followHost whether barStartPpq can be used.
                barStartPpqValid = barStart && std::isfinite (*barStart);
                barStartPpq = barStartPpqValid ? *barStart : 0.0;
            }
            else
            {
                timeSigNumerator = 4;
                timeSigDenominator = 4;
                block.ppq = 0.0;
                barStartPpqValid = false;
            }
        }
    }

    // Guards the division below: a free tempo of 0 or NaN becomes 120.
    if (! (bpm > 0.0 && std::isfinite (bpm)))
        bpm = 120.0;

    hostPlaying.store (playing, std::memory_order_relaxed);
    hostBpm.store (bpm);

    block.bpm = bpm;
    // With a getBeatsPerBar of 4 and playbackSpeed 2, a pattern bar spans 2 host quarter notes.
    block.barLengthPpq = getBeatsPerBar() / (double) playbackSpeed;
    // At 48000 Hz and 120 bpm this is 24000 samples per quarter note.
    block.samplesPerBeat = sampleRate * 60.0 / bpm;
}

void PluginProcessor::updatePatternLength (const TransportBlock& block)
{
    const double previous = patternLength;
    const double length = getPatternLengthFor (block.bpm);
    patternLength = length;

    // The position keeps its fraction of the bar: 12000 of 96000 becomes 6000 of 48000. While
    // following the host the position is worked out from the host instead, so this is skipped
    // then.
    if (isPlaying && ! holdPosition && previous > 0.0 && length > 0.0
        && ! juce::approximatelyEqual (length, previous))
    {
        double position = playPosition * length / previous;
        if (position >= length)
            position = std::fmod (position, length);
        playPosition = position;
    }

    // While following the host, where the last block ended is measured in the new bar length,
    // so a tempo change is not taken for a jump.
    if (holdPosition && expectedPosition >= 0.0 && previous > 0.0 && length > 0.0)
        expectedPosition *= length / previous;
}

void PluginProcessor::clearTriggeredMasks() noexcept
{
    for (auto& mask : triggeredMasks)
        mask = 0;
}

// The position and step are kept, so a switch while playing is legato.
void PluginProcessor::switchBar (int bar)
{
    isPlaying = true;
    playingBar = bar;
    currentBar = bar;
}

// A negative position starts the bar that many samples into the block.
void PluginProcessor::startBarFree (int bar, double position)
{
    switchBar (bar);
    currentStep = 0;
    playPosition = position;
    clearTriggeredMasks();
}

void PluginProcessor::startBarOnGrid (int bar, double gridPpq, const TransportBlock& block)
{
    switchBar (bar);
    currentStep = 0;

    // The grid is kept in the host's own quarter notes rather than from its last bar start: a
    // bar of the pattern need not be a host bar (other speeds), and hosts differ in whether they
    // report bar starts at all.
    const double barLength = block.barLengthPpq;
    // Example: gridPpq 9.25 with a bar of 4 quarter notes gives an offset of 1.25.
    gridOffset = wrapPositive (gridPpq, barLength);
    gridBarLength = barLength;
    gridHostBarStart = barStartPpq;
    gridHostBarStartValid = barStartPpqValid;

    // One value serves as position and look-back. A grid point inside this block gives a
    // negative position: the bar starts there, as a bar note's free start does.
    const double position = (block.ppq - gridPpq) / barLength * patternLength;
    playPosition = position;
    lookback = position > 0.0 && position <= patternLength * 0.0625 ? position : 0.0;
    clearTriggeredMasks();
    // followHost reads this flag in this block so it does not place the start a second time.
    gridStartedThisBlock = true;
}

void PluginProcessor::takeQueuedBar (const TransportBlock& block)
{
    // exchange takes the editor's request once.
    const int bar = queuedBar.exchange (-1);
    if (bar < 0)
        return;

    if (! PatternStore::isValidBar (bar))
        return;

    const bool wasPlaying = isPlaying;

    if (wasPlaying)
    {
        switchBar (bar);
    }
    else if (syncMode.load() && hostPlaying.load (std::memory_order_relaxed) && patternLength > 0.0)
    {
        // Host at 3.2: r is 0.2, past half a sixteenth, so the start waits for 3.25. At 3.1 the
        // bar starts on the grid at 3.0 with a lookback.
        const double r = wrapPositive (block.ppq, sixteenth);
        const double q = block.ppq - r;

        if (r > sixteenth / 2)
        {
            snapPending = true;
            snapTargetPpq = q + sixteenth;
            snapBar = bar;

            if (isLogging())
                juce::Logger::writeToLog ("Grid-lock (UI): snap-forward, waiting for PPQ " + ppqText (snapTargetPpq)
                                          + " (current=" + ppqText (block.ppq) + ")");
        }
        else
        {
            startBarOnGrid (bar, q, block);

            if (isLogging())
                juce::Logger::writeToLog ("Grid-lock (UI): hostPpq=" + ppqText (block.ppq) + " quantizedPpq="
                                          + ppqText (q) + " offsetPpq=" + ppqText (gridOffset) + " initialPos="
                                          + samplesText (playPosition) + " lookback=" + samplesText (lookback));
        }
    }
    else
    {
        // The bar starts at the block's first sample.
        startBarFree (bar, 0.0);
    }

    if (isLogging())
        juce::Logger::writeToLog ("Bar " + juce::String (bar + 1) + (wasPlaying ? " legato switch (UI)" : " triggered (UI)"));
}

void PluginProcessor::handleControllersAndBarNotes (const juce::MidiBuffer& midi, TransportBlock& block)
{
    for (const auto metadata : midi)
    {
        const MidiEventView message (metadata.data, metadata.numBytes);
        // An event outside the block is clamped in: at 600 in a 512-sample block it lands on 511.
        const int pos = juce::jlimit (0, juce::jmax (0, block.numSamples - 1), metadata.samplePosition);

        if (message.isControllerOfType (modWheelController))
        {
            // 127 times this factor is 1.0, so the wheel spans 0 to 1.
            setModWheel ((float) message.getControllerValue() * 0.007874016f);
        }
        else if (message.isControllerOfType (sustainController))
        {
            const int value = message.getControllerValue();
            // Sustain acts only when crossing 64, so repeated values on the same side do nothing.
            if (value >= 64 && ! sustainLatch)
            {
                sustainLatch = true;
                sustainHeld = true;
            }
            else if (value < 64 && sustainLatch)
            {
                sustainLatch = false;
                sustainHeld = false;

                // Releasing sustain goes back to the most recent held bar, or stops when none is
                // held; either way the latched list is emptied.
                if (numHeldBars > 0)
                {
                    playingBar = heldBars[numHeldBars - 1];
                    currentBar = heldBars[numHeldBars - 1];
                    block.changed = true;
                }
                else if (isPlaying)
                {
                    isPlaying = false;
                    block.changed = true;
                }

                numLatchedBars = 0;
            }
        }
        else if (message.isPitchWheel())
        {
            // The 14-bit wheel is centred on 8192, giving -1 to just under 1; values within 0.01
            // of the centre count as inactive.
            const float value = (float) (message.getPitchWheelValue() - 8192) * (1.0f / 8192.0f);
            pitchwheel = value;
            pitchActive = std::abs (value) > 0.01f;
        }

        const bool noteOn = message.isNoteOn();
        const bool noteOff = message.isNoteOff();
        if (! noteOn && ! noteOff)
            continue;

        const int note = message.getNoteNumber();
        // Every note is marked, including learned, unmapped and drum notes.
        if (noteOn)
            markNoteOn (note);
        else
            markNoteOff (note);

        if (noteOn)
        {
            // While a learn slot is armed, the first note-on is assigned to it and consumed
            // without playing. The release store lets a reader that loads true with acquire also
            // see the mapping change.
            const int slot = midiLearnSlot.load();
            if (slot >= 0)
            {
                midiMapping.assignNote (slot, note);
                midiLearnSlot.store (-1);
                midiLearnCompleted.store (true, std::memory_order_release);
                continue;
            }
        }

        const int bar = midiMapping.findMeasureForNote (note);
        if (! PatternStore::isValidBar (bar))
            continue;

        if (noteOn)
            handleBarNoteOn (bar, pos, block);
        else
            handleBarNoteOff (bar, block);
    }
}

void PluginProcessor::handleBarNoteOn (int bar, int pos, TransportBlock& block)
{
    // A press past maxHeldBars is not recorded, so its release is ignored in handleBarNoteOff.
    if (numHeldBars < maxHeldBars)
        heldBars[numHeldBars++] = bar;

    // A new press ends any sustain latch list.
    numLatchedBars = 0;
    block.changed = true;

    const bool wasPlaying = isPlaying;

    if (wasPlaying)
    {
        switchBar (bar);
    }
    else if (syncMode.load() && hostPlaying.load (std::memory_order_relaxed) && patternLength > 0.0)
    {
        // The note's host position: sample 6000 at 24000 samples per beat from ppq 8.0 gives 8.25.
        // That is on the grid, so the bar starts there with a negative position, inside this
        // block.
        const double e = (double) pos / block.samplesPerBeat + block.ppq;
        const double r = wrapPositive (e, sixteenth);

        if (r > sixteenth / 2)
        {
            snapPending = true;
            snapTargetPpq = e - r + sixteenth;
            snapBar = bar;

            if (isLogging())
                juce::Logger::writeToLog ("Grid-lock (MIDI): snap-forward, waiting for PPQ " + ppqText (snapTargetPpq)
                                          + " (note=" + ppqText (e) + ")");
        }
        else
        {
            startBarOnGrid (bar, e - r, block);

            if (isLogging())
                juce::Logger::writeToLog ("Grid-lock (MIDI): hostPpq=" + ppqText (block.ppq) + " offsetPpq="
                                          + ppqText (gridOffset) + " initialPos=" + samplesText (playPosition)
                                          + " lookback=" + samplesText (lookback));
        }
    }
    else
    {
        // The bar starts exactly at the note.
        startBarFree (bar, -(double) pos);
    }

    if (isLogging())
        juce::Logger::writeToLog ("Bar " + juce::String (bar + 1) + (wasPlaying ? " legato switch" : " triggered"));
}

void PluginProcessor::handleBarNoteOff (int bar, TransportBlock& block)
{
    int index = 0;
    while (index < numHeldBars && heldBars[index] != bar)
        ++index;

    // A release of a bar that is not held (pressed before the list was cleared, or while it
    // was full) must not stop a bar started some other way.
    if (index == numHeldBars)
        return;

    // Shifting keeps press order, so the last entry is always the most recent held bar.
    for (int i = index + 1; i < numHeldBars; ++i)
        heldBars[i - 1] = heldBars[i];
    --numHeldBars;

    // Under sustain a released bar is recorded once, and playback goes on.
    if (sustainLatch)
    {
        bool present = false;
        for (int i = 0; i < numLatchedBars; ++i)
            present = present || latchedBars[i] == bar;

        if (! present && numLatchedBars < maxHeldBars)
            latchedBars[numLatchedBars++] = bar;
    }
    else if (numHeldBars == 0)
    {
        isPlaying = false;
        snapPending = false;
    }
    else
    {
        const int last = heldBars[numHeldBars - 1];
        // A waiting snap is retargeted to the remaining bar rather than switching now.
        if (snapPending)
        {
            snapBar = last;
        }
        else
        {
            playingBar = last;
            currentBar = last;
            block.changed = true;
        }
    }
}

void PluginProcessor::serveSnap (TransportBlock& block)
{
    bool fired = false;

    if (snapPending)
    {
        if (hostPlaying.load (std::memory_order_relaxed) && syncMode.load() && patternLength > 0.0)
        {
            // Fires once the block's end passes the target: 512 samples at 24000 per beat from
            // 3.24 reaches 3.2613, past 3.25, so the bar starts with a small negative position.
            if ((double) block.numSamples / block.samplesPerBeat + block.ppq > snapTargetPpq)
            {
                startBarOnGrid (snapBar, snapTargetPpq, block);
                snapPending = false;
                fired = true;

                if (isLogging())
                    juce::Logger::writeToLog ("Grid-lock: snap-forward fired at hostPpq=" + ppqText (block.ppq)
                                              + " target=" + ppqText (snapTargetPpq) + " initialPos="
                                              + samplesText (playPosition) + " lookback=" + samplesText (lookback));

                notifyStateListeners (transport);
            }
        }
        else
        {
            // A snap is abandoned when the host stops or sync is turned off.
            snapPending = false;
        }
    }

    // Listeners hear at most once per block.
    if (! fired && block.changed)
        notifyStateListeners (transport);
}

void PluginProcessor::runSequencer (const TransportBlock& block)
{
    // Clearing the follow state means the next start is not compared against a stale end.
    if (! isPlaying)
    {
        holdPosition = false;
        expectedPosition = -1.0;
        lastHostPpq = -1.0;
        gridStartedThisBlock = false;
        return;
    }

    if (syncMode.load() && hostPlaying.load (std::memory_order_relaxed) && patternLength > 0.0)
    {
        followHost (block);
    }
    else
    {
        holdPosition = false;
        expectedPosition = -1.0;
        lastHostPpq = -1.0;
    }
    // The start flag lasts for one block only, whether or not followHost read it.
    gridStartedThisBlock = false;

    // Without a usable rate there is no bar to play through.
    if (! (patternLength > 0.0))
        return;

    collectTriggers (block.numSamples);

    for (const auto& hit : pendingTriggers)
    {
        if (! PatternStore::isValidLane (hit.lane))
            continue;

        // A lane whose mute parameter is above 0.5 plays no hits.
        if (readParameter (laneParameterPointers[hit.lane][laneMute], 0.0f) > 0.5f)
            continue;

        // Hits are clamped into the block, like MIDI events.
        trigger (hit.lane, hit.articulation, hit.velocity, false, hit.spread, hit.tune,
                 juce::jlimit (0, juce::jmax (0, block.numSamples - 1), (int) hit.sampleOffset));
    }

    advancePlayhead (block.numSamples);

    // A block that followed the host across the bar end leaves the position shown in the bar.
    if (holdPosition && playPosition >= patternLength)
        playPosition = wrapPositive (playPosition, patternLength);
}

void PluginProcessor::followHost (const TransportBlock& block)
{
    const double ppq = block.ppq;
    const double barLength = block.barLengthPpq;
    const int n = block.numSamples;
    const double length = patternLength;

    if (gridStartedThisBlock)
    {
        // The start placed this block from the grid point already.
        lastHostPpq = ppq;
        expectedPosition = playPosition + n;
        holdPosition = true;
        return;
    }

    const double previousPpq = lastHostPpq;

    // A host position that falls back by more than half a quarter note is taken for a loop: the
    // grid moves to the nearest sixteenth (16.3 gives 16.25, offset 0.25 in a bar of 4) and drift
    // is not measured this block.
    if (previousPpq >= 0.0 && ppq < previousPpq - 0.5)
    {
        const double r = wrapPositive (ppq, sixteenth);
        const double snapped = ppq - r + (r > sixteenth / 2 ? sixteenth : 0.0);
        gridOffset = wrapPositive (snapped, barLength);
        gridBarLength = barLength;
        clearTriggeredMasks();
        expectedPosition = -1.0;

        if (isLogging())
            juce::Logger::writeToLog ("Host loop detected: hostPpq=" + ppqText (ppq) + " lastHostPpq="
                                      + ppqText (previousPpq) + " snapped=" + ppqText (snapped)
                                      + " new gridOffset=" + ppqText (gridOffset));
    }
    else if (gridBarLength != barLength && expectedPosition >= 0.0)
    {
        // The time signature or the speed changed while following: a host that reports bar
        // starts keeps the bar where it stood against the host's bar; otherwise it goes on
        // from where it was.
        if (gridHostBarStartValid && barStartPpqValid)
        {
            const double offsetInHostBar = wrapPositive (gridOffset - gridHostBarStart, gridBarLength);
            gridOffset = wrapPositive (barStartPpq + offsetInHostBar, barLength);
        }
        else
        {
            const double fraction = length > 0.0 ? wrapPositive (expectedPosition, length) / length : 0.0;
            gridOffset = wrapPositive (ppq - fraction * barLength, barLength);
        }
    }
    gridBarLength = barLength;

    gridHostBarStart = barStartPpq;
    gridHostBarStartValid = barStartPpqValid;
    lastHostPpq = ppq;

    // Host at 10.0, offset 1.25, bar 4, pattern 96000: 0.75 of the bar, 18000 samples.
    const double target = wrapPositive (ppq - gridOffset, barLength) / barLength * length;
    double position = target;
    double end = target + n;

    if (expectedPosition >= 0.0)
    {
        // A previous block that crossed the bar end has already begun the next pass.
        for (int wraps = 0; expectedPosition >= length && wraps < StepSequencer::maxWrapsPerBlock; ++wraps)
            expectedPosition -= length;

        // Where the host is against where the last block ended, across the bar end either way.
        double drift = target - expectedPosition;
        // Drift is folded to the nearest pass of the bar: expected 95000, target 500, length 96000
        // gives +1500 rather than -94500.
        drift -= length * std::round (drift / length);

        // A positive lookback covers skipped samples and a negative one repeated samples. end
        // never falls below the old end, so a repeated stretch is not played through again.
        if (std::abs (drift) < 3.0 * n)
        {
            // The block goes on from where the last one ended: hits the host skipped fire at
            // its first sample, and samples it repeated do not play their hits again.
            position = expectedPosition + drift;
            lookback = drift;
            end = juce::jmax (expectedPosition, position + n);
        }
        else if (target < expectedPosition
                 && (ppq >= previousPpq || (expectedPosition > 0.75 * length && target < 0.25 * length)))
        {
            // A jump into a later pass of the bar.
            clearTriggeredMasks();
        }
    }

    playPosition = position;
    expectedPosition = end;
    holdPosition = true;
}

void PluginProcessor::playDrumNotes (const juce::MidiBuffer& midi, int numSamples)
{
    for (const auto metadata : midi)
    {
        const MidiEventView message (metadata.data, metadata.numBytes);
        if (! message.isNoteOn())
            continue;

        const int note = message.getNoteNumber();
        // Notes mapped to a bar are not also played as drums.
        if (midiMapping.findMeasureForNote (note) >= 0)
            continue;

        int lane = -1, articulation = 0;
        if (midiMapping.findDrumForNote (note, lane, articulation))
            trigger (lane, articulation, message.getVelocity(), true, 0.0f, 0.0f,
                     juce::jlimit (0, juce::jmax (0, numSamples - 1), metadata.samplePosition));
    }
}
