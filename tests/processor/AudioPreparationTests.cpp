/*
 * Checks what prepareToPlay sets up in the master chain, reaching private state through
 * MasterChainTestAccess. It covers ramp lengths, flanger delay, meter decay and limiter release at
 * several sample rates, and smoothed values that start at their parameters without ramping. It
 * also covers how the dry buffer is sized, the impulse response from prepare to release, and
 * fallbacks for unusable rates and block sizes. runsCleanly pushes one slice through
 * processMasterChain and requires every output sample to be finite.
 */
#include "support/MasterChainTestAccess.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using Access = MasterChainTestAccess;

/** Steps a smoothed value takes to reach a new target. */
int rampLengthOf (juce::SmoothedValue<float>& value)
{
    // Counts getNextValue calls until the value reaches a target one above its own. The
    // million-step cap ends the loop for a value that never settles, and restoring start leaves
    // the value as it was found.
    const float start = value.getTargetValue();
    value.setTargetValue (start + 1.0f);
    int steps = 0;
    while (value.isSmoothing() && steps < 1000000)
    {
        value.getNextValue();
        ++steps;
    }
    value.setCurrentAndTargetValue (start);
    return steps;
}

/** Runs one slice of noise through the master chain; true when every output sample is finite. */
bool runsCleanly (PluginProcessor& p, int length)
{
    juce::AudioBuffer<float> main (2, length);
    for (int i = 0; i < length; ++i)
    {
        main.setSample (0, i, 0.3f * std::sin (0.05f * (float) i));
        main.setSample (1, i, 0.3f * std::cos (0.07f * (float) i));
        // Both reverb sends carry a single 0.5 impulse at sample 5 so the reverb has something to
        // process.
        Access::reverbSend (p, 0)[i] = Access::reverbSend (p, 1)[i] = i == 5 ? 0.5f : 0.0f;
    }
    Access::processMasterChain (p, main, 0, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            if (! std::isfinite (main.getSample (ch, i)))
                return false;
    return true;
}
} // namespace

TEST (AudioPreparation, SetsRampLengthsDelayAndMeterDecayForTheRate)
{
    struct Case { double rate; int ramp20, ramp30, flangerDelay; };
    // Ramps are 20 ms and 30 ms of samples, and the flanger's delay is 20 ms plus one sample: at
    // 48 kHz, 0.02 × 48000 = 960, 0.03 × 48000 = 1440, and 961.
    for (auto c : { Case { 48000.0, 960, 1440, 961 }, Case { 44100.0, 882, 1323, 883 }, Case { 96000.0, 1920, 2880, 1921 } })
    {
        SCOPED_TRACE (c.rate);
        auto p = TestEnvironment::createProcessor();
        p->prepareToPlay (c.rate, 512);

        EXPECT_EQ (rampLengthOf (Access::masterVolume (*p)), c.ramp20);
        EXPECT_EQ (rampLengthOf (Access::masterPan (*p)), c.ramp20);
        for (int fade = 0; fade < 4; ++fade)
            EXPECT_EQ (rampLengthOf (Access::engageFade (*p, fade)), c.ramp30) << "fade " << fade;

        EXPECT_EQ (Access::flanger (*p).getMaximumDelaySamples(), c.flangerDelay);
        // Both are per-sample decay factors derived from the rate: at 48 kHz the limiter release
        // is exp(-10/48000), about 0.99979.
        EXPECT_FLOAT_EQ (Access::meterDecay (*p), (float) std::exp (-120.0 * juce::MathConstants<double>::pi / c.rate));
        EXPECT_FLOAT_EQ (Access::limiter (*p).release, (float) std::exp (-10.0 / c.rate));
        EXPECT_EQ (p->getLatencySamples(), 0);
    }
}

TEST (AudioPreparation, StartsEverySmoothedValueAtItsParameter)
{
    struct Case { float volume; double gain; };
    // Volume maps to gain with 0.5 at unity: 0.25 gives 0.25, 1.0 gives 10^0.6 (about 3.98, or +12
    // dB), and 0 gives silence.
    for (auto c : { Case { 0.5f, 1.0 }, Case { 0.25f, 0.25 }, Case { 1.0f, std::pow (10.0, 0.6) }, Case { 0.0f, 0.0 } })
    {
        SCOPED_TRACE (c.volume);
        auto p = TestEnvironment::createProcessor();
        setPlainParameter (*p, "masterVolume", c.volume);
        setPlainParameter (*p, "masterPan", -0.25f);
        p->prepareToPlay (48000.0, 256);

        EXPECT_FALSE (Access::masterVolume (*p).isSmoothing());
        // The tolerance grows with the expected gain, so the large 3.98 case is not held to an
        // absolute 1e-5.
        EXPECT_NEAR (Access::masterVolume (*p).getCurrentValue(), c.gain, 1.0e-5 * (1.0 + c.gain));
        EXPECT_FALSE (Access::masterPan (*p).isSmoothing());
        EXPECT_FLOAT_EQ (Access::masterPan (*p).getCurrentValue(), -0.25f);
    }

    // Macros below 0.001 start their fades at 0; the reverb's fade starts at 1 unless bypassed.
    auto p = TestEnvironment::createProcessor();
    setPlainParameter (*p, "flanger", 0.3f);
    p->prepareToPlay (48000.0, 256);
    // Fades 1 and 3 start at 1: one from the reverb, on by default, and one from the flanger at
    // 0.3, above 0.001. Bypassing both drops them to 0.
    const float expected[] = { 0.0f, 1.0f, 0.0f, 1.0f };
    for (int fade = 0; fade < 4; ++fade)
        EXPECT_EQ (Access::engageFade (*p, fade).getCurrentValue(), expected[fade]) << "fade " << fade;

    p->devSettings.bypassReverb = true;
    p->devSettings.bypassFlanger = true;
    p->prepareToPlay (48000.0, 256);
    EXPECT_EQ (Access::engageFade (*p, 1).getCurrentValue(), 0.0f);
    EXPECT_EQ (Access::engageFade (*p, 3).getCurrentValue(), 0.0f);
}

TEST (AudioPreparation, SizesTheDryBufferForTheSlicesTheCallbackProcesses)
{
    auto p = TestEnvironment::createProcessor();
    p->prepareToPlay (48000.0, 512);
    const auto& dry = Access::dryBuffer (*p);
    EXPECT_EQ (dry.getNumChannels(), 2);
    // Two channels, sized to the announced block.
    EXPECT_EQ (dry.getNumSamples(), 512);
    const auto* before = dry.getReadPointer (0);

    p->prepareToPlay (48000.0, 512);
    EXPECT_EQ (dry.getReadPointer (0), before) << "the same size keeps the buffer";

    p->prepareToPlay (48000.0, 128);
    EXPECT_EQ (dry.getNumSamples(), 128);

    // Longer host blocks are processed in slices of at most 2048 samples.
    p->prepareToPlay (48000.0, 8192);
    EXPECT_EQ (dry.getNumSamples(), 2048);

    // A slice longer than the block the host announced still fades cleanly, in pieces.
    p->prepareToPlay (48000.0, 64);
    setPlainParameter (*p, "saturation", 0.7f);
    // The 2048-sample slice runs through a 64-sample dry buffer, and the buffer is still 64
    // afterwards, so processing does not resize it.
    EXPECT_TRUE (runsCleanly (*p, 2048));
    EXPECT_EQ (dry.getNumSamples(), 64);
}

TEST (AudioPreparation, ImpulseResponseIsReadyAfterPrepareAndGoneAfterRelease)
{
    auto p = TestEnvironment::createProcessor();
    EXPECT_FALSE (p->isImpulseResponseReady());

    setPlainParameter (*p, "reverbType", 3.0f);
    p->prepareToPlay (44100.0, 512);
    EXPECT_TRUE (p->isImpulseResponseReady());
    EXPECT_EQ (p->getCurrentImpulseResponse(), 3);
    // Kept to compare with the partition count after preparing again at 96 kHz.
    const int partitionsAt44k = Access::convolver (*p, Access::activeSlot (*p)).getNumPartitions();

    p->releaseResources();
    EXPECT_FALSE (p->isImpulseResponseReady());
    EXPECT_EQ (p->getCurrentImpulseResponse(), -1);
    for (int slot = 0; slot < 2; ++slot)
        EXPECT_EQ (Access::convolver (*p, slot).getNumPartitions(), 128) << "a reset convolver reports 128";

    // Preparing again at another rate resamples the response: more partitions at 96 kHz.
    p->prepareToPlay (96000.0, 1024);
    EXPECT_TRUE (p->isImpulseResponseReady());
    EXPECT_EQ (p->getCurrentImpulseResponse(), 3);
    const int partitionsAt96k = Access::convolver (*p, Access::activeSlot (*p)).getNumPartitions();
    EXPECT_GT (partitionsAt96k, partitionsAt44k);
    EXPECT_TRUE (runsCleanly (*p, 1024));
}

TEST (AudioPreparation, UnusableRateOrBlockSizeStillLeavesAWorkingChain)
{
    struct Case { double rate; int block; double expectedRate; int expectedDry; };
    // Zero, negative and NaN rates fall back to 44100. A block of zero or less sizes the dry
    // buffer at the 2048 slice maximum, and a positive block sizes it as given.
    for (auto c : { Case { 0.0, 0, 44100.0, 2048 }, Case { -48000.0, -5, 44100.0, 2048 },
                    Case { std::nan (""), 256, 44100.0, 256 }, Case { 48000.0, 0, 48000.0, 2048 } })
    {
        SCOPED_TRACE (testing::Message() << c.rate << " Hz, block " << c.block);
        auto p = TestEnvironment::createProcessor();
        p->prepareToPlay (c.rate, c.block);

        // The decay is checked against the fallback rate, which shows the fallback really replaced
        // the rate passed in.
        EXPECT_FLOAT_EQ (Access::meterDecay (*p), (float) std::exp (-120.0 * juce::MathConstants<double>::pi / c.expectedRate));
        EXPECT_EQ (Access::dryBuffer (*p).getNumSamples(), c.expectedDry);
        EXPECT_TRUE (p->isImpulseResponseReady());
        EXPECT_TRUE (runsCleanly (*p, 512));
    }
}
