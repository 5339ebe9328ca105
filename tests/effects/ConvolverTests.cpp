/*
 * Tests for a partitioned FFT convolver with a fixed 2048-sample partition and 2047 samples of
 * latency, for the stereo convolver that loads WAV responses from memory, and for the
 * ImpulseResponseFile helpers that resample and trim a response. Outputs are checked against a
 * direct double-precision convolution by relative RMS error, or bit for bit between processing
 * patterns. Further checks cover the partition count, exact silence after signal, tolerance of
 * corrupted or hostile files, and memory sized to the loaded response. The helpers build seeded
 * responses, noise and in-memory WAV files, and run both stereo channels through host-sized
 * blocks.
 */
#include "effects/Convolver.h"
#include "effects/ImpulseResponseFile.h"
#include "effects/StereoConvolver.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Every output index is shifted by this delay before it is compared with the response or the
// reference.
constexpr int latency = 2047;

/** A decaying noise burst: the shape of a small room's response. */
std::vector<float> makeResponse (int length, unsigned seed, float peak = 0.8f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> ir ((size_t) length);
    for (int i = 0; i < length; ++i)
        ir[(size_t) i] = peak * noise (rng) * std::exp (-3.0f * (float) i / (float) std::max (1, length));
    if (length > 0)
        ir[0] = peak;
    return ir;
}

std::vector<float> makeNoise (int length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> x ((size_t) length);
    for (auto& v : x)
        v = noise (rng);
    return x;
}

/** y[n] = sum x[m] h[n - m] in double precision, over the first numOutputs samples. */
std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h, int numOutputs)
{
    std::vector<std::pair<size_t, double>> taps;   // sparse responses stay cheap
    for (size_t k = 0; k < h.size(); ++k)
        if (h[k] != 0.0f)
            taps.emplace_back (k, (double) h[k]);

    std::vector<double> y ((size_t) numOutputs, 0.0);
    for (size_t m = 0; m < x.size(); ++m)
    {
        if (x[m] == 0.0f)
            continue;
        for (auto [k, tap] : taps)
            if (m + k < (size_t) numOutputs)
                y[m + k] += (double) x[m] * tap;
    }
    return y;
}

// Reads actual from offset on, so actual must hold expected.size() + offset samples. The 1e-30
// floor keeps an all-zero expectation from dividing by zero.
double relativeRmsError (const std::vector<float>& actual, const std::vector<double>& expected, int offset)
{
    double errorSum = 0.0, signalSum = 0.0;
    for (size_t n = 0; n < expected.size(); ++n)
    {
        const double a = actual[n + (size_t) offset];
        errorSum += (a - expected[n]) * (a - expected[n]);
        signalSum += expected[n] * expected[n];
    }
    return std::sqrt (errorSum / std::max (signalSum, 1.0e-30));
}

/** A WAV file in memory: 32-bit float unless told otherwise. */
juce::MemoryBlock makeWav (const std::vector<std::vector<float>>& channels, double sampleRate, int bits = 32)
{
    juce::MemoryBlock block;
    const int numSamples = channels.empty() ? 0 : (int) channels[0].size();
    juce::AudioBuffer<float> buffer ((int) channels.size(), numSamples);
    for (int ch = 0; ch < (int) channels.size(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, channels[(size_t) ch][(size_t) i]);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::MemoryOutputStream (block, false), sampleRate,
                             (unsigned int) channels.size(), bits, {}, 0));
    EXPECT_NE (writer, nullptr);
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    writer.reset();   // flushes the header
    return block;
}

/** Runs both channels of a stereo convolver over whole inputs in host blocks of blockSize. */
void runStereo (StereoConvolver& conv, const std::vector<float>& inL, const std::vector<float>& inR,
                std::vector<float>& outL, std::vector<float>& outR, int blockSize)
{
    outL.assign (inL.size(), 0.0f);
    outR.assign (inR.size(), 0.0f);
    for (size_t start = 0; start < inL.size(); start += (size_t) blockSize)
    {
        const int n = (int) std::min ((size_t) blockSize, inL.size() - start);
        conv.process (inL.data() + start, inR.data() + start, outL.data() + start, outR.data() + start, n);
    }
}

// Assumes right is at least as long as left.
juce::AudioBuffer<float> toBuffer (const std::vector<float>& left, const std::vector<float>& right)
{
    juce::AudioBuffer<float> buffer (2, (int) left.size());
    buffer.copyFrom (0, 0, left.data(), (int) left.size());
    buffer.copyFrom (1, 0, right.data(), (int) right.size());
    return buffer;
}

float peakOf (const std::vector<float>& v)
{
    float p = 0.0f;
    for (auto x : v)
        p = std::max (p, std::abs (x));
    return p;
}
} // namespace

// The lengths straddle the partition size. 1, 2047 and 2048 give one partition, 2049 gives two,
// 5000 gives three and 40000 gives twenty.
TEST (Convolver, ImpulseReproducesTheResponseAfterTheLatencyOnEachChannelAlone)
{
    auto conv = std::make_unique<StereoConvolver>();

    for (int length : { 1, 2047, 2048, 2049, 5000, 40000 })
    {
        SCOPED_TRACE (testing::Message() << "response length " << length);
        const auto irL = makeResponse (length, 1);
        const auto irR = makeResponse (length, 2, 0.5f);
        const auto response = toBuffer (irL, irR);
        conv->setImpulseResponse (response, length);

        EXPECT_EQ (conv->getNumPartitions(), (length + 2047) / 2048);

        for (int side = 0; side < 2; ++side)
        {
            SCOPED_TRACE (side == 0 ? "impulse on the left" : "impulse on the right");
            // The input is long enough for the whole response, the latency and 4096 samples of
            // trailing zeros.
            const int total = length + latency + 4096;
            std::vector<float> inL ((size_t) total, 0.0f), inR ((size_t) total, 0.0f), outL, outR;
            (side == 0 ? inL : inR)[0] = 1.0f;
            runStereo (*conv, inL, inR, outL, outR, 256);

            const auto& ir = side == 0 ? irL : irR;
            const auto& hot = side == 0 ? outL : outR;
            const auto& quiet = side == 0 ? outR : outL;
            const float tolerance = 1.0e-4f * peakOf (ir);

            // Before the latency has passed, the driven channel must be near zero. After it, the
            // output must be the response followed by zeros, and the other channel must stay
            // exactly zero, so nothing leaks between the channels.
            for (int i = 0; i < latency; ++i)
                ASSERT_NEAR (hot[(size_t) i], 0.0f, tolerance) << "before the latency, sample " << i;
            for (int i = 0; i < total - latency; ++i)
                ASSERT_NEAR (hot[(size_t) (i + latency)], i < length ? ir[(size_t) i] : 0.0f, tolerance) << "sample " << i;
            EXPECT_EQ (peakOf (quiet), 0.0f);

            // Flush the history before the next side.
            conv->setImpulseResponse (response, length);
        }
    }
}

// The cases range from a sub-partition response in 64-sample blocks, to four partitions in
// 480-sample blocks (6244 taps), to nine partitions in 1024-sample blocks.
TEST (Convolver, WhiteNoiseMatchesADirectConvolution)
{
    struct Case { int irLength; int inputLength; int blockSize; };
    auto conv = std::make_unique<Convolver>();

    for (auto c : { Case { 1000, 12000, 64 }, Case { 2048 * 3 + 100, 20000, 480 }, Case { 2048 * 9, 30000, 1024 } })
    {
        SCOPED_TRACE (testing::Message() << "IR " << c.irLength << ", blocks of " << c.blockSize);
        const auto ir = makeResponse (c.irLength, 7);
        auto x = makeNoise (c.inputLength, 11);
        // Zero padding of irLength + latency lets the full convolution tail reach the output.
        x.resize ((size_t) (c.inputLength + c.irLength + latency), 0.0f);

        conv->setImpulseResponse (ir.data(), c.irLength);
        std::vector<float> out (x.size());
        for (size_t start = 0; start < x.size(); start += (size_t) c.blockSize)
            conv->process (x.data() + start, out.data() + start, (int) std::min ((size_t) c.blockSize, x.size() - start));

        const auto expected = directConvolution (x, ir, (int) x.size() - latency);
        EXPECT_LT (relativeRmsError (out, expected, latency), 1.0e-4);
    }
}

// Per-sample calls and in-place calls of random length (1 to 3000) on two convolvers loaded the
// same way must give identical vectors, not just close ones.
TEST (Convolver, BlockAndSampleProcessingGiveIdenticalOutput)
{
    auto a = std::make_unique<Convolver>();
    auto b = std::make_unique<Convolver>();
    const auto ir = makeResponse (7000, 3);
    a->setImpulseResponse (ir.data(), (int) ir.size());
    b->setImpulseResponse (ir.data(), (int) ir.size());

    const auto x = makeNoise (20000, 5);
    std::vector<float> viaSamples (x.size()), viaBlocks = x;   // blocks run in place
    for (size_t i = 0; i < x.size(); ++i)
        viaSamples[i] = a->processSample (x[i]);

    std::mt19937 rng (9);
    for (size_t start = 0; start < x.size();)
    {
        const int n = (int) std::min ((size_t) std::uniform_int_distribution<int> (1, 3000) (rng), x.size() - start);
        b->process (viaBlocks.data() + start, viaBlocks.data() + start, n);
        start += (size_t) n;
    }

    EXPECT_EQ (viaSamples, viaBlocks);
}

// Taps at 0, 4095 (the end of the second partition), 100000 and the last index reach into the
// first and last partitions. The 300000-sample input, processed in one call, wraps the ring more
// than once.
TEST (Convolver, LongestResponseUsesAllPartitionsAcrossTheWholeRing)
{
    // A sparse response that spans all 128 partitions; its direct convolution stays cheap.
    std::vector<float> ir ((size_t) Convolver::maxImpulseResponseLength, 0.0f);
    ir[0] = 0.5f;
    ir[4095] = -0.25f;
    ir[100000] = 0.3f;
    ir[ir.size() - 1] = 0.7f;

    auto conv = std::make_unique<Convolver>();
    conv->setImpulseResponse (ir.data(), (int) ir.size());
    EXPECT_EQ (conv->getNumPartitions(), 128);

    auto x = makeNoise (300000, 13);
    for (int i = 50000; i < 60000; ++i)   // a silent stretch in the middle
        x[(size_t) i] = 0.0f;
    x.resize (x.size() + ir.size() + latency, 0.0f);

    std::vector<float> out (x.size());
    conv->process (x.data(), out.data(), (int) x.size());

    const auto expected = directConvolution (x, ir, (int) x.size() - latency);
    EXPECT_LT (relativeRmsError (out, expected, latency), 1.0e-4);
}

// The response has 10257 taps, which is six partitions. The bursts cover samples 0 to 999, a
// single sample at 8197, and 18432 to 25275, so block 12 is the last block holding signal.
TEST (Convolver, SilenceSkippingChangesNothing)
{
    // Bursts separated by silent stretches of whole and partial partitions, then a silence longer
    // than the response: the result must equal the convolution and end in exact zeros.
    const auto ir = makeResponse (2048 * 5 + 17, 21);
    std::vector<float> x (2048 * 40, 0.0f);
    const auto noise = makeNoise ((int) x.size(), 23);
    for (auto [from, to] : { std::pair { 0, 1000 }, std::pair { 2048 * 4 + 5, 2048 * 4 + 6 }, std::pair { 2048 * 9, 2048 * 12 + 700 } })
        for (int i = from; i < to; ++i)
            x[(size_t) i] = noise[(size_t) i];

    auto conv = std::make_unique<Convolver>();
    conv->setImpulseResponse (ir.data(), (int) ir.size());
    std::vector<float> out (x.size());
    conv->process (x.data(), out.data(), (int) x.size());

    const auto expected = directConvolution (x, ir, (int) x.size() - latency);
    EXPECT_LT (relativeRmsError (out, expected, latency), 1.0e-4);

    // Once the last block with signal has left all six partitions (and the overlap it left
    // behind is read out), the output is exactly zero, not just rounding noise.
    const int lastSignalBlock = 12, partitions = 6;
    // (12 + 6 + 1)·2048 + 2047 = 40959: from here on, the test requires exact zeros.
    const int exactlySilentFrom = (lastSignalBlock + partitions + 1) * 2048 + latency;
    for (size_t i = (size_t) exactlySilentFrom; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << "sample " << i;

    // A signal after the long silence is convolved again from scratch.
    std::vector<float> impulse (4096 + ir.size(), 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> again (impulse.size());
    conv->process (impulse.data(), again.data(), (int) impulse.size());
    for (size_t i = 0; i + latency < again.size() && i < ir.size(); i += 97)
        ASSERT_NEAR (again[i + latency], ir[i], 1.0e-4f * peakOf (ir));
}

// A fresh or reset convolver reports 128 partitions and outputs exact zeros. A loaded response in
// between must make the output non-silent.
TEST (Convolver, ResetOrEmptyConvolverIsSilentAndReportsAllPartitions)
{
    auto conv = std::make_unique<Convolver>();
    EXPECT_EQ (conv->getNumPartitions(), 128);
    const auto x = makeNoise (10000, 3);
    std::vector<float> out (x.size());
    conv->process (x.data(), out.data(), (int) x.size());
    EXPECT_EQ (peakOf (out), 0.0f);

    const auto ir = makeResponse (3000, 3);
    conv->setImpulseResponse (ir.data(), (int) ir.size());
    conv->process (x.data(), out.data(), (int) x.size());
    EXPECT_GT (peakOf (out), 0.0f);

    conv->reset();
    EXPECT_EQ (conv->getNumPartitions(), 128);
    conv->process (x.data(), out.data(), (int) x.size());
    EXPECT_EQ (peakOf (out), 0.0f) << "the response and the history are gone after a reset";
}

TEST (ImpulseResponseFile, ResamplesToTheProcessingRateWithLengthAndGain)
{
    // Lengths worked out by hand from 10001 / ratio, rounded to nearest with halves to the even
    // neighbour (10001 / 2 = 5000.5 gives 5000).
    struct Case { double fileRate, rate; bool resampled; int expectedLength; };
    // Rates within 1 Hz of the file's, and a rate of 0, must leave the buffer unchanged. For
    // example, 10001·44100/48000 = 9188.4 gives 9188, and 10001·48000/44100 = 10885.2 gives 10885.
    for (auto c : { Case { 48000.0, 44100.0, true, 9188 }, Case { 44100.0, 48000.0, true, 10885 },
                    Case { 96000.0, 48000.0, true, 5000 }, Case { 22050.0, 44100.0, true, 20002 },
                    Case { 44100.0, 44100.5, false, 10001 }, Case { 44100.0, 44101.0, false, 10001 },
                    Case { 48000.0, 0.0, false, 10001 } })
    {
        SCOPED_TRACE (testing::Message() << c.fileRate << " Hz file at " << c.rate << " Hz");
        const int length = 10001;
        std::vector<float> ramp ((size_t) length), wave ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            // A falling ramp and a slow sine make interpolation errors show on both channels.
            ramp[(size_t) i] = 0.5f - (float) i / (float) length * 0.25f;
            wave[(size_t) i] = 0.3f * (float) std::sin (i * 0.01);
        }

        juce::AudioBuffer<float> buffer (2, length);
        buffer.copyFrom (0, 0, ramp.data(), length);
        buffer.copyFrom (1, 0, wave.data(), length);
        ImpulseResponseFile::resample (buffer, c.fileRate, c.rate);

        if (! c.resampled)
        {
            ASSERT_EQ (buffer.getNumSamples(), c.expectedLength);
            EXPECT_EQ (buffer.getSample (0, 1234), ramp[1234]);
            continue;
        }

        const double ratio = c.fileRate / c.rate;
        ASSERT_EQ (buffer.getNumSamples(), c.expectedLength);

        for (int i = 0; i < buffer.getNumSamples(); i += 37)
        {
            // Linear interpolation at i * ratio, with zero past the end, scaled by the ratio.
            const double p = i * ratio;
            const auto j = (int) std::floor (p);
            const auto at = [&] (const std::vector<float>& v, int k) { return k < length ? (double) v[(size_t) k] : 0.0; };
            // The scale by ratio means that going from 96 kHz to 48 kHz doubles each interpolated
            // value.
            const double expectedRamp = (at (ramp, j) * (j + 1 - p) + at (ramp, j + 1) * (p - j)) * ratio;
            const double expectedWave = (at (wave, j) * (j + 1 - p) + at (wave, j + 1) * (p - j)) * ratio;
            ASSERT_NEAR (buffer.getSample (0, i), expectedRamp, 1.0e-6) << "sample " << i;
            ASSERT_NEAR (buffer.getSample (1, i), expectedWave, 1.0e-6) << "sample " << i;
        }
    }
}

// Every sample alternates at ±1.59e-5, under the trim level. A single louder sample (-1.7e-5 or
// 0.5) marks the end, and the length is that index plus one. Two quiet channels give 0, and a loud
// sample at index 0 gives 1.
TEST (ImpulseResponseFile, TrimsTheTailBelowTheThresholdInBothChannels)
{
    struct Case { int lastLeft, lastRight, expected; };
    for (auto c : { Case { 3000, 100, 3001 }, Case { 100, 70000, 70001 }, Case { -1, -1, 0 }, Case { 0, -1, 1 } })
    {
        SCOPED_TRACE (testing::Message() << c.lastLeft << " / " << c.lastRight);
        juce::AudioBuffer<float> buffer (2, 80000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 80000; ++i)
                buffer.setSample (ch, i, (i % 2 == 0 ? 1.59e-5f : -1.59e-5f));   // inaudible everywhere
        if (c.lastLeft >= 0)
            buffer.setSample (0, c.lastLeft, -1.7e-5f);
        if (c.lastRight >= 0)
            buffer.setSample (1, c.lastRight, 0.5f);

        EXPECT_EQ (ImpulseResponseFile::trimmedLength (buffer), c.expected);
    }
}

TEST (StereoConvolver, LoadsAWavResampledAndTrimmed)
{
    // A 48 kHz stereo response with an inaudible tail, loaded at 44.1 kHz.
    const int significant = 9000, total = 30000;
    // The tail of ±1e-5 becomes about 1.09e-5 after scaling by 48000/44100, which is still below
    // 1.6e-5, so the tail must be trimmed away.
    std::vector<float> left ((size_t) total, 1.0e-5f), right ((size_t) total, -1.0e-5f);
    const auto bodyL = makeResponse (significant, 31), bodyR = makeResponse (significant, 32, 0.4f);
    std::copy (bodyL.begin(), bodyL.end(), left.begin());
    std::copy (bodyR.begin(), bodyR.end(), right.begin());
    // A clear sample at the end of the body keeps the significant part reaching close to 9000
    // input samples.
    left[(size_t) significant - 1] = 0.01f;
    const auto wav = makeWav ({ left, right }, 48000.0);

    auto conv = std::make_unique<StereoConvolver>();
    ASSERT_TRUE (conv->loadImpulseResponse (wav.getData(), wav.getSize(), 44100.0));

    // Expected: interpolated at multiples of 48000 / 44100, scaled by that ratio, cut after the
    // last frame above 1.6e-5.
    const double ratio = 48000.0 / 44100.0;
    const int resampledLength = (int) std::lround (total / ratio);
    std::vector<double> expectedL, expectedR;
    for (int i = 0; i < resampledLength; ++i)
    {
        const double p = i * ratio;
        const auto j = (int) std::floor (p);
        const auto at = [&] (const std::vector<float>& v, int k) { return k < total ? (double) v[(size_t) k] : 0.0; };
        expectedL.push_back ((at (left, j) * (j + 1 - p) + at (left, j + 1) * (p - j)) * ratio);
        expectedR.push_back ((at (right, j) * (j + 1 - p) + at (right, j + 1) * (p - j)) * ratio);
    }
    int trimmed = 0;
    for (int i = 0; i < resampledLength; ++i)
        if (std::abs (expectedL[(size_t) i]) > 1.6e-5 || std::abs (expectedR[(size_t) i]) > 1.6e-5)
            trimmed = i + 1;

    // After resampling, 9000 input samples shrink to about 8270, so the trimmed length must be
    // below 9000. That gives five partitions.
    ASSERT_LT (trimmed, 9000);
    EXPECT_EQ (conv->getNumPartitions(), (trimmed + 2047) / 2048);

    const int n = trimmed + latency + 3000;
    std::vector<float> inL ((size_t) n, 0.0f), inR ((size_t) n, 0.0f), outL, outR;
    inL[0] = inR[0] = 1.0f;
    runStereo (*conv, inL, inR, outL, outR, 512);
    for (int i = 0; i < n - latency; ++i)
    {
        ASSERT_NEAR (outL[(size_t) (i + latency)], i < trimmed ? expectedL[(size_t) i] : 0.0, 1.0e-4 * 0.8) << i;
        ASSERT_NEAR (outR[(size_t) (i + latency)], i < trimmed ? expectedR[(size_t) i] : 0.0, 1.0e-4 * 0.8) << i;
    }
}

// At every bit depth, a 3000-sample mono file loaded at 44100.5 Hz must skip resampling, use two
// partitions, and drive both outputs identically.
TEST (StereoConvolver, MonoFilesFeedBothChannelsAndRateWithin1HzIsKept)
{
    const auto ir = makeResponse (3000, 41);
    for (int bits : { 16, 24, 32 })
    {
        SCOPED_TRACE (testing::Message() << bits << " bits");
        const auto wav = makeWav ({ ir }, 44100.0, bits);
        auto conv = std::make_unique<StereoConvolver>();
        ASSERT_TRUE (conv->loadImpulseResponse (wav.getData(), wav.getSize(), 44100.5));
        EXPECT_EQ (conv->getNumPartitions(), 2);

        std::vector<float> in (3000 + latency, 0.0f), outL, outR;
        in[0] = 1.0f;
        runStereo (*conv, in, in, outL, outR, 1024);
        // 16-bit quantisation steps are about 3e-5, so that depth gets the looser tolerance.
        const float tolerance = bits == 16 ? 1.0e-4f : 2.0e-5f;
        for (int i = 0; i < 3000; i += 7)
        {
            ASSERT_NEAR (outL[(size_t) (i + latency)], ir[(size_t) i], tolerance) << i;
            ASSERT_EQ (outL[(size_t) (i + latency)], outR[(size_t) (i + latency)]) << i;
        }
    }
}

// The tap at maxImpulseResponseLength - 1 must survive. The tap 5000 samples further on must be
// cut, leaving 128 partitions.
TEST (StereoConvolver, LongResponsesAreCutTo128Partitions)
{
    const int length = Convolver::maxImpulseResponseLength + 5000;
    std::vector<float> ir ((size_t) length, 0.0f);
    ir[0] = 1.0f;
    ir[(size_t) Convolver::maxImpulseResponseLength - 1] = 0.5f;
    ir[(size_t) length - 1] = 0.9f;   // beyond what the convolver holds
    const auto wav = makeWav ({ ir }, 48000.0);

    auto conv = std::make_unique<StereoConvolver>();
    ASSERT_TRUE (conv->loadImpulseResponse (wav.getData(), wav.getSize(), 48000.0));
    EXPECT_EQ (conv->getNumPartitions(), 128);

    std::vector<float> in ((size_t) length + latency + 10, 0.0f), outL, outR;
    in[0] = 1.0f;
    runStereo (*conv, in, in, outL, outR, 4096);
    EXPECT_NEAR (outL[latency], 1.0f, 1.0e-4f);
    EXPECT_NEAR (outL[(size_t) (Convolver::maxImpulseResponseLength - 1 + latency)], 0.5f, 1.0e-4f);
    EXPECT_NEAR (outL[(size_t) (length - 1 + latency)], 0.0f, 1.0e-4f);
}

TEST (StereoConvolver, SilentOrUnreadableFilesLeaveItSilent)
{
    auto conv = std::make_unique<StereoConvolver>();
    const auto noise = makeNoise (8192, 3);
    std::vector<float> outL, outR;

    // Everything within +-1.6e-5: one partition of zeros.
    const auto quiet = makeWav ({ std::vector<float> (5000, 1.5e-5f) }, 44100.0);
    ASSERT_TRUE (conv->loadImpulseResponse (quiet.getData(), quiet.getSize(), 44100.0));
    EXPECT_EQ (conv->getNumPartitions(), 1);
    runStereo (*conv, noise, noise, outL, outR, 512);
    EXPECT_EQ (peakOf (outL), 0.0f);

    // Not a WAV file, an empty one, a null pointer, and a truncated one.
    const auto good = makeWav ({ makeResponse (4000, 5) }, 44100.0, 16);
    // A fixed, repeating byte pattern that is not a WAV file.
    juce::MemoryBlock garbage (1000);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) (i * 37);
    const std::pair<const void*, size_t> bad[] = { { garbage.getData(), garbage.getSize() },
                                                   { good.getData(), 0 },
                                                   { nullptr, 100 },
                                                   { good.getData(), 30 } };
    for (auto [data, size] : bad)
    {
        SCOPED_TRACE (testing::Message() << size << " bytes");
        // A good file is loaded before each bad one. The failed load must clear it: 128 partitions
        // reported, and exactly silent output on both channels.
        ASSERT_TRUE (conv->loadImpulseResponse (good.getData(), good.getSize(), 44100.0));
        EXPECT_FALSE (conv->loadImpulseResponse (data, size, 44100.0));
        EXPECT_EQ (conv->getNumPartitions(), 128);
        runStereo (*conv, noise, noise, outL, outR, 512);
        EXPECT_EQ (peakOf (outL), 0.0f);
        EXPECT_EQ (peakOf (outR), 0.0f);
    }
}

TEST (StereoConvolver, WavWhoseHeaderOverstatesItsDataLoadsOnlyWhatIsThere)
{
    const auto ir = makeResponse (3000, 8);
    auto wav = makeWav ({ ir }, 44100.0, 16);

    // Claim a data chunk of nearly 4 GB in the header ("data" then its 32-bit size).
    auto* bytes = static_cast<char*> (wav.getData());
    bool patched = false;
    for (size_t i = 0; i + 8 <= wav.getSize(); ++i)
        if (std::memcmp (bytes + i, "data", 4) == 0)
        {
            const uint32_t huge = 0xfffffff0u;
            std::memcpy (bytes + i + 4, &huge, 4);
            patched = true;
            break;
        }
    ASSERT_TRUE (patched);

    auto conv = std::make_unique<StereoConvolver>();
    conv->loadImpulseResponse (wav.getData(), wav.getSize(), 44100.0);
    // The file really holds 3000 samples, which is at most two partitions. The load's return value
    // is not checked.
    EXPECT_LE (conv->getNumPartitions(), 2);
}

TEST (StereoConvolver, NonFiniteOrAbsurdSamplesReadAsSilence)
{
    // NaN, infinity and -1e30 at taps 10, 20 and 25 must come out as zero, while tap 30 keeps its
    // value. Every output sample must be finite.
    auto ir = makeResponse (3000, 9);
    ir[10] = std::numeric_limits<float>::quiet_NaN();
    ir[20] = std::numeric_limits<float>::infinity();
    ir[25] = -1.0e30f;   // a broken float file; convolving it would overflow
    const auto wav = makeWav ({ ir }, 44100.0, 32);

    auto conv = std::make_unique<StereoConvolver>();
    ASSERT_TRUE (conv->loadImpulseResponse (wav.getData(), wav.getSize(), 44100.0));
    std::vector<float> in (8192, 0.0f), outL, outR;
    in[0] = 1.0f;
    runStereo (*conv, in, in, outL, outR, 512);
    for (auto v : outL)
        ASSERT_TRUE (std::isfinite (v));
    for (int i : { 10, 20, 25 })
        EXPECT_NEAR (outL[(size_t) (i + latency)], 0.0f, 1.0e-4f);
    EXPECT_NEAR (outL[30 + latency], ir[30], 1.0e-4f);
}

// 150 rounds at each of four bit depths write one to six random bytes and then hand over a random
// prefix between half and all of the file. The load result is ignored; both outputs must simply
// stay finite.
TEST (StereoConvolver, CorruptedWavsNeverCrashOrPoisonTheOutput)
{
    const auto ir = makeResponse (2500, 12);
    std::mt19937 rng (77);
    auto conv = std::make_unique<StereoConvolver>();
    std::vector<float> in (4096, 0.0f), outL, outR;
    in[0] = 1.0f;

    for (int bits : { 8, 16, 24, 32 })
    {
        const auto original = makeWav ({ ir, ir }, 48000.0, bits);
        for (int round = 0; round < 150; ++round)
        {
            juce::MemoryBlock wav (original);
            auto* bytes = static_cast<unsigned char*> (wav.getData());
            const int flips = std::uniform_int_distribution<int> (1, 6) (rng);
            for (int f = 0; f < flips; ++f)
            {
                // Mostly the header, where the sizes and the format live.
                const size_t limit = std::uniform_int_distribution<int> (0, 3) (rng) == 0 ? wav.getSize() : 64;
                bytes[std::uniform_int_distribution<size_t> (0, limit - 1) (rng)] = (unsigned char) rng();
            }
            const auto size = std::uniform_int_distribution<size_t> (wav.getSize() / 2, wav.getSize()) (rng);

            SCOPED_TRACE (testing::Message() << bits << " bits, round " << round);
            conv->loadImpulseResponse (wav.getData(), size, 44100.0);
            runStereo (*conv, in, in, outL, outR, 512);
            for (size_t i = 0; i < outL.size(); ++i)
                ASSERT_TRUE (std::isfinite (outL[i]) && std::isfinite (outR[i])) << i;
        }
    }
}

// burst, with spreading switched off, processes the whole input in one call. Each spread convolver
// keeps its default setting and is fed the same input in many host block patterns; the outputs
// must match to the bit via memcmp.
TEST (Convolver, SpreadingTheOlderPartitionsGivesTheSameOutputToTheBit)
{
    // Noise with silent stretches (a whole silent block included), so skipped slots occur too.
    auto input = makeNoise (300000, 21);
    for (int i = 50000; i < 56000; ++i)
        input[(size_t) i] = 0.0f;
    for (int i = 120000; i < 121000; ++i)
        input[(size_t) i] = 0.0f;

    const std::vector<int> hostBlocks { 1, 2, 3, 7, 31, 32, 64, 100, 128, 255, 256, 511, 512, 1000, 1024,
                                        2047, 2048, 2049, 3000, 4095, 4096, -1 }; // -1: sizes varying from 1 to 4096

    for (const int partitions : { 1, 32, 128 })
    {
        const auto ir = makeResponse (partitions * Convolver::partitionSize - 5, 3);
        // Enough input for the ring to wrap more than once.
        const int length = std::min ((int) input.size(), (partitions + 12) * Convolver::partitionSize + 777);

        Convolver burst;
        burst.setImpulseResponse (ir.data(), (int) ir.size());
        burst.setSpreadsWork (false);
        std::vector<float> expected ((size_t) length);
        burst.process (input.data(), expected.data(), length);

        for (const int hostBlock : hostBlocks)
        {
            Convolver spread;
            spread.setImpulseResponse (ir.data(), (int) ir.size());
            ASSERT_EQ (spread.getNumPartitions(), partitions);

            std::vector<float> actual ((size_t) length);
            // Seeding by partition count makes the varying-size pattern repeatable for each
            // response.
            std::mt19937 rng ((unsigned) partitions);
            std::uniform_int_distribution<int> size (1, 4096);

            for (int pos = 0; pos < length;)
            {
                const int n = std::min (length - pos, hostBlock > 0 ? hostBlock : size (rng));
                spread.process (input.data() + pos, actual.data() + pos, n);
                pos += n;
            }

            EXPECT_EQ (std::memcmp (actual.data(), expected.data(), (size_t) length * sizeof (float)), 0)
                << partitions << " partitions, host blocks of " << hostBlock;
        }
    }
}

TEST (Convolver, BuffersAreSizedForTheLoadedResponse)
{
    // Per spectrum 2049 complex bins padded to a multiple of 16 (2064), as floats; the impulse
    // spectra and the input ring hold one per partition, plus the accumulator, two 4096-sample
    // transform buffers and two 2048-sample output buffers.
    const auto bytesFor = [] (size_t partitions)
    { return ((2 * partitions + 1) * 2 * 2064 + 2 * 4096 + 2 * 2048) * sizeof (float); };

    Convolver convolver;
    // A fresh convolver reports 128 partitions in getNumPartitions, yet allocates only for one.
    EXPECT_EQ (convolver.getAllocatedBytes(), bytesFor (1));

    // Loading 128 partitions and then 2 checks that the buffers shrink back as well as grow.
    for (const int partitions : { 1, 5, 128, 2 })
    {
        const auto ir = makeResponse (partitions * Convolver::partitionSize, 9);
        convolver.setImpulseResponse (ir.data(), (int) ir.size());
        EXPECT_EQ (convolver.getAllocatedBytes(), bytesFor ((size_t) partitions)) << partitions;

        // Still the plain convolution of the loaded response.
        const auto x = makeNoise (3 * Convolver::partitionSize, 4);
        std::vector<float> y (x.size() + latency);
        std::vector<float> padded (x);
        padded.resize (y.size(), 0.0f);
        convolver.process (padded.data(), y.data(), (int) y.size());
        EXPECT_LT (relativeRmsError (y, directConvolution (x, ir, (int) x.size()), latency), 1.0e-5) << partitions;
    }

    StereoConvolver stereo;
    // The stereo convolver holds two convolvers' worth of memory.
    EXPECT_EQ (stereo.getAllocatedBytes(), 2 * bytesFor (1));
}
