/*
 * Tests the master bus chain by running slices straight through the processor's master chain via
 * the test access and checking them against closed-form expectations or the same kernels run by
 * hand. Each fixture owns a fresh processor; a test sets parameters, calls prepare, then calls run
 * once per slice, and run refills both reverb send channels before each slice. Unless a test asks
 * otherwise, the fixture sets the calibration gain to 1 and bypasses the limiter, so each gain
 * stage can be checked exactly. The helpers build constant and seeded-noise stereo blocks,
 * evaluate the master volume law and load embedded impulse responses.
 */
#include "support/MasterChainTestAccess.h"
#include "support/TestEnvironment.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
using Access = MasterChainTestAccess;

constexpr double testRate = 48000.0;
constexpr int testBlock = 512;
constexpr float limiterThreshold = 0.8912509f; // -1 dBFS

/** A prepared processor whose master chain runs slice by slice. By default the calibration gain
    is 1 and the limiter bypassed, so the gain stages can be checked on their own. */
struct MasterChainFixture
{
    // Passing false keeps the shipped calibration gain and limiter. The body can use p because p's
    // default member initialiser has already run by then.
    explicit MasterChainFixture (bool neutralOutput = true)
    {
        if (neutralOutput)
        {
            p->devSettings.masterCalibrationGain = 1.0f;
            p->devSettings.bypassLimiter = true;
        }
    }

    void prepare (double rate = testRate, int block = testBlock) { p->prepareToPlay (rate, block); }

    /** Runs one slice: `main` holds the main bus in and out, `sendLeft/Right` the reverb send
        (null: silent). */
    void run (juce::AudioBuffer<float>& main, const float* sendLeft = nullptr, const float* sendRight = nullptr)
    {
        // The send slots are overwritten for every sample of the slice, with zeros when a pointer
        // is null, so an earlier slice's send cannot leak in. Non-null send pointers must hold at
        // least n samples.
        const int n = main.getNumSamples();
        for (int i = 0; i < n; ++i)
        {
            Access::reverbSend (*p, 0)[i] = sendLeft != nullptr ? sendLeft[i] : 0.0f;
            Access::reverbSend (*p, 1)[i] = sendRight != nullptr ? sendRight[i] : 0.0f;
        }
        // The chain works in place on main, from offset 0 for n samples.
        Access::processMasterChain (*p, main, 0, n);
    }

    std::unique_ptr<PluginProcessor> p = TestEnvironment::createProcessor();
};

juce::AudioBuffer<float> constantBlock (int n, float left, float right)
{
    juce::AudioBuffer<float> b (2, n);
    for (int i = 0; i < n; ++i)
    {
        b.setSample (0, i, left);
        b.setSample (1, i, right);
    }
    return b;
}

// The fixed seed makes each block reproducible. Channel 0 is drawn in full before channel 1, so
// the same seed always gives the same stereo block.
juce::AudioBuffer<float> noiseBlock (int n, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-amplitude, amplitude);
    juce::AudioBuffer<float> b (2, n);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, noise (rng));
    return b;
}

double volumeLaw (double v)
{
    if (v <= 0.0)
        return 0.0;
    if (v <= 0.5)
        return 4.0 * v * v;
    return std::pow (10.0, (v - 0.5) * 1.2);
}

// Returns false if the resource is absent or the convolver rejects its data.
bool loadEmbedded (StereoConvolver& convolver, const char* resource, double rate)
{
    int size = 0;
    const auto* data = BinaryData::getContentResource (resource, size);
    return data != nullptr && convolver.loadImpulseResponse (data, (size_t) size, rate);
}
} // namespace

TEST (MasterChain, RunsSaturationFlangerReverbDistressVolumeCalibrationLimiterInThatOrder)
{
    MasterChainFixture f (false);
    auto& p = *f.p;
    // Every strip parameter is set to 0.5 so that each stage changes the signal and an order swap
    // would show.
    for (auto id : { "saturation", "flanger", "distress" })
        setPlainParameter (p, id, 0.5f);
    setPlainParameter (p, "masterVolume", 0.6f);
    setPlainParameter (p, "reverbType", 4.0f); // Room
    f.prepare();
    ASSERT_EQ (p.getCurrentImpulseResponse(), 4);

    // The same chain built from the kernels, in the order the master bus must follow.
    ChannelStripEngine saturation, distress;
    Flanger flanger;
    StereoConvolver reverb;
    PeakLimiter limiter;
    const auto& settings = p.devSettings;
    // The mapping's oversampling flag becomes the 1 or 0 argument each engine is prepared with,
    // matching the processor's own strips.
    saturation.prepare (testRate, testBlock, settings.saturationMapping.oversampling ? 1 : 0);
    distress.prepare (testRate, testBlock, settings.distressMapping.oversampling ? 1 : 0);
    flanger.prepare (testRate, testBlock);
    ASSERT_TRUE (loadEmbedded (reverb, "Room_wav", testRate));
    limiter.prepare (testRate);
    saturation.setParameters (mapChannelStripParams (settings.saturationMapping, 0.5f));
    saturation.updateStereoCoefficients();
    distress.setParameters (mapChannelStripParams (settings.distressMapping, 0.5f));
    distress.updateStereoCoefficients();
    flanger.setParameters (mapFlangerParams (settings.flangerMapping, 0.5f));

    // With calibration left as shipped, the expected gain is the volume law at 0.6 (about 1.318)
    // times that calibration.
    const float gain = (float) volumeLaw (0.6) * settings.masterCalibrationGain.load();
    float smallestGain = 1.0f;

    for (int block = 0; block < 12; ++block)
    {
        SCOPED_TRACE (block);
        auto main = noiseBlock (testBlock, 0.3f, 10u + (unsigned) block);
        const auto send = noiseBlock (testBlock, 0.2f, 100u + (unsigned) block);
        auto expected = main;

        f.run (main, send.getReadPointer (0), send.getReadPointer (1));

        // The reference repeats these settings and resets the wet state before every block, just
        // as the chain sees them each block.
        saturation.setParameters (mapChannelStripParams (settings.saturationMapping, 0.5f));
        saturation.resetWet();
        saturation.process (expected);
        flanger.process (expected);
        for (int i = 0; i < testBlock; ++i)
        {
            float wetLeft, wetRight;
            reverb.processSample (send.getSample (0, i), send.getSample (1, i), wetLeft, wetRight);
            expected.addSample (0, i, wetLeft);
            expected.addSample (1, i, wetRight);
        }
        distress.setParameters (mapChannelStripParams (settings.distressMapping, 0.5f));
        distress.resetWet();
        distress.process (expected);
        expected.applyGain (gain);
        limiter.process (expected.getWritePointer (0), expected.getWritePointer (1), testBlock);
        // The limiter's smallest gain in this block is what the processor must show on its gain
        // display.
        smallestGain = limiter.minGain;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < testBlock; ++i)
                ASSERT_NEAR (main.getSample (ch, i), expected.getSample (ch, i), 1.0e-5f) << "channel " << ch << " sample " << i;

        EXPECT_NEAR (p.limiterGainDisplay.get(), smallestGain, 1.0e-5f);
    }
}

TEST (MasterChain, MasterVolumeFollowsItsLawAndRampsOver20Ms)
{
    struct Case { float value; double gain; };
    // The cases follow volumeLaw: 0.75 gives 10^0.3, and 1.0 gives 10^0.6 ≈ 3.981.
    for (auto c : { Case { 0.0f, 0.0 }, Case { 0.25f, 0.25 }, Case { 0.5f, 1.0 }, Case { 0.75f, std::pow (10.0, 0.3) },
                    Case { 1.0f, 3.981071705534972 } })
    {
        SCOPED_TRACE (c.value);
        MasterChainFixture f;
        setPlainParameter (*f.p, "masterVolume", c.value);
        f.prepare();
        auto main = constantBlock (testBlock, 0.1f, -0.2f);
        f.run (main);
        // The volume is set before prepare, so no ramp is expected and samples 7 and 300 already
        // carry the full gain. The tolerance grows with the gain.
        EXPECT_NEAR (main.getSample (0, 7), 0.1 * c.gain, 1.0e-6 * (1.0 + c.gain));
        EXPECT_NEAR (main.getSample (1, 300), -0.2 * c.gain, 1.0e-6 * (1.0 + c.gain));
    }

    // A raw value that is not finite (a faulty host can store one) plays at the default's
    // unity gain instead of silencing or poisoning the output.
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        MasterChainFixture f;
        f.p->parameters.getRawParameterValue ("masterVolume")->store (bad);
        f.prepare();
        auto main = constantBlock (testBlock, 0.1f, -0.2f);
        f.run (main);
        // The check uses the second slice, on a fresh constant block.
        f.run (main = constantBlock (testBlock, 0.1f, -0.2f));
        EXPECT_FLOAT_EQ (main.getSample (0, 7), 0.1f);
        EXPECT_FLOAT_EQ (main.getSample (1, 300), -0.2f);
    }

    // From 0.5 (unity) to 1.0: a straight line over floor (0.02 * 48000) = 960 samples.
    MasterChainFixture f;
    f.prepare();
    // Set after prepare, so the gain ramps from unity.
    setPlainParameter (*f.p, "masterVolume", 1.0f);
    const double target = volumeLaw (1.0);
    for (int block = 0; block < 3; ++block)
    {
        auto main = constantBlock (testBlock, 1.0f, 1.0f);
        f.run (main);
        for (int i = 0; i < testBlock; ++i)
        {
            // k counts output samples from 1 across blocks. For example, k = 480 expects 1 +
            // (3.981 - 1) / 2 ≈ 2.49, and from k = 960 on the target holds.
            const int k = block * testBlock + i + 1;
            const double expected = k >= 960 ? target : 1.0 + (target - 1.0) * k / 960.0;
            ASSERT_NEAR (main.getSample (0, i), expected, 1.0e-4) << "sample " << k;
        }
    }
}

TEST (MasterChain, MasterPanIsUnityAtCentreAndContinuousThroughIt)
{
    // Constant-power pan scaled by sqrt 2: pan 0 gives x = 0.5, and sqrt 2 x cos(pi/4) = 1 on both
    // sides, while pan 1 gives left ≈ 0 and right = sqrt 2.
    auto panGains = [] (double pan)
    {
        const double x = (pan + 1.0) / 2.0;
        return std::pair { std::sqrt (2.0) * std::cos (x * juce::MathConstants<double>::halfPi),
                           std::sqrt (2.0) * std::sin (x * juce::MathConstants<double>::halfPi) };
    };

    struct Case { float pan; };
    for (auto c : { Case { 0.0f }, Case { 0.002f }, Case { -0.3f }, Case { 1.0f }, Case { -1.0f } })
    {
        SCOPED_TRACE (c.pan);
        MasterChainFixture f;
        setPlainParameter (*f.p, "masterPan", c.pan);
        f.prepare();
        auto main = constantBlock (testBlock, 0.5f, 0.25f);
        f.run (main);
        const auto [left, right] = panGains (c.pan);
        EXPECT_NEAR (main.getSample (0, 100), 0.5 * left, 1.0e-6);
        EXPECT_NEAR (main.getSample (1, 100), 0.25 * right, 1.0e-6);
        // At centre the output must be the input unchanged, bit for bit, not just close to it.
        if (c.pan == 0.0f)
        {
            EXPECT_EQ (main.getSample (0, 100), 0.5f);
            EXPECT_EQ (main.getSample (1, 100), 0.25f);
        }
    }

    // A small move off centre and back: no drop, and no step where the ramp ends at centre.
    MasterChainFixture f;
    f.prepare();
    float previous = 0.5f;
    float largestStep = 0.0f, lowest = 1.0f;
    for (int block = 0; block < 12; ++block)
    {
        // Blocks 0 to 3 sit just off centre, blocks 4 to 7 at 0.4, and blocks 8 to 11 back at
        // centre.
        setPlainParameter (*f.p, "masterPan", block < 4 ? 0.002f : (block < 8 ? 0.4f : 0.0f));
        auto main = constantBlock (testBlock, 0.5f, 0.5f);
        f.run (main);
        for (int i = 0; i < testBlock; ++i)
        {
            const float left = main.getSample (0, i);
            largestStep = juce::jmax (largestStep, std::abs (left - previous));
            // Only the near-centre blocks bound the dip. At pan 0.002 the left gain stays within
            // 0.2 % of unity.
            if (block < 4)
                lowest = juce::jmin (lowest, left);
            previous = left;
        }
    }
    EXPECT_GT (lowest, 0.5f * 0.998f);
    // The largest step spans both ramps, so a jump where a ramp lands on centre would exceed
    // 0.001.
    EXPECT_LT (largestStep, 0.001f);
    EXPECT_EQ (previous, 0.5f);
}

TEST (MasterChain, EngageFadeMixesTheStripInOver30MsAndOutUntilItStops)
{
    MasterChainFixture f;
    auto& p = *f.p;
    f.prepare();
    // A freshly prepared strip starts fully faded out.
    EXPECT_EQ (Access::engageFade (p, 0).getCurrentValue(), 0.0f);

    ChannelStripEngine reference;
    reference.prepare (testRate, testBlock, p.devSettings.saturationMapping.oversampling ? 1 : 0);

    constexpr int rampLength = 1440; // floor (0.03 * 48000)
    setPlainParameter (p, "saturation", 0.5f);
    int k = 0;
    for (int block = 0; block < 4; ++block)
    {
        SCOPED_TRACE (block);
        const auto input = noiseBlock (testBlock, 0.4f, 30u + (unsigned) block);
        auto main = input;
        f.run (main);

        auto processed = input;
        reference.setParameters (mapChannelStripParams (p.devSettings.saturationMapping, 0.5f));
        reference.resetWet();
        reference.process (processed);

        for (int i = 0; i < testBlock; ++i)
        {
            // The wet share rises by 1/1440 per sample and then holds at 1. For example, k = 720
            // gives an even half-and-half mix.
            const float share = juce::jmin (1.0f, (float) (++k) / rampLength);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float expected = processed.getSample (ch, i) * share + input.getSample (ch, i) * (1.0f - share);
                ASSERT_NEAR (main.getSample (ch, i), expected, 2.0e-5f) << "sample " << k;
            }
        }
    }

    // Back below 0.001: the strip keeps its last settings while it fades out, then stops.
    setPlainParameter (p, "saturation", 0.0f);
    k = 0;
    for (int block = 0; block < 4; ++block)
    {
        SCOPED_TRACE (block);
        const auto input = noiseBlock (testBlock, 0.4f, 60u + (unsigned) block);
        auto main = input;
        f.run (main);

        auto processed = input;
        // From k = 1440 on the share is 0 and the processed signal is unused, so the reference
        // only runs while the fade is still going. It reruns no setParameters here, because the
        // strip keeps its last settings while it fades out.
        if (k < rampLength)
            reference.process (processed);

        for (int i = 0; i < testBlock; ++i)
        {
            const float share = juce::jmax (0.0f, 1.0f - (float) (++k) / rampLength);
            for (int ch = 0; ch < 2; ++ch)
            {
                const float expected = processed.getSample (ch, i) * share + input.getSample (ch, i) * (1.0f - share);
                ASSERT_NEAR (main.getSample (ch, i), expected, 2.0e-5f) << "sample " << k;
            }
        }
    }
    // Once the fade reaches 0 the smoother must have settled.
    EXPECT_FALSE (Access::engageFade (p, 0).isSmoothing());
}

TEST (MasterChain, ReverbPlaysItsWholeTailThenStopsUntilTheSendReturns)
{
    MasterChainFixture f;
    auto& p = *f.p;
    f.prepare();
    const int slot = Access::activeSlot (p);
    const int partitions = Access::convolver (p, slot).getNumPartitions();
    ASSERT_GT (partitions, 1);

    StereoConvolver reference;
    // The reference uses the first listed response, and the check on the partition count confirms
    // the active slot matches it.
    ASSERT_TRUE (loadEmbedded (reference, p.getImpulseResponses()[0].resourceName.toRawUTF8(), testRate));
    ASSERT_EQ (reference.getNumPartitions(), partitions);

    // One impulse in the send, then silence for longer than the whole response.
    constexpr int slice = 512;
    // Counts 512-sample slices: (partitions + 8) blocks of 2048 samples make 4 x (partitions + 8)
    // slices, well past the stop point.
    const int totalSlices = (partitions + 8) * 2048 / slice;
    double referenceEnergyAfterStop = 0.0, outputEnergyAfterStop = 0.0, outputEnergy = 0.0;
    bool stopped = false;

    for (int s = 0; s < totalSlices; ++s)
    {
        // The convolution runs while fewer than (partitions + 3) x 2048 silent send samples have
        // passed, counted per slice, so that the whole tail of the last send sample is played.
        stopped = s > 0 && (int64_t) s * slice >= (int64_t) (partitions + 3) * 2048;

        std::vector<float> send (slice, 0.0f);
        if (s == 0)
            send[100] = 0.5f;

        auto main = constantBlock (slice, 0.0f, 0.0f);
        f.run (main, send.data(), send.data());

        for (int i = 0; i < slice; ++i)
        {
            float expectedLeft, expectedRight;
            reference.processSample (send[(size_t) i], send[(size_t) i], expectedLeft, expectedRight);
            if (! stopped)
            {
                ASSERT_NEAR (main.getSample (0, i), expectedLeft, 1.0e-6f) << "slice " << s << " sample " << i;
                ASSERT_NEAR (main.getSample (1, i), expectedRight, 1.0e-6f);
            }
            else
            {
                // After the stop, the reference's own tail must already be silent and the output
                // must be too.
                referenceEnergyAfterStop += expectedLeft * (double) expectedLeft + expectedRight * (double) expectedRight;
                outputEnergyAfterStop += main.getSample (0, i) * (double) main.getSample (0, i);
            }
            outputEnergy += main.getSample (0, i) * (double) main.getSample (0, i);
        }
    }

    ASSERT_TRUE (stopped);
    EXPECT_GT (outputEnergy, 0.0);
    EXPECT_EQ (referenceEnergyAfterStop, 0.0) << "the tail had not ended when the reverb stopped";
    EXPECT_EQ (outputEnergyAfterStop, 0.0);

    // Stopped means not run: a sample slipped into the convolver does not come out...
    float ignoredLeft, ignoredRight;
    // Pushes a sample straight into the stopped convolver. Any output in the following slices
    // would show the chain still running it.
    Access::convolver (p, slot).processSample (1.0f, 1.0f, ignoredLeft, ignoredRight);
    for (int s = 0; s < 8; ++s)
    {
        auto main = constantBlock (slice, 0.0f, 0.0f);
        f.run (main);
        EXPECT_EQ (main.getMagnitude (0, slice), 0.0f) << "slice " << s;
    }

    // ...until the send carries signal again.
    float restarted = 0.0f;
    // Twelve slices give the restarted reverb room to produce output.
    for (int s = 0; s < 3 * 2048 / slice; ++s)
    {
        std::vector<float> send (slice, 0.0f);
        if (s == 0)
            send[0] = 0.25f;
        auto main = constantBlock (slice, 0.0f, 0.0f);
        f.run (main, send.data(), send.data());
        restarted = juce::jmax (restarted, main.getMagnitude (0, slice));
    }
    EXPECT_GT (restarted, 0.0f);
}

TEST (MasterChain, SilenceCounterSaturatesInsteadOfWrappingAround)
{
    MasterChainFixture f;
    auto& p = *f.p;
    f.prepare();

    // Five below the limit, the first 2048-sample silent slice would overshoot, so the counter
    // must clamp at the limit rather than wrap back below the stop point.
    Access::silenceCounter (p) = Access::silenceLimit - 5;
    float ignoredLeft, ignoredRight;
    // Primes the convolver so that any run after a wrap would leak sound.
    Access::convolver (p, Access::activeSlot (p)).processSample (1.0f, 1.0f, ignoredLeft, ignoredRight);

    for (int s = 0; s < 64; ++s)
    {
        auto main = constantBlock (2048, 0.0f, 0.0f);
        f.run (main);
        ASSERT_EQ (main.getMagnitude (0, 2048), 0.0f) << "slice " << s;
        // The counter stays pinned at the limit slice after slice.
        ASSERT_EQ (Access::silenceCounter (p), Access::silenceLimit);
    }
}

TEST (MasterChain, LimiterHoldsTheMainBusUnderItsThreshold)
{
    struct Case { float gainDb; int sliceLength; };
    // From 0 dB with short slices to 30 dB with long ones. Together with volume 1.0 (about 3.98x)
    // and the shipped calibration, each case drives the limiter.
    for (auto c : { Case { 0.0f, 64 }, Case { 12.0f, 512 }, Case { 30.0f, 2048 } })
    {
        SCOPED_TRACE (testing::Message() << c.gainDb << " dB, slice " << c.sliceLength);
        MasterChainFixture f (false); // calibration gain and limiter as shipped
        setPlainParameter (*f.p, "masterVolume", 1.0f);
        f.prepare (testRate, c.sliceLength);

        // For example, 12 dB gives 3.98 x 0.5 ≈ 1.99 peak per channel before the volume stage.
        const float amplitude = juce::Decibels::decibelsToGain (c.gainDb) * 0.5f;
        int t = 0;
        float loudest = 0.0f, smallestGain = 1.0f;
        // One second of audio whatever the slice length. The two channels use unrelated sine
        // rates, with the right channel inverted and scaled by 0.7.
        for (int s = 0; s < 48000 / c.sliceLength; ++s)
        {
            juce::AudioBuffer<float> main (2, c.sliceLength);
            for (int i = 0; i < c.sliceLength; ++i, ++t)
            {
                main.setSample (0, i, amplitude * std::sin (0.0654f * (float) t));
                main.setSample (1, i, -0.7f * amplitude * std::sin (0.0311f * (float) t));
            }
            f.run (main);
            loudest = juce::jmax (loudest, main.getMagnitude (0, 0, c.sliceLength), main.getMagnitude (1, 0, c.sliceLength));
            smallestGain = juce::jmin (smallestGain, f.p->limiterGainDisplay.get());
        }
        // The peak stays under the threshold, with only a tiny float slack, yet above 90 % of it,
        // so the limiter holds without over-reducing.
        EXPECT_LE (loudest, limiterThreshold * 1.000001f);
        EXPECT_GT (loudest, limiterThreshold * 0.9f);
        EXPECT_LT (smallestGain, 1.0f);
    }
}

TEST (MasterChain, MetersHoldThePeakAndDecayPerSample)
{
    MasterChainFixture f;
    auto& p = *f.p;
    f.prepare();

    auto loud = constantBlock (testBlock, 0.3f, -0.6f);
    // A negative sample of larger magnitude than the constant 0.3 must become the left peak.
    loud.setSample (0, 200, -0.45f);
    f.run (loud);
    EXPECT_FLOAT_EQ (p.outputPeakLeft.get(), 0.45f);
    EXPECT_FLOAT_EQ (p.outputPeakRight.get(), 0.6f);

    auto quiet = constantBlock (testBlock, 0.001f, 0.0f);
    f.run (quiet);
    // The per-sample factor exp(-120 pi / 48000), raised to the power 512, gives about exp(-4.02)
    // ≈ 0.018. The decayed left peak, about 0.0081, stays above the quiet input's 0.001, so the
    // decay is what is read.
    const double decay = std::pow (std::exp (-120.0 * juce::MathConstants<double>::pi / testRate), testBlock);
    EXPECT_NEAR (p.outputPeakLeft.get(), 0.45 * decay, 1.0e-5);
    EXPECT_NEAR (p.outputPeakRight.get(), 0.6 * decay, 1.0e-5);

    // A peak above the decayed value replaces it.
    auto again = constantBlock (testBlock, 0.5f, 0.0f);
    f.run (again);
    EXPECT_FLOAT_EQ (p.outputPeakLeft.get(), 0.5f);
}
