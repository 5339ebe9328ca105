#include "SyntheticRoom.h"

#include <array>
#include <cmath>
#include <vector>

namespace demokit
{
namespace
{
/** A small deterministic generator (a 32-bit LCG), so rooms never depend on the platform's
    random numbers. */
struct Lcg
{
    juce::uint32 state;

    float next() // 0 .. 1
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / (float) (1u << 24);
    }
};

/** One-pole low-pass, y += a (x - y). */
struct OnePole
{
    double a = 1.0, y = 0.0;

    void setCutoff (double hz, double sampleRate)
    {
        a = 1.0 - std::exp (-juce::MathConstants<double>::twoPi * hz / sampleRate);
    }

    double process (double x)
    {
        y += a * (x - y);
        return y;
    }
};

constexpr int numLines = 8;
constexpr std::array<double, numLines> lineMs { 23.3, 27.7, 31.9, 36.7, 41.3, 45.1, 50.9, 56.3 };
constexpr int numReflections = 10;
} // namespace

juce::AudioBuffer<float> SyntheticRoom::process (const juce::AudioBuffer<float>& input, int tailSamples,
                                                 const Settings& settings)
{
    const double fs = settings.sampleRate;
    const int inLength = input.getNumSamples();
    const int length = inLength + juce::jmax (0, tailSamples);
    juce::AudioBuffer<float> output (2, length);
    output.clear();

    if (input.getNumChannels() == 0 || length == 0)
        return output;

    const auto msToSamples = [fs, &settings] (double ms) { return juce::jmax (1, (int) std::lround (ms * 0.001 * fs * settings.size)); };

    // Mono source of the room: the mean of the input channels.
    std::vector<double> source ((size_t) length, 0.0);
    for (int ch = 0; ch < input.getNumChannels(); ++ch)
    {
        const float* in = input.getReadPointer (ch);
        for (int i = 0; i < inLength; ++i)
            source[(size_t) i] += in[i] / (double) input.getNumChannels();
    }

    Lcg random { settings.seed * 2654435761u + 12345u };

    // Direct sound: late (the room pair stands about 2.7 m away), softer and darker. Both sides
    // hear it at the same time, as a pair centred on the kit does. Kept low, because mixed
    // with the close pair any delayed copy of the hit combs the sound.
    {
        const int delayLeft = msToSamples (8.0), delayRight = delayLeft;
        OnePole darkLeft, darkRight;
        darkLeft.setCutoff (5500.0, fs);
        darkRight.setCutoff (5000.0, fs);
        float* left = output.getWritePointer (0);
        float* right = output.getWritePointer (1);

        for (int i = 0; i < length; ++i)
        {
            const double inLeft = i >= delayLeft ? source[(size_t) (i - delayLeft)] : 0.0;
            const double inRight = i >= delayRight ? source[(size_t) (i - delayRight)] : 0.0;
            left[i] += (float) (settings.directGain * darkLeft.process (inLeft));
            right[i] += (float) (settings.directGain * darkRight.process (inRight));
        }
    }

    // Early reflections: taps between 11 and 43 ms, each channel its own pattern, softer and
    // darker the later they arrive.
    {
        std::vector<double> dark ((size_t) length);
        OnePole filter;
        filter.setCutoff (4500.0, fs);
        for (int i = 0; i < length; ++i)
            dark[(size_t) i] = filter.process (source[(size_t) i]);

        for (int ch = 0; ch < 2; ++ch)
        {
            float* out = output.getWritePointer (ch);
            for (int r = 0; r < numReflections; ++r)
            {
                const double ms = 11.0 + 32.0 * ((r + random.next()) / numReflections);
                const int delay = msToSamples (ms);
                const double sign = random.next() < 0.5f ? -1.0 : 1.0;
                const double gain = sign * settings.earlyGain * (0.9 - 0.6 * r / numReflections) / std::sqrt ((double) numReflections * 0.5);

                for (int i = delay; i < length; ++i)
                    out[i] += (float) (gain * dark[(size_t) (i - delay)]);
            }
        }
    }

    // Late tail: eight delay lines mixed by a Householder matrix; each line loses the level
    // the decay time asks for over its own length, and high frequencies decay faster through
    // the one-pole filter in each loop.
    {
        std::array<std::vector<double>, numLines> lines;
        std::array<int, numLines> lengths {};
        std::array<int, numLines> positions {};
        std::array<double, numLines> feedback {};
        std::array<OnePole, numLines> damping;
        std::array<double, numLines> inputSigns {};

        for (int l = 0; l < numLines; ++l)
        {
            lengths[(size_t) l] = msToSamples (lineMs[(size_t) l] * (0.97 + 0.06 * random.next()));
            lines[(size_t) l].assign ((size_t) lengths[(size_t) l], 0.0);
            feedback[(size_t) l] = std::pow (10.0, -3.0 * lengths[(size_t) l] / (settings.decaySeconds * fs));
            damping[(size_t) l].setCutoff (5200.0, fs);
            inputSigns[(size_t) l] = (l % 3 == 1) ? -1.0 : 1.0;
        }

        const int preDelay = msToSamples (18.0);
        float* left = output.getWritePointer (0);
        float* right = output.getWritePointer (1);
        std::array<double, numLines> outs {};

        for (int i = 0; i < length; ++i)
        {
            const double in = i >= preDelay ? source[(size_t) (i - preDelay)] : 0.0;

            double sum = 0.0;
            for (int l = 0; l < numLines; ++l)
            {
                outs[(size_t) l] = lines[(size_t) l][(size_t) positions[(size_t) l]];
                sum += outs[(size_t) l];
            }

            const double householder = sum * (2.0 / numLines);
            double wetLeft = 0.0, wetRight = 0.0;

            for (int l = 0; l < numLines; ++l)
            {
                const double mixed = outs[(size_t) l] - householder;
                const double next = damping[(size_t) l].process (mixed * feedback[(size_t) l]) + in * inputSigns[(size_t) l];
                lines[(size_t) l][(size_t) positions[(size_t) l]] = next;
                positions[(size_t) l] = (positions[(size_t) l] + 1) % lengths[(size_t) l];

                if (l % 2 == 0)
                    wetLeft += (l % 4 == 0 ? 1.0 : -1.0) * outs[(size_t) l];
                else
                    wetRight += (l % 4 == 1 ? 1.0 : -1.0) * outs[(size_t) l];
            }

            left[i] += (float) (settings.lateGain * wetLeft * 0.5);
            right[i] += (float) (settings.lateGain * wetRight * 0.5);
        }
    }

    // Like two microphones a metre or so apart, the pair is alike at low frequencies and only
    // differs higher up: the difference of the sides loses its lows. Left and right taps of
    // a synthetic room are otherwise unrelated at every frequency, which can leave a drum's
    // low modes out of phase between the sides and thin when summed.
    {
        OnePole sideLows;
        sideLows.setCutoff (350.0, fs);
        float* left = output.getWritePointer (0);
        float* right = output.getWritePointer (1);

        for (int i = 0; i < length; ++i)
        {
            const double mid = 0.5 * ((double) left[i] + right[i]);
            const double side = 0.5 * ((double) left[i] - right[i]);
            const double sideHighs = side - sideLows.process (side);
            left[i] = (float) (mid + sideHighs);
            right[i] = (float) (mid - sideHighs);
        }
    }

    return output;
}
} // namespace demokit
