#pragma once

#include <cmath>
#include <cstdint>

/** Small numeric rules the editor's sizes and readouts share. Plain functions, any thread. */

/** The nearest integer, ties to the even one (688.5 gives 688, 76.5 gives 76); not-a-number
    gives 0 and values beyond the int range saturate. */
inline int roundHalfToEven (double x) noexcept
{
    if (! std::isfinite (x))
        return std::isnan (x) ? 0 : (x > 0 ? INT32_MAX : INT32_MIN);

    double r = std::floor (x);
    const double diff = x - r;

    if (diff > 0.5 || (diff == 0.5 && std::fmod (r, 2.0) != 0.0))
        r += 1.0;

    if (r >= (double) INT32_MAX)
        return INT32_MAX;

    if (r <= (double) INT32_MIN)
        return INT32_MIN;

    return (int) r;
}

/** An editor width from the settings file or a host's state, as the editor can use it: not
    positive gives the default 1000, anything else is kept within 750..1500. */
inline int clampEditorWidth (int width) noexcept
{
    if (width <= 0)
        return 1000;

    return width < 750 ? 750 : (width > 1500 ? 1500 : width);
}
