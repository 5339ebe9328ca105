/*
 * Checks PluginProcessor::trigger and the controls around it, on one processor shared by the suite
 * and loaded with a small kit: kick, snare, four hat, one tom, three ride and two crash entries.
 * The tests cover which release a new hit gives a ringing hit of the same lane, voice stealing
 * when every slot is busy, velocity, pitch, start offset and fade-in, tighten, the UI trigger
 * queue, release requests, reset, note masks and wheel limits. A final test checks that a choke
 * renders identically whatever the block size. SetUp restores the settings every test relies on,
 * and tests that change anything else put it back themselves.
 */
#include "support/PlayingProcessor.h"

#include <cmath>

using namespace PlayingProcessor;

namespace
{
// Perc 3 has no entries in the kit, so hits on it find no sample.
enum Lane { kick = 0, snare = 1, hiHat = 2, tom1 = 3, ride = 5, crash = 6, perc3 = 9 };

// Each entry gets its own seed, so no two samples are alike.
std::vector<PackFixtures::EntrySpec> kitEntries (int64_t frames = 100000)
{
    std::vector<PackFixtures::EntrySpec> entries;
    int seed = 1;
    entries.push_back (entry ("1 Kick/Kick A", "", frames, seed++));
    entries.push_back (entry ("2 Snare/Snare A", "", frames, seed++));
    for (auto* articulation : { "Open", "Side", "Stomp", "Tip" })
        entries.push_back (entry ("3 Hat/Hat A", articulation, frames, seed++));
    entries.push_back (entry ("4 Tom/Tom A", "", frames, seed++));
    for (auto* articulation : { "Bell", "Choke", "Normal" })
        entries.push_back (entry ("5 Ride/Ride A", articulation, frames, seed++));
    for (auto* articulation : { "Choke", "Normal" })
        entries.push_back (entry ("6 Crash/Crash A", articulation, frames, seed++));
    return entries;
}

/** The slots holding a hit of the lane. */
std::vector<VoiceSlot*> slotsOf (PluginProcessor& p, int lane)
{
    std::vector<VoiceSlot*> result;
    for (auto& slot : p.voiceSlots)
        if (! slot.isFree() && slot.lane == lane)
            result.push_back (&slot);
    return result;
}

void silenceAll (PluginProcessor& p)
{
    for (auto& slot : p.voiceSlots)
        slot.reset();
}

class VoiceTrigger : public testing::Test
{
protected:
    // The processor lives for the whole suite, so any state one test leaves behind reaches the
    // next unless SetUp resets it.
    static void SetUpTestSuite() { shared = create (kitEntries()).release(); }
    static void TearDownTestSuite() { delete shared; shared = nullptr; }

    void SetUp() override
    {
        p = shared;
        silenceAll (*p);
        p->devSettings.bypassTighten = true;
        p->devSettings.sampleStartOffsetMs = 0;
        p->prepareToPlay (44100.0, 512);
    }

    static PluginProcessor* shared;
    PluginProcessor* p = nullptr;
};

PluginProcessor* VoiceTrigger::shared = nullptr;
} // namespace

TEST_F (VoiceTrigger, ARingingHitOfTheLaneFadesAsTheNewArticulationAsks)
{
    struct Case { int lane, ringing, next, expectedRelease; };
    // At 44.1 kHz the release lengths are 441 = 10 ms, 4410 = 100 ms and 88200 = 2 s. Some
    // articulation pairs cut the ringing hit short, others let it ring out over the long release,
    // and a repeated kick or snare gets the 100 ms fade.
    const Case cases[] = {
        { hiHat, 0, 3, 441 },   { hiHat, 0, 2, 441 },   { hiHat, 0, 1, 441 },   { hiHat, 3, 1, 88200 },
        { hiHat, 2, 0, 88200 }, { ride, 2, 1, 441 },    { ride, 2, 0, 88200 },  { ride, 1, 2, 88200 },
        { crash, 1, 0, 441 },   { crash, 0, 1, 88200 }, { kick, 0, 0, 4410 },   { snare, 0, 0, 4410 },
    };

    for (auto c : cases)
    {
        SCOPED_TRACE (testing::Message() << "lane " << c.lane << " ringing " << c.ringing << " new " << c.next);
        silenceAll (*p);
        p->trigger (c.lane, c.ringing, 100, false, 0.0f, 0.0f, 0);
        ASSERT_EQ (slotsOf (*p, c.lane).size(), 1u);
        auto* first = slotsOf (*p, c.lane)[0];

        p->trigger (c.lane, c.next, 100, false, 0.0f, 0.0f, 0);
        // The choked hit keeps its slot while it fades, so the lane holds two voices.
        EXPECT_TRUE (first->releasing);
        EXPECT_EQ (first->releaseLength, c.expectedRelease);
        EXPECT_EQ (first->releaseRemaining, c.expectedRelease);
        EXPECT_EQ (slotsOf (*p, c.lane).size(), 2u);
    }
}

TEST_F (VoiceTrigger, AThirdKickDoesNotLengthenARunningRelease)
{
    p->trigger (kick, 0, 100, false, 0.0f, 0.0f, 0);
    p->trigger (kick, 0, 100, false, 0.0f, 0.0f, 0);
    auto slots = slotsOf (*p, kick);
    ASSERT_EQ (slots.size(), 2u);
    process (*p, 100);
    // 4410 − 100 frames processed = 4310.
    EXPECT_EQ (slots[0]->releaseRemaining, 4310);

    p->trigger (kick, 0, 100, false, 0.0f, 0.0f, 0);
    // A third kick leaves the first kick's running release alone and starts the second kick's
    // release at the full 4410.
    EXPECT_EQ (slots[0]->releaseRemaining, 4310);
    EXPECT_EQ (slots[1]->releaseRemaining, 4410);
}

TEST_F (VoiceTrigger, AChokedHitEndsWithinItsReleaseAndFreesItsSlot)
{
    p->trigger (hiHat, 0, 100, false, 0.0f, 0.0f, 0);
    auto* open = slotsOf (*p, hiHat)[0];
    p->trigger (hiHat, 3, 100, false, 0.0f, 0.0f, 0);
    ASSERT_EQ (open->releaseRemaining, 441);

    // After 440 frames one frame of release remains; the 441st frees the slot.
    process (*p, 440);
    EXPECT_FALSE (open->isFree());
    process (*p, 1);
    EXPECT_TRUE (open->isFree());
}

TEST_F (VoiceTrigger, WithEverySlotBusyTheHitClosestToSilenceIsStolen)
{
    // Every slot sounding, none releasing: slot 0.
    for (auto& slot : p->voiceSlots)
    {
        slot.active = true;
        slot.lane = perc3;
    }
    p->trigger (kick, 0, 100, false, 0.0f, 0.0f, 0);
    EXPECT_EQ (p->voiceSlots[0].lane, kick);
    EXPECT_EQ (p->voiceSlots[1].lane, perc3);

    // Among releasing slots the one with the least release left, the first on a tie.
    for (auto& slot : p->voiceSlots)
    {
        slot.reset();
        slot.active = true;
        slot.lane = perc3;
    }
    // Slot 5 has 300 frames of release left, and slots 17 and 40 have 200 each. The least left is
    // 200, and the tie goes to slot 17, the earlier one.
    for (int index : { 5, 17, 40 })
        p->voiceSlots[index].release (index == 5 ? 300 : 200);

    p->trigger (kick, 0, 100, false, 0.0f, 0.0f, 0);
    EXPECT_EQ (p->voiceSlots[17].lane, kick);
    // The stolen slot starts fresh, not releasing.
    EXPECT_FALSE (p->voiceSlots[17].releasing);
    EXPECT_EQ (p->voiceSlots[40].lane, perc3);
    EXPECT_EQ (p->voiceSlots[5].lane, perc3);
}

TEST_F (VoiceTrigger, AHitWithoutASampleLeavesAStolenSlotFree)
{
    for (auto& slot : p->voiceSlots)
    {
        slot.active = true;
        slot.lane = snare;
        slot.articulation = 1;
    }
    // No perc 3 samples in the kit: slot 0 is taken, reset, and stays free.
    p->trigger (perc3, 0, 100, false, 0.0f, 0.0f, 0);
    EXPECT_TRUE (p->voiceSlots[0].isFree());
    EXPECT_TRUE (p->voiceSlots[1].active);
}

TEST_F (VoiceTrigger, VelocityPitchAndStartFollowTheHitAndTheSettings)
{
    // Velocity 127 gives a gain of 1. Velocity 0 with sensitivity 0.76 gives 0.013824, which is
    // 0.24³, and 0.24 = 1 − 0.76.
    p->devSettings.velocitySensitivity = 0.76f;
    p->trigger (kick, 0, 127, false, 0.0f, 0.0f, 0);
    EXPECT_FLOAT_EQ (slotsOf (*p, kick)[0]->velocityGain, 1.0f);

    silenceAll (*p);
    p->trigger (kick, 0, 0, false, 0.0f, 0.0f, 0);
    EXPECT_NEAR (slotsOf (*p, kick)[0]->velocityGain, 0.013824f, 1.0e-6f);

    silenceAll (*p);
    setParameter (*p, "tune_0", 0.5f);
    p->trigger (kick, 0, 100, false, 0.25f, 0.5f, 37);
    auto* slot = slotsOf (*p, kick)[0];
    // A tune_0 knob of 0.5 gives a pitch ratio of 2.0. The pan offset and block offset are taken
    // from the trigger's arguments.
    EXPECT_DOUBLE_EQ (slot->pitchRatio, 2.0);
    EXPECT_FLOAT_EQ (slot->panOffset, 0.25f);
    EXPECT_EQ (slot->blockOffset, 37);
    EXPECT_TRUE (slot->fadingIn);
    EXPECT_EQ (slot->fadeInLength, 220); // 5 ms at the sample's 44.1 kHz
    setParameter (*p, "tune_0", 0.0f);

    silenceAll (*p);
    p->devSettings.sampleStartOffsetMs = 95;
    p->trigger (kick, 0, 100, false, 0.0f, 0.0f, 0);
    EXPECT_DOUBLE_EQ (slotsOf (*p, kick)[0]->position, 4189.0); // trunc (0.095 * 44100)

    silenceAll (*p);
    // A negative block offset is clamped to 0.
    p->trigger (kick, 0, 100, false, 0.0f, 0.0f, -50);
    EXPECT_EQ (slotsOf (*p, kick)[0]->blockOffset, 0);
}

TEST (VoiceStart, TheStartOffsetCountsInTheSamplesOwnRateAndFallsBackToZero)
{
    // Both samples are at 48 kHz, so 95 ms is 4560 frames and the 5 ms fade-in is 240 frames. The
    // 3000-frame snare is shorter than the offset, so it starts at 0.
    auto p = create ({ entry ("1 Kick/Long", "", 20000, 1, 48000), entry ("2 Snare/Short", "", 3000, 2, 48000) });
    p->devSettings.sampleStartOffsetMs = 95;
    p->trigger (kick, 0, 100, false, 0.0f, 0.0f, 0);
    p->trigger (snare, 0, 100, false, 0.0f, 0.0f, 0);
    EXPECT_DOUBLE_EQ (slotsOf (*p, kick)[0]->position, 4560.0);
    EXPECT_DOUBLE_EQ (slotsOf (*p, snare)[0]->position, 0.0);
    EXPECT_EQ (slotsOf (*p, kick)[0]->fadeInLength, 240);
}

TEST_F (VoiceTrigger, TightenDecaysOverTheKnobsLength)
{
    p->devSettings.bypassTighten = false;
    struct Case { int lane, articulation; float knob; double longFactor; };
    for (auto c : { Case { kick, 0, 0.0f, 1.0 }, Case { kick, 0, 1.0f, 1.0 }, Case { snare, 0, 1.0f, 3.0 },
                    Case { tom1, 0, 0.5f, 3.0 }, Case { hiHat, 0, 1.0f, 1.0 } })
    {
        SCOPED_TRACE (testing::Message() << "lane " << c.lane << " knob " << c.knob);
        silenceAll (*p);
        setParameter (*p, "tighten_" + juce::String (c.lane), c.knob);
        p->trigger (c.lane, c.articulation, 100, false, 0.0f, 0.0f, 0);
        auto* slot = slotsOf (*p, c.lane)[0];

        // Expected tighten length in milliseconds is 2^(11.88776 − 8.16582 × knob) − 2, times
        // longFactor (3 for the snare and tom cases, 1 for the others), converted to frames at
        // 44.1 kHz. tightenStep is one over that frame count.
        const double f2 = std::pow (2.0, 10.88776 - c.knob * 8.16582 + 1.0);
        const double frames = (f2 - 2.0) * c.longFactor * 44100.0 / 1000.0;
        EXPECT_TRUE (slot->tightenActive);
        EXPECT_EQ (slot->tightenAmount, 0.0f);
        EXPECT_NEAR (1.0 / slot->tightenStep, frames, frames * 1.0e-4);
        setParameter (*p, "tighten_" + juce::String (c.lane), 0.0f);
    }

    // The knob's ends at 44.1 kHz: about 167,025 and 494 frames.
    EXPECT_NEAR ((std::pow (2.0, 11.88776) - 2.0) * 44.1, 167025.0, 30.0);
    EXPECT_NEAR ((std::pow (2.0, 3.72194) - 2.0) * 44.1, 494.0, 1.0);

    p->devSettings.bypassTighten = true;
    silenceAll (*p);
    p->trigger (kick, 0, 100, false, 0.0f, 0.0f, 0);
    EXPECT_FALSE (slotsOf (*p, kick)[0]->tightenActive);
    // With tighten bypassed, the amount stays at 1 and nothing decays.
    EXPECT_EQ (slotsOf (*p, kick)[0]->tightenAmount, 1.0f);
}

TEST_F (VoiceTrigger, NothingStartsWhileALoadRuns)
{
    // While a load is in progress, trigger starts no voice.
    p->loadingInProgress = true;
    p->trigger (kick, 0, 100, false, 0.0f, 0.0f, 0);
    p->loadingInProgress = false;
    EXPECT_TRUE (slotsOf (*p, kick).empty());
}

TEST_F (VoiceTrigger, TheUiQueuePlaysAuditionsAtTheNextBlockAndHoldsFifteen)
{
    // An out-of-range lane (10 or −1) and a velocity-zero entry produce no voice.
    p->queueUiTrigger (10, 100, 0, 0.0f, 0.0f);
    p->queueUiTrigger (-1, 100, 0, 0.0f, 0.0f);
    p->queueUiTrigger (0, 0, 0, 0.0f, 0.0f);
    process (*p, 64);
    EXPECT_EQ (p->getActiveVoiceCount(), 0);

    // 20 requests alternate kick and snare, but only 15 are held, so 8 kicks and 7 snares reach
    // the next block.
    for (int i = 0; i < 20; ++i)
        p->queueUiTrigger (i % 2 == 0 ? kick : snare, 100, 0, 0.0f, 0.0f);
    // Queued auditions wait for the next processed block.
    EXPECT_TRUE (slotsOf (*p, kick).empty());
    process (*p, 64);

    // 15 auditions (8 kicks, 7 snares): each chokes the lane's previous one, which stays
    // active while it fades.
    EXPECT_EQ (slotsOf (*p, kick).size(), 8u);
    EXPECT_EQ (slotsOf (*p, snare).size(), 7u);
    EXPECT_EQ (p->getActiveVoiceCount(), 15);

    // The queue is empty again and takes new entries.
    silenceAll (*p);
    p->queueUiTrigger (hiHat, 100, 3, 0.0f, 0.0f);
    process (*p, 64);
    ASSERT_EQ (slotsOf (*p, hiHat).size(), 1u);
    EXPECT_EQ (slotsOf (*p, hiHat)[0]->articulation, 3);
}

TEST_F (VoiceTrigger, AReleaseRequestFadesEverySoundingVoiceOnTheAudioThread)
{
    p->trigger (kick, 0, 100, false, 0.0f, 0.0f, 0);
    p->trigger (snare, 0, 100, false, 0.0f, 0.0f, 0);
    p->requestVoiceRelease();
    EXPECT_FALSE (slotsOf (*p, kick)[0]->releasing); // nothing written off the audio thread

    process (*p, 64);
    for (int lane : { kick, snare })
    {
        auto* slot = slotsOf (*p, lane)[0];
        EXPECT_TRUE (slot->releasing);
        // The requested release is 128 frames long. One 64-sample block leaves 64, and the next
        // block frees the voices.
        EXPECT_EQ (slot->releaseLength, 128);
        EXPECT_EQ (slot->releaseRemaining, 64);
    }
    process (*p, 64);
    EXPECT_TRUE (slotsOf (*p, kick).empty());
}

TEST_F (VoiceTrigger, StopPlaybackSilencesEverythingOnlyWhenSomethingPlays)
{
    struct Listener : StateNotifier::Listener
    {
        void stateChanged (int code) override { codes.push_back (code); }
        std::vector<int> codes;
    } listener;
    p->addStateListener (&listener);

    p->trigger (kick, 0, 100, false, 0.0f, 0.0f, 0);
    p->reset(); // stopped, nothing held: nothing changes
    EXPECT_EQ (slotsOf (*p, kick).size(), 1u);

    p->isPlaying = true;
    p->modwheel = 0.7f;
    p->pitchwheel = 0.5f;
    p->pitchActive = true;
    p->reset();
    EXPECT_FALSE (p->isPlaying);
    EXPECT_TRUE (slotsOf (*p, kick).empty());
    EXPECT_EQ ((float) p->modwheel, 0.0f);
    EXPECT_EQ ((float) p->pitchwheel, 0.0f);
    EXPECT_FALSE (p->pitchActive.load());

    // The state notification arrives only once messages are pumped, and must come exactly once,
    // with the transport code.
    TestEnvironment::pumpMessages (50);
    p->removeStateListener (&listener);
    EXPECT_EQ (listener.codes, std::vector<int> { PluginProcessor::transport });
}

TEST (VoiceControls, MasksWheelAndFreeTempo)
{
    auto p = TestEnvironment::createProcessor();
    // Notes 0–63 set bits in word 0 and notes 64–127 in word 1, so 64 is bit 0 of word 1 and 127
    // is bit 63. Note 200 sets nothing.
    p->markNoteOn (60);
    p->markNoteOn (64);
    p->markNoteOn (200);
    p->markNoteOff (127);
    EXPECT_EQ (p->noteOnMask[0].load(), uint64_t (1) << 60);
    EXPECT_EQ (p->noteOnMask[1].load(), uint64_t (1));
    EXPECT_EQ (p->noteOffMask[1].load(), uint64_t (1) << 63);
    EXPECT_EQ (p->noteOffMask[0].load(), 0u);

    // The mod wheel is held to the range 0..1.
    p->setModWheel (1.5f);
    EXPECT_EQ ((float) p->modwheel, 1.0f);
    p->setModWheel (-0.5f);
    EXPECT_EQ ((float) p->modwheel, 0.0f);

    struct Case { float in, stored; };
    // Free tempo is kept within 10..960 and rounded to a whole number: 9.4 gives 10, 1000 gives
    // 960 and 120.6 gives 121.
    for (auto c : { Case { 9.4f, 10.0f }, Case { 1000.0f, 960.0f }, Case { 120.6f, 121.0f } })
    {
        p->setFreeBpm (c.in);
        EXPECT_EQ (p->freeBpm.load(), c.stored) << c.in;
    }
}

TEST_F (VoiceTrigger, AChokeFadesFromTheChokingHitsOwnSampleWhateverTheBlockSize)
{
    enableAuxBuses (*p);
    p->outputRouting[hiHat] = 1; // channels 2 and 3: the lane alone, no master chain
    const int open = drumNote (*p, hiHat, 0), tip = drumNote (*p, hiHat, 3);
    ASSERT_GE (open, 0);
    ASSERT_GE (tip, 0);

    struct Hit { int note, at; };
    constexpr int length = 6000, chokeAt = 2900, chokeLength = 441;

    // The hat lane's output for these hits, played through blocks of one size.
    const auto render = [this] (std::vector<Hit> hits, int blockSize)
    {
        silenceAll (*p);
        juce::AudioBuffer<float> whole (2, length);
        for (int start = 0; start < length; start += blockSize)
        {
            const int n = std::min (blockSize, length - start);
            juce::MidiBuffer midi;
            for (const auto& hit : hits)
                if (hit.at >= start && hit.at < start + n)
                    midi.addEvent (juce::MidiMessage::noteOn (10, hit.note, (juce::uint8) 127), hit.at - start);
            auto out = process (*p, n, midi);
            for (int channel = 0; channel < 2; ++channel)
                whole.copyFrom (channel, start, out, 2 + channel, 0, n);
        }
        return whole;
    };

    // Two open hats (the second lets the first ring on), then a tip that chokes both.
    const auto ringing = render ({ { open, 100 }, { open, 1500 } }, 4096);
    const auto secondAlone = render ({ { open, 1500 } }, 4096);
    const auto tipAlone = render ({ { tip, chokeAt } }, 4096);
    const auto reference = render ({ { open, 100 }, { open, 1500 }, { tip, chokeAt } }, 4096);

    for (int blockSize : { 32, 512, 4096, 1000 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        const auto all = render ({ { open, 100 }, { open, 1500 }, { tip, chokeAt } }, blockSize);

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < length; ++i)
            {
                ASSERT_NEAR (all.getSample (channel, i), reference.getSample (channel, i), 1.0e-6) << "sample " << i;

                // What the open hats still play: untouched before the tip, fading over 441
                // samples from it, silent after. The first hat is in its long fade from the
                // second one's sample, and its short fade starts at the gain that fade reached.
                const float choked = all.getSample (channel, i) - tipAlone.getSample (channel, i);
                if (i < chokeAt)
                    ASSERT_NEAR (choked, ringing.getSample (channel, i), 1.0e-6) << "sample " << i;
                else if (i < chokeAt + chokeLength)
                {
                    const auto curve = [] (double x) { return (1.0 - std::cos (juce::MathConstants<double>::pi * x)) / 2.0; };
                    const double second = secondAlone.getSample (channel, i);
                    // The first hat's part is ringing minus secondAlone. Dividing it by its long
                    // fade and multiplying by the level that fade reached at the choke continues
                    // from that level. For example, the choke comes 1400 frames into the long
                    // fade, and at i = chokeAt the short fade is still 1.
                    const double first = ringing.getSample (channel, i) - second;
                    const double longFade = curve ((88200.0 - (i - 1500)) / 88200.0);
                    const double reached = curve ((88200.0 - (chokeAt - 1500)) / 88200.0);
                    const double shortFade = curve ((double) (chokeAt + chokeLength - i) / chokeLength);
                    ASSERT_NEAR (choked, first / longFade * reached * shortFade + second * shortFade, 2.0e-6)
                        << "sample " << i;
                }
                else
                    ASSERT_NEAR (choked, 0.0f, 1.0e-6) << "sample " << i;
            }
    }

    // The processor is shared, so the hat lane goes back to the main bus for later tests.
    p->outputRouting[hiHat] = 0;
}
