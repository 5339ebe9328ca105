#pragma once

#include <cmath>

/*  The shared coefficient of every topology-preserving filter in the effects: g = tan (pi f / fs).

    The frequency is kept between 0 and TPT_NYQUIST_LIMIT times the rate, because tan grows
    without bound at Nyquist and turns negative above it (a filter asked for 20 kHz at a 22.05 kHz
    rate would otherwise blow up). The limit lies above every frequency the effects use at 44.1 kHz
    and higher rates, so there the result is exactly tan (pi f / fs).

    Called wherever coefficients are computed (prepare and parameter updates), never per sample.
*/

/** Highest frequency a filter may be set to, as a fraction of its sample rate. */
inline constexpr double TPT_NYQUIST_LIMIT = 0.49;

/** tan (pi f / fs) with f limited to [0, TPT_NYQUIST_LIMIT * fs]; 0 for a rate that is not
    positive or a frequency that is not positive (or not a number). */
inline double tptG (double freqHz, double sampleRate) noexcept
{
    if (! (sampleRate > 0.0) || ! (freqHz > 0.0))
        return 0.0;

    if (freqHz < TPT_NYQUIST_LIMIT * sampleRate)
        return std::tan (3.14159265358979323846 * freqHz / sampleRate);

    return std::tan (3.14159265358979323846 * TPT_NYQUIST_LIMIT);
}
