#pragma once

#include "effects/ChannelStripParams.h"
#include "effects/Glide.h"

/** The channel strip's compressor: per channel (not linked) a mean-square detector, a soft-knee
    gain law (1 + level^10)^((1 / ratio - 1) * 0.1) and a held gain that moves up by the rise
    coefficient (from Attack) and down by the fall coefficient (from Release * 0.4), then a
    gliding make-up gain and a wet share.

    The naming is the shipped settings' own: "Attack" sets how fast the gain recovers and
    "Release" how fast it comes down, and the shipped Glue sound depends on it.

    Owned by ChannelStripEngine: prepare and setParameters from its prepare and setParameters,
    processFrame from its process on the audio thread. No allocation.
*/
class ChannelStripCompressor
{
public:
    ChannelStripCompressor();

    void prepare (double sampleRate) noexcept;
    void setParameters (const ChannelStripParams& params) noexcept;
    void snapGlides() noexcept { makeUp.snapToTarget(); }

    /** Clears the mean squares and the held gains (the gain then rises from 0). */
    void reset() noexcept;

    void processFrame (double& left, double& right) noexcept;

private:
    void updateCoefficients() noexcept;

    double sampleRate = 44100.0;
    double attackMs = 50.0;
    double releaseMs = 3.0;
    double meanSquareCoefficient = 0.0;
    double riseCoefficient = 0.0;
    double fallCoefficient = 0.0;
    double inverseRatio = 1.0;
    double mix = 1.0;
    double drive = 1.0;
    Glide makeUp { 1.0 };
    double meanSquare[2] {};
    double held[2] {};
};
