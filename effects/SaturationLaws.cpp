/*
 * Implements three per-frame saturation laws, each with its own fixed filters and gliding gains.
 * prepare fixes every filter to the internal rate. setAmount only sets glide targets and
 * re-applies the type-2 fixed values, which leaves filter states untouched. processFrame advances
 * only the glides of the chosen law, one step per frame, so the glides of an unused law hold still
 * until it is chosen again. reset clears filter states but leaves the glides and the noise
 * generator where they are.
 */
#include "effects/SaturationLaws.h"

#include <cmath>

namespace
{
constexpr double PI = 3.14159265358979323846;
constexpr double SQRT2 = 1.414213562373095;

constexpr double TYPE1_DC_AT_SILENCE = -0.15175;
constexpr double TYPE1_SHELF_HZ = 3000.0;
constexpr double TYPE1_SHELF_GAIN = 0.175;

constexpr double TYPE2_PRE_EMPHASIS_HZ = 195.0;
constexpr double TYPE2_FEEDBACK_HZ = 1100.0;
constexpr double TYPE2_FEEDBACK_K = 2.6377995;
constexpr double TYPE2_HIGHPASS_HZ = 5.0;
constexpr double TYPE2_RIPPLE_HZ = 900.0;
constexpr double TYPE2_NOISE_HZ = 600.0;
constexpr double TYPE2_LOW_SHELF_HZ = 26.56;
// Used as y = u + gain * lowpass (u): at DC the lowpass equals u, so low content leaves at about 1
// - 0.968 = 0.032 of its level, while content well above 26.56 Hz passes almost unchanged.
constexpr double TYPE2_LOW_SHELF_GAIN = -0.9683772233983162;
constexpr double TYPE2_OUTPUT_HZ = 15635.0;
constexpr double TYPE2_OUTPUT_K = 1.974333662388944;

struct BellSetting
{
    double frequency, k, gain;
};

// Frequency, damping and gain of each bell; processFrame runs all three in series after the low
// shelf.
constexpr BellSetting TYPE2_BELLS[3] = {
    { 40.0, 1.8228217280349983, -0.3065741939834309 },
    { 2203.0, 1.7652250661959399, -0.3453638259327251 },
    { 4400.0, 2.1030494216614093, -0.20108605833259574 },
};
} // namespace

const double SaturationLaws::HARMONIC_TABLE[NUM_HARMONICS] = {
    0.1734,    0.1902786, 0.0391854, 0.0507535, 0.02466557, 0.0140175, 0.007885,  0.007885,
    0.0035746, 0.0041152, 0.0041152, 0.0005419, 0.0026635,  0.0015205, 0.001396,  0.0019485,
    0.0008086, 0.001396,  0.000438,  0.0007338, 0.0000966,  0.0001475, 0.000438,  0.0001286,
};

void SaturationLaws::prepare (double internalSampleRate) noexcept
{
    internalRate = internalSampleRate;

    // Type 0 adds 0.24 of this 8 Hz lowpass to the signal, so content well below 8 Hz rises by a
    // factor of about 1.24.
    lowBoost.setup (internalRate, 8.0);
    // Starts flat; processFrame overwrites this shelf's gain on every type-0 frame from the
    // current amount.
    type0Shelf.setup (internalRate, 10000.0, 0.0);

    for (int i = 0; i < NUM_HARMONICS; ++i)
        harmonics[i] = HARMONIC_TABLE[i];

    firstHarmonic = 1.0;
    dcRemoval.setup (internalRate, 2.6);
    dcRemoval.state[0] = dcRemoval.state[1] = TYPE1_DC_AT_SILENCE;
    type1Shelf.setup (internalRate, TYPE1_SHELF_HZ, TYPE1_SHELF_GAIN);

    setType2FixedValues();
    type2Highpass.setup (internalRate, TYPE2_HIGHPASS_HZ, SQRT2);
    noiseFilter.setup (internalRate, TYPE2_NOISE_HZ, SQRT2);
    lowShelfReference.setup (internalRate, TYPE2_LOW_SHELF_HZ);

    for (int i = 0; i < 3; ++i)
        bells[i].setup (internalRate, TYPE2_BELLS[i].frequency, TYPE2_BELLS[i].k, TYPE2_BELLS[i].gain);

    outputLowpass.setup (internalRate, TYPE2_OUTPUT_HZ, TYPE2_OUTPUT_K);
}

// Called from both prepare and setAmount; the setup calls only recompute coefficients, so filter
// states survive a parameter change.
void SaturationLaws::setType2FixedValues() noexcept
{
    preEmphasisReference.setup (internalRate, TYPE2_PRE_EMPHASIS_HZ);
    feedbackFilter.setup (internalRate, TYPE2_FEEDBACK_HZ, TYPE2_FEEDBACK_K);
    type2Highpass.setup (internalRate, TYPE2_HIGHPASS_HZ, SQRT2);
    rippleDepth = 0.00032;
    rippleScale = 6.0;
    feedbackAmount = 2.905;
    preEmphasis = -0.8422;
}

void SaturationLaws::setAmount (double s) noexcept
{
    type0Amount.target = s;

    // Worked value: at s = 0, w = 1.77125, makeUp1 = 0.591 / tanh (0.7085) ≈ 0.969 and makeUp2 = 1
    // + 1.139 * exp (-10 / 13) ≈ 1.528.
    const auto w = 0.1447875 * s + 1.77125;
    type1Drive.target = w;
    makeUp1.target = 0.591 / std::tanh (0.4 * w);
    makeUp2.target = 1.0 + 1.139 * std::exp (-(10.0 + 0.9 * s) / 13.0);

    // At s = 0 these give 2.567 and 2.2, the glides' starting values; at s = 100 the drive rises
    // to about 9.52 while the output scale falls to about 0.66.
    type2Drive.target = 0.069556 * s + 2.567;
    type2OutputScale.target = 1.617 * (std::exp (-0.03 * s) - 1.0) + 2.2;

    setType2FixedValues();
}

void SaturationLaws::snapGlides() noexcept
{
    type0Amount.snapToTarget();
    type1Drive.snapToTarget();
    makeUp1.snapToTarget();
    makeUp2.snapToTarget();
    type2Drive.snapToTarget();
    type2OutputScale.snapToTarget();
}

void SaturationLaws::reset() noexcept
{
    lowBoost.reset();
    type0Shelf.reset();
    dcRemoval.reset();
    type1Shelf.reset();
    preEmphasisReference.reset();
    previousOutput[0] = previousOutput[1] = 0.0;
    feedbackFilter.reset();
    type2Highpass.reset();
    noiseFilter.reset();
    lowShelfReference.reset();

    for (auto& bell : bells)
        bell.reset();

    outputLowpass.reset();
    ripplePhase = -0.5;
}

double SaturationLaws::processType0 (int channel, double x, double h) noexcept
{
    // o and u move in opposite directions with h: at h = 0, o = 4.1e-6 and u = 88, so the output
    // is almost dry; dividing by tanh (u) keeps x = 1 at exactly 1 for any o.
    const auto o = 4.1e-6 * std::exp (0.115 * h);
    const auto u = 88.0 * std::exp (-0.0257 * h);
    auto y = (1.0 - o) * x + o * std::tanh (u * x) / std::tanh (u);
    y = y + 0.24 * lowBoost.lowpass (channel, y);
    return type0Shelf.process (channel, y);
}

double SaturationLaws::processType1 (int channel, double t) noexcept
{
    // Chebyshev recurrence: a full-scale sine of t yields harmonic n with amplitude a(n).
    double previous = 1.0;
    double current = t;
    double y = firstHarmonic * t;

    // Each pass yields the next Chebyshev term, so pass i produces T(i + 2): harmonics[0] weights
    // T2 and harmonics[23] weights T25.
    for (int i = 0; i < NUM_HARMONICS; ++i)
    {
        const auto next = 2.0 * t * current - previous;
        previous = current;
        current = next;
        y += harmonics[i] * current;
    }

    // Subtracting the 2.6 Hz lowpass leaves a highpass that removes the DC offset the even-order
    // terms add.
    y = y - dcRemoval.lowpass (channel, y);
    return type1Shelf.process (channel, y);
}

double SaturationLaws::nextNoise() noexcept
{
    // Shift-xor-add step on the 64-bit state; the low 32 bits are then scaled linearly onto a
    // small range roughly symmetric about zero, about ±0.0014.
    const auto r = noiseState ^ (noiseState << 32);
    noiseState = r + static_cast<std::uint64_t> (static_cast<std::int64_t> (r) >> 32);
    const auto low = static_cast<std::uint32_t> (noiseState & 0xffffffffu);
    return static_cast<double> (low) * 6.546514636386179e-13 - 0.0014058533129758727;
}

void SaturationLaws::processFrame (int type, double& left, double& right) noexcept
{
    double* const frame[2] = { &left, &right };

    if (type == 0)
    {
        const auto h = type0Amount.next();
        // h = 0 gives gain 0 (flat); h = 100 gives 10^-0.25 - 1 ≈ -0.44, a cut above 10 kHz.
        type0Shelf.gain = std::pow (10.0, -0.0025 * h) - 1.0;

        for (int c = 0; c < 2; ++c)
            *frame[c] = processType0 (c, *frame[c], h);
    }
    else if (type == 1)
    {
        const auto w = type1Drive.next();
        double shaped[2];

        // tanh keeps t inside (-1, 1), where every Chebyshev term stays within ±1, so the series
        // stays bounded.
        for (int c = 0; c < 2; ++c)
            shaped[c] = processType1 (c, std::tanh (0.5 * w * *frame[c]));

        // Advanced once per frame, so both channels share one gain.
        const auto gain = makeUp1.next() * makeUp2.next();

        for (int c = 0; c < 2; ++c)
        {
            // The added term has slope 1 near zero, so samples well below 1e-4 come out about
            // doubled, while larger ones only move 1e-4 further from zero.
            const auto y = shaped[c] * gain;
            *frame[c] = y + 0.0001 * std::tanh (10000.0 * y);
        }
    }
    else if (type == 2)
    {
        // The phase before the step drives this frame; it advances at 900 Hz and wraps to stay
        // within (-0.5, 0.5].
        const auto p = ripplePhase;
        ripplePhase += TYPE2_RIPPLE_HZ / internalRate;

        if (ripplePhase > 0.5)
            ripplePhase -= 1.0;

        const auto f = rippleScale * std::sin (2.0 * PI * p);
        const auto tf = std::tanh (f);
        const auto ripple = tf * tf + f;

        const auto d = type2Drive.next();
        const auto z = type2OutputScale.next();
        double v[2];

        for (int c = 0; c < 2; ++c)
        {
            auto x = *frame[c] * 0.45;
            x = x + rippleDepth * x * ripple;
            const auto lp = preEmphasisReference.lowpass (c, x);
            // Feedback uses the previous frame's output, so the loop carries a one-sample delay
            // and no sample depends on itself.
            const auto fb = feedbackFilter.process (c, previousOutput[c]).lp;
            // With preEmphasis at -0.8422, content well above 195 Hz has x - lp ≈ x and enters the
            // tanh at about 0.16 of its level.
            const auto out = z * std::tanh (d * (x + preEmphasis * (x - lp))) - feedbackAmount * fb;
            previousOutput[c] = out;
            // A 5 Hz highpass strips the DC that the tanh and the feedback can leave.
            v[c] = type2Highpass.process (c, out).hp;
        }

        // One noise value per frame, filtered through channel 0's state only, scales both channels
        // alike.
        const auto m = 1.0 + noiseFilter.process (0, nextNoise()).lp;

        for (int c = 0; c < 2; ++c)
        {
            const auto u = m * v[c];
            auto y = u + TYPE2_LOW_SHELF_GAIN * lowShelfReference.lowpass (c, u);

            for (auto& bell : bells)
                y = bell.process (c, y);

            *frame[c] = 2.5 * outputLowpass.process (c, y).lp;
        }
    }
}
