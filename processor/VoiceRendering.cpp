#include "processor/PluginProcessor.h"

// The second half of the audio callback for one slice of at most maxSliceLength samples: every
// sounding voice into its lane buffer, the lane equalisers and transient shapers, the reverb
// send and the routing to the output buses. Audio thread only; nothing here allocates, and
// missing sample data never makes the real-time path wait.

namespace
{
constexpr int maxStalledBlocks = 100;
constexpr int numMicChannels = 6;

using BlockPtr = StreamingManager::BlockPtr;

/** The gains, ramps and factors of one slice, read once before the voices render. */
struct SliceSetup
{
    BlockRamp mic[PatternStore::numLanes][3];
    BlockRamp volume[PatternStore::numLanes];
    BlockRamp pan[PatternStore::numLanes];
    float calibration[PatternStore::numLanes] {};
    bool laneActive[PatternStore::numLanes] {};
    int laneLength[PatternStore::numLanes] {};
    int routing[PatternStore::numLanes] {};
    double bend = 1.0;
    double tune = 1.0;
    float reverb = 0.0f;
    bool offline = false;
};

bool isUsable (const BlockPtr& block, juce::int64 frame) noexcept
{
    return block != nullptr && block->samples.getNumChannels() >= numMicChannels && frame >= block->startFrame
           && frame < block->endFrame && block->endFrame - block->startFrame <= block->samples.getNumSamples();
}

/** The cached block holding `frame`; read from disk at once only when rendering offline. */
BlockPtr fetchBlock (StreamingManager::StreamingSound& sound, juce::int64 frame, bool offline)
{
    if (frame < 0 || frame >= sound.getNumFrames())
        return {};

    auto block = sound.getBlock (frame);
    if (block == nullptr && offline)
        block = sound.getBlockSync (frame);

    return isUsable (block, frame) ? block : BlockPtr();
}

float raisedCosine (double x) noexcept
{
    return (float) ((1.0 - std::cos (juce::MathConstants<double>::pi * x)) * 0.5);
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
        juce::FloatVectorOperations::clear (reverbSend[channel], N);
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            juce::FloatVectorOperations::clear (laneBuffers[channel][lane], N);
    }

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        auto* const* p = laneParameterPointers[lane];
        const auto value = [p] (int index) { return readParameter (p[index], LANE_PARAMETER_FALLBACKS[index]); };
        auto& smoothers = laneGainSmoothers[lane];

        smoothers[LaneGainSmoothers::punch].setTargetValue (masterMic[0] * micLevelCurve (value (lanePunch)));
        smoothers[LaneGainSmoothers::grit].setTargetValue (masterMic[1] * micLevelCurve (value (laneGrit)));
        smoothers[LaneGainSmoothers::bloom].setTargetValue (masterMic[2] * micLevelCurve (value (laneBloom)));
        smoothers[LaneGainSmoothers::volume].setTargetValue (value (laneVolume));
        smoothers[LaneGainSmoothers::pan].setTargetValue (value (lanePan));
        smoothers[LaneGainSmoothers::eqLow].setTargetValue ((float) LaneEQ::gainForKnob (value (laneEqLow)));
        smoothers[LaneGainSmoothers::eqMid].setTargetValue ((float) LaneEQ::gainForKnob (value (laneEqMid)));
        smoothers[LaneGainSmoothers::eqHigh].setTargetValue ((float) LaneEQ::gainForKnob (value (laneEqHi)));

        for (int mic = 0; mic < 3; ++mic)
            setup.mic[lane][mic] = BlockRamp::take (smoothers[LaneGainSmoothers::punch + mic], N);
        setup.volume[lane] = BlockRamp::take (smoothers[LaneGainSmoothers::volume], N);
        setup.pan[lane] = BlockRamp::take (smoothers[LaneGainSmoothers::pan], N);
        setup.calibration[lane] = devSettings.laneCalibrationGain[lane].load (std::memory_order_relaxed);
    }

    const float wheel = pitchwheel;
    if (std::abs (wheel) > 0.01f)
        setup.bend = std::pow (2.0, (double) wheel * 7.0 / 12.0);
    const float masterTune = readParameter (masterTuneParameter, 0.0f);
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
            continue;
        }

        auto* sound = slot.sample.sound.get();
        if (sound == nullptr || ! PatternStore::isValidLane (slot.lane))
        {
            slot.reset();
            continue;
        }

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
        const int start = juce::jmax (0, slot.blockOffset);
        slot.blockOffset = 0;
        const int available = N - start;
        if (available < 1)
            continue;

        const double rateFactor = sampleRate > 0.0 ? slot.sample.sampleRate / sampleRate : 1.0;
        const double inc = setup.bend * slot.pitchRatio * setup.tune * rateFactor;
        const bool resampled = std::abs (inc - 1.0) > 0.001;
        const auto numFrames = slot.sample.numFrames;

        const double remaining = (double) (numFrames - (juce::int64) slot.position);
        int W = resampled ? (int) juce::jmin (remaining / inc, (double) available)
                          : (int) juce::jmin ((double) available, remaining);
        if (slot.releasing)
            W = juce::jmin (W, (int) slot.releaseRemaining);

        if (! (inc > 0.0) || W <= 0)
        {
            slot.reset();
            continue;
        }

        if (! setup.offline && ! slot.releasing && ! sound->isFullyCached())
        {
            const auto frame = (juce::int64) slot.position;
            sound->requestBlock (frame);
            if (frame + StreamingManager::blockSize < numFrames)
                sound->prefetchBlock (frame + StreamingManager::blockSize);
        }

        auto current = fetchBlock (*sound, (juce::int64) slot.position, setup.offline);
        if (current == nullptr)
        {
            // No data yet: the voice keeps time in silence.
            slot.position += W * inc;
            if (slot.releasing)
                slot.releaseRemaining -= W;
            if ((slot.releasing && slot.releaseRemaining <= 0) || (juce::int64) slot.position >= numFrames)
                slot.reset();
            continue;
        }

        const bool enveloped = slot.fadingIn || slot.releasing;
        if (enveloped)
        {
            for (int i = 0; i < W; ++i)
            {
                float e = 1.0f;
                if (slot.fadingIn)
                    e = raisedCosine (juce::jlimit (0.0, 1.0, (double) (slot.fadeInLength - slot.fadeInRemaining + i)
                                                                  / (double) slot.fadeInLength));
                if (slot.releasing)
                    e *= raisedCosine (juce::jmax (0.0, (double) (slot.releaseRemaining - i)
                                                            / (double) juce::jmax (1, (int) slot.releaseLength)));
                envelopeScratch[i] = e;
            }
        }

        float* outL = voiceScratch[0];
        float* outR = voiceScratch[1];
        juce::FloatVectorOperations::clear (outL, W);
        juce::FloatVectorOperations::clear (outR, W);

        const auto& mic = setup.mic[lane];
        const bool micRamping = mic[0].ramping || mic[1].ramping || mic[2].ramping;
        int rendered = 0;

        if (! resampled)
        {
            auto frame = (juce::int64) slot.position;
            while (rendered < W)
            {
                if (! isUsable (current, frame))
                    current = fetchBlock (*sound, frame, setup.offline);
                if (current == nullptr)
                    break;

                const int offset = (int) (frame - current->startFrame);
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
                if (i0 + 1 >= numFrames)
                    break;

                if (! isUsable (current, i0))
                {
                    current = isUsable (next, i0) ? next : fetchBlock (*sound, i0, setup.offline);
                    if (current == nullptr)
                        break;
                }

                const auto& a = current->samples;
                const auto base = current->startFrame;

                if (i0 + 1 < current->endFrame)
                {
                    // Both neighbours in this block: a run until the block's last frame.
                    const float* channels[numMicChannels];
                    for (int c = 0; c < numMicChannels; ++c)
                        channels[c] = a.getReadPointer (c);

                    const auto lastFrame = current->endFrame - 1;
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
                    break;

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

            slot.position = p;
        }

        W = rendered;

        if (slot.tightenActive)
        {
            for (int k = 0; k < W; ++k)
            {
                const float g = (1.0f - slot.tightenAmount) * (1.0f - slot.tightenAmount);
                outL[k] *= g;
                outR[k] *= g;
                slot.tightenAmount = juce::jmin (slot.tightenAmount + slot.tightenStep, 1.0f);
            }
        }

        if (W > 0)
        {
            setup.laneActive[lane] = true;
            setup.laneLength[lane] = juce::jmax (setup.laneLength[lane], start + W);

            const auto& volume = setup.volume[lane];
            const auto& pan = setup.pan[lane];
            const float gain = slot.velocityGain * setup.calibration[lane];
            float* laneL = laneBuffers[0][lane] + start;
            float* laneR = laneBuffers[1][lane] + start;

            if (enveloped || volume.ramping || pan.ramping || std::abs (slot.panOffset) > 0.001f)
            {
                for (int k = 0; k < W; ++k)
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
                const float v = volume.start * gain;
                juce::FloatVectorOperations::addWithMultiply (laneL, outL, v * (pan.start > 0.0f ? 1.0f - pan.start : 1.0f), W);
                juce::FloatVectorOperations::addWithMultiply (laneR, outR, v * (pan.start < 0.0f ? 1.0f + pan.start : 1.0f), W);
            }
        }

        if (! resampled)
            slot.position += W;

        if (slot.fadingIn)
        {
            slot.fadeInRemaining -= W;
            if (slot.fadeInRemaining <= 0)
                slot.fadingIn = false;
        }

        if (slot.releasing)
        {
            slot.releaseRemaining -= W;
            if (slot.releaseRemaining <= 0)
            {
                slot.reset();
                continue;
            }
        }

        if ((juce::int64) slot.position >= numFrames)
            slot.reset();
    }

    // C. Lanes that sounded in this slice.
    const bool eqBypassed = devSettings.bypassEq.load (std::memory_order_relaxed);
    const bool shaperBypassed = devSettings.bypassTransientShaper.load (std::memory_order_relaxed);
    const bool staticMode = devSettings.staticEnvelope.load (std::memory_order_relaxed);
    const float holdMs = devSettings.staticHoldMs.load (std::memory_order_relaxed);
    const float decayMs = devSettings.staticDecayMs.load (std::memory_order_relaxed);

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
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
        if (! shaperBypassed && (std::abs ((attack - 0.5f) * 2.0f) > 0.01f || std::abs ((sustain - 0.5f) * 2.0f) > 0.01f))
            laneShapers[lane].process (left, right, c, attack, sustain, staticMode, holdMs, decayMs);

        const float send = readParameter (p[laneReverb], 0.3f) * setup.reverb;
        if (setup.routing[lane] == 0 && send > 0.001f)
        {
            juce::FloatVectorOperations::addWithMultiply (reverbSend[0], left, send * send, c);
            juce::FloatVectorOperations::addWithMultiply (reverbSend[1], right, send * send, c);
        }

        const int bus = setup.routing[lane];
        const int busChannels = getChannelCountOfBus (false, bus);
        const int firstChannel = getChannelIndexInProcessBlockBuffer (false, bus, 0);
        if (busChannels >= 2 && firstChannel >= 0 && firstChannel + 1 < buffer.getNumChannels())
        {
            buffer.addFrom (firstChannel, sliceStart, left, c);
            buffer.addFrom (firstChannel + 1, sliceStart, right, c);
        }
    }
}
