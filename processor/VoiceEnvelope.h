#pragma once

#include <cmath>

/** The raised-cosine curve of the voices' fades, (1 - cos (pi x)) / 2: 0 at x = 0, 1 at x = 1.

    A fade moves x by a constant step per frame, so a run of gains is produced by rotating the
    point (cos pi x, sin pi x) by the step's angle instead of calling cos for every frame. Each
    run starts again from exact values, so the rounding of the rotation never builds up beyond
    one run (at most a slice of 2048 frames, well under 1e-9). Plain functions, any thread. */
namespace VoiceEnvelope
{
inline double raisedCosine (double x) noexcept
{
    return (1.0 - std::cos (3.14159265358979323846 * x)) * 0.5;
}

/** out[i] = level * raisedCosine (x0 + i * dx) for i < count, or multiplies out[i] by it. */
template <bool multiply>
void raisedCosineRun (float* out, int count, double x0, double dx, double level) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    double c = std::cos (pi * x0), s = std::sin (pi * x0);
    const double stepCos = std::cos (pi * dx), stepSin = std::sin (pi * dx);
    const double halfLevel = 0.5 * level;

    for (int i = 0; i < count; ++i)
    {
        const auto gain = (float) ((1.0 - c) * halfLevel);
        out[i] = multiply ? out[i] * gain : gain;

        const double nextCos = c * stepCos - s * stepSin;
        s = s * stepCos + c * stepSin;
        c = nextCos;
    }
}
} // namespace VoiceEnvelope
