#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** The host's tempo map as far as the host timeline has followed it: where the host was, in
    quarter notes, at the frames where its tempo changed while the timeline went along.

    A host that reports its time only as frames and a tempo (the LV2 wrapper's case) says nothing
    about tempi earlier in the song, so a frame the transport starts or relocates to can be placed
    exactly only where the timeline has been before: from the last learned change at or before
    that frame, when the host's tempo there is still the tempo learned. Elsewhere the map knows
    nothing and the caller has to guess.

    Each segment holds the frame it starts at, the quarter notes there and the tempo from there
    until the next segment. Learning a position that the map does not already give forgets every
    segment from that frame on (the host's map changed, or the earlier guess was wrong). A fixed
    number of segments is kept; when they are used up (a long tempo ramp reports a new tempo every
    block) the older half goes.

    A plain value owned by the audio thread: nothing here allocates or locks.
*/
class HostTempoMap
{
public:
    static constexpr int maxSegments = 512;

    void clear() noexcept { numSegments = 0; }

    /** The quarter notes at `frame`, where the map knows the host's tempo there is `bpm`. */
    juce::Optional<double> quartersAt (int64_t frame, double bpm, double sampleRate) const noexcept;

    /** Records that the host was at `quarters` at `frame`, with `bpm` from there on. */
    void learn (int64_t frame, double quarters, double bpm, double sampleRate) noexcept;

    int size() const noexcept { return numSegments; }

private:
    struct Segment
    {
        int64_t frame;
        double quarters;
        double bpm;
    };

    /** The last segment that starts at or before `frame`, or -1. */
    int segmentAt (int64_t frame) const noexcept;

    std::array<Segment, maxSegments> segments {};
    int numSegments = 0;
};
