/*
 * Unit tests for the channel strip engine. Most tests prepare a strip through setUp, run stereo
 * noise, sines or DC through it in host-sized blocks, and then check the output in one of three
 * ways: bit for bit against the input or a second strip, against closed-form levels, or against
 * ReferenceStrip, a double-precision per-sample model of the host-rate path. The helpers in the
 * anonymous namespace build repeatable test signals, fit sines to measure gain and leftover power,
 * and compare buffers exactly. Together the tests pin down several behaviours: the wet path stays
 * dry until resetWet, disabled sections and unknown laws pass audio unchanged, and hostile
 * parameters cannot leave non-finite output behind.
 */
#include "effects/ChannelStripEngine.h"
#include "support/ShippedEffectMappings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// Kept in double so the generated and fitted sines share the same phase to well below float
// resolution.
constexpr double pi = 3.14159265358979323846;

// A seeded juce::Random makes equal seeds give identical buffers, which the bit-exact comparisons
// rely on. Channels draw successive values from one generator, so left and right differ. Values
// lie in [-amplitude, amplitude).
void fillNoise (juce::AudioBuffer<float>& buffer, int seed, float amplitude = 0.8f)
{
    juce::Random random (seed);

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
}

// Every channel gets the same sine. The offset shifts the phase by whole samples, as if the sine
// had started offset samples earlier.
void fillSine (juce::AudioBuffer<float>& buffer, double freq, double rate, double amplitude, int offset = 0)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (ch, i, (float) (amplitude * std::sin (2.0 * pi * freq * (i + offset) / rate)));
}

/** Least-squares fit of a sine at a known frequency plus DC; gives the amplitude and the power of
    what is left over. */
struct SineFit
{
    // amplitude is the peak of the fitted sine. residualPower is the mean square of what remains
    // after the DC and that sine are removed.
    double amplitude, residualPower;
};

// Solves the 2x2 normal equations for a and b in x - mean ≈ a·sin + b·cos at the known frequency.
// The amplitude is sqrt(a² + b²), and the residual is averaged per sample, so it compares directly
// with a sine's power of 0.5·A². For example, a pure 0.1·sin input gives a = 0.1, b ≈ 0, amplitude
// 0.1 and a residual near zero.
SineFit fitSine (const float* x, int n, double freq, double rate)
{
    // ss, sc and cc are the entries of the Gram matrix of the sin and cos columns. xs and xc are
    // the signal's projections onto those columns.
    double ss = 0, sc = 0, cc = 0, xs = 0, xc = 0, mean = 0;

    for (int i = 0; i < n; ++i)
        mean += x[i];

    // The mean is removed before the projections, so a DC offset in the output cannot bias a or b.
    mean /= n;

    for (int i = 0; i < n; ++i)
    {
        const auto s = std::sin (2.0 * pi * freq * i / rate), c = std::cos (2.0 * pi * freq * i / rate);
        ss += s * s;
        sc += s * c;
        cc += c * c;
        xs += (x[i] - mean) * s;
        xc += (x[i] - mean) * c;
    }

    // Cramer's rule on the 2x2 system gives a and b below.
    const auto det = ss * cc - sc * sc;
    const auto a = (xs * cc - xc * sc) / det;
    const auto b = (xc * ss - xs * sc) / det;
    double residual = 0;

    for (int i = 0; i < n; ++i)
    {
        const auto e = x[i] - mean - a * std::sin (2.0 * pi * freq * i / rate) - b * std::cos (2.0 * pi * freq * i / rate);
        residual += e * e;
    }

    // Dividing by n turns the summed squared error into a power.
    return { std::sqrt (a * a + b * b), residual / n };
}

/** A strip prepared and set up the way the processor does it. */
void setUp (ChannelStripEngine& strip, const ChannelStripParams& p, double rate, int maxBlock, int order)
{
    // The order is narrowed to juce::uint8. The tests pass 0 (host rate) and 1.
    strip.prepare (rate, maxBlock, (juce::uint8) order);
    strip.setParameters (p);
    // resetWet comes after the parameters are set. OutputsTheDryInputUntilTheWetAmountIsSet shows
    // that a strip without resetWet keeps passing the dry input.
    strip.updateStereoCoefficients();
    strip.resetWet();
}

// Each view aliases the buffer's own memory, so processing happens in place. The last piece is
// shorter when the length is not a multiple of the block size: 88200 samples in blocks of 512
// gives 172 full blocks and one of 136. Only two channels are wrapped, so the buffer must have at
// least two.
void processInBlocks (ChannelStripEngine& strip, juce::AudioBuffer<float>& buffer, int blockSize)
{
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        const auto n = std::min (blockSize, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, n);
        strip.process (view);
    }
}

// Uses float != comparison, so any rounding difference fails, and so does a NaN. Only a's length
// is walked, so b must be at least as long.
bool bitEqual (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int channels = 2)
{
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;

    return true;
}

// Starts from the shipped saturation mapping at 0.5, then switches on the tone shaper and
// compressor with non-neutral bands, threshold, drive, a 70 % mix and both filters inside their
// ranges. This puts every section in the signal path.
ChannelStripParams everythingOn()
{
    auto p = mapChannelStripParams (ShippedEffectMappings::saturation(), 0.5f);
    p.enableToneShaper = true;
    p.enableCompressor = true;
    p.low = 20.0f;
    p.high = -30.0f;
    p.threshold = -10.0f;
    p.compress = 40.0f;
    p.mix = 70.0f;
    p.lowPassFilter = 15000.0f;
    p.highPassFilter = 40.0f;
    return p;
}
} // namespace

// A one-channel buffer must come out bit-identical. The zero-length stereo buffer has no
// assertion: the test only requires that process returns.
TEST (ChannelStripEngine, LeavesMonoAndEmptyBuffersUntouched)
{
    ChannelStripEngine strip;
    setUp (strip, everythingOn(), 44100.0, 256, 1);

    juce::AudioBuffer<float> mono (1, 256);
    fillNoise (mono, 1);
    const juce::AudioBuffer<float> original (mono);
    strip.process (mono);
    EXPECT_TRUE (bitEqual (mono, original, 1));

    juce::AudioBuffer<float> empty (2, 0);
    strip.process (empty);
}

// Default-constructed parameters at both orders must reproduce the input exactly across four
// 512-sample blocks. This includes order 1, so the oversampling path may not colour the signal
// either.
TEST (ChannelStripEngine, AllSectionsOffIsTransparent)
{
    for (int order : { 0, 1 })
    {
        ChannelStripEngine strip;
        setUp (strip, ChannelStripParams {}, 48000.0, 512, order);

        juce::AudioBuffer<float> buffer (2, 2048);
        fillNoise (buffer, 3);
        const juce::AudioBuffer<float> original (buffer);
        processInBlocks (strip, buffer, 512);
        EXPECT_TRUE (bitEqual (buffer, original)) << "order " << order;
    }
}

// prepare, setParameters and updateStereoCoefficients are called here without resetWet, and three
// blocks must pass unchanged. After resetWet, the same unprocessed buffer must change.
TEST (ChannelStripEngine, OutputsTheDryInputUntilTheWetAmountIsSet)
{
    ChannelStripEngine strip;
    strip.prepare (44100.0, 512, 1);
    strip.setParameters (everythingOn());
    strip.updateStereoCoefficients();

    juce::AudioBuffer<float> buffer (2, 1536);
    fillNoise (buffer, 5);
    const juce::AudioBuffer<float> original (buffer);
    processInBlocks (strip, buffer, 512);
    EXPECT_TRUE (bitEqual (buffer, original));

    strip.resetWet();
    processInBlocks (strip, buffer, 512);
    EXPECT_FALSE (bitEqual (buffer, original));
}

// Each case holds DC at +level on the left and -level on the right for two seconds at 44.1 kHz, so
// the detector, the gain cell and the make-up glide settle. The last sample is then compared with
// the steady-state formula, to a relative tolerance of 1e-5.
TEST (ChannelStripEngine, CompressorSettlesOnDcAtTheClosedForm)
{
    struct Case
    {
        float level, compress, ratio, mix, attack, release;
        bool gainMatch;
    };

    const Case cases[] = {
        { 0.5f, 20.0f, 10.0f, 100.0f, 0.03f, 100.0f, true },  // the shipped Glue settings
        { 0.25f, 60.0f, 4.0f, 50.0f, 50.0f, 3.0f, false },
        { 0.9f, 0.0f, 6.0f, 100.0f, 10.0f, 10.0f, true },
        { 0.1f, 100.0f, 2.0f, 75.0f, 1.0f, 30.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "level " << c.level << ", compress " << c.compress << ", ratio " << c.ratio);
        ChannelStripParams p;
        p.enableCompressor = true;
        p.compress = c.compress;
        p.compressorRatio = c.ratio;
        p.mix = c.mix;
        p.attack = c.attack;
        p.release = c.release;
        p.gainMatch = c.gainMatch;

        ChannelStripEngine strip;
        setUp (strip, p, 44100.0, 512, 0);

        juce::AudioBuffer<float> buffer (2, 88200);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            buffer.setSample (0, i, c.level);
            buffer.setSample (1, i, -c.level);
        }

        processInBlocks (strip, buffer, 512);

        // Worked through the third case: compress 0 gives drive 1 and level 0.9. Then 0.9^10 ≈
        // 0.349, and gain = 1.349^((1/6 - 1)·0.1) ≈ 0.975. The make-up is 10^0 = 1, so at a 100 %
        // mix the expected value is ≈ 0.878 (and ≈ -0.878 on the right, since the detector sees
        // only the level's magnitude).
        const double drive = std::pow (10.0, 0.021 * c.compress);
        const double level = c.level * drive;
        const double gain = std::pow (1.0 + std::pow (level, 10.0), (1.0 / c.ratio - 1.0) * 0.1);
        const double makeUp = c.gainMatch ? std::pow (10.0, 0.21 * (c.compress - c.compress / c.ratio) / 20.0) : 1.0;
        // The mix blends linearly between dry and compressed: dry + (wet - dry)·mix/100.
        const double expected = c.level + (c.level * gain * makeUp - c.level) * c.mix * 0.01;

        EXPECT_NEAR (buffer.getSample (0, 88199), expected, 1e-5 * expected);
        EXPECT_NEAR (buffer.getSample (1, 88199), -expected, 1e-5 * expected);
    }
}

// After reset, a 50 ms attack on 0.5 DC in the left channel only is checked against the attack
// curve of the held gain.
TEST (ChannelStripEngine, CompressorGainRisesFromZeroAfterReset)
{
    ChannelStripParams p;
    p.enableCompressor = true;
    p.attack = 50.0f;

    ChannelStripEngine strip;
    setUp (strip, p, 44100.0, 512, 0);
    strip.reset();

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, 64);
    strip.process (buffer);

    // Held gain starts at 0 and rises by 1 - exp (-1000 / (50 * 44100)) per sample.
    const double rise = 1.0 - std::exp (-1000.0 / (50.0 * 44100.0));
    // rise ≈ 4.53e-4, so the first output is ≈ 2.27e-4.
    EXPECT_NEAR (buffer.getSample (0, 0), 0.5 * rise, 1e-7);
    // After 64 samples the held gain is 1 - (1 - rise)^64 ≈ 0.029, which keeps the output below
    // 0.5·0.05.
    EXPECT_LT (buffer.getSample (0, 63), 0.5f * 0.05f);
}

// With only the crossovers changed, the five bands must sum back to unity gain within ±0.05 dB.
// The sweep covers 22 frequencies from 50 Hz, each 1.3 times the last, up to about 15 kHz.
TEST (ChannelStripEngine, ToneShaperBandsSumFlatWithFlatGains)
{
    struct Case
    {
        float lowCrossover, highCrossover;
        double rate;
    };

    for (auto c : { Case { 40.0f, 10000.0f, 44100.0 }, Case { 20.0f, 7000.0f, 48000.0 }, Case { 150.0f, 3000.0f, 96000.0 } })
    {
        ChannelStripParams p;
        p.enableToneShaper = true;
        p.lowCrossover = c.lowCrossover;
        p.highCrossover = c.highCrossover;

        for (double freq = 50.0; freq <= 15000.0; freq *= 1.3)
        {
            SCOPED_TRACE (testing::Message() << c.lowCrossover << "/" << c.highCrossover << " Hz at " << c.rate
                                             << ", " << freq << " Hz");
            ChannelStripEngine strip;
            // A fresh strip is used for each frequency, so no state carries over from the previous
            // tone.
            setUp (strip, p, c.rate, 1024, 0);

            // 0.2 s lets the crossover and all-pass states settle; only the following 0.1 s is
            // fitted.
            const auto settle = (int) (c.rate * 0.2);
            const auto measure = (int) (c.rate * 0.1);
            juce::AudioBuffer<float> buffer (2, settle + measure);
            fillSine (buffer, freq, c.rate, 0.1);
            processInBlocks (strip, buffer, 1024);

            const auto fit = fitSine (buffer.getReadPointer (0) + settle, measure, freq, c.rate);
            EXPECT_NEAR (20.0 * std::log10 (fit.amplitude / 0.1), 0.0, 0.05);
        }
    }
}

TEST (ChannelStripEngine, OversamplingCutsAliasing)
{
    // A 15 kHz sine at 48 kHz through the shipped harmonic generator at a quarter turn: at the
    // host rate every harmonic folds back into the audio band; at four times the rate the
    // down-sampler removes them. (Far harder drive squares the wave, whose slowly falling
    // harmonics alias even at four times the rate.)
    auto p = mapChannelStripParams (ShippedEffectMappings::saturation(), 0.25f);
    // This guards that the shipped mapping at a quarter turn selects saturation type 1. Without it
    // the aliasing comparison would test a different law.
    ASSERT_EQ (p.saturationType, 1);

    double aliasDb[2] {};

    for (int order : { 0, 1 })
    {
        ChannelStripEngine strip;
        setUp (strip, p, 48000.0, 512, order);

        juce::AudioBuffer<float> buffer (2, 48000 + 9600);
        fillSine (buffer, 15000.0, 48000.0, 0.5);
        processInBlocks (strip, buffer, 512);

        // Skips the first second and fits 0.2 s. The residual is everything except the 15 kHz
        // fundamental and DC, so it includes the folded harmonics.
        const auto fit = fitSine (buffer.getReadPointer (0) + 48000, 9600, 15000.0, 48000.0);
        // The ratio of residual power to sine power, in dB, gives one aliasing figure per order.
        aliasDb[order] = 10.0 * std::log10 (fit.residualPower / (0.5 * fit.amplitude * fit.amplitude));
    }

    SCOPED_TRACE (testing::Message() << "aliasing " << aliasDb[0] << " dB at order 0, " << aliasDb[1] << " dB at order 1");
    // Order 1 must be at least 30 dB cleaner than order 0.
    EXPECT_LE (aliasDb[1], aliasDb[0] - 30.0);
}

// For three saturation types at both orders, one second of zeros must stay below 1e-4 in peak. No
// law may turn silence into an offset or audible noise.
TEST (ChannelStripEngine, SilenceStaysSilentWithEveryLaw)
{
    for (int type : { 0, 1, 2 })
        for (int order : { 0, 1 })
        {
            SCOPED_TRACE (testing::Message() << "type " << type << ", order " << order);
            auto p = mapChannelStripParams (ShippedEffectMappings::saturation(), 0.5f);
            p.saturationType = type;

            ChannelStripEngine strip;
            setUp (strip, p, 48000.0, 512, order);

            juce::AudioBuffer<float> buffer (2, 48000);
            buffer.clear();
            processInBlocks (strip, buffer, 512);
            EXPECT_LT (buffer.getMagnitude (0, 48000), 1e-4f);
        }
}

TEST (ChannelStripEngine, UnknownSaturationTypePassesTheSignal)
{
    for (int type : { -1, 3, 42 })
    {
        // At amount 0, with all four gains at 0 dB, a saturation type outside 0..2 must give
        // output bit-identical to the input.
        auto p = mapChannelStripParams (ShippedEffectMappings::saturation(), 0.0f);
        p.inputGain = p.outputGain = p.satInputGain = p.satOutputGain = 0.0f;
        p.saturationType = type;

        ChannelStripEngine strip;
        setUp (strip, p, 44100.0, 256, 0);

        juce::AudioBuffer<float> buffer (2, 1024);
        fillNoise (buffer, type + 100);
        const juce::AudioBuffer<float> original (buffer);
        processInBlocks (strip, buffer, 256);
        EXPECT_TRUE (bitEqual (buffer, original)) << "type " << type;
    }
}

TEST (ChannelStripEngine, BlocksLongerThanPreparedGiveTheSameResult)
{
    // The processor may receive a block longer than it was prepared for; the strip must cut it
    // into prepared-size pieces without writing past its buffers (checked under AddressSanitizer)
    // and without changing the result.
    for (int order : { 0, 1 })
    {
        SCOPED_TRACE (testing::Message() << "order " << order);
        constexpr int prepared = 256;
        ChannelStripEngine big, small;
        // big is prepared for the whole 1027-sample block. small is prepared for 256, so each call
        // hands it four times its prepared size plus 3.
        setUp (big, everythingOn(), 44100.0, 4 * prepared + 3, order);
        setUp (small, everythingOn(), 44100.0, prepared, order);

        juce::AudioBuffer<float> a (2, 4 * prepared + 3);
        fillNoise (a, 11, 0.9f);
        juce::AudioBuffer<float> b (a);

        // Three rounds carry filter and compressor state across calls, so the pieces must also
        // join seamlessly.
        for (int round = 0; round < 3; ++round)
        {
            big.process (a);
            small.process (b);
            ASSERT_TRUE (bitEqual (a, b)) << "round " << round;
        }
    }
}

// At 22.05 kHz, Nyquist is 11025 Hz. The low-pass at 19999 Hz (still below 20000, so in the path)
// and the crossovers at 9000 and 20000 Hz, which put the 2.5·9000 = 22500 Hz split above Nyquist
// too, all ask for frequencies past it.
TEST (ChannelStripEngine, FiltersStayStableNearNyquistAtLowRates)
{
    auto p = everythingOn();
    p.lowPassFilter = 19999.0f;
    p.highCrossover = 20000.0f;
    p.lowCrossover = 9000.0f;

    for (int order : { 0, 1 })
    {
        ChannelStripEngine strip;
        setUp (strip, p, 22050.0, 512, order);

        juce::AudioBuffer<float> buffer (2, 22050);
        fillNoise (buffer, 9, 0.5f);
        processInBlocks (strip, buffer, 512);

        // Every sample must be finite and below 10 in magnitude, for noise with a peak of 0.5.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)) && std::abs (buffer.getSample (ch, i)) < 10.0f)
                    << "order " << order << ", sample " << i;
    }
}

TEST (ChannelStripEngine, GainMatchMakeUpFollowsCompressAndRatio)
{
    // Compress 20 at ratio 10 gives 0.21 * 18 = 3.78 dB of make-up; with the compressor fed
    // silence-level DC the gain cell is at 1, so the make-up alone shows.
    ChannelStripParams p;
    p.enableCompressor = true;
    p.compress = 20.0f;
    p.compressorRatio = 10.0f;
    p.gainMatch = true;

    ChannelStripEngine strip;
    setUp (strip, p, 44100.0, 512, 0);

    juce::AudioBuffer<float> buffer (2, 44100);
    // At 0.001 input the driven level is 0.001·10^(0.021·20) ≈ 0.0026. Its tenth power is about
    // 1e-26, so the gain cell is 1. One second lets the make-up glide reach its target.
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.001f, 44100);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.001f, 44100);
    processInBlocks (strip, buffer, 512);
    // 10^(3.78/20) ≈ 1.545, so the last sample should be ≈ 0.001545.
    EXPECT_NEAR (buffer.getSample (0, 44099), 0.001 * std::pow (10.0, 3.78 / 20.0), 1e-8);
}

TEST (ChannelStripEngine, ToneShaperFiltersSwitchInAtTheirLimits)
{
    // Runs 8192 samples of quiet noise through the tone shaper with only the two filters and the
    // Low band changed, and returns the processed buffer.
    auto run = [] (float lowPass, float highPass, float low)
    {
        ChannelStripParams p;
        p.enableToneShaper = true;
        p.lowPassFilter = lowPass;
        p.highPassFilter = highPass;
        p.low = low;

        ChannelStripEngine strip;
        setUp (strip, p, 44100.0, 512, 0);
        juce::AudioBuffer<float> buffer (2, 8192);
        fillNoise (buffer, 21, 0.05f);
        processInBlocks (strip, buffer, 512);
        return buffer;
    };

    // At exactly 20000 Hz and 20 Hz both filters are out of the path. The reference is therefore
    // the tone shaper without them.
    const auto reference = run (20000.0f, 20.0f, 0.0f);
    EXPECT_TRUE (bitEqual (run (30000.0f, 10.0f, 0.0f), reference)) << "filters at or past their limits are out of the path";
    // The switch-in points match ReferenceStrip: the low-pass acts below 20000 Hz, and the
    // high-pass acts above 20.01 Hz.
    EXPECT_FALSE (bitEqual (run (19999.0f, 20.0f, 0.0f), reference)) << "low-pass at 19999 Hz";
    EXPECT_FALSE (bitEqual (run (20000.0f, 20.02f, 0.0f), reference)) << "high-pass at 20.02 Hz";

    // The 20 Hz highpass acts only while the lowest band is cut (Low above 0): a 10 Hz tone loses
    // about 7 dB through it.
    auto tenHertz = [] (float low)
    {
        ChannelStripParams p;
        p.enableToneShaper = true;
        p.low = low;
        ChannelStripEngine strip;
        setUp (strip, p, 44100.0, 512, 0);
        juce::AudioBuffer<float> buffer (2, 44100 * 2);
        fillSine (buffer, 10.0, 44100.0, 0.1);
        processInBlocks (strip, buffer, 512);
        return fitSine (buffer.getReadPointer (0) + 44100, 44100, 10.0, 44100.0).amplitude;
    };

    // Low = -1 boosts the lowest band by 10^(0.00425) ≈ 0.085 dB and leaves the subsonic filter
    // out, so the tone must stay within 0.2 dB.
    EXPECT_NEAR (20.0 * std::log10 (tenHertz (-1.0f) / 0.1), 0.0, 0.2);
    EXPECT_LT (20.0 * std::log10 (tenHertz (1.0f) / 0.1), -5.0);
}

TEST (ChannelStripEngine, ResetClearsEveryRunningState)
{
    // A strip that has run and is then reset must continue exactly like a fresh strip that was
    // reset, whatever it processed before (glides excepted, which are at their targets here).
    for (int order : { 0, 1 })
    {
        // used runs 4096 samples of full-scale noise first, which loads every filter, cell and
        // detector state. Only after that are both strips reset.
        SCOPED_TRACE (testing::Message() << "order " << order);
        ChannelStripEngine used, fresh;
        setUp (used, everythingOn(), 48000.0, 512, order);
        setUp (fresh, everythingOn(), 48000.0, 512, order);

        juce::AudioBuffer<float> noise (2, 4096);
        fillNoise (noise, 17, 1.0f);
        processInBlocks (used, noise, 512);

        used.reset();
        fresh.reset();

        juce::AudioBuffer<float> a (2, 2048);
        fillNoise (a, 19, 0.5f);
        juce::AudioBuffer<float> b (a);
        processInBlocks (used, a, 512);
        processInBlocks (fresh, b, 512);
        // Identical input after the reset must give bit-identical output.
        EXPECT_TRUE (bitEqual (a, b));
    }
}

namespace
{
/** The strip at the host rate (no saturation) written straight from its formulas, in double
    precision, with every glide moving from its construction value. */
struct ReferenceStrip
{
    // A state-variable filter with prewarped g and k = sqrt 2 (Butterworth damping). Its states
    // are kept per channel, but hp, bp and lp hold only the last run's outputs, so callers read
    // them straight after run.
    struct Svf
    {
        double g = 0, k = std::sqrt (2.0), s1[2] {}, s2[2] {}, hp = 0, bp = 0, lp = 0;

        void run (int c, double x)
        {
            // Solves the filter's implicit loop for the high-pass output first; the band-pass and
            // low-pass then follow from it, and the states are updated from all three.
            hp = (x - (g + k) * s1[c] - s2[c]) / (1 + g * (g + k));
            bp = g * hp + s1[c];
            lp = g * bp + s2[c];
            s1[c] = g * hp + bp;
            s2[c] = g * bp + lp;
        }
    };

    struct Glide
    {
        double value, target;
        // Moves 1 % of the remaining distance per step. Going from 1 toward 0.5, for example,
        // gives 0.995, then 0.99005.
        double step() { return value += (target - value) * 0.01; }
    };

    // Bilinear prewarp: tan(π·f/fs). For f above fs/2 this turns negative.
    static double coefficient (double f, double fs) { return std::tan (pi * f / fs); }
    // Levels at or below -100 dB map to an exact 0.
    static double gain (double dB) { return dB > -100 ? std::pow (10.0, dB / 20) : 0.0; }

    double fs;
    ChannelStripParams p;
    // Every glide starts at 1 with a placeholder target, and the constructor sets the real
    // targets. The model therefore reproduces the glides of a strip that never had
    // updateStereoCoefficients called.
    Glide inGain { 1, 0 }, satIn { 1, 0 }, satOut { 1, 0 }, outGain { 1, 0 }, makeUp { 1, 0 };
    Glide bandGain[5] { { 1, 0 }, { 1, 0 }, { 1, 0 }, { 1, 0 }, { 1, 0 } };
    // Each split uses two cascaded SVFs per channel. The six all-passes align the phase of the
    // lower bands with the splits above them.
    Svf split[4][2], allpass[6], subsonic, lowPass, highPass;
    // cellHeld holds the per-band, per-channel gain of the tone shaper's cells; held holds the
    // compressor's gain per channel. ms is the compressor's running mean square per channel.
    double cellHeld[5][2] {}, cellRise, cellFall, threshold;
    double ms[2] {}, held[2] {}, msCoef, rise, fall;

    ReferenceStrip (double rate, const ChannelStripParams& params) : fs (rate), p (params)
    {
        inGain.target = gain (p.inputGain);
        satIn.target = gain (p.satInputGain);
        satOut.target = gain (p.satOutputGain);
        outGain.target = gain (p.outputGain);
        // The make-up in dB is 0.21·(compress - compress/ratio). compress 40 at ratio 4, for
        // example, gives 6.3 dB.
        makeUp.target = p.gainMatch ? gain (0.21 * (p.compress - (double) p.compress / p.compressorRatio)) : 1.0;

        const double lowX = p.lowCrossover, highX = p.highCrossover;
        // With lowX 60 and highX 8000, the splits fall at 60, 150, 3200 and 8000 Hz.
        const double splitHz[4] = { lowX, 2.5 * lowX, 0.4 * highX, highX };
        // Band 0 passes all-passes at the three higher splits, band 1 at the two above it, and
        // band 2 at the top one. That way all five bands share the phase of the full split chain
        // and sum flat.
        const double allpassHz[6] = { 2.5 * lowX, 0.4 * highX, highX, 0.4 * highX, highX, highX };

        for (int i = 0; i < 4; ++i)
            split[i][0].g = split[i][1].g = coefficient (splitHz[i], fs);

        for (int i = 0; i < 6; ++i)
            allpass[i].g = coefficient (allpassHz[i], fs);

        // Low tilts bands 0 and 1 in opposite directions, and High does the same for bands 3 and
        // 4. With low = 20, band 0 gets 10^(-0.085) ≈ 0.82 and band 1 gets 10^(0.085) ≈ 1.22.
        const double bandDb[5] = { -p.low, p.low, p.mid, -p.high, p.high };

        for (int b = 0; b < 5; ++b)
            bandGain[b].target = std::pow (10.0, 0.00425 * bandDb[b]);

        subsonic.g = coefficient (20, fs);
        lowPass.g = coefficient (p.lowPassFilter, fs);
        highPass.g = coefficient (p.highPassFilter, fs);
        // The cell time constants are fixed. The compressor's come from attack and release in
        // milliseconds, with release scaled by 0.4.
        cellRise = 1 - std::exp (-625 / fs);
        cellFall = 1 - std::exp (-111.111 / fs);
        threshold = std::pow (10.0, 0.03 * p.threshold);
        msCoef = 1 - std::exp (-500 / fs);
        rise = 1 - std::exp (-1000 / (p.attack * fs));
        fall = 1 - std::exp (-1000 / (p.release * 0.4 * fs));
    }

    double apass (int i, int c, double x)
    {
        allpass[i].run (c, x);
        // Subtracting 2k times the band-pass from the input turns the SVF into an all-pass.
        return x - 2 * allpass[i].k * allpass[i].bp;
    }

    // low is the cascade of two Butterworth low-passes. high is the first SVF's all-pass minus
    // low, so low + high equals that all-pass exactly.
    void crossover (int i, int c, double x, double& low, double& high)
    {
        split[i][0].run (c, x);
        split[i][1].run (c, split[i][0].lp);
        low = split[i][1].lp;
        high = x - 2 * split[i][0].k * split[i][0].bp - low;
    }

    // Splits each channel into five bands and passes each band through a gain cell with a fixed
    // 1/ratio of 0.5. It then sums the bands with gliding band gains and applies the optional
    // subsonic, low-pass and high-pass filters.
    void toneShaper (double* x)
    {
        double bands[2][5];

        for (int c = 0; c < 2; ++c)
        {
            double lowA, highA, lowB, highB, lowC, highC;
            crossover (0, c, x[c], lowA, highA);
            bands[c][0] = apass (2, c, apass (1, c, apass (0, c, lowA)));
            crossover (1, c, highA, lowB, highB);
            bands[c][1] = apass (4, c, apass (3, c, lowB));
            crossover (2, c, highB, lowC, highC);
            bands[c][2] = apass (5, c, lowC);
            crossover (3, c, highC, bands[c][3], bands[c][4]);

            for (int b = 0; b < 5; ++b)
            {
                // The exponent (0.5 - 1)·0.1 = -0.05 applies the compressor's law to the band
                // scaled by the threshold.
                const double target = std::pow (1 + std::pow (bands[c][b] * threshold, 10.0), (0.5 - 1) * 0.1);
                auto& h = cellHeld[b][c];
                h += (target - h) * (target > h ? cellRise : cellFall);
                bands[c][b] *= h;
            }
        }

        x[0] = x[1] = 0;

        // The band glides step once per sample and are shared by both channels, so they are
        // advanced outside the channel loop.
        for (int b = 0; b < 5; ++b)
        {
            const double g = bandGain[b].step();
            x[0] += bands[0][b] * g;
            x[1] += bands[1][b] * g;
        }

        for (int c = 0; c < 2; ++c)
        {
            // The subsonic high-pass runs only while the lowest band's gliding gain is below 1.
            if (bandGain[0].value < 1)
            {
                subsonic.run (c, x[c]);
                x[c] = subsonic.hp;
            }

            if (p.lowPassFilter < 20000)
            {
                lowPass.run (c, x[c]);
                x[c] = lowPass.lp;
            }

            if (p.highPassFilter > 20.01)
            {
                highPass.run (c, x[c]);
                x[c] = highPass.hp;
            }
        }
    }

    void compressor (double* x)
    {
        double g[2];

        for (int c = 0; c < 2; ++c)
        {
            // One-pole mean square per channel. Its square root, times the drive
            // 10^(0.021·compress), feeds the same law as the closed-form test.
            ms[c] = msCoef * (x[c] * x[c]) + (1 - msCoef) * ms[c];
            const double level = std::sqrt (ms[c]) * std::pow (10.0, 0.021 * p.compress);
            const double target = std::pow (1 + std::pow (level, 10.0), (1 / (double) p.compressorRatio - 1) * 0.1);
            held[c] += (target - held[c]) * (target > held[c] ? rise : fall);
            g[c] = held[c];
        }

        // Stepped once per sample, for both channels.
        const double m = makeUp.step();

        for (int c = 0; c < 2; ++c)
            x[c] += (x[c] * g[c] * m - x[c]) * p.mix * 0.01;
    }

    void process (float& left, float& right)
    {
        const double dry[2] = { left, right };
        const double in = inGain.step(), sat = satIn.step();
        // After input and saturation input gain, the signal is rounded to float; the rest runs in
        // double. The saturation itself is not modelled, only its two gains.
        double x[2] = { (float) (dry[0] * in * sat), (float) (dry[1] * in * sat) };
        const double so = satOut.step();
        x[0] *= so;
        x[1] *= so;
        toneShaper (x);
        compressor (x);
        const double o = outGain.step();
        left = (float) (x[0] * o);
        right = (float) (x[1] * o);
    }
};
} // namespace

// A dense set of parameters exercises every gain, band, filter and compressor setting at once. The
// model must match each output sample within 2e-6 at 44.1 and 96 kHz.
TEST (ChannelStripEngine, MatchesItsFormulasSampleBySample)
{
    ChannelStripParams p;
    p.inputGain = 3.0f;
    p.outputGain = -2.0f;
    p.satInputGain = 1.5f;
    p.satOutputGain = -1.0f;
    p.low = 20.0f;
    p.mid = -15.0f;
    p.high = -30.0f;
    p.lowCrossover = 60.0f;
    p.highCrossover = 8000.0f;
    p.lowPassFilter = 15000.0f;
    p.highPassFilter = 40.0f;
    p.threshold = 5.0f;
    p.attack = 5.0f;
    p.release = 40.0f;
    p.compress = 40.0f;
    p.compressorRatio = 4.0f;
    p.mix = 70.0f;
    p.gainMatch = true;
    p.enableToneShaper = true;
    p.enableCompressor = true;

    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        ChannelStripEngine strip;
        strip.prepare (rate, 256, 0);
        strip.setParameters (p);
        strip.resetWet();   // glides left to move from their construction values

        juce::AudioBuffer<float> buffer (2, 8192);
        fillNoise (buffer, 31, 0.6f);
        juce::AudioBuffer<float> expected (buffer);
        // ReferenceStrip then processes the untouched copy in place, sample by sample, for the
        // comparison.
        processInBlocks (strip, buffer, 256);

        ReferenceStrip reference (rate, p);

        for (int i = 0; i < expected.getNumSamples(); ++i)
        {
            auto* l = expected.getWritePointer (0) + i;
            auto* r = expected.getWritePointer (1) + i;
            reference.process (*l, *r);
            ASSERT_NEAR (buffer.getSample (0, i), *l, 2e-6) << "sample " << i;
            ASSERT_NEAR (buffer.getSample (1, i), *r, 2e-6) << "sample " << i;
        }
    }
}

// Each case writes one hostile compressor value into that parameter's range in the distress
// mapping and runs noise through the mapped strip. It then returns to the shipped mapping with
// setParameters alone, with no reset.
TEST (ChannelStripEngine, HostileCompressorMappingsNeverPoisonTheStrip)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        ChannelStripParamId id;
        float value;
    };

    for (const auto c : { Case { ChannelStripParamId::CompressorRatio, 0.0f }, Case { ChannelStripParamId::CompressorRatio, -4.0f },
                          Case { ChannelStripParamId::CompressorRatio, nan }, Case { ChannelStripParamId::CompressorRatio, 0.01f },
                          Case { ChannelStripParamId::CompressorRatio, inf }, Case { ChannelStripParamId::Attack, 0.0f },
                          Case { ChannelStripParamId::Attack, -1.0f }, Case { ChannelStripParamId::Release, nan },
                          Case { ChannelStripParamId::Release, -inf }, Case { ChannelStripParamId::Compress, 1.0e6f },
                          Case { ChannelStripParamId::Compress, nan }, Case { ChannelStripParamId::Mix, nan } })
    {
        auto mapping = ShippedEffectMappings::distress();
        mapping.enableCompressor = true;
        // c.value goes into the first two fields of the range, so mapping at 0.7 yields the
        // hostile value for that parameter.
        mapping.range (c.id) = { c.value, c.value, 1.0f };

        ChannelStripEngine strip;
        setUp (strip, mapChannelStripParams (mapping, 0.7f), 48000.0, 512, 0);

        juce::AudioBuffer<float> hostile (2, 4096);
        fillNoise (hostile, 3);
        processInBlocks (strip, hostile, 512);

        // Back to the shipped mapping: whatever the hostile values left behind must not persist.
        strip.setParameters (mapChannelStripParams (ShippedEffectMappings::distress(), 0.7f));
        juce::AudioBuffer<float> after (2, 48000);
        fillNoise (after, 4);
        processInBlocks (strip, after, 512);

        bool finite = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < after.getNumSamples(); ++i)
                finite = finite && std::isfinite (after.getSample (ch, i)) && std::abs (after.getSample (ch, i)) < 100.0f;

        EXPECT_TRUE (finite) << "parameter " << getChannelStripParamName (c.id) << " = " << c.value;
        EXPECT_GT (after.getMagnitude (0, 47000, 1000), 0.0f) << getChannelStripParamName (c.id) << " = " << c.value;
    }
}
