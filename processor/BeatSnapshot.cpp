/*
 * Decides whether a recorded beat still matches the current state: matches compares the sound
 * fields, and barsMatch compares every bar through lanesMatch. Every float goes through
 * nearlyEqual, which widens both values to double before subtracting. Each comparison returns
 * false at the first mismatch, so the order of the checks only decides how early a difference is
 * found.
 */
#include "processor/BeatSnapshot.h"

bool SoundSnapshot::nearlyEqual (float a, float b) noexcept
{
    // The bound is inclusive, so values that differ by exactly the tolerance still count as equal.
    // A NaN on either side never compares equal.
    return std::abs ((double) a - (double) b) <= tolerance;
}

bool SoundSnapshot::matches (const SoundSnapshot& current) const
{
    if (current.kitName != kitName)
        return false;

    for (int i = 0; i < numSoundDesignValues; ++i)
        if (! nearlyEqual (current.soundDesign[i], soundDesign[i]))
            return false;

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        if (current.variations[lane] != variations[lane])
            return false;

        for (int i = 0; i < numLaneValues; ++i)
            if (! nearlyEqual (current.laneValues[lane][i], laneValues[lane][i]))
                return false;
    }

    return nearlyEqual (current.swingAmount, swingAmount)
        && current.swingDivision == swingDivision
        && nearlyEqual (current.playbackSpeed, playbackSpeed);
}

bool BeatSnapshot::lanesMatch (const LanePattern& a, const LanePattern& b)
{
    if (a.numSteps != b.numSteps)
        return false;

    // The loops run to the fixed maxima rather than to numSteps and numSubsteps. A lane whose step
    // count was shortened therefore keeps its hidden tail in the comparison.
    for (int step = 0; step < LanePattern::maxSteps; ++step)
    {
        if (a.numSubsteps[step] != b.numSubsteps[step] || a.articulation[step] != b.articulation[step])
            return false;

        for (int j = 0; j < LanePattern::maxSubsteps; ++j)
        {
            const auto& x = a.substeps[step][j];
            const auto& y = b.substeps[step][j];

            if (! nearlyEqual (x.velocity, y.velocity) || ! nearlyEqual (x.feel, y.feel)
                || ! nearlyEqual (x.spread, y.spread) || ! nearlyEqual (x.tune, y.tune))
                return false;
        }
    }

    return true;
}

bool BeatSnapshot::barsMatch (const LanePattern (&patterns)[PatternStore::numBars][PatternStore::numLanes]) const
{
    // patterns is indexed [bar][lane], the same way as bars. The scan stops at the first unequal
    // lane.
    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            if (! lanesMatch (patterns[bar][lane], bars[bar][lane]))
                return false;

    return true;
}
