#include "ImpulseResponseDesigns.h"

#include "WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

namespace ImpulseResponseDesigns
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double fs = sampleRate;

/** xorshift64*: the same numbers on every platform, unlike the standard distributions. */
class Noise
{
public:
    explicit Noise (std::uint64_t seed) : state (seed * 0x9E3779B97F4A7C15ull + 1) {}

    /** Uniform in [-1, 1). */
    double next()
    {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const auto bits = (state * 0x2545F4914F6CDD1Dull) >> 11; // 53 bits
        return static_cast<double> (bits) / 4503599627370496.0 - 1.0;
    }

private:
    std::uint64_t state;
};

int samples (double seconds)
{
    return static_cast<int> (std::lround (seconds * fs));
}

/** Gain after t seconds of a decay that falls 60 dB in rt60 seconds. */
double decayGain (double t, double rt60)
{
    return std::pow (10.0, -3.0 * t / rt60);
}

struct OnePoleLowpass
{
    explicit OnePoleLowpass (double cutoffHz) { setCutoff (cutoffHz); }
    void setCutoff (double cutoffHz) { a = 1.0 - std::exp (-2.0 * pi * cutoffHz / fs); }
    double process (double x) { return y += a * (x - y); }

    double a = 0.0, y = 0.0;
};

struct OnePoleHighpass
{
    explicit OnePoleHighpass (double cutoffHz) : lowpass (cutoffHz) {}
    double process (double x) { return x - lowpass.process (x); }

    OnePoleLowpass lowpass;
};

/** Stretched first-order allpass (a + z^-K) / (1 + a z^-K): below fs / 2K it delays higher
    frequencies more when a > 0, which is how a wave spreads out along a coiled spring. */
struct StretchedAllpass
{
    StretchedAllpass (double coefficient, int stretch)
        : a (coefficient), input ((size_t) stretch, 0.0), output ((size_t) stretch, 0.0)
    {
    }

    double process (double x)
    {
        const auto y = a * x + input[pos] - a * output[pos];
        input[pos] = x;
        output[pos] = y;
        pos = (pos + 1) % input.size();
        return y;
    }

    double a;
    std::vector<double> input, output;
    size_t pos = 0;
};

/** Exponentially decaying noise with a slower decay in the lows than in the highs, as air and
    surfaces absorb high frequencies first. Split into three bands with one-pole crossovers. */
std::vector<double> decayingNoise (std::uint64_t seed, int length, double rt60Low, double rt60Mid,
                                   double rt60High, double lowSplitHz, double highSplitHz)
{
    Noise noise (seed);
    OnePoleLowpass lowBand (lowSplitHz), belowHigh (highSplitHz);
    std::vector<double> out (static_cast<size_t> (length));

    for (int i = 0; i < length; ++i)
    {
        const auto t = i / fs;
        const auto x = noise.next();
        const auto low = lowBand.process (x);
        const auto belowHighPart = belowHigh.process (x);
        const auto mid = belowHighPart - low;
        const auto high = x - belowHighPart;
        out[(size_t) i] = low * decayGain (t, rt60Low) + mid * decayGain (t, rt60Mid)
                          + high * decayGain (t, rt60High);
    }

    return out;
}

void applyFadeIn (std::vector<double>& x, int length)
{
    for (int i = 0; i < std::min (length, (int) x.size()); ++i)
        x[(size_t) i] *= 0.5 - 0.5 * std::cos (pi * i / length);
}

/** A raised-cosine fade ending at the last sample, so no design stops with a click. */
void applyFadeOut (std::vector<double>& x, int length)
{
    const auto n = (int) x.size();
    length = std::min (length, n);
    for (int i = 0; i < length; ++i)
        x[(size_t) (n - length + i)] *= 0.5 + 0.5 * std::cos (pi * (i + 1) / length);
}

void filterInPlace (std::vector<double>& x, OnePoleLowpass filter)
{
    for (auto& s : x)
        s = filter.process (s);
}

void filterInPlace (std::vector<double>& x, OnePoleHighpass filter)
{
    for (auto& s : x)
        s = filter.process (s);
}

void addScaled (std::vector<double>& target, const std::vector<double>& source, int offset, double gain)
{
    for (size_t i = 0; i < source.size(); ++i)
    {
        const auto j = (size_t) offset + i;
        if (j < target.size())
            target[j] += gain * source[i];
    }
}

//==============================================================================
/** Two hard parallel walls: a train of evenly spaced echoes that lose their top end at every
    bounce, over a faint diffuse bed. */
std::vector<double> flutter (int channel)
{
    const auto length = samples (1.4);
    const auto period = samples (channel == 0 ? 0.0265 : 0.0285);
    const auto perBounce = 0.84;

    std::vector<double> out (static_cast<size_t> (length), 0.0);
    Noise click (11 + (std::uint64_t) channel);

    // A 0.4 ms click starts the train; each bounce is the previous one, softened and quieter.
    std::vector<double> echo ((size_t) samples (0.0004));
    for (auto& s : echo)
        s = click.next();

    double gain = 1.0;
    OnePoleLowpass wall (9000.0);
    for (int start = samples (0.004); start < length; start += period)
    {
        addScaled (out, echo, start, gain);
        gain *= perBounce;
        echo.resize (echo.size() + 6, 0.0); // every bounce smears the echo a little
        for (auto& s : echo)
            s = wall.process (s);
    }

    auto bed = decayingNoise (21 + (std::uint64_t) channel, length, 1.0, 0.9, 0.5, 400.0, 5000.0);
    addScaled (out, bed, 0, 0.015);
    applyFadeOut (out, samples (0.15));
    return out;
}

/** The classic gated drum reverb: a dense, bright burst that stays loud, then is cut off. */
std::vector<double> gated (int channel, double holdSeconds, double closeSeconds)
{
    const auto length = samples (holdSeconds + closeSeconds);
    auto out = decayingNoise (31 + (std::uint64_t) channel + (holdSeconds > 0.3 ? 100 : 0), length,
                              1.6, 1.4, 0.9, 300.0, 6000.0);
    filterInPlace (out, OnePoleLowpass (11000.0));
    filterInPlace (out, OnePoleHighpass (120.0));

    // Build-up over the first 15 ms, an almost flat body, a short closing ramp.
    applyFadeIn (out, samples (0.015));
    applyFadeOut (out, samples (closeSeconds));
    return out;
}

/** A steel plate: immediate, very dense and bright, with a long smooth decay. */
std::vector<double> plate (int channel)
{
    const auto length = samples (3.4);
    auto out = decayingNoise (41 + (std::uint64_t) channel, length, 2.3, 2.1, 1.5, 350.0, 5000.0);
    filterInPlace (out, OnePoleHighpass (90.0));
    applyFadeIn (out, samples (0.002));
    applyFadeOut (out, samples (0.4));
    return out;
}

/** A small live room: a cluster of early reflections off nearby walls and a short, dark tail. */
std::vector<double> room (int channel)
{
    const auto length = samples (0.9);
    std::vector<double> out (static_cast<size_t> (length), 0.0);
    Noise taps (51 + (std::uint64_t) channel);

    for (int i = 0; i < 14; ++i)
    {
        const auto delay = 0.003 + 0.042 * (0.5 + 0.5 * taps.next());
        const auto polarity = taps.next() < 0.0 ? -1.0 : 1.0;
        const auto gain = polarity * (0.35 + 0.25 * taps.next()) * decayGain (delay, 0.5);
        out[(size_t) samples (delay)] += gain;
    }
    filterInPlace (out, OnePoleLowpass (7000.0));

    auto tail = decayingNoise (61 + (std::uint64_t) channel, length, 0.65, 0.55, 0.3, 300.0, 4000.0);
    applyFadeIn (tail, samples (0.025));
    addScaled (out, tail, samples (0.008), 0.12);
    filterInPlace (out, OnePoleHighpass (80.0));
    applyFadeOut (out, samples (0.1));
    return out;
}

/** Slapback off a far wall: one clear late echo and two fainter repeats, a little dull. */
std::vector<double> slap (int channel)
{
    const auto length = samples (0.5);
    const auto delay = channel == 0 ? 0.105 : 0.118;
    std::vector<double> out (static_cast<size_t> (length), 0.0);
    Noise smear (71 + (std::uint64_t) channel);

    double gain = 1.0;
    for (int repeat = 1; repeat <= 3; ++repeat)
    {
        // Each echo is a short decaying burst so the wall's roughness is heard, not a click.
        const auto start = samples (delay * repeat);
        for (int i = 0; i < samples (0.003); ++i)
            if (start + i < length)
                out[(size_t) (start + i)] += gain * smear.next() * decayGain (i / fs, 0.004);
        gain *= 0.4;
    }

    filterInPlace (out, OnePoleLowpass (4500.0));
    filterInPlace (out, OnePoleHighpass (150.0));
    applyFadeOut (out, samples (0.05));
    return out;
}

/** One spring: a wave runs along the coil and back, and every trip spreads it out in time
    (high frequencies travel slower), so each echo is a falling chirp that blurs further. */
struct SpringModel
{
    double roundTripSeconds;
    int dispersionStages;
    double dispersion;
    double bandwidthHz;
    double rt60;
};

std::vector<double> spring (const SpringModel& model, int length, std::uint64_t seed)
{
    const auto delay = samples (model.roundTripSeconds);
    const auto loopGain = decayGain (model.roundTripSeconds, model.rt60);

    // The dispersive band ends at fs / 2K; the loop's low-pass keeps the images above it out.
    constexpr int stretch = 6;
    std::vector<StretchedAllpass> stages ((size_t) model.dispersionStages,
                                          StretchedAllpass (model.dispersion, stretch));

    OnePoleLowpass bandwidthA (model.bandwidthHz), bandwidthB (model.bandwidthHz);
    OnePoleHighpass dcBlock (40.0);
    std::vector<double> line ((size_t) delay, 0.0);
    std::vector<double> out ((size_t) length, 0.0);
    Noise excite (seed);
    OnePoleLowpass transducer (3000.0);
    size_t pos = 0;

    for (int i = 0; i < length; ++i)
    {
        // The transducer drives the spring with a short band-limited kick.
        const auto input = transducer.process (i < 24 ? excite.next() * (1.0 - i / 24.0) : 0.0);

        auto wave = line[pos];
        for (auto& s : stages)
            wave = s.process (wave);
        wave = dcBlock.process (bandwidthB.process (bandwidthA.process (wave)));

        out[(size_t) i] = wave;
        line[pos] = input + loopGain * wave;
        pos = (pos + 1) % line.size();
    }

    return out;
}

std::vector<double> springs (int channel, const std::vector<SpringModel>& models, double seconds,
                             double toneLowpassHz, double toneHighpassHz)
{
    const auto length = samples (seconds);
    std::vector<double> out ((size_t) length, 0.0);

    for (size_t k = 0; k < models.size(); ++k)
    {
        auto model = models[k];
        model.roundTripSeconds *= channel == 0 ? 1.0 : 1.07; // two slightly different coils
        addScaled (out, spring (model, length, 81 + 10 * k + (std::uint64_t) channel), 0,
                   k == 0 ? 1.0 : 0.7);
    }

    filterInPlace (out, OnePoleLowpass (toneLowpassHz));
    filterInPlace (out, OnePoleHighpass (toneHighpassHz));
    applyFadeOut (out, samples (0.3));
    return out;
}

std::vector<double> springCoil (int channel)
{
    return springs (channel, { { 0.029, 60, 0.55, 4000.0, 1.6 } }, 2.0, 7000.0, 90.0);
}

std::vector<double> springTank (int channel)
{
    return springs (channel,
                    { { 0.037, 80, 0.6, 3800.0, 2.6 }, { 0.043, 80, 0.62, 3600.0, 2.4 },
                      { 0.051, 70, 0.58, 3500.0, 2.2 } },
                    3.0, 6000.0, 70.0);
}

std::vector<double> springVintage (int channel)
{
    return springs (channel, { { 0.033, 100, 0.66, 3200.0, 2.0 }, { 0.039, 90, 0.64, 3000.0, 1.8 } },
                    2.4, 3500.0, 180.0);
}

//==============================================================================
using Design = std::function<std::vector<double> (int channel)>;

const std::map<std::string, Design>& designs()
{
    static const std::map<std::string, Design> table {
        { "Flutter.wav", flutter },
        { "Gated (Long).wav", [] (int ch) { return gated (ch, 0.42, 0.02); } },
        { "Gated (Short).wav", [] (int ch) { return gated (ch, 0.17, 0.012); } },
        { "Plate.wav", plate },
        { "Room.wav", room },
        { "Slap.wav", slap },
        { "Spring (Coil).wav", springCoil },
        { "Spring (Tank).wav", springTank },
        { "Spring (Vintage).wav", springVintage },
    };
    return table;
}

/** Both channels to one energy so every choice sends about the same level into the mix, with
    the peak kept below full scale. */
void normalise (std::vector<double>& left, std::vector<double>& right)
{
    double energy = 0.0, peak = 0.0;
    for (const auto* channel : { &left, &right })
        for (auto s : *channel)
        {
            energy += s * s;
            peak = std::max (peak, std::abs (s));
        }

    if (energy <= 0.0)
        return;

    constexpr double targetEnergyPerChannel = 0.25;
    auto gain = std::sqrt (2.0 * targetEnergyPerChannel / energy);
    if (peak * gain > 0.9)
        gain = 0.9 / peak;

    for (auto* channel : { &left, &right })
        for (auto& s : *channel)
            s *= gain;
}

/** Cuts the tail after the last frame a loader would keep, as stored in 24-bit PCM. */
void trim (std::vector<double>& left, std::vector<double>& right)
{
    auto length = std::min (left.size(), right.size());
    while (length > 0
           && std::abs (quantiseTo24Bit (left[length - 1])) <= silenceThreshold
           && std::abs (quantiseTo24Bit (right[length - 1])) <= silenceThreshold)
        --length;

    length = std::min (length, (size_t) maxLength);
    left.resize (length);
    right.resize (length);
}
} // namespace

const std::vector<std::string>& fileNames()
{
    static const auto names = []
    {
        std::vector<std::string> result;
        for (const auto& entry : designs())
            result.push_back (entry.first);
        return result;
    }();
    return names;
}

bool render (const std::string& fileName, RenderedImpulseResponse& out)
{
    const auto found = designs().find (fileName);
    if (found == designs().end())
        return false;

    out.left = found->second (0);
    out.right = found->second (1);
    out.sampleRate = sampleRate;
    normalise (out.left, out.right);
    trim (out.left, out.right);
    return ! out.left.empty();
}
} // namespace ImpulseResponseDesigns
