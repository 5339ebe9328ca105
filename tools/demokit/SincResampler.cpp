/*
 * Resamples a whole buffer by a constant speed factor. A 32-tap Kaiser-windowed sinc is sampled
 * once per call into a 512-phase table. For each output frame, the two table rows around its
 * fractional position are blended linearly and applied to the 32 nearest input frames. Frames
 * outside the input count as zero.
 */
#include "SincResampler.h"

#include <cmath>
#include <vector>

namespace demokit
{
namespace
{
constexpr int phases = 512;
constexpr double kaiserBeta = 8.0;

// Power series for the modified Bessel function I0. Each term multiplies by (x/2k)², giving
// ((x/2)^k/k!)². Thirty-one terms are ample for an argument of at most 8, the beta used.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 32; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

/** Kernel value at a distance of t input frames from the output position. */
double kernel (double t, double cutoff)
{
    // Beyond ±16 frames the kernel is zero. Scaling by cutoff keeps the passband gain near 1 when
    // the cutoff is lowered.
    const double halfWidth = SincResampler::halfTaps;
    if (std::abs (t) >= halfWidth)
        return 0.0;

    const double x = juce::MathConstants<double>::pi * cutoff * t;
    const double sinc = t == 0.0 ? 1.0 : std::sin (x) / x;
    const double r = t / halfWidth;
    const double window = besselI0 (kaiserBeta * std::sqrt (1.0 - r * r)) / besselI0 (kaiserBeta);
    return cutoff * sinc * window;
}
} // namespace

juce::AudioBuffer<float> SincResampler::process (const juce::AudioBuffer<float>& input, double speed)
{
    const int numChannels = input.getNumChannels();
    const int inLength = input.getNumSamples();

    // Non-positive speed or empty input gives an empty buffer with the same channel count.
    if (speed <= 0.0 || inLength == 0 || numChannels == 0)
        return juce::AudioBuffer<float> (numChannels, 0);

    // A speed within 1e-9 of unity returns an unfiltered copy.
    if (std::abs (speed - 1.0) < 1.0e-9)
        return juce::AudioBuffer<float> (input);

    // This is the number of output frames whose position j × speed stays within the input. With
    // 1000 frames at speed 1.5, floor(999 / 1.5) + 1 = 667, and the last frame reads position 999.
    const int outLength = (int) std::floor ((inLength - 1) / speed) + 1;
    // The cutoff is a fraction of Nyquist. Below unity it stays at 0.97; at speed 2 it drops to
    // 0.485, so content above the new Nyquist is removed before it could fold back.
    const double cutoff = 0.97 / juce::jmax (1.0, speed);

    // table[p][k]: tap k (input frame i0 - halfTaps + 1 + k) for a fractional position p / phases;
    // one extra phase row so the interpolation between rows never runs off the end.
    constexpr int taps = 2 * halfTaps;
    std::vector<float> table ((size_t) (phases + 1) * taps);
    for (int p = 0; p <= phases; ++p)
    {
        const double frac = (double) p / phases;
        for (int k = 0; k < taps; ++k)
            table[(size_t) p * taps + (size_t) k] = (float) kernel (frac - (double) (k - halfTaps + 1), cutoff);
    }

    juce::AudioBuffer<float> output (numChannels, outLength);

    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* in = input.getReadPointer (ch);
        float* out = output.getWritePointer (ch);

        for (int j = 0; j < outLength; ++j)
        {
            const double position = j * speed;
            const int i0 = (int) std::floor (position);
            const double phasePosition = (position - i0) * phases;
            // The clamp guards a fraction that rounds up to 1. For frac 0.3, phasePosition is
            // 153.6, so row 153 is blended 60 % toward row 154.
            const int p = juce::jmin ((int) phasePosition, phases - 1);
            const float mix = (float) (phasePosition - p);
            const float* row0 = table.data() + (size_t) p * taps;
            const float* row1 = row0 + taps;

            double sum = 0.0;
            for (int k = 0; k < taps; ++k)
            {
                const int index = i0 - halfTaps + 1 + k;
                // Skipping out-of-range taps amounts to zero padding, so the first and last 16
                // frames see only part of the kernel.
                if (index < 0 || index >= inLength)
                    continue;

                const float weight = row0[k] + mix * (row1[k] - row0[k]);
                sum += (double) weight * in[index];
            }
            out[j] = (float) sum;
        }
    }

    return output;
}
} // namespace demokit
