/*
 * Maps a macro position onto a parameter range, either linearly or through a power curve.
 */
#include "effects/ParamRange.h"

#include "effects/FloatComparison.h"

#include <cmath>

float ParamRange::valueAt (float x) const noexcept
{
    if (isApproximatelyEqual (min, max))
        return min;

    auto t = x;
    // For example, curve 2 and x 0.5 give t 0.25.
    if (! isApproximatelyEqual (curve, 1.0f))
        t = std::pow (x, curve);

    return min + (max - min) * t;
}
