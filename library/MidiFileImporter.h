#pragma once

#include "library/MidiMapping.h"
#include "processor/PatternStore.h"

#include <cstddef>

/** Turns the first bar of a Standard MIDI File into one bar of the pattern: note-ons are mapped
    to drum lanes and articulations through the MIDI mapping, and each lane gets the step grid
    (16, 12, 8, 6 or 4 steps) that fits its hits best, with up to four hits per step, their
    velocities and their timing offsets as feel.

    A plain converter that knows nothing of the processor: the processor hands it the file's
    bytes, the mapping and the bar's metre, and copies the result into its pattern. Message
    thread; it only reads the mapping's atomic notes, so the audio thread may use the mapping
    meanwhile.
*/
class MidiFileImporter
{
public:
    /** The converted bar: every lane starts cleared (8 steps of one substep on the lane's default
        articulation, values 0); lanes that received hits are marked in hasHits. */
    struct Bar
    {
        LanePattern lanes[PatternStore::numLanes];
        bool hasHits[PatternStore::numLanes] {};
    };

    /** The metre the file's first bar is measured in. */
    struct Metre
    {
        int numerator = 4;
        int denominator = 4;
        double playbackSpeed = 1.0; ///< at speed 2 a pattern bar spans half as many of the file's ticks
    };

    /** The grids a lane may take, in the order they are tried after 8. */
    static constexpr int gridCandidates[] = { 16, 12, 6, 4 };
    static constexpr int startGrid = 8;

    /** Hits closer than this to their grid point (in steps) count as on it, so that rounding
        noise of the position arithmetic cannot make one exact grid look better than another. */
    static constexpr double onGridTolerance = 1.0e-9;

    /** Feel values this small are left at 0. */
    static constexpr float feelThreshold = 0.04f;

    /** Fills `bar` from the file. False, with `bar` unspecified, when the bytes are not a
        readable Standard MIDI File with a positive number of ticks per quarter note, the metre is
        unusable, or no mapped note starts inside the first bar. */
    static bool convert (const void* data, size_t size, const MidiMapping& mapping, const Metre& metre, Bar& bar);
};
