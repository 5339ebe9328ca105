#pragma once

#include <cmath>

/** A peak envelope follower with separate attack and release coefficients, used in pairs (fast
    and slow) by the lane transient shaper to find the attacks of hits. Audio thread, except
    where its owner prepares it.
*/
struct EnvelopeFollower
{
    double sampleRate = 0.0;
    double attackCoef = 0.0;
    double releaseCoef = 0.0;
    double envelope = 0.0;

    /** Coefficient of a one-pole step with the time constant `ms` at `rate`. */
    static double coefficientForTime (double ms, double rate) noexcept
    {
        return 1.0 - std::exp (-1000.0 / (ms * rate));
    }

    double process (double x) noexcept
    {
        const double a = std::abs (x);
        const double coef = a > envelope ? attackCoef : releaseCoef;
        envelope = envelope + (a - envelope) * coef;
        return envelope;
    }
};
