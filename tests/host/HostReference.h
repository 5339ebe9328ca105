#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** What the reference dump writes and the plug-in host reads: the element and attribute names
    of the reference XML and the normalised values at which parameter texts are compared. */
namespace HostReference
{
constexpr std::array<float, 5> textProbeValues { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

/** A normalised value away from the default, for the state round trip: an end of the range,
    which every kind of parameter (switches included) holds exactly. */
inline float roundTripValue (float defaultValue)
{
    return defaultValue < 0.5f ? 1.0f : 0.0f;
}
} // namespace HostReference
