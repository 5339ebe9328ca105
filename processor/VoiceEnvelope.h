#pragma once

#include <cmath>

/** The raised-cosine curve of the voices' fades, (1 - cos (pi x)) / 2: 0 at x = 0, 1 at x = 1.

    A fade moves x by a constant step per frame, so a run of gains is produced by rotating the
    point (cos pi x, sin pi x) by the step's angle instead of calling cos for every frame. Each
    run starts again from exact values, so the rounding of the rotation never builds up beyond
    one run (at most a slice of 2048 frames, far below 1e-9). Plain functions, any thread. */
namespace VoiceEnvelope
{
inline double raisedCosine (double x) noexcept
{
    return (1.0 - std::cos (3.14159265358979323846 * x)) * 0.5;
}

/** out[i] = level * raisedCosine (x0 + i * dx) for i < count, or multiplies out[i] by it.
    Four interleaved rotations by four steps each keep the rotations independent of one
    another, so they run side by side instead of waiting on each other. */
template <bool multiply>
void raisedCosineRun (float* out, int count, double x0, double dx, double level) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int lanes = 4;
    const double halfLevel = 0.5 * level;

    double c[lanes], s[lanes];
    c[0] = std::cos (pi * x0);
    s[0] = std::sin (pi * x0);
    const double stepCos = std::cos (pi * dx), stepSin = std::sin (pi * dx);
    for (int k = 1; k < lanes; ++k)
    {
        c[k] = c[k - 1] * stepCos - s[k - 1] * stepSin;
        s[k] = s[k - 1] * stepCos + c[k - 1] * stepSin;
    }

    // Four steps by doubling twice.
    const double doubleCos = 2.0 * stepCos * stepCos - 1.0, doubleSin = 2.0 * stepSin * stepCos;
    const double wideCos = 2.0 * doubleCos * doubleCos - 1.0, wideSin = 2.0 * doubleSin * doubleCos;
    int i = 0;

    for (; i + lanes <= count; i += lanes)
    {
        for (int k = 0; k < lanes; ++k)
        {
            const auto gain = (float) ((1.0 - c[k]) * halfLevel);
            out[i + k] = multiply ? out[i + k] * gain : gain;
        }

        for (int k = 0; k < lanes; ++k)
        {
            const double nextCos = c[k] * wideCos - s[k] * wideSin;
            s[k] = s[k] * wideCos + c[k] * wideSin;
            c[k] = nextCos;
        }
    }

    for (int k = 0; i < count; ++i, ++k)
    {
        const auto gain = (float) ((1.0 - c[k]) * halfLevel);
        out[i] = multiply ? out[i] * gain : gain;
    }
}
} // namespace VoiceEnvelope
