/*
 * Makes the grit pair from a buffer. Each channel is driven into a biased tanh and then through a
 * second-order high-pass, and the result is returned in a new buffer of the same shape. Filter
 * state starts at zero for each channel.
 */
#include "GritStage.h"

#include <cmath>

namespace demokit
{
juce::AudioBuffer<float> GritStage::process (const juce::AudioBuffer<float>& input, const Settings& settings)
{
    juce::AudioBuffer<float> output (input.getNumChannels(), input.getNumSamples());

    // The gain puts the reference peak at the full drive. With driveDb 16 (×6.31) and
    // referencePeak 0.5, the gain is 12.6, so a 0.5 input reaches tanh at 6.31 and nearly
    // saturates. The 1e-6 floor guards a zero reference.
    const double drive = std::pow (10.0, settings.driveDb / 20.0) / juce::jmax (1.0e-6f, settings.referencePeak);
    constexpr double bias = 0.15; // a little even-order colour; the DC it adds is removed below
    const double biasOffset = std::tanh (bias);

    // RBJ high-pass biquad, Q = 1/sqrt(2).
    const double w0 = juce::MathConstants<double>::twoPi
                      * juce::jlimit (10.0, settings.sampleRate * 0.45, (double) settings.highPassHz)
                      / settings.sampleRate;
    const double alpha = std::sin (w0) / juce::MathConstants<double>::sqrt2;
    const double cosW0 = std::cos (w0);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 + cosW0) * 0.5 / a0, b1 = -(1.0 + cosW0) / a0, b2 = b0;
    const double a1 = -2.0 * cosW0 / a0, a2 = (1.0 - alpha) / a0;

    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        const float* in = input.getReadPointer (ch);
        float* out = output.getWritePointer (ch);
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            // Subtracting tanh(bias) makes silence map to exactly zero. The bias makes positive
            // and negative peaks clip unequally.
            const double driven = std::tanh (drive * in[i] + bias) - biasOffset;
            const double y = b0 * driven + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = driven;
            y2 = y1;
            y1 = y;
            out[i] = (float) y;
        }
    }

    return output;
}
} // namespace demokit
