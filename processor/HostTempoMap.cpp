#include "processor/HostTempoMap.h"

#include <algorithm>
#include <cmath>

namespace
{
// Tempi arrive as the host sent them (the LV2 wrapper reads them as floats): the same tempo
// reported twice is the same number.
bool sameTempo (double a, double b) noexcept
{
    return std::abs (a - b) <= 1.0e-9 * std::max (std::abs (a), std::abs (b));
}

// Further apart than this, two positions of the same frame are different places.
constexpr double quartersTolerance = 1.0e-6;
} // namespace

int HostTempoMap::segmentAt (int64_t frame) const noexcept
{
    const auto* begin = segments.data();
    const auto* end = begin + numSegments;
    const auto* after = std::upper_bound (begin, end, frame, [] (int64_t f, const Segment& s) { return f < s.frame; });
    return (int) (after - begin) - 1;
}

juce::Optional<double> HostTempoMap::quartersAt (int64_t frame, double bpm, double sampleRate) const noexcept
{
    const int index = segmentAt (frame);
    if (index < 0 || ! (sampleRate > 0.0) || ! sameTempo (segments[(size_t) index].bpm, bpm))
        return {};

    const auto& segment = segments[(size_t) index];
    return segment.quarters + ((double) frame - (double) segment.frame) * segment.bpm / (60.0 * sampleRate);
}

void HostTempoMap::learn (int64_t frame, double quarters, double bpm, double sampleRate) noexcept
{
    if (! (std::isfinite (quarters) && bpm > 0.0 && std::isfinite (bpm) && sampleRate > 0.0))
        return;

    if (const auto known = quartersAt (frame, bpm, sampleRate); known && std::abs (*known - quarters) <= quartersTolerance)
        return;

    // Everything from this frame on is unknown again.
    numSegments = segmentAt (frame) + 1;
    if (numSegments > 0 && segments[(size_t) numSegments - 1].frame == frame)
        --numSegments;

    if (numSegments == maxSegments)
    {
        const int kept = maxSegments / 2;
        std::copy (segments.begin() + (maxSegments - kept), segments.end(), segments.begin());
        numSegments = kept;
    }

    segments[(size_t) numSegments++] = { frame, quarters, bpm };
}
