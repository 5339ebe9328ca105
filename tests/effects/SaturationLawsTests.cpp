/*
 * Compares SaturationLaws sample by sample against an independent double-precision model of its
 * three saturation types, across sample rates, amounts and glide states. It also pins a few cases
 * by hand: golden first-frame values, pass-through for unknown types, silence in silence, and type
 * 1's decaying DC after reset. The model is built from trapezoidal one-poles and state-variable
 * filters with separate state per channel. Its amount-dependent settings glide toward their
 * targets once per frame unless snapped. Type 2's noise starts from SaturationLaws::NOISE_SEED on
 * both sides, so any divergence shows up in the worst error.
 */
#include "effects/SaturationLaws.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace
{
// An independent model of the three laws, written straight from their formulas.
namespace Reference
{
constexpr double pi = 3.14159265358979323846;

// This is the prewarped integrator gain of a trapezoidal filter with cutoff f at rate fs.
double coefficient (double f, double fs) { return std::tan (pi * f / fs); }

struct OnePole
{
    double g = 0, s[2] {};
    // Trapezoidal one-pole lowpass on channel c: y = (g·x + s)/(1 + g), after which the state
    // becomes 2y − s. Callers get the matching highpass as the input minus this output.
    double run (int c, double x)
    {
        const double y = (g * x + s[c]) / (1 + g);
        s[c] = 2 * y - s[c];
        return y;
    }
};

struct Svf
{
    double g = 0, k = 0, s1[2] {}, s2[2] {};
    double hp = 0, bp = 0, lp = 0;
    // Writes the highpass, bandpass and lowpass of channel c into members shared by both channels.
    // Callers must read them right after running a channel, before the other channel overwrites
    // them.
    void run (int c, double x)
    {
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
    // Moves 1% of the remaining distance per call and returns the new value, so even the first
    // frame uses a moved value. For example, going from 0 toward 230, the first step gives 2.3.
    double step() { return value += (target - value) * 0.01; }
};

struct Laws
{
    double fs;
    // type 0
    Glide amount { 0, 0 };
    OnePole boost, shelf0;
    // type 1
    Glide drive { 0.323375, 0.323375 }, mu1 { 4.59445, 4.59445 }, mu2 { 2.05467, 2.05467 };
    OnePole dc, shelf1;
    // type 2
    Glide drive2 { 2.567, 2.567 }, scale2 { 2.2, 2.2 };
    double phase = 0, prev[2] {};
    OnePole pre, lowShelf;
    Svf fbFilter, hp5, noiseLp, bell40, bell2203, bell4400, out;
    std::uint64_t noise;

    Laws (double rate, double s, bool snap, std::uint64_t seed) : fs (rate), noise (seed)
    {
        boost.g = coefficient (8, fs);
        shelf0.g = coefficient (10000, fs);
        dc.g = coefficient (2.6, fs);
        // Both channels of the 2.6 Hz DC-removal state start at a preset value rather than zero.
        // The processor must preset the same value for type 1 to match.
        dc.s[0] = dc.s[1] = -0.15175;
        shelf1.g = coefficient (3000, fs);
        pre.g = coefficient (195, fs);
        lowShelf.g = coefficient (26.56, fs);
        fbFilter.g = coefficient (1100, fs);
        fbFilter.k = 2.6377995;
        hp5.g = coefficient (5, fs);
        hp5.k = std::sqrt (2.0);
        noiseLp.g = coefficient (600, fs);
        noiseLp.k = std::sqrt (2.0);
        bell40.g = coefficient (40, fs);
        bell40.k = 1.8228217280349983;
        bell2203.g = coefficient (2203, fs);
        bell2203.k = 1.7652250661959399;
        bell4400.g = coefficient (4400, fs);
        bell4400.k = 2.1030494216614093;
        out.g = coefficient (15635, fs);
        out.k = 1.974333662388944;

        amount.target = s;
        // At s = 0 the drive target is 1.77125, so the makeup mu1 · mu2 equals 0.591 /
        // tanh(0.7085) · (1 + 1.139 · e^(−10/13)), as the reset test also computes. Without snap,
        // the glides start from the fixed constants above.
        drive.target = 0.1447875 * s + 1.77125;
        mu1.target = 0.591 / std::tanh (0.4 * drive.target);
        mu2.target = 1 + 1.139 * std::exp (-(10 + 0.9 * s) / 13);
        drive2.target = 0.069556 * s + 2.567;
        scale2.target = 1.617 * (std::exp (-0.03 * s) - 1) + 2.2;

        if (snap)
            for (auto* gl : { &amount, &drive, &mu1, &mu2, &drive2, &scale2 })
                gl->value = gl->target;
    }

    void type0 (double* x)
    {
        // h is the glided amount: o grows with it and u shrinks. Dividing by tanh(u) makes an
        // input of 1 map to exactly 1, whatever the steepness.
        const double h = amount.step();
        const double o = 4.1e-6 * std::exp (0.115 * h);
        const double u = 88 * std::exp (-0.0257 * h);
        // At h = 0 the shelf gain is 0, so the shelf is flat. At h = 230 it is 10^(−0.575) − 1 ≈
        // −0.73, which keeps about 27% of the part above the 10 kHz lowpass.
        const double shelfGain = std::pow (10.0, -0.0025 * h) - 1;

        for (int c = 0; c < 2; ++c)
        {
            double y = (1 - o) * x[c] + o * std::tanh (u * x[c]) / std::tanh (u);
            y += 0.24 * boost.run (c, y);
            x[c] = y + shelfGain * (y - shelf0.run (c, y));
        }
    }

    void type1 (double* x)
    {
        static const double a[26] = { 0, 1, 0.1734, 0.1902786, 0.0391854, 0.0507535, 0.02466557, 0.0140175,
                                      0.007885, 0.007885, 0.0035746, 0.0041152, 0.0041152, 0.0005419,
                                      0.0026635, 0.0015205, 0.001396, 0.0019485, 0.0008086, 0.001396,
                                      0.000438, 0.0007338, 0.0000966, 0.0001475, 0.000438, 0.0001286 };
        const double w = drive.step();
        const double m = mu1.step() * mu2.step();

        for (int c = 0; c < 2; ++c)
        {
            // t lies in (−1, 1), and the recurrence builds the Chebyshev polynomials T_n(t) up to
            // n = 25. The sum starts at n = 1, so a[0] is never used.
            const double t = std::tanh (0.5 * w * x[c]);
            double tn[26];
            tn[0] = 1;
            tn[1] = t;

            for (int n = 2; n <= 25; ++n)
                tn[n] = 2 * t * tn[n - 1] - tn[n - 2];

            double y = 0;

            for (int n = 1; n <= 25; ++n)
                y += a[n] * tn[n];

            // Subtracting the 2.6 Hz lowpass removes DC. Then 0.175 of the part above 3 kHz is
            // added back, and the makeup m is applied before the final small tanh term.
            y -= dc.run (c, y);
            y += 0.175 * (y - shelf1.run (c, y));
            y *= m;
            x[c] = y + 0.0001 * std::tanh (10000 * y);
        }
    }

    void type2 (double* x)
    {
        // The sine uses the phase from before this frame's step. The phase advances by 900/fs per
        // frame and wraps down by 1 once it passes 0.5, so it stays in (−0.5, 0.5].
        const double p = phase;
        phase += 900 / fs;

        if (phase > 0.5)
            phase -= 1;

        const double f = 6 * std::sin (2 * pi * p);
        const double d = drive2.step();
        const double z = scale2.step();

        // The noise state advances once per frame, and its low 32 bits are scaled and offset. It
        // is filtered only through channel 0's state, so both channels share one modulation factor
        // m.
        const std::uint64_t r = noise ^ (noise << 32);
        noise = r + (std::uint64_t) ((std::int64_t) r >> 32);
        const double n = (double) (std::uint32_t) noise * 6.546514636386179e-13 - 0.0014058533129758727;
        noiseLp.run (0, n);
        const double m = 1 + noiseLp.lp;

        for (int c = 0; c < 2; ++c)
        {
            double v = x[c] * 0.45;
            v += 0.00032 * v * (std::pow (std::tanh (f), 2) + f);
            const double lp = pre.run (c, v);
            // The feedback filter runs on this channel's previous output before the new one is
            // formed, which puts a one-frame delay in the feedback path.
            fbFilter.run (c, prev[c]);
            double o = z * std::tanh (d * (v + -0.8422 * (v - lp))) - 2.905 * fbFilter.lp;
            prev[c] = o;
            hp5.run (c, o);
            const double u = m * hp5.hp;
            double y = u + -0.9683772233983162 * lowShelf.run (c, u);
            bell40.run (c, y);
            y += -0.3065741939834309 * bell40.k * bell40.bp;
            bell2203.run (c, y);
            y += -0.3453638259327251 * bell2203.k * bell2203.bp;
            bell4400.run (c, y);
            y += -0.20108605833259574 * bell4400.k * bell4400.bp;
            out.run (c, y);
            x[c] = 2.5 * out.lp;
        }
    }
};
} // namespace Reference

/** A test signal that sweeps from quiet to hot with both channels different. */
std::vector<double> testSignal (int frames, int channel)
{
    std::vector<double> x ((size_t) frames);

    for (int i = 0; i < frames; ++i)
    {
        // The level ramps linearly from 0 toward 1.6, and the channels differ in frequency and
        // phase. A 0.5 impulse is added every 97th sample, so each law sees quiet input, driven
        // input and transients.
        const double level = 1.6 * i / frames;
        x[(size_t) i] = level * std::sin (0.031 * i * (channel + 1) + 0.3 * channel) + (i % 97 == 0 ? 0.5 : 0.0);
    }

    return x;
}
} // namespace

TEST (SaturationLaws, EachLawMatchesItsFormulas)
{
    struct Case
    {
        int type;
        double rate, amount;
        bool snap;
    };

    // The gliding cases at 192 kHz and amount 230 check that both sides move their glides
    // identically, starting from the same initial values.
    const Case cases[] = {
        { 0, 44100.0, 0.0, true },   { 0, 176400.0, 57.5, true },  { 0, 192000.0, 230.0, false },
        { 1, 44100.0, 0.0, true },   { 1, 176400.0, 57.5, true },  { 1, 192000.0, 230.0, false },
        { 2, 44100.0, 0.0, true },   { 2, 176400.0, 57.5, true },  { 2, 192000.0, 230.0, false },
    };

    constexpr int frames = 4000;
    const auto inL = testSignal (frames, 0);
    const auto inR = testSignal (frames, 1);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "type " << c.type << ", rate " << c.rate << ", amount " << c.amount
                                         << (c.snap ? ", snapped" : ", gliding"));
        SaturationLaws laws;
        laws.prepare (c.rate);
        laws.setAmount (c.amount);

        if (c.snap)
            laws.snapGlides();

        Reference::Laws ref (c.rate, c.amount, c.snap, SaturationLaws::NOISE_SEED);
        double worst = 0.0;

        for (int i = 0; i < frames; ++i)
        {
            double l = inL[(size_t) i], r = inR[(size_t) i];
            // processFrame works in place on l and r, while the reference gets its own copy of the
            // same input frame.
            laws.processFrame (c.type, l, r);

            double x[2] = { inL[(size_t) i], inR[(size_t) i] };
            if (c.type == 0)
                ref.type0 (x);
            else if (c.type == 1)
                ref.type1 (x);
            else
                ref.type2 (x);

            ASSERT_TRUE (std::isfinite (l) && std::isfinite (r));
            worst = std::max ({ worst, std::abs (l - x[0]), std::abs (r - x[1]) });
        }

        EXPECT_LT (worst, 1e-9);
    }
}

TEST (SaturationLaws, GoldenValuesOfFirstFrames)
{
    // Worked by hand from the laws at 48 kHz, amount 0, glides snapped, first frame x = 0.5.
    SaturationLaws laws;
    laws.prepare (48000.0);
    laws.setAmount (0.0);
    laws.snapGlides();

    // Type 0 at amount 0: o = 4.1e-6, u = 88, tanh (44) / tanh (88) = 1, so the blend gives
    // 0.5 exactly up to o; the 8 Hz boost adds 0.24 * g / (1 + g) of it, the shelf is flat.
    double l = 0.5, r = -0.5;
    laws.processFrame (0, l, r);
    const double g8 = std::tan (3.14159265358979323846 * 8.0 / 48000.0);
    const double blend = (1 - 4.1e-6) * 0.5 + 4.1e-6 * std::tanh (44.0) / std::tanh (88.0);
    EXPECT_NEAR (l, blend * (1 + 0.24 * g8 / (1 + g8)), 1e-12);
    // On the first frame every filter state is zero and the law is odd, so the negated input must
    // give exactly the negated output.
    EXPECT_NEAR (r, -l, 1e-12);
}

TEST (SaturationLaws, TypesOutsideTheThreeLeaveTheFrameUnchanged)
{
    SaturationLaws laws;
    laws.prepare (44100.0);
    // Unknown types must leave both samples bit-exact, even with a nonzero amount set.
    laws.setAmount (100.0);

    for (int type : { -1, 3, 7 })
    {
        double l = 0.3, r = -0.9;
        laws.processFrame (type, l, r);
        EXPECT_EQ (l, 0.3);
        EXPECT_EQ (r, -0.9);
    }
}

TEST (SaturationLaws, SilenceStaysSilentAfterPrepare)
{
    for (int type : { 0, 1, 2 })
    {
        SCOPED_TRACE (testing::Message() << "type " << type);
        SaturationLaws laws;
        laws.prepare (176400.0);
        laws.setAmount (57.5);
        laws.snapGlides();
        double worst = 0.0;

        for (int i = 0; i < 20000; ++i)
        {
            double l = 0.0, r = 0.0;
            laws.processFrame (type, l, r);
            worst = std::max ({ worst, std::abs (l), std::abs (r) });
        }

        // Type 1's preset DC removal leaves only a residue of its series' DC.
        EXPECT_LT (worst, type == 1 ? 1e-5 : 1e-12);
    }
}

TEST (SaturationLaws, Type1AfterResetStartsAtTheSeriesDcAndDecays)
{
    SaturationLaws laws;
    laws.prepare (44100.0);
    laws.setAmount (0.0);
    laws.snapGlides();
    // The expected makeup uses the snapped amount-0 glide values. So reset must restore the filter
    // state, including the preset DC, without undoing the snap.
    laws.reset();

    const double makeUp = (0.591 / std::tanh (0.4 * 1.77125)) * (1 + 1.139 * std::exp (-10.0 / 13.0));
    double l = 0.0, r = 0.0;
    laws.processFrame (1, l, r);
    // The 3 kHz shelf still lifts the very first step a little.
    EXPECT_NEAR (l, -0.15175127 * makeUp, 0.2 * 0.15175127 * makeUp);

    for (int i = 0; i < 44100; ++i)
    {
        l = r = 0.0;
        laws.processFrame (1, l, r);
    }

    // One second is about 16 time constants of the 2.6 Hz DC removal.
    EXPECT_LT (std::abs (l), 1e-5);
}
