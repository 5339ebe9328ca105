#include "effects/PeakLimiter.h"

#include <cmath>
#include <limits>

void PeakLimiter::prepare (double sampleRate) noexcept
{
    release = sampleRate > 0.0 ? static_cast<float> (std::exp (-10.0 / sampleRate)) : 0.0f;
    envelope = 0.0f;
    minGain = 1.0f;
}

void PeakLimiter::process (float* left, float* right, int n) noexcept
{
    minGain = 1.0f;

    if (left == nullptr)
        return;

    for (int i = 0; i < n; ++i)
    {
        const auto l = left[i];
        const auto r = right != nullptr ? right[i] : 0.0f;
        const auto peak = std::fmax (std::fabs (l), std::fabs (r));
        const auto decayed = envelope * release;

        // An infinite sample must not freeze the envelope at infinity (that would mute the
        // output for good), so only finite peaks raise it.
        envelope = (peak > decayed && peak <= std::numeric_limits<float>::max()) ? peak : decayed;

        // Anything still beyond the ceiling leaves on it; a sample that is not a number leaves
        // as silence.
        const auto clampToCeiling = [this] (float y)
        {
            return std::fabs (y) <= threshold ? y : (std::isnan (y) ? 0.0f : std::copysign (threshold, y));
        };

        if (! (envelope > threshold))
        {
            // Only a sample that is not finite can lie beyond the ceiling here.
            if (! (std::fabs (l) <= threshold && std::fabs (r) <= threshold))
            {
                left[i] = clampToCeiling (l);

                if (right != nullptr)
                    right[i] = clampToCeiling (r);
            }

            continue;
        }

        const auto gain = threshold / envelope;

        if (gain < minGain)
            minGain = gain;

        // threshold / envelope * sample can round one step above the threshold; the ceiling is
        // a promise, so such a result is pulled back onto it.
        left[i] = clampToCeiling (l * gain);

        if (right != nullptr)
            right[i] = clampToCeiling (r * gain);
    }
}
