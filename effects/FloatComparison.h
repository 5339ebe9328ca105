#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

/** Approximate equality of two floating-point values with the default tolerance the effect
    mappings rely on: equal when the difference is at most the smallest normal value of the type,
    or at most the type's epsilon times the larger magnitude of the two. Values that are not
    finite are equal only when identical (equal infinities), so NaN never equals anything.

    The framework version shipped here uses a different default tolerance, which would change
    which mapping ranges count as constant; this one is kept fixed on purpose. */
template <typename Type>
constexpr bool isApproximatelyEqual (Type a, Type b) noexcept
{
    static_assert (std::is_floating_point_v<Type>);

    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<Type>::min()
           || diff <= std::numeric_limits<Type>::epsilon() * std::max (std::abs (a), std::abs (b));
}
