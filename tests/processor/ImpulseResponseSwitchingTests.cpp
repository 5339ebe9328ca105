/*
 * Checks how the processor's master chain switches its reverb between two convolver slots. A
 * fixture prepares one processor at 48 kHz with 512-sample slices, unity calibration gain and the
 * limiter bypassed, and runs single slices with a silent main bus and a chosen reverb send. A
 * processed slice posts a changed reverbType as a pending index. A timer tick, reached by pumping
 * messages or through serveTimer, then loads that index into the slot the audio thread is not in
 * and makes it the active slot. Outputs are matched against a standalone StereoConvolver loaded
 * from the same embedded resource, and the tests also cover the in-use and loading flags,
 * lock-free slices, and release followed by prepare.
 */
#include "support/MasterChainTestAccess.h"
#include "support/TestEnvironment.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

namespace
{
using Access = MasterChainTestAccess;

constexpr double testRate = 48000.0;
constexpr int slice = 512;

struct SwitchingFixture
{
    SwitchingFixture()
    {
        // Unity gain and no limiter leave the reverb's output unscaled and unclipped, so it can be
        // matched sample by sample against the reference convolver.
        p->devSettings.masterCalibrationGain = 1.0f;
        p->devSettings.bypassLimiter = true;
        p->prepareToPlay (testRate, slice);
    }

    /** One slice with the main bus silent and `send` on both sides of the reverb send. */
    juce::AudioBuffer<float> run (const std::vector<float>& send)
    {
        juce::AudioBuffer<float> main (2, slice);
        main.clear();
        for (int i = 0; i < slice; ++i)
            Access::reverbSend (*p, 0)[i] = Access::reverbSend (*p, 1)[i] = send[(size_t) i];
        Access::processMasterChain (*p, main, 0, slice);
        return main;
    }

    std::unique_ptr<PluginProcessor> p = TestEnvironment::createProcessor();
};

// Returns one slice of send holding value at position; any position outside 0..slice-1, such as
// the -1 the tests pass, gives a silent slice.
std::vector<float> impulseAt (int position, float value = 1.0f)
{
    std::vector<float> send (slice, 0.0f);
    if (position >= 0 && position < slice)
        send[(size_t) position] = value;
    return send;
}

/** The reverb's response to an impulse at sample 0, over `length` samples. */
std::vector<float> responseOf (SwitchingFixture& f, int length)
{
    std::vector<float> out;
    // Only the first slice carries the impulse and the rest are silent, so channel 0 collects the
    // tail of one impulse. For 8 * 2048 = 16384 samples that is exactly 32 slices, and resize
    // trims only when length is not a multiple of 512.
    for (int s = 0; (int) out.size() < length; ++s)
    {
        const auto main = f.run (impulseAt (s == 0 ? 0 : -1));
        for (int i = 0; i < slice; ++i)
            out.push_back (main.getSample (0, i));
    }
    out.resize ((size_t) length);
    return out;
}

std::vector<float> expectedResponse (const char* resource, int length)
{
    int size = 0;
    const auto* data = BinaryData::getContentResource (resource, size);
    // A fresh convolver fed an impulse at sample 0 on its left input, with silence on the right,
    // gives the response the active slot should reproduce; only its left output is kept, matching
    // responseOf's channel 0.
    StereoConvolver reference;
    EXPECT_TRUE (reference.loadImpulseResponse (data, (size_t) size, testRate));
    std::vector<float> out;
    for (int i = 0; i < length; ++i)
    {
        float left, right;
        reference.processSample (i == 0 ? 1.0f : 0.0f, 0.0f, left, right);
        out.push_back (left);
    }
    return out;
}

void expectSameResponse (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    // The tolerance scales with the expected peak: with a peak of 0.2 each sample may differ by at
    // most 2e-6. A zero peak fails at once, so an all-silent pair cannot pass.
    float peak = 0.0f;
    for (auto x : expected)
        peak = juce::jmax (peak, std::abs (x));
    ASSERT_GT (peak, 0.0f);
    for (size_t i = 0; i < actual.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], 1.0e-5f * peak) << "sample " << i;
}
} // namespace

TEST (ImpulseResponseSwitching, ANewReverbTypeIsLoadedIntoTheOtherSlotAndPlayed)
{
    SwitchingFixture f;
    auto& p = *f.p;
    ASSERT_TRUE (p.isImpulseResponseReady());
    ASSERT_EQ (p.getCurrentImpulseResponse(), 0);
    // Remembered so the test can check that each load goes into the other slot and that the slots
    // alternate.
    const int firstSlot = Access::activeSlot (p);

    setPlainParameter (p, "reverbType", 3.0f); // Plate
    // Processing one silent slice posts the change as pending index 3.
    f.run (impulseAt (-1));
    EXPECT_EQ (Access::pendingIndex (p).load(), 3);

    // The timer is what loads: pump the message loop until it has switched.
    for (int i = 0; i < 100 && p.getCurrentImpulseResponse() != 3; ++i)
        TestEnvironment::pumpMessages (20);

    ASSERT_EQ (p.getCurrentImpulseResponse(), 3);
    // 1 - firstSlot is the other of the two slots: with firstSlot 0 the new response sits in slot
    // 1.
    EXPECT_EQ (Access::activeSlot (p), 1 - firstSlot);
    EXPECT_EQ (Access::pendingIndex (p).load(), -1);
    EXPECT_FALSE (Access::loading (p).load());

    // A few partitions of the new response, after the 2047-sample latency.
    const int length = 8 * 2048;
    expectSameResponse (responseOf (f, length), expectedResponse ("Plate_wav", length));

    // The slot left behind is the next one loaded.
    setPlainParameter (p, "reverbType", 4.0f);
    f.run (impulseAt (-1));
    // serveTimer runs one timer tick directly, so the load happens here without pumping messages.
    Access::serveTimer (p);
    EXPECT_EQ (p.getCurrentImpulseResponse(), 4);
    // The switch from type 3 to type 4 goes back into firstSlot, the slot type 3 took over from.
    EXPECT_EQ (Access::activeSlot (p), firstSlot);
}

TEST (ImpulseResponseSwitching, NeverLoadsIntoASlotTheAudioThreadIsStillIn)
{
    SwitchingFixture f;
    auto& p = *f.p;
    const int active = Access::activeSlot (p);

    setPlainParameter (p, "reverbType", 5.0f);
    f.run (impulseAt (-1));

    // The audio thread is (as far as the timer can tell) still inside the other slot.
    Access::slotInUse (p, 1 - active) = true;
    // With the target slot marked in use, the tick loads nothing: type 0 and the active slot stay,
    // and index 5 stays pending.
    Access::serveTimer (p);
    EXPECT_EQ (p.getCurrentImpulseResponse(), 0);
    EXPECT_EQ (Access::activeSlot (p), active);
    EXPECT_EQ (Access::pendingIndex (p).load(), 5) << "the request waits for a later tick";

    Access::slotInUse (p, 1 - active) = false;
    // Once the flag is clear, the next tick loads type 5 into the other slot and activates it.
    Access::serveTimer (p);
    EXPECT_EQ (p.getCurrentImpulseResponse(), 5);
    EXPECT_EQ (Access::activeSlot (p), 1 - active);

    // A finished audio slice leaves no slot marked.
    f.run (impulseAt (3));
    EXPECT_FALSE (Access::slotInUse (p, 0).load());
    EXPECT_FALSE (Access::slotInUse (p, 1).load());
}

TEST (ImpulseResponseSwitching, ARequestDuringALoadIsPostedOnceTheLoadHasEnded)
{
    SwitchingFixture f;
    auto& p = *f.p;

    // While loading is set, a processed slice does not post the new type, so the index stays -1,
    // meaning none pending.
    Access::loading (p) = true;
    setPlainParameter (p, "reverbType", 2.0f);
    f.run (impulseAt (-1));
    EXPECT_EQ (Access::pendingIndex (p).load(), -1);

    Access::loading (p) = false;
    // With loading cleared, the next slice posts the type set earlier without any new parameter
    // change.
    f.run (impulseAt (-1));
    EXPECT_EQ (Access::pendingIndex (p).load(), 2);

    // An index outside the list leaves a silent slot that still counts as loaded.
    Access::serveTimer (p);
    setPlainParameter (p, "reverbType", 8.0f);
    f.run (impulseAt (-1));
    Access::serveTimer (p);
    EXPECT_EQ (p.getCurrentImpulseResponse(), 8);
    EXPECT_TRUE (p.isImpulseResponseReady());
}

TEST (ImpulseResponseSwitching, AudioThreadNeverWaitsNorReadsAHalfLoadedSlot)
{
    SwitchingFixture f;
    auto& p = *f.p;

    // The audio thread runs slices while the loader's lock is held: it must never need it.
    {
        // If processing a slice needed this lock, the audio thread would block on it and join
        // would never return while the lock is held here.
        const std::scoped_lock lock (Access::loadLock (p));
        std::thread audio ([&]
        {
            for (int s = 0; s < 50; ++s)
                f.run (impulseAt (s % 7 == 0 ? 11 : -1, 0.5f));
        });
        audio.join();
    }

    // Switch every 50 ms while another thread runs slices of dense send as fast as it can.
    std::atomic<bool> stop { false };
    std::atomic<int> slicesRun { 0 }, badSamples { 0 };
    std::thread audio ([&]
    {
        // Seed 7 makes the noise repeat on every run; values in -0.5..0.5 fill each slice, so the
        // reverb is always busy while the slots switch.
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        std::vector<float> send (slice);
        while (! stop.load())
        {
            for (auto& x : send)
                x = noise (rng);
            const auto main = f.run (send);
            // A sample that is not finite or whose magnitude is above 1000 counts as bad.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < slice; ++i)
                    if (! std::isfinite (main.getSample (ch, i)) || std::abs (main.getSample (ch, i)) > 1.0e3f)
                        ++badSamples;
            ++slicesRun;
        }
    });

    const int numChoices = (int) p.getImpulseResponses().size();
    int switches = 0;
    for (int round = 0; round < 24; ++round)
    {
        // Targets step by 5 modulo the list size: round 0 asks for 1, round 1 for 6 % numChoices,
        // round 2 for 11 % numChoices.
        setPlainParameter (p, "reverbType", (float) ((round * 5 + 1) % numChoices));
        TestEnvironment::pumpMessages (50);
        if (round % 6 == 5)
            Access::serveTimer (p); // and sometimes straight after a tick
        // A round counts only when its requested type is already current; not every round has to,
        // but at least one must.
        switches += p.getCurrentImpulseResponse() == (round * 5 + 1) % numChoices ? 1 : 0;
    }

    stop = true;
    audio.join();

    EXPECT_EQ (badSamples.load(), 0);
    // At least 25 slices must have run alongside the 24 rounds.
    EXPECT_GT (slicesRun.load(), 24);
    EXPECT_GT (switches, 0);
    EXPECT_TRUE (p.isImpulseResponseReady());
}

TEST (ImpulseResponseSwitching, ReleaseResetsEveryConvolverAndPrepareLoadsTheChosenType)
{
    SwitchingFixture f;
    auto& p = *f.p;
    setPlainParameter (p, "reverbType", 6.0f);

    // Release clears readiness and sets the current type to -1 even though reverbType still holds
    // 6.
    p.releaseResources();
    EXPECT_FALSE (p.isImpulseResponseReady());
    EXPECT_EQ (p.getCurrentImpulseResponse(), -1);
    // Twelve slices, the first carrying an impulse, must stay at zero magnitude across all
    // channels, so no convolver keeps a tail after release.
    for (int s = 0; s < 12; ++s)
        EXPECT_EQ (f.run (impulseAt (s == 0 ? 0 : -1)).getMagnitude (0, slice), 0.0f);

    // Preparing again loads the type the parameter holds, 6, and its response must match
    // Spring_Coil_wav over 6 * 2048 = 12288 samples, which is 24 slices.
    p.prepareToPlay (testRate, slice);
    EXPECT_TRUE (p.isImpulseResponseReady());
    EXPECT_EQ (p.getCurrentImpulseResponse(), 6);
    const int length = 6 * 2048;
    expectSameResponse (responseOf (f, length), expectedResponse ("Spring_Coil_wav", length));
}
