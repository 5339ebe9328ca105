/*
 * Turns ChannelStripParams into the compressor's working values and runs it per frame.
 * setParameters and prepare both end by recomputing the follower coefficients from the sample rate
 * and the times. processFrame updates each channel's detector and held gain, then applies the
 * shared make-up gain and wet share to both channels.
 */
#include "effects/ChannelStripCompressor.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace
{
/** 1 - exp (-rate), kept within [0, 1] so that a zero, negative or missing time cannot make the
    follower overshoot or run away. */
double followerCoefficient (double rate) noexcept
{
    const auto c = 1.0 - std::exp (-rate);
    // A NaN compares false both ways and gives 1. A zero attack makes the rate infinite, so c is 1
    // and the gain follows at once.
    return c > 0.0 ? (c < 1.0 ? c : 1.0) : (c <= 0.0 ? 0.0 : 1.0);
}
} // namespace

ChannelStripCompressor::ChannelStripCompressor()
{
    const ChannelStripParams defaults;
    setParameters (defaults);
}

void ChannelStripCompressor::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    updateCoefficients();
}

void ChannelStripCompressor::setParameters (const ChannelStripParams& p) noexcept
{
    attackMs = p.attack;
    releaseMs = p.release;
    inverseRatio = 1.0 / static_cast<double> (p.compressorRatio);
    mix = p.mix * 0.01;
    drive = std::pow (10.0, 0.021 * p.compress);
    // Make-up restores a share of the reduction: compress 20 at ratio 4 gives 0.21 (20 - 5) = 3.15
    // dB.
    makeUp.target = p.gainMatch
                        ? juce::Decibels::decibelsToGain (0.21 * (static_cast<double> (p.compress)
                                                                  - static_cast<double> (p.compress) / p.compressorRatio))
                        : 1.0;
    updateCoefficients();
}

void ChannelStripCompressor::updateCoefficients() noexcept
{
    meanSquareCoefficient = followerCoefficient (500.0 / sampleRate);
    riseCoefficient = followerCoefficient (1000.0 / (attackMs * sampleRate));
    fallCoefficient = followerCoefficient (1000.0 / (releaseMs * 0.4 * sampleRate));
}

void ChannelStripCompressor::reset() noexcept
{
    meanSquare[0] = meanSquare[1] = 0.0;
    held[0] = held[1] = 0.0;
}

void ChannelStripCompressor::processFrame (double& left, double& right) noexcept
{
    // Ratio 4 gives an exponent of -0.075, so a level of 1 targets 2^-0.075, about 0.95.
    const auto exponent = (inverseRatio - 1.0) * 0.1;
    double gains[2];
    double* const frame[2] = { &left, &right };

    for (int c = 0; c < 2; ++c)
    {
        const auto x = *frame[c];
        auto& ms = meanSquare[c];
        ms = meanSquareCoefficient * (x * x) + (1.0 - meanSquareCoefficient) * ms;

        const auto level = std::sqrt (ms) * drive;
        const auto l2 = level * level;
        const auto l4 = l2 * l2;
        const auto target = std::pow (1.0 + l4 * l4 * l2, exponent);

        auto& h = held[c];
        h += (target - h) * (target > h ? riseCoefficient : fallCoefficient);
        gains[c] = h;
    }

    const auto m = makeUp.next();

    for (int c = 0; c < 2; ++c)
    {
        auto& x = *frame[c];
        // Mix 0 leaves the sample as it was, and mix 1 gives x times the gain times the make-up.
        x = x + (x * gains[c] * m - x) * mix;
    }
}
