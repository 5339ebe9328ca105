/*
 * Starts drum hits on the audio thread. trigger first fades the lane's ringing voices, then takes
 * a free slot or steals one, asks the sample manager for a sound, and fills the slot with its
 * start frame, pitch, gain, fade-in and tighten state before asking a streamed sound for its first
 * blocks. Editor hits are queued by queueUiTrigger and played by playUiTriggers from the audio
 * side. The remaining calls silence or release voices, publish the active count, stop the
 * transport, and set note bits in two 64-bit masks covering notes 0 to 127.
 */
#include "processor/PluginProcessor.h"

// Starting, choking and stealing voices, and the small audio-side calls of the editor.

namespace
{
constexpr int32_t shortChoke = 441;
constexpr int32_t longRing = 88200;
constexpr int32_t laneChoke = 4410;
constexpr int32_t loadReleaseFrames = 128;

// Only these three lanes get articulation-dependent choke lengths; every other lane fades a
// ringing hit over laneChoke frames.
enum ChokingLane { hiHatLane = 2, rideLane = 5, crashLane = 6 };

/** Frames over which a ringing hit of the lane fades when a new one of `articulation` starts. */
int32_t chokeLength (int lane, int articulation, int ringingArticulation) noexcept
{
    // For example, on the hi-hat lane a new articulation 1 over a ringing articulation 0 fades it
    // over shortChoke (441 frames), but over any other ringing articulation it uses longRing. A
    // new articulation 0 uses longRing, and articulations above 3 use laneChoke.
    switch (lane)
    {
        case hiHatLane:
            if (articulation == 2 || articulation == 3)
                return shortChoke;
            if (articulation == 1)
                return ringingArticulation == 0 ? shortChoke : longRing;
            return articulation == 0 ? longRing : laneChoke;
        case rideLane:
            return articulation == 1 ? shortChoke : longRing;
        case crashLane:
            return articulation == 0 ? shortChoke : longRing;
        default:
            return laneChoke;
    }
}

/** Decay per output frame of the tighten envelope for knob k (0..1); 0 when there is none. */
float tightenStepFor (float k, bool longDecay, double outputRate) noexcept
{
    // At k = 0 f2 is about 2^11.89 ≈ 3789; at k = 1 it is about 2^3.72 ≈ 13.2, so a higher knob
    // gives a much larger step.
    const float f2 = std::pow (2.0f, 10.88776f - k * 8.16582f + 1.0f);
    const float denominator = (f2 - 2.0f) * (longDecay ? 3.0f : 1.0f) * (float) outputRate;
    // A zero, negative or non-finite denominator (for example an output rate of 0) yields 0, which
    // trigger reads as no tighten envelope.
    return denominator > 0.0f && std::isfinite (denominator) ? 999.99994f / denominator : 0.0f;
}
} // namespace

void PluginProcessor::trigger (int lane, int articulation, int velocity, bool log, float spread, float tune,
                               int sampleOffset)
{
    // While a load runs, or for an invalid lane, no slot is touched and nothing plays.
    if (loadingInProgress.load() || ! PatternStore::isValidLane (lane))
        return;

    // A ringing hit of the lane fades from this hit's own sample. A hit of the lane that the
    // same block starts later (calls come in lane and step order, then MIDI, then auditions)
    // is not choked by this one; it chokes this one where it starts.
    const int offset = juce::jmax (0, sampleOffset);
    // Collects this lane's voices that start later in the block; they become pending chokes of the
    // new slot. Any beyond maxPendingChokes are dropped.
    int numLaterHits = 0;
    VoiceSlot::Choke laterHits[VoiceSlot::maxPendingChokes];

    for (auto& slot : voiceSlots)
    {
        if (! slot.active || slot.lane != lane)
            continue;

        // For an earlier or same-sample voice the length is looked up with the new hit as the
        // choking one. chokeAt releases at once only when offset equals that voice's own start and
        // it has nothing pending.
        if (slot.blockOffset <= offset)
        {
            slot.chokeAt (offset, chokeLength (lane, articulation, slot.articulation));
        }
        else if (numLaterHits < VoiceSlot::maxPendingChokes)
        {
            // The roles are swapped here: the later hit's articulation chokes, and the new hit is
            // the ringing one.
            laterHits[numLaterHits++] = { slot.blockOffset, chokeLength (lane, slot.articulation, articulation) };
        }
    }

    VoiceSlot* target = nullptr;
    // The first free slot in array order wins.
    for (auto& slot : voiceSlots)
    {
        if (slot.isFree())
        {
            target = &slot;
            break;
        }
    }

    // With no free slot, the releasing slot with the fewest frames left is stolen. If none is
    // releasing, slot 0 is stolen.
    if (target == nullptr)
    {
        target = &voiceSlots[0];
        for (auto& slot : voiceSlots)
            if (slot.releasing && (! target->releasing || slot.releaseRemaining < target->releaseRemaining))
                target = &slot;

        // The stolen slot is reset before the lookup below, so if that lookup yields no sound the
        // stolen voice stays silent.
        target->reset();
    }

    // Without a sound the hit is dropped, but the chokes placed above on the lane's ringing voices
    // remain.
    auto sample = sampleManager.getSampleForTrigger (lane, articulation, velocity);
    if (sample.sound == nullptr)
        return;

    if (log && juce::Logger::getCurrentLogger() != nullptr)
        juce::Logger::writeToLog ("Trigger: " + sample.name + " [lane=" + juce::String (lane) + " art="
                                  + juce::String (articulation) + " vel=" + juce::String (velocity) + " V"
                                  + juce::String (sample.velocityLayer + 1) + " RR"
                                  + juce::String (sample.roundRobin + 1) + "]");

    const double fs = sample.sampleRate;
    const auto numFrames = sample.numFrames;

    // A start offset reaching past the sample, or a negative one, starts at the first frame.
    auto start = (juce::int64) ((double) getSampleStartOffsetMs() * 0.001 * fs);
    if (start < 0 || start >= numFrames)
        start = 0;

    const float sensitivity = devSettings.velocitySensitivity.load();
    // Sensitivity 1 makes g follow velocity / 127, and sensitivity 0 makes it 1. For velocity 64
    // and sensitivity 0.5, g ≈ 0.752, and cubing it below gives a gain of about 0.425.
    const float g = (float) juce::jlimit (0, 127, velocity) / 127.0f * sensitivity + (1.0f - sensitivity);
    const float laneTuning = readParameter (laneParameterPointers[lane][laneTune], 0.0f);

    auto& slot = *target;
    auto* sound = sample.sound.get();
    slot.lane = lane;
    slot.articulation = articulation;
    slot.sample = std::move (sample);
    slot.position = (double) start;
    // Each unit of lane tuning plus tune doubles the ratio: 1 gives 2, and 0.5 gives about 1.414.
    slot.pitchRatio = std::pow (2.0, (double) laneTuning + (double) tune);
    slot.velocityGain = g * g * g;
    slot.panOffset = spread;
    slot.blockOffset = juce::jmax (0, sampleOffset);
    slot.active = true;
    slot.releasing = false;
    // The fade-in lasts 5 ms of the sample's rate: 240 frames at 48000 Hz. A rate below 200 Hz
    // gives 0 frames, and then no fade-in.
    slot.fadeInLength = slot.fadeInRemaining = (int32_t) (fs * 0.005);
    slot.fadingIn = slot.fadeInLength > 0;
    // Starts the renderer's stall tracking afresh, so a reused slot carries nothing over.
    slot.lastPosition = -1.0;
    slot.stallCount = 0;
    slot.releaseLevel = 1.0f;
    // Pending chokes are cleared first. Every later hit starts after this slot's blockOffset, so
    // each one goes into the sorted pending list rather than releasing at once.
    slot.numPendingChokes = 0;
    for (int i = 0; i < numLaterHits; ++i)
        slot.chokeAt (laterHits[i].at, laterHits[i].length);
    // Records the hit in slice blockOffset / maxSliceLength, clamped to the last slice; a second
    // hit in the same slice overwrites the first.
    pendingShaperHits[lane][juce::jmin (slot.blockOffset / maxSliceLength, maxShaperHitSlices - 1)] = slot.blockOffset;

    const float k = readParameter (laneParameterPointers[lane][laneTighten], 0.0f);
    const bool longDecay = (lane == 1 || lane == 3 || lane == 4) && articulation == 0;
    // The step uses the processor's output rate, not the sample's. Lanes 1, 3 and 4 with
    // articulation 0 get a third of the step.
    const float step = devSettings.bypassTighten.load() ? 0.0f : tightenStepFor (k, longDecay, sampleRate);
    slot.tightenActive = step > 0.0f;
    // With an envelope the amount starts at 0; without one it stays at 1.
    slot.tightenAmount = slot.tightenActive ? 0.0f : 1.0f;
    slot.tightenStep = step;

    // A streamed sound is asked for the block holding the start frame and, if one exists, the
    // block after it; for example, start 4560 with a block size of 4096 requests block 4096 and
    // prefetches block 8192.
    if (! sound->isFullyCached())
    {
        sound->requestBlock (start);
        const auto next = (start / StreamingManager::blockSize + 1) * StreamingManager::blockSize;
        if (next < numFrames)
            sound->prefetchBlock (next);
    }
}

void PluginProcessor::queueUiTrigger (int lane, int velocity, int articulation, float spread, float tune)
{
    // Hits with velocity 0 or less are not queued.
    if (! PatternStore::isValidLane (lane) || velocity <= 0)
        return;

    uiTriggerQueue.push ({ lane, velocity, articulation, spread, tune });
}

void PluginProcessor::playUiTriggers()
{
    uiTriggerQueue.drain ([this] (const UiTrigger& entry)
    {
        if (entry.lane >= 0 && entry.velocity > 0)
            trigger (entry.lane, entry.articulation, entry.velocity, false, entry.spread, entry.tune, 0);
    });
}

int PluginProcessor::getActiveVoiceCount() const noexcept
{
    return activeVoiceCount.load (std::memory_order_relaxed);
}

void PluginProcessor::publishActiveVoiceCount() noexcept
{
    int count = 0;
    for (const auto& slot : voiceSlots)
        count += slot.active ? 1 : 0;

    activeVoiceCount.store (count, std::memory_order_relaxed);
}

void PluginProcessor::silenceAllVoices() noexcept
{
    // The slots keep their sample references until they are filled or reset again, so no
    // sound is let go here.
    for (auto& slot : voiceSlots)
        slot.active = slot.releasing = false;

    publishActiveVoiceCount();
}

void PluginProcessor::stopPlayback()
{
    // With nothing playing or held, nothing is reset and no listener is told.
    if (! isPlaying && numHeldBars == 0 && numLatchedBars == 0)
        return;

    isPlaying = false;
    numHeldBars = 0;
    numLatchedBars = 0;
    sustainLatch = false;
    sustainHeld = false;
    pitchwheel = 0.0f;
    pitchActive = false;
    modwheel = 0.0f;

    // Voices are cut without a fade before listeners hear of the transport change.
    silenceAllVoices();
    notifyStateListeners (transport);
}

void PluginProcessor::requestVoiceRelease() noexcept
{
    voiceReleaseRequested.store (true);
}

void PluginProcessor::serveVoiceReleaseRequest() noexcept
{
    // exchange clears the flag, so any number of requests made between two calls are served once.
    if (! voiceReleaseRequested.exchange (false))
        return;

    for (auto& slot : voiceSlots)
        if (slot.active)
            slot.release (loadReleaseFrames);
}

void PluginProcessor::setModWheel (float x) noexcept
{
    // A NaN fails the comparison and becomes 0; values above 1 clamp to 1.
    modwheel = x > 0.0f ? juce::jmin (x, 1.0f) : 0.0f;
}

void PluginProcessor::markNoteOn (int note) noexcept
{
    // For example, note 70 sets bit 6 of mask 1. These calls only set bits.
    if (note >= 0 && note < 128)
        noteOnMask[note / 64].fetch_or (uint64_t (1) << (note % 64));
}

void PluginProcessor::markNoteOff (int note) noexcept
{
    if (note >= 0 && note < 128)
        noteOffMask[note / 64].fetch_or (uint64_t (1) << (note % 64));
}

void PluginProcessor::setFreeBpm (float bpm)
{
    // A non-finite tempo becomes 120 and then clamps; 119.6 rounds to 120.
    const float rounded = std::isfinite (bpm) ? std::round (bpm) : 120.0f;
    freeBpm.store (juce::jlimit (minFreeBpm, maxFreeBpm, rounded));
    updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}
