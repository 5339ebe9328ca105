#pragma once

#include "effects/FilterCoefficients.h"

/** One band of one channel of the lane equaliser: a topology-preserving state-variable section
    whose band-pass output, added to the input, makes a bell of gain 1 + `gain` at `frequency`
    (damping k = sqrt 2). Works in double precision.

    Threads: prepare() and reset() run while no audio callback runs; everything else on the
    audio thread.
*/
struct EqSection
{
    double sampleRate = 0.0;
    double g = 0.0;
    double frequency = 0.0;
    double k = 1.4142135623730951;
    double gain = 0.0;   // band gain minus 1; 0 is flat
    double s1 = 0.0, s2 = 0.0;

    void prepare (double newSampleRate) noexcept
    {
        sampleRate = newSampleRate;
        k = 1.4142135623730951;
    }

    /** Frequencies at or above Nyquist are held just below it, where the section stays stable. */
    void setFrequency (double newFrequency) noexcept
    {
        frequency = newFrequency;
        g = tptG (frequency, sampleRate);
    }

    void reset() noexcept
    {
        s1 = 0.0;
        s2 = 0.0;
    }

    double process (double x) noexcept
    {
        const double t = g * (x - (k + g) * s1 - s2) / (1.0 + g * (k + g));
        const double bp = t + s1;
        s1 = bp + t;
        s2 = s2 + 2.0 * g * bp;
        return x + gain * k * bp;
    }
};
