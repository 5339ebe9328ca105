/*
 * Renders one slice in three phases. First, SliceSetup gathers routing, smoothed mic, volume and
 * pan ramps, pitch factors and pending transient-shaper hits. Second, each occupied voice slot is
 * rendered into scratch buffers: mic pairs are mixed straight or by linear interpolation, fade-in,
 * release and choke gains go into envelopeScratch, and the result is mixed into its lane buffer.
 * Voice state carries over between slices and is moved on by walkRelease, advanceFadeIn and
 * shiftPendingChokes: position, release, chokes, stall count and tighten amount. Third, each lane
 * that sounded runs through EQ, the transient shaper, the reverb send and its output bus.
 */
#include "processor/PluginProcessor.h"

// The second half of the audio callback for one slice of at most maxSliceLength samples: every
// sounding voice into its lane buffer, the lane equalisers and transient shapers, the reverb
// send and the routing to the output buses. Audio thread only; nothing here allocates, and
// missing sample data never makes the real-time path wait.

namespace
{
// A voice whose position has not moved in more than this many consecutive slices that reach the
// stall check is freed.
constexpr int maxStalledBlocks = 100;
// Three stereo mic pairs; pair k uses channel 2k for left and 2k+1 for right.
constexpr int numMicChannels = 6;

using BlockPtr = StreamingManager::BlockPtr;

/** The gains, ramps and factors of one slice, read once before the voices render. */
struct SliceSetup
{
    // One ramp per lane for each of the three mic pairs, each already scaled by the matching
    // master macro.
    BlockRamp mic[PatternStore::numLanes][3];
    BlockRamp volume[PatternStore::numLanes];
    BlockRamp pan[PatternStore::numLanes];
    // Per-lane calibration gain, multiplied into each voice's velocity gain before mixing.
    float calibration[PatternStore::numLanes] {};
    bool laneActive[PatternStore::numLanes] {};
    // The furthest lane-buffer sample written this slice. Stage C processes only this many samples
    // of the lane.
    int laneLength[PatternStore::numLanes] {};
    // Output bus index, already clamped to the existing buses.
    int routing[PatternStore::numLanes] {};
    double bend = 1.0;
    double tune = 1.0;
    float reverb = 0.0f;
    bool offline = false;
};

// Besides covering the frame, the block must hold all six channels, and its frame range must fit
// its sample buffer. Otherwise an offset computed from startFrame could read past the data.
bool isUsable (const BlockPtr& block, juce::int64 frame) noexcept
{
    return block != nullptr && block->samples.getNumChannels() >= numMicChannels && frame >= block->startFrame
           && frame < block->endFrame && block->endFrame - block->startFrame <= block->samples.getNumSamples();
}

/** The cached block holding `frame`; read from disk at once only when rendering offline. */
BlockPtr fetchBlock (StreamingManager::StreamingSound& sound, juce::int64 frame, bool offline)
{
    // Frames outside the sound give an empty pointer, which callers treat the same as data not yet
    // loaded.
    if (frame < 0 || frame >= sound.getNumFrames())
        return {};

    auto block = sound.getBlock (frame);
    // The real-time path only takes what is already cached. Offline rendering reads synchronously
    // so a bounce has no silent gaps.
    if (block == nullptr && offline)
        block = sound.getBlockSync (frame);

    return isUsable (block, frame) ? block : BlockPtr();
}

/** Walks the slot's fade-out, and the chokes waiting inside this slice, over `frames` voice
    frames whose first is block sample `start`. With `gains` the fade-out gain of every frame is
    multiplied into it. Returns the frames that sound before the fade-out ends. With `commit`
    the slot's fade-out moves on by those frames and the chokes reached are used up. */
int walkRelease (VoiceSlot& slot, int start, int frames, float* gains, bool commit) noexcept
{
    // Works on copies of the slot's release state. This lets it run as a dry pass (no gains, no
    // commit) to find where the voice ends, again to write gains, and finally to commit.
    bool releasing = slot.releasing;
    int32_t remaining = slot.releaseRemaining;
    int32_t length = juce::jmax (1, (int) slot.releaseLength);
    double level = slot.releaseLevel;
    int next = 0;
    int i = 0;

    while (i < frames)
    {
        const bool chokeWaiting = next < slot.numPendingChokes;
        // The choke time is made relative to the voice's first frame and clamped to [i, frames]. A
        // choke whose time has already passed fires at the current frame; one beyond this slice
        // stops the loop at frames.
        const int chokeFrame = chokeWaiting ? juce::jlimit (i, frames, slot.pendingChokes[next].at - start) : frames;

        if (releasing)
        {
            // The fade's curve position is remaining/length and steps down by 1/length per frame.
            // For example, with length 100 and remaining 100, x runs 1.00, 0.99, … so the gain
            // falls from level toward 0.
            const int count = juce::jmin (chokeFrame - i, juce::jmax (0, (int) remaining));
            if (gains != nullptr && count > 0)
                VoiceEnvelope::raisedCosineRun<true> (gains + i, count, (double) remaining / length, -1.0 / length, level);

            remaining -= count;
            i += count;

            // Once the fade has run out, frames is cut to this point. The caller then renders no
            // further, and the returned count marks the voice's end.
            if (remaining <= 0)
            {
                frames = i;
                break;
            }
        }
        else
        {
            // Without a running fade, frames up to the next choke need no gain change.
            i = chokeFrame;
        }

        if (chokeWaiting && i == chokeFrame && i < frames)
        {
            const int32_t chokeLength = slot.pendingChokes[next++].length;
            if (! releasing)
            {
                // A choke on a voice that is not fading starts a fade at full level lasting
                // chokeLength frames, at least one.
                releasing = true;
                length = remaining = juce::jmax (1, (int) chokeLength);
                level = 1.0;
            }
            else if (chokeLength < remaining)
            {
                // A shorter choke restarts the fade from the gain reached so far, so there is no
                // step. For example, remaining 50 of 100 gives raisedCosine(0.5) = 0.5: level
                // halves, then falls over chokeLength frames. A choke longer than the remaining
                // fade is used up without effect.
                level *= VoiceEnvelope::raisedCosine ((double) remaining / length);
                length = remaining = juce::jmax (1, (int) chokeLength);
            }
        }
    }

    if (commit)
    {
        slot.releasing = releasing;
        slot.releaseRemaining = remaining;
        if (releasing)
            slot.releaseLength = length;
        slot.releaseLevel = (float) level;

        // Chokes that were reached are dropped by moving the unreached ones to the front of the
        // array.
        for (int k = next; k < slot.numPendingChokes; ++k)
            slot.pendingChokes[k - next] = slot.pendingChokes[k];
        slot.numPendingChokes -= next;
    }

    return frames;
}

/** Moves the slot's fade-in on by `frames`. */
void advanceFadeIn (VoiceSlot& slot, int frames) noexcept
{
    if (slot.fadingIn)
    {
        slot.fadeInRemaining -= frames;
        if (slot.fadeInRemaining <= 0)
            slot.fadingIn = false;
    }
}

/** Chokes due in later slices of the block move with the slice start. */
void shiftPendingChokes (VoiceSlot& slot, int numSamples) noexcept
{
    // Clamped at 0, so a choke whose time fell inside an earlier slice fires at the start of the
    // next one.
    for (int k = 0; k < slot.numPendingChokes; ++k)
        slot.pendingChokes[k].at = juce::jmax (0, slot.pendingChokes[k].at - numSamples);
}
} // namespace

void PluginProcessor::renderSlice (juce::AudioBuffer<float>& buffer, int sliceStart, int N)
{
    SliceSetup setup;

    // A. Slice set-up.
    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        setup.routing[lane] = juce::jlimit (0, numOutputBuses - 1, (int) outputRouting[lane].load (std::memory_order_relaxed));

    const auto macro = [this] (int index) { return readParameter (macroParameterPointers[index], MACRO_PARAMETER_FALLBACKS[index]); };
    const float masterMic[3] = { micLevelCurve (macro (macroPunch)), micLevelCurve (macro (macroGrit)),
                                 micLevelCurve (macro (macroBloom)) };
    setup.reverb = readParameter (macroParameterPointers[macroReverb], 0.0f);

    for (int channel = 0; channel < 2; ++channel)
    {
        // Only the first N samples are cleared, since stages B and C touch no further than N.
        juce::FloatVectorOperations::clear (reverbSend[channel], N);
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            juce::FloatVectorOperations::clear (laneBuffers[channel][lane], N);
    }

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        auto* const* p = laneParameterPointers[lane];
        const auto value = [p] (int index) { return readParameter (p[index], LANE_PARAMETER_FALLBACKS[index]); };
        auto& smoothers = laneGainSmoothers[lane];

        // Each lane's mic target is the master macro curve times the lane's own curve. A zero on
        // either silences that pair for the lane.
        smoothers[LaneGainSmoothers::punch].setTargetValue (masterMic[0] * micLevelCurve (value (lanePunch)));
        smoothers[LaneGainSmoothers::grit].setTargetValue (masterMic[1] * micLevelCurve (value (laneGrit)));
        smoothers[LaneGainSmoothers::bloom].setTargetValue (masterMic[2] * micLevelCurve (value (laneBloom)));
        smoothers[LaneGainSmoothers::volume].setTargetValue (value (laneVolume));
        smoothers[LaneGainSmoothers::pan].setTargetValue (value (lanePan));
        smoothers[LaneGainSmoothers::eqLow].setTargetValue ((float) LaneEQ::gainForKnob (value (laneEqLow)));
        smoothers[LaneGainSmoothers::eqMid].setTargetValue ((float) LaneEQ::gainForKnob (value (laneEqMid)));
        smoothers[LaneGainSmoothers::eqHigh].setTargetValue ((float) LaneEQ::gainForKnob (value (laneEqHi)));

        // The slice's ramps are taken from the smoothers once. Rendering then reads them by sample
        // index within the slice.
        for (int mic = 0; mic < 3; ++mic)
            setup.mic[lane][mic] = BlockRamp::take (smoothers[LaneGainSmoothers::punch + mic], N);
        setup.volume[lane] = BlockRamp::take (smoothers[LaneGainSmoothers::volume], N);
        setup.pan[lane] = BlockRamp::take (smoothers[LaneGainSmoothers::pan], N);
        setup.calibration[lane] = devSettings.laneCalibrationGain[lane].load (std::memory_order_relaxed);
    }

    const float wheel = pitchwheel;
    // Wheel values within 0.01 of centre leave bend at exactly 1. Otherwise the wheel scales to ±7
    // semitones; for example, a wheel of 1.0 gives 2^(7/12) ≈ 1.498.
    if (std::abs (wheel) > 0.01f)
        setup.bend = std::pow (2.0, (double) wheel * 7.0 / 12.0);
    const float masterTune = readParameter (masterTuneParameter, 0.0f);
    // The tune value counts octaves: 1.0 doubles the playback rate and −1.0 halves it.
    if (std::abs (masterTune) > 0.001f)
        setup.tune = std::pow (2.0, (double) masterTune);
    setup.offline = isNonRealtime();

    // The transient shapers hear of the hits that start in this slice.
    const int sliceIndex = juce::jmin (sliceStart / maxSliceLength, maxShaperHitSlices - 1);
    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        auto& hit = pendingShaperHits[lane][sliceIndex];
        if (hit >= sliceStart && hit < sliceStart + N)
        {
            laneShapers[lane].markHit (hit - sliceStart);
            hit = -1;
        }
    }

    // B. Voices, in slot order.
    for (auto& slot : voiceSlots)
    {
        if (slot.isFree())
            continue;

        // A hit due in a later slice of this block waits for it.
        if (slot.blockOffset >= N)
        {
            slot.blockOffset -= N;
            shiftPendingChokes (slot, N);
            continue;
        }

        auto* sound = slot.sample.sound.get();
        if (sound == nullptr || ! PatternStore::isValidLane (slot.lane))
        {
            slot.reset();
            continue;
        }

        // Stall test with a relative tolerance. lastPosition changes only when the voice moves, so
        // a voice stuck at one position for more than maxStalledBlocks slices is freed.
        if (std::abs (slot.position - slot.lastPosition) <= 1.0e-9 * juce::jmax (1.0, std::abs (slot.position)))
        {
            if (++slot.stallCount > maxStalledBlocks)
            {
                slot.reset();
                continue;
            }
        }
        else
        {
            slot.lastPosition = slot.position;
            slot.stallCount = 0;
        }

        const int lane = slot.lane;
        // The voice begins at sample start of this slice. The offset is cleared so that the next
        // slice renders it from sample 0.
        const int start = juce::jmax (0, slot.blockOffset);
        slot.blockOffset = 0;
        const int available = N - start;
        if (available < 1)
            continue;

        // Converts the sample's rate to the host's. For example, a 48000 Hz sample at a 44100 Hz
        // host gives about 1.088 frames per output sample.
        const double rateFactor = sampleRate > 0.0 ? slot.sample.sampleRate / sampleRate : 1.0;
        const double inc = setup.bend * slot.pitchRatio * setup.tune * rateFactor;
        // An increment within 0.001 of 1 is played frame for frame, without interpolation.
        const bool resampled = std::abs (inc - 1.0) > 0.001;
        const auto numFrames = slot.sample.numFrames;

        const double remaining = (double) (numFrames - (juce::int64) slot.position);
        // W is the number of output samples this voice writes this slice, limited by the frames
        // left in the sample. For example, 1000 frames left at inc 2 allows 500 samples.
        int W = resampled ? (int) juce::jmin (remaining / inc, (double) available)
                          : (int) juce::jmin ((double) available, remaining);
        // The dry walk cuts W where a release or choke fade ends, so no samples are rendered after
        // it.
        if (slot.releasing || slot.numPendingChokes > 0)
            W = walkRelease (slot, start, W, nullptr, false);

        // !(inc > 0) also catches NaN. Such a voice, or one with nothing left to play, is freed.
        if (! (inc > 0.0) || W <= 0)
        {
            slot.reset();
            continue;
        }

        // Asks the streamer for the current block and prefetches the next one. This is skipped
        // offline (reads are synchronous), for releasing voices and for sounds already fully in
        // memory.
        if (! setup.offline && ! slot.releasing && ! sound->isFullyCached())
        {
            const auto frame = (juce::int64) slot.position;
            sound->requestBlock (frame);
            if (frame + StreamingManager::blockSize < numFrames)
                sound->prefetchBlock (frame + StreamingManager::blockSize);
        }

        auto current = fetchBlock (*sound, (juce::int64) slot.position, setup.offline);
        // A voice whose data has not arrived keeps time in silence, so that it ends, fades and
        // chokes where it would have had the data been there. Its fade-in waits for the data,
        // so data that arrives late does not start with a step.
        const auto keepTimeInSilence = [&] (int silentFrom)
        {
            // Moves the position as if the silent frames had played. Resampled rendering has
            // already stored its own position, so only the silent frames at inc are added. The
            // straight path has not moved yet, so it adds all W frames.
            const int silent = W - silentFrom;
            if (resampled || silentFrom == 0)
                slot.position += silent * inc;
            else
                slot.position += W;

            // The tighten amount keeps rising through silence, so it matches the time once data
            // arrives.
            if (slot.tightenActive && silent > 0)
                slot.tightenAmount = juce::jmin (slot.tightenAmount + slot.tightenStep * (float) silent, 1.0f);
        };

        if (current == nullptr)
        {
            // No data at all this slice: time is kept and the release is committed. The fade-in is
            // left waiting. The voice ends only if its fade or its sample has run out.
            keepTimeInSilence (0);
            walkRelease (slot, start, W, nullptr, true);
            if ((slot.releasing && slot.releaseRemaining <= 0) || (juce::int64) slot.position >= numFrames)
                slot.reset();
            else
                shiftPendingChokes (slot, N);
            continue;
        }

        // When true, envelopeScratch holds a gain for each of the W frames, used in the lane mix.
        const bool enveloped = slot.fadingIn || slot.releasing || slot.numPendingChokes > 0;
        if (enveloped)
        {
            int i = 0;
            if (slot.fadingIn)
            {
                const double fadeInLength = (double) juce::jmax (1, (int) slot.fadeInLength);
                // The fade-in covers the first min(W, fadeInRemaining) frames, starting at the
                // elapsed fraction. For example, length 64 with 16 remaining starts at x = 0.75
                // and steps by 1/64.
                i = juce::jlimit (0, W, (int) slot.fadeInRemaining);
                VoiceEnvelope::raisedCosineRun<false> (envelopeScratch, i,
                                                       (double) (slot.fadeInLength - slot.fadeInRemaining) / fadeInLength,
                                                       1.0 / fadeInLength, 1.0);
            }
            std::fill (envelopeScratch + i, envelopeScratch + W, 1.0f);

            if (slot.releasing || slot.numPendingChokes > 0)
                walkRelease (slot, start, W, envelopeScratch, false);
        }

        float* outL = voiceScratch[0];
        float* outR = voiceScratch[1];
        juce::FloatVectorOperations::clear (outL, W);
        juce::FloatVectorOperations::clear (outR, W);

        const auto& mic = setup.mic[lane];
        // Any ramping pair sends rendering to per-frame gain reads; otherwise whole runs are mixed
        // with one gain per pair.
        const bool micRamping = mic[0].ramping || mic[1].ramping || mic[2].ramping;
        int rendered = 0;
        bool missing = false, ended = false;

        if (! resampled)
        {
            auto frame = (juce::int64) slot.position;
            while (rendered < W)
            {
                // When the frame leaves the current block, the block holding it is fetched. Each
                // pass of the loop covers the rest of one block.
                if (! isUsable (current, frame))
                    current = fetchBlock (*sound, frame, setup.offline);
                if (current == nullptr)
                {
                    missing = true;
                    break;
                }

                const int offset = (int) (frame - current->startFrame);
                // A run ends at the block's end or at W, whichever comes first.
                const int run = (int) juce::jmin ((juce::int64) (W - rendered), current->endFrame - frame);
                const auto& data = current->samples;

                if (micRamping)
                {
                    for (int k = 0; k < run; ++k)
                    {
                        const int j = start + rendered + k;
                        const float gains[3] = { mic[0].at (j), mic[1].at (j), mic[2].at (j) };
                        float left = 0.0f, right = 0.0f;
                        for (int pair = 0; pair < 3; ++pair)
                        {
                            left += gains[pair] * data.getSample (pair * 2, offset + k);
                            right += gains[pair] * data.getSample (pair * 2 + 1, offset + k);
                        }
                        outL[rendered + k] += left;
                        outR[rendered + k] += right;
                    }
                }
                else
                {
                    for (int pair = 0; pair < 3; ++pair)
                    {
                        const float gain = mic[pair].start;
                        // Pairs with zero or NaN gain add nothing and are skipped.
                        if (! (gain > 0.0f))
                            continue;

                        juce::FloatVectorOperations::addWithMultiply (outL + rendered, data.getReadPointer (pair * 2, offset), gain, run);
                        juce::FloatVectorOperations::addWithMultiply (outR + rendered, data.getReadPointer (pair * 2 + 1, offset), gain, run);
                    }
                }

                rendered += run;
                frame += run;
            }
        }
        else
        {
            BlockPtr next;
            double p = slot.position;
            while (rendered < W)
            {
                auto i0 = (juce::int64) p;
                // Interpolation needs frames i0 and i0+1. When i0+1 is past the sample, the voice
                // has ended.
                if (i0 + 1 >= numFrames)
                {
                    ended = true;
                    break;
                }

                if (! isUsable (current, i0))
                {
                    // After a boundary frame, the block already fetched as next usually holds i0,
                    // so no second lookup is needed.
                    current = isUsable (next, i0) ? next : fetchBlock (*sound, i0, setup.offline);
                    if (current == nullptr)
                    {
                        missing = true;
                        break;
                    }
                }

                const auto& a = current->samples;
                const auto base = current->startFrame;

                if (i0 + 1 < current->endFrame)
                {
                    // Both neighbours in this block: a run until the block's last frame.
                    const float* channels[numMicChannels];
                    for (int c = 0; c < numMicChannels; ++c)
                        channels[c] = a.getReadPointer (c);

                    // The loop stops at the block's last frame because its right neighbour lies in
                    // the next block.
                    const auto lastFrame = current->endFrame - 1;

                    // The usual case, steady gains on all three pairs, without the per-pair
                    // choices; the same arithmetic in the same order as the general loop.
                    if (! micRamping && mic[0].start > 0.0f && mic[1].start > 0.0f && mic[2].start > 0.0f)
                    {
                        const float g0 = mic[0].start, g1 = mic[1].start, g2 = mic[2].start;
                        const float* const __restrict l0 = channels[0];
                        const float* const __restrict r0 = channels[1];
                        const float* const __restrict l1 = channels[2];
                        const float* const __restrict r1 = channels[3];
                        const float* const __restrict l2 = channels[4];
                        const float* const __restrict r2 = channels[5];

                        for (; rendered < W; ++rendered)
                        {
                            i0 = (juce::int64) p;
                            if (i0 >= lastFrame)
                                break;

                            const int index = (int) (i0 - base);
                            // Linear interpolation. For example, p = 10.25 mixes 0.75 of frame 10
                            // with 0.25 of frame 11.
                            const float frac = (float) (p - (double) i0);
                            const float keep = 1.0f - frac;
                            float left = 0.0f, right = 0.0f;
                            left += g0 * (keep * l0[index] + frac * l0[index + 1]);
                            right += g0 * (keep * r0[index] + frac * r0[index + 1]);
                            left += g1 * (keep * l1[index] + frac * l1[index + 1]);
                            right += g1 * (keep * r1[index] + frac * r1[index + 1]);
                            left += g2 * (keep * l2[index] + frac * l2[index + 1]);
                            right += g2 * (keep * r2[index] + frac * r2[index + 1]);
                            outL[rendered] = left;
                            outR[rendered] = right;
                            p += inc;
                        }
                        continue;
                    }

                    for (; rendered < W; ++rendered)
                    {
                        i0 = (juce::int64) p;
                        if (i0 >= lastFrame)
                            break;

                        const int index = (int) (i0 - base);
                        const float frac = (float) (p - (double) i0);
                        const int j = start + rendered;
                        float left = 0.0f, right = 0.0f;
                        for (int pair = 0; pair < 3; ++pair)
                        {
                            const float gain = micRamping ? mic[pair].at (j) : mic[pair].start;
                            if (! (gain > 0.0f))
                                continue;

                            const float* l = channels[pair * 2];
                            const float* r = channels[pair * 2 + 1];
                            left += gain * ((1.0f - frac) * l[index] + frac * l[index + 1]);
                            right += gain * ((1.0f - frac) * r[index] + frac * r[index + 1]);
                        }

                        outL[rendered] = left;
                        outR[rendered] = right;
                        p += inc;
                    }
                    continue;
                }

                // The frame after i0 starts the next block.
                if (! isUsable (next, i0 + 1))
                    next = fetchBlock (*sound, i0 + 1, setup.offline);
                if (next == nullptr)
                {
                    missing = true;
                    break;
                }

                const auto& b = next->samples;
                const int ia = (int) (i0 - base);
                const int ib = (int) (i0 + 1 - next->startFrame);
                const float frac = (float) (p - (double) i0);
                const int j = start + rendered;

                float left = 0.0f, right = 0.0f;
                for (int pair = 0; pair < 3; ++pair)
                {
                    const float gain = mic[pair].at (j);
                    if (! (gain > 0.0f))
                        continue;

                    const int cl = pair * 2, cr = pair * 2 + 1;
                    left += gain * ((1.0f - frac) * a.getSample (cl, ia) + frac * b.getSample (cl, ib));
                    right += gain * ((1.0f - frac) * a.getSample (cr, ia) + frac * b.getSample (cr, ib));
                }

                outL[rendered] = left;
                outR[rendered] = right;
                p += inc;
                ++rendered;
            }

            // The interpolated position is stored even when rendering stopped early, so missing
            // data resumes from here.
            slot.position = p;
        }

        // The frames after a missing block are silent but still pass; a voice that reached the
        // end of its sample ends here.
        if (missing)
            keepTimeInSilence (rendered);
        else
            W = rendered;

        // Tightening scales the voice by (1 − amount)², with amount rising by step per frame up to
        // 1. For example, amount 0.5 gives 0.25, and amount 1 silences the voice.
        if (slot.tightenActive)
        {
            // Kept in locals: written through the slot, every frame's store would have to wait
            // for the sample stores, which might alias it. With a step that is not negative,
            // limiting the running sum to 1 at every frame gives the same values as limiting a
            // sum that runs on, so the limit stays out of the chain of additions.
            float amount = slot.tightenAmount;
            const float step = slot.tightenStep;
            float* const __restrict left = outL;
            float* const __restrict right = outR;

            // The unclamped running sum is valid only for a step that is not negative and a start
            // no higher than 1. Any other case takes the per-frame clamped loop.
            if (step >= 0.0f && amount <= 1.0f)
            {
                float sum = amount;
                for (int k = 0; k < rendered; ++k)
                {
                    const float limited = juce::jmin (sum, 1.0f);
                    const float g = (1.0f - limited) * (1.0f - limited);
                    left[k] *= g;
                    right[k] *= g;
                    sum += step;
                }
                amount = juce::jmin (sum, 1.0f);
            }
            else
            {
                for (int k = 0; k < rendered; ++k)
                {
                    const float g = (1.0f - amount) * (1.0f - amount);
                    left[k] *= g;
                    right[k] *= g;
                    amount = juce::jmin (amount + step, 1.0f);
                }
            }
            slot.tightenAmount = amount;
        }

        if (rendered > 0)
        {
            setup.laneActive[lane] = true;
            // Stage C processes only up to the last sample any voice wrote in the lane.
            setup.laneLength[lane] = juce::jmax (setup.laneLength[lane], start + rendered);

            const auto& volume = setup.volume[lane];
            const auto& pan = setup.pan[lane];
            // Velocity and lane calibration, applied on top of volume, pan and envelope.
            const float gain = slot.velocityGain * setup.calibration[lane];
            float* laneL = laneBuffers[0][lane] + start;
            float* laneR = laneBuffers[1][lane] + start;

            // Pan works linearly on one side: positive pan lowers the left side and negative pan
            // lowers the right, while the other side stays at 1. For example, pan 0.25 gives a
            // left gain of 0.75 and a right gain of 1.
            if (! volume.ramping && ! pan.ramping && (enveloped || std::abs (slot.panOffset) > 0.001f))
            {
                // Steady volume and pan: the per-frame gains of the loop below with the pan
                // worked out once, in a loop the compiler can vectorise.
                const float steadyGain = volume.start * gain;
                const float panValue = juce::jlimit (-1.0f, 1.0f, pan.start + slot.panOffset);
                const float panLeft = panValue > 0.0f ? 1.0f - panValue : 1.0f;
                const float panRight = panValue < 0.0f ? 1.0f + panValue : 1.0f;
                const float* const __restrict envelope = envelopeScratch;
                const float* const __restrict voiceL = outL;
                const float* const __restrict voiceR = outR;
                float* const __restrict mixL = laneL;
                float* const __restrict mixR = laneR;

                if (enveloped)
                {
                    for (int k = 0; k < rendered; ++k)
                    {
                        const float v = steadyGain * envelope[k];
                        mixL[k] += voiceL[k] * v * panLeft;
                        mixR[k] += voiceR[k] * v * panRight;
                    }
                }
                else
                {
                    for (int k = 0; k < rendered; ++k)
                    {
                        const float v = steadyGain * 1.0f;
                        mixL[k] += voiceL[k] * v * panLeft;
                        mixR[k] += voiceR[k] * v * panRight;
                    }
                }
            }
            else if (enveloped || volume.ramping || pan.ramping || std::abs (slot.panOffset) > 0.001f)
            {
                // General case with ramping volume or pan: both are read per frame, along with the
                // pan offset and the envelope.
                for (int k = 0; k < rendered; ++k)
                {
                    const int j = start + k;
                    const float v = volume.at (j) * gain * (enveloped ? envelopeScratch[k] : 1.0f);
                    const float panValue = juce::jlimit (-1.0f, 1.0f, pan.at (j) + slot.panOffset);
                    laneL[k] += outL[k] * v * (panValue > 0.0f ? 1.0f - panValue : 1.0f);
                    laneR[k] += outR[k] * v * (panValue < 0.0f ? 1.0f + panValue : 1.0f);
                }
            }
            else
            {
                // No envelope, no pan offset and steady ramps: each channel needs one multiply-add
                // with a fixed gain.
                const float v = volume.start * gain;
                juce::FloatVectorOperations::addWithMultiply (laneL, outL, v * (pan.start > 0.0f ? 1.0f - pan.start : 1.0f), rendered);
                juce::FloatVectorOperations::addWithMultiply (laneR, outR, v * (pan.start < 0.0f ? 1.0f + pan.start : 1.0f), rendered);
            }
        }

        // The straight path advances its position only here. Resampled voices have already stored
        // p, and voices with missing data moved in keepTimeInSilence.
        if (! resampled && ! missing)
            slot.position += W;

        // The fade-in moves on only by frames that produced sound, so its remaining part is still
        // applied once the data arrives.
        advanceFadeIn (slot, rendered);
        // Commits the release over W, so fade and choke progress include any silent frames.
        walkRelease (slot, start, W, nullptr, true);

        // The voice ends when interpolation hits the sample's end, its fade runs out, or its
        // position passes the last frame.
        if (ended || (slot.releasing && slot.releaseRemaining <= 0) || (juce::int64) slot.position >= numFrames)
        {
            slot.reset();
            continue;
        }

        // Chokes due in later slices move with the slice start.
        shiftPendingChokes (slot, N);
    }

    // C. Lanes that sounded in this slice.
    const bool eqBypassed = devSettings.bypassEq.load (std::memory_order_relaxed);
    const bool shaperBypassed = devSettings.bypassTransientShaper.load (std::memory_order_relaxed);
    const bool staticMode = devSettings.staticEnvelope.load (std::memory_order_relaxed);
    const float holdMs = devSettings.staticHoldMs.load (std::memory_order_relaxed);
    const float decayMs = devSettings.staticDecayMs.load (std::memory_order_relaxed);

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        // Silent lanes are skipped entirely, so their EQ smoothers and shapers are not advanced
        // this slice.
        if (! setup.laneActive[lane])
            continue;

        const int c = setup.laneLength[lane];
        auto* const* p = laneParameterPointers[lane];
        float* left = laneBuffers[0][lane];
        float* right = laneBuffers[1][lane];
        auto& smoothers = laneGainSmoothers[lane];
        auto& low = smoothers[LaneGainSmoothers::eqLow];
        auto& mid = smoothers[LaneGainSmoothers::eqMid];
        auto& high = smoothers[LaneGainSmoothers::eqHigh];

        if (eqBypassed || LaneEQ::isFlat (low, mid, high))
        {
            // With the EQ flat or bypassed, the EQ gain smoothers are still advanced by c samples,
            // so a later ramp continues in time.
            low.skip (c);
            mid.skip (c);
            high.skip (c);
        }
        else
        {
            laneEQ[lane].setFrequencies (LaneEQ::frequencyForKnob (readParameter (p[laneEqLowFreq], 0.5f)),
                                         LaneEQ::frequencyForKnob (readParameter (p[laneEqMidFreq], 0.5f)),
                                         LaneEQ::frequencyForKnob (readParameter (p[laneEqHiFreq], 0.5f)));
            laneEQ[lane].processBlock (left, right, c, low, mid, high);
        }

        const float attack = readParameter (p[laneAttack], 0.5f);
        const float sustain = readParameter (p[laneSustain], 0.5f);
        // The shaper runs only when attack or sustain is more than 0.005 away from the centre
        // value 0.5.
        if (! shaperBypassed && (std::abs ((attack - 0.5f) * 2.0f) > 0.01f || std::abs ((sustain - 0.5f) * 2.0f) > 0.01f))
            laneShapers[lane].process (left, right, c, attack, sustain, staticMode, holdMs, decayMs);

        // The send is the lane's level times the reverb macro, squared before mixing. For example,
        // 0.5 × 0.6 = 0.3 gives a gain of 0.09. Only lanes routed to bus 0 feed the reverb.
        const float send = readParameter (p[laneReverb], 0.3f) * setup.reverb;
        if (setup.routing[lane] == 0 && send > 0.001f)
        {
            juce::FloatVectorOperations::addWithMultiply (reverbSend[0], left, send * send, c);
            juce::FloatVectorOperations::addWithMultiply (reverbSend[1], right, send * send, c);
        }

        const int bus = setup.routing[lane];
        const int busChannels = getChannelCountOfBus (false, bus);
        const int firstChannel = getChannelIndexInProcessBlockBuffer (false, bus, 0);
        // A lane is added only if its bus has at least two channels present in this buffer.
        // Otherwise its output is dropped.
        if (busChannels >= 2 && firstChannel >= 0 && firstChannel + 1 < buffer.getNumChannels())
        {
            buffer.addFrom (firstChannel, sliceStart, left, c);
            buffer.addFrom (firstChannel + 1, sliceStart, right, c);
        }
    }
}
