/*
 * Checks how a voice renders its sample into the process buffer. The kick and snare lanes are
 * routed to aux bus 1 so their output sits alone in channels 2 and 3. The expected kick output is
 * built independently from the fixture's frame values, the three microphone gains, the lane volume
 * and pan, and a 220-frame raised-cosine fade-in, then compared sample by sample. Further tests
 * cover linear interpolation when the output rate differs from the sample's, reverb sends by bus,
 * disabled buses, long blocks against short ones, data that has not been streamed in, envelope
 * runs and a release shortened mid-fade.
 */
#include "support/PlayingProcessor.h"

#include <cmath>

using namespace PlayingProcessor;

namespace
{
constexpr int kick = 0;
constexpr int snare = 1;
constexpr int auxBus = 1; // channels 2 and 3 of the process buffer

// Knob-to-gain curve x^1.2, with zero for zero or negative input. For example, 0.5 gives about
// 0.4353, and two such gains multiply to the 0.1895 checked below.
float mic (float x)
{
    return x > 0.0f ? (float) std::pow ((double) x, 1.2) : 0.0f;
}

// Gain at frame k of a fade-in of length frames: 0 at k = 0, 0.5 at the middle, and 1 from k =
// length on. For example, k = 110 of 220 gives (1 − cos (π/2)) / 2 = 0.5.
double fadeIn (int k, int length)
{
    if (k >= length)
        return 1.0;
    return (1.0 - std::cos (juce::MathConstants<double>::pi * k / length)) / 2.0;
}

/** The kick lane's three microphone gains and its left and right output gain at velocity 127,
    worked out from the parameters as they stand. */
struct KickGains
{
    float mics[3];
    float left, right;
};

// Each microphone gain is the master knob's curve times the lane knob's curve. Volume is scaled by
// the lane's calibration gain, and pan only attenuates the opposite side, linearly. For example,
// pan 0.4 leaves right at volume and left at volume × 0.6, and pan 0 leaves both at volume.
KickGains kickGains (PluginProcessor& p)
{
    KickGains g;
    const char* masters[3] = { "punch", "grit", "bloom" };
    const char* lanes[3] = { "punch_0", "grit_0", "bloom_0" };
    for (int i = 0; i < 3; ++i)
        g.mics[i] = mic (getParameter (p, masters[i])) * mic (getParameter (p, lanes[i]));

    const float volume = getParameter (p, "volume_0") * p.devSettings.laneCalibrationGain[kick].load();
    const float pan = getParameter (p, "pan_0");
    g.left = volume * (pan > 0.0f ? 1.0f - pan : 1.0f);
    g.right = volume * (pan < 0.0f ? 1.0f + pan : 1.0f);
    return g;
}

/** The kick's expected output frame k (relative to its start) at unity. */
double expectedUnity (const PackFixtures::EntrySpec& entryDef, const KickGains& g, int channel, int k)
{
    double sum = 0.0;
    for (int pair = 0; pair < 3; ++pair)
        sum += g.mics[pair] * frameValue (entryDef, pair * 2 + channel, k);
    return sum * (channel == 0 ? g.left : g.right) * fadeIn (k, 220);
}

// Velocity defaults to 127, the velocity that KickGains describes.
juce::MidiBuffer noteAt (int note, int position, int velocity = 127)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) velocity), position);
    return midi;
}

class VoiceRendering : public testing::Test
{
protected:
    void SetUp() override
    {
        // Both lanes go to the aux bus, so the main bus channels stay free of them. The note is
        // the kick's articulation-0 note; a negative value means none was found and the fixture
        // stops.
        processor = create ({ entryDef, snareSpec });
        enableAuxBuses (*processor);
        processor->outputRouting[kick] = auxBus;
        processor->outputRouting[snare] = auxBus;
        note = drumNote (*processor, kick, 0);
        ASSERT_GE (note, 0);
    }

    PackFixtures::EntrySpec entryDef = entry ("1 Kick/Kick A", "", 20000, 7);
    PackFixtures::EntrySpec snareSpec = entry ("2 Snare/Snare A", "", 20000, 8);
    std::unique_ptr<PluginProcessor> processor;
    int note = -1;
};
} // namespace

TEST_F (VoiceRendering, AHitAtSample300StartsThereWithTheRaisedCosineFadeIn)
{
    const auto g = kickGains (*processor);
    // The hit lands 300 samples into the first block. The second block continues it, giving 212 +
    // 512 = 724 frames to compare.
    auto first = process (*processor, 512, noteAt (note, 300));
    auto second = process (*processor, 512);

    for (int i = 0; i < 300; ++i)
    {
        ASSERT_EQ (first.getSample (2, i), 0.0f) << i;
        ASSERT_EQ (first.getSample (3, i), 0.0f) << i;
    }

    for (int k = 0; k < 724; ++k)
    {
        const int index = 300 + k;
        // Frame k maps to index 300 + k across the two blocks. For example, k = 300 gives index
        // 600, which is sample 88 of the second block.
        const auto& block = index < 512 ? first : second;
        const int sample = index % 512;
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_NEAR (block.getSample (2 + channel, sample), expectedUnity (entryDef, g, channel, k), 1.0e-5)
                << "frame " << k << " channel " << channel;
    }

    // Nothing of the kick reaches the main bus.
    EXPECT_EQ (first.getMagnitude (0, 0, 512), 0.0f);
}

TEST_F (VoiceRendering, TheMicrophonePairsMixAtTheKnobLevels)
{
    struct Case { float masterPunch, lanePunch, masterGrit, laneGrit, masterBloom, laneBloom; };
    for (auto c : { Case { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f }, Case { 1.0f, 1.0f, 0.0f, 1.0f, 0.25f, 1.0f },
                    Case { 0.5f, 0.0f, 1.0f, 0.3f, 0.8f, 0.8f } })
    {
        SCOPED_TRACE (testing::Message() << c.masterPunch << " " << c.lanePunch << " " << c.masterGrit << " "
                                         << c.laneGrit << " " << c.masterBloom << " " << c.laneBloom);
        setParameter (*processor, "punch", c.masterPunch);
        setParameter (*processor, "punch_0", c.lanePunch);
        setParameter (*processor, "grit", c.masterGrit);
        setParameter (*processor, "grit_0", c.laneGrit);
        setParameter (*processor, "bloom", c.masterBloom);
        setParameter (*processor, "bloom_0", c.laneBloom);
        processor->prepareToPlay (44100.0, 512);

        // The gains are computed straight from the case's knob values and checked against
        // kickGains, which reads them back from the parameters. A parameter that did not take
        // shows up here before any audio is compared.
        const float gains[3] = { mic (c.masterPunch) * mic (c.lanePunch), mic (c.masterGrit) * mic (c.laneGrit),
                                 mic (c.masterBloom) * mic (c.laneBloom) };
        auto g = kickGains (*processor);
        for (int i = 0; i < 3; ++i)
            ASSERT_NEAR (g.mics[i], gains[i], 1.0e-6);

        auto out = process (*processor, 1024, noteAt (note, 0));
        // Every seventh frame is checked, spread over the whole 1024-frame block.
        for (int k = 0; k < 1024; k += 7)
            for (int channel = 0; channel < 2; ++channel)
                ASSERT_NEAR (out.getSample (2 + channel, k), expectedUnity (entryDef, g, channel, k), 1.0e-5) << k;

        // Stops playback and clears the slots, so each case's hit starts alone.
        processor->stopPlayback();
        for (auto& slot : processor->voiceSlots)
            slot.reset();
    }

    // Every knob at its middle: each pair at (0.5^1.2)^2.
    EXPECT_NEAR (mic (0.5f) * mic (0.5f), 0.1895, 1.0e-4);
}

TEST (VoiceResampling, A44100HzSampleAt48000HzIsInterpolatedAtTheRateRatio)
{
    const auto entryDef = entry ("1 Kick/Kick A", "", 20000, 11);
    auto processor = create ({ entryDef }, 48000.0, 512);
    enableAuxBuses (*processor);
    processor->outputRouting[kick] = auxBus;
    const auto g = kickGains (*processor);

    auto out = process (*processor, 2048, noteAt (drumNote (*processor, kick, 0), 0));

    // Each output frame moves 0.91875 sample frames. For example, k = 100 gives p = 91.875, i0 =
    // 91 and frac = 0.875, so the output is 0.125 × frame 91 + 0.875 × frame 92.
    const double inc = 44100.0 / 48000.0;
    EXPECT_DOUBLE_EQ (inc, 0.91875);
    for (int k = 0; k < 2048; ++k)
    {
        const double p = k * inc;
        const auto i0 = (int64_t) p;
        const double frac = p - (double) i0;
        for (int channel = 0; channel < 2; ++channel)
        {
            double sum = 0.0;
            for (int pair = 0; pair < 3; ++pair)
            {
                const int c = pair * 2 + channel;
                sum += g.mics[pair] * ((1.0 - frac) * frameValue (entryDef, c, i0) + frac * frameValue (entryDef, c, i0 + 1));
            }
            // The fade-in advances per output frame over 220 frames.
            const double expected = sum * (channel == 0 ? g.left : g.right) * fadeIn (k, 220);
            ASSERT_NEAR (out.getSample (2 + channel, k), expected, 1.0e-5) << "frame " << k;
        }
    }

    // The voice has moved 2048 output frames through the sample.
    for (const auto& slot : processor->voiceSlots)
        if (slot.active)
            EXPECT_NEAR (slot.position, 2048 * inc, 1.0e-6);
}

TEST_F (VoiceRendering, OnlyLanesOnTheMainBusFeedTheReverb)
{
    setParameter (*processor, "reverb", 1.0f);
    setParameter (*processor, "reverbLane_0", 1.0f);

    struct Case { int routing; bool sends; };
    // Routing 0 is the main bus and feeds the reverb send. Routing 3 (channels 6 and 7) does not,
    // yet still produces output on its own channel pair.
    for (auto c : { Case { 0, true }, Case { 3, false } })
    {
        SCOPED_TRACE (c.routing);
        processor->outputRouting[kick] = c.routing;
        auto out = process (*processor, 512, noteAt (note, 0));

        // Peak of the two send channels' summed magnitudes over the block.
        float send = 0.0f;
        for (int i = 0; i < 512; ++i)
            send = std::max (send, std::abs (processor->reverbSend[0][i]) + std::abs (processor->reverbSend[1][i]));

        if (c.sends)
            EXPECT_GT (send, 0.0f);
        else
            EXPECT_EQ (send, 0.0f);

        // Bus b occupies channels 2b and 2b + 1.
        const int firstChannel = c.routing * 2;
        EXPECT_GT (out.getMagnitude (firstChannel, 0, 512), 0.0f);

        for (auto& slot : processor->voiceSlots)
            slot.reset();
    }
}

TEST_F (VoiceRendering, ALaneOnADisabledBusIsNotHeard)
{
    // This processor never had its aux buses enabled, so a lane routed to bus 4 is heard on no
    // channel at all.
    auto plain = create ({ entryDef, snareSpec });
    plain->outputRouting[kick] = 4;
    auto out = process (*plain, 512, noteAt (note, 0));
    for (int channel = 0; channel < out.getNumChannels(); ++channel)
        EXPECT_EQ (out.getMagnitude (channel, 0, 512), 0.0f);
}

TEST_F (VoiceRendering, BlocksLongerThanTheLaneBuffersPlayInSlicesAsShortBlocksWould)
{
    // Every knob of the lane chain in use, so the slices go through EQ and shaper too.
    processor->devSettings.bypassTransientShaper = false;
    setParameter (*processor, "eqMid_0", 0.5f);
    setParameter (*processor, "attack_0", 0.8f);
    // Both processors are prepared for 6000-sample blocks. This one then gets a single 6000-sample
    // block, while the other gets six blocks of 1000, and every output sample must match within
    // 1e-6.
    processor->prepareToPlay (44100.0, 6000);

    auto other = create ({ entryDef, snareSpec });
    enableAuxBuses (*other);
    other->outputRouting[kick] = auxBus;
    other->outputRouting[snare] = auxBus;
    other->devSettings.bypassTransientShaper = false;
    setParameter (*other, "eqMid_0", 0.5f);
    setParameter (*other, "attack_0", 0.8f);
    other->prepareToPlay (44100.0, 6000);

    // Two lanes, so that no hit chokes the other (a choke starts at the block that triggers).
    juce::MidiBuffer notes;
    notes.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 127), 100);
    // The snare hit at 4500 uses velocity 90 and shares the aux bus with the kick.
    notes.addEvent (juce::MidiMessage::noteOn (10, drumNote (*processor, snare, 0), (juce::uint8) 90), 4500);
    auto whole = process (*processor, 6000, notes);

    juce::AudioBuffer<float> pieces (whole.getNumChannels(), 6000);
    for (int start = 0; start < 6000; start += 1000)
    {
        juce::MidiBuffer midi;
        // Each event goes into the 1000-sample block that holds it, at a position relative to that
        // block's start. For example, the snare at 4500 lands in the block starting at 4000, at
        // offset 500.
        for (const auto m : notes)
            if (m.samplePosition >= start && m.samplePosition < start + 1000)
                midi.addEvent (m.getMessage(), m.samplePosition - start);
        auto out = process (*other, 1000, midi);
        for (int channel = 0; channel < out.getNumChannels(); ++channel)
            pieces.copyFrom (channel, start, out, channel, 0, 1000);
    }

    // Makes sure the snare's stretch is not silent, so the comparison covers real signal.
    EXPECT_GT (whole.getMagnitude (2, 4500, 1500), 0.0f);
    for (int i = 0; i < 6000; ++i)
        for (int channel = 2; channel < 4; ++channel)
            ASSERT_NEAR (whole.getSample (channel, i), pieces.getSample (channel, i), 1.0e-6) << i;
}

TEST_F (VoiceRendering, AVoiceWithoutDataWaitsInSilenceAndKeepsTime)
{
    // A long sample whose second block is not cached: the real-time path plays silence there
    // rather than wait, and the voice still advances.
    auto longSpec = entry ("1 Kick/Kick A", "", 4 * 65536, 3);
    auto longProcessor = create ({ longSpec });
    // With the streaming manager stopped, nothing beyond the preloaded data arrives.
    longProcessor->streamingManager.stop();
    enableAuxBuses (*longProcessor);
    longProcessor->outputRouting[kick] = auxBus;

    process (*longProcessor, 512, noteAt (drumNote (*longProcessor, kick, 0), 0));
    VoiceSlot* voice = nullptr;
    for (auto& slot : longProcessor->voiceSlots)
        if (slot.active)
            voice = &slot;
    ASSERT_NE (voice, nullptr);

    voice->position = 70000.0; // inside the second block, never preloaded
    auto out = process (*longProcessor, 512);
    EXPECT_EQ (out.getMagnitude (2, 0, 512), 0.0f);
    // The voice advances the full 512 frames even though it output nothing: 70000 + 512.
    EXPECT_DOUBLE_EQ (voice->position, 70512.0);

    // Offline, the same block is read at once.
    longProcessor->setNonRealtime (true);
    out = process (*longProcessor, 512);
    EXPECT_GT (out.getMagnitude (2, 0, 512), 0.0f);
}

TEST (VoiceEnvelopeRuns, FollowTheRaisedCosineWithinAMillionth)
{
    const auto curve = [] (double x) { return (float) ((1.0 - std::cos (juce::MathConstants<double>::pi * x)) * 0.5); };

    // Fade-ins of 5 ms at 44.1 and 96 kHz from their start and from the middle, and fade-outs
    // of every choke length, the longest over a whole slice, some from a lowered level.
    struct Case { double x0, dx, level; int count; };
    // Fields are: x0, the curve position at the first frame; dx, the step per frame, negative for
    // fade-outs; level, a scale on the curve; and count, the number of frames. For example, the
    // second case starts 37 frames into a 220-frame fade-in.
    const Case cases[] = {
        { 0.0, 1.0 / 220.0, 1.0, 220 },        { 37.0 / 220.0, 1.0 / 220.0, 1.0, 183 },
        { 0.0, 1.0 / 480.0, 1.0, 480 },        { 1.0, -1.0 / 441.0, 1.0, 441 },
        { 1.0, -1.0 / 64.0, 1.0, 64 },         { 1.0, -1.0 / 4410.0, 1.0, 2048 },
        { 61234.0 / 88200.0, -1.0 / 88200.0, 1.0, 2048 }, { 1.0, -1.0 / 441.0, 0.97, 441 },
        { 300.0 / 4410.0, -1.0 / 4410.0, 0.25, 300 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "from " << c.x0 << " by " << c.dx << " at " << c.level);
        std::vector<float> written ((size_t) c.count), multiplied ((size_t) c.count, 0.5f);
        // The false form writes level × curve into the buffer. The true form multiplies what is
        // already there, here 0.5, by it.
        VoiceEnvelope::raisedCosineRun<false> (written.data(), c.count, c.x0, c.dx, c.level);
        VoiceEnvelope::raisedCosineRun<true> (multiplied.data(), c.count, c.x0, c.dx, c.level);

        for (int i = 0; i < c.count; ++i)
        {
            const float expected = (float) c.level * curve (c.x0 + i * c.dx);
            ASSERT_NEAR (written[(size_t) i], expected, 1.0e-6) << "frame " << i;
            ASSERT_NEAR (multiplied[(size_t) i], 0.5f * expected, 1.0e-6) << "frame " << i;
        }
    }
}

TEST_F (VoiceRendering, AShortenedReleaseGoesOnFromTheLevelItHasReached)
{
    const auto g = kickGains (*processor);
    process (*processor, 1000, noteAt (note, 0));
    VoiceSlot* voice = nullptr;
    for (auto& slot : processor->voiceSlots)
        if (slot.active)
            voice = &slot;
    ASSERT_NE (voice, nullptr);

    // Starts an 88200-frame release, lets 5000 frames of it pass, then shortens it to 441 frames.
    voice->release (88200);
    process (*processor, 5000);
    voice->release (441);

    // 5000 frames into the long fade its gain is about 0.997: the short fade starts there and
    // reaches silence 441 frames later, without a step.
    const auto fade = [] (double x) { return (1.0 - std::cos (juce::MathConstants<double>::pi * x)) / 2.0; };
    // After 5000 of 88200 frames, the long fade stands at curve (83200 / 88200), and the short
    // fade scales that level down to zero.
    const double reached = fade (83200.0 / 88200.0);
    auto out = process (*processor, 512);

    for (int k = 0; k < 512; ++k)
        for (int channel = 0; channel < 2; ++channel)
        {
            const double envelope = k < 441 ? reached * fade ((441.0 - k) / 441.0) : 0.0;
            // Sample frame 6000 + k, because 1000 frames were played before the release and 5000
            // during it; the release does not stop the sample advancing.
            ASSERT_NEAR (out.getSample (2 + channel, k), expectedUnity (entryDef, g, channel, 6000 + k) * envelope, 1.0e-5)
                << "frame " << k;
        }
    // The 441-frame fade ends inside this 512-frame block, so the slot is free by its end.
    EXPECT_TRUE (voice->isFree());
}

TEST (VoiceResampling, AResampledVoiceKeepsTimeWhenItsNextBlockHasNotArrived)
{
    const auto longSpec = entry ("1 Kick/Kick A", "", 4 * 65536, 5);
    auto processor = create ({ longSpec }, 48000.0, 512);
    processor->streamingManager.stop();
    enableAuxBuses (*processor);
    processor->outputRouting[kick] = auxBus;

    process (*processor, 512, noteAt (drumNote (*processor, kick, 0), 0));
    VoiceSlot* voice = nullptr;
    for (auto& slot : processor->voiceSlots)
        if (slot.active)
            voice = &slot;
    ASSERT_NE (voice, nullptr);

    // 40 frames of cached data, then data that never arrives: the voice plays those frames,
    // then goes on in silence at its own rate, as a voice at unity does.
    const auto cached = voice->sample.sound->getBlock (0);
    ASSERT_NE (cached, nullptr);
    const double inc = 44100.0 / 48000.0;
    const double start = (double) cached->endFrame - 40.5;
    voice->position = start;

    for (int block = 1; block <= 3; ++block)
    {
        auto out = process (*processor, 512);
        ASSERT_FALSE (voice->isFree());
        // The position moves 512 × 0.91875 = 470.4 sample frames per block, with or without data.
        EXPECT_NEAR (voice->position, start + block * 512 * inc, 1.0e-6);
        if (block == 1)
            EXPECT_GT (out.getMagnitude (2, 0, 40), 0.0f);
        EXPECT_EQ (out.getMagnitude (2, 50, 462), 0.0f);
    }
}
