#include "processor/StepSequencer.h"

#include <algorithm>
#include <cmath>

namespace StepSequencer
{
namespace
{
bool isPositiveFinite (double x) noexcept
{
    return std::isfinite (x) && x > 0.0;
}

/** Positions carry rounding error (a host position converted to samples, a bar that is not a
    whole number of samples): a time this close below a whole sample counts as that sample, so
    the same timeline gives the same onsets wherever the block boundaries fall. */
constexpr double onsetTolerance = 1.0e-6;

/** Swing ticks are counted from a tick this close below a whole tick as from that tick. */
constexpr double tickTolerance = 1.0e-6;

void clearMasks (TriggeredMasks& masks) noexcept
{
    std::fill (std::begin (masks), std::end (masks), uint64_t { 0 });
}

/** Collects the hits with start <= t < limit whose mask bit is clear; a hit's block offset is
    the whole sample of t - origin, origin being the bar position of the block's first sample in
    this pass. Both tests allow for the rounding tolerance, so that consecutive windows still
    meet without a gap or an overlap. */
void collectPass (const Bar& bar, const BarTiming& timing, double start, double limit, double origin,
                  int numSamples, TriggeredMasks& masks, TriggerList& triggers) noexcept
{
    const auto patternLength = timing.patternLength;

    for (int laneIndex = 0; laneIndex < PatternStore::numLanes; ++laneIndex)
    {
        const auto& lane = bar[laneIndex];
        const int numSteps = lane.numSteps;
        const double stepLength = patternLength / numSteps;

        for (int step = 0; step < numSteps; ++step)
        {
            const int numSubsteps = lane.numSubsteps[step];
            const double substepLength = patternLength / numSteps / numSubsteps;

            for (int substep = 0; substep < numSubsteps; ++substep)
            {
                const auto& hit = lane.substeps[step][substep];
                const float velocity = hit.velocity;

                if (! (velocity > 0.0f))
                    continue;

                const auto bit = uint64_t { 1 } << (step * LanePattern::maxSubsteps + substep);

                if ((masks[laneIndex] & bit) != 0)
                    continue;

                const double t = getHitTime (lane, step, substep, stepLength, substepLength, timing);

                if (! (t >= start - onsetTolerance && t < limit - onsetTolerance))
                    continue;

                if (triggers.size() >= triggers.capacity())
                    return;

                SequencerTrigger trigger;
                trigger.sampleOffset = (int) std::clamp (std::floor (t - origin + onsetTolerance), 0.0, numSamples - 1.0);
                trigger.lane = laneIndex;
                trigger.articulation = lane.articulation[step];
                trigger.velocity = (int) (velocity * 127.0f);
                trigger.spread = hit.spread;
                trigger.tune = hit.tune;
                triggers.push_back (trigger);

                masks[laneIndex] |= bit;
            }
        }
    }
}
} // namespace

TriggerList makeTriggerList()
{
    TriggerList list;
    list.reserve (maxTriggersPerBlock);
    return list;
}

double getBeatsPerBar (int numerator, int denominator) noexcept
{
    if (numerator <= 0 || denominator <= 0)
        return 4.0;

    return numerator * 4.0 / denominator;
}

double getBarLength (double beatsPerBar, double sampleRate, double bpm, double playbackSpeed) noexcept
{
    if (! (isPositiveFinite (beatsPerBar) && isPositiveFinite (sampleRate) && isPositiveFinite (bpm)
           && isPositiveFinite (playbackSpeed)))
        return 0.0;

    const auto length = beatsPerBar * (sampleRate * 60.0 / bpm) / playbackSpeed;
    return std::isfinite (length) ? length : 0.0;
}

int getSwingDivisionTicks (int swingDivision) noexcept
{
    switch (swingDivision)
    {
        case 0: return 960;
        case 1: return 480;
        case 3: return 120;
        default: return 240;
    }
}

double getHitTime (const LanePattern& lane, int step, int substep, double stepLength, double substepLength,
                   const BarTiming& timing) noexcept
{
    const auto patternLength = timing.patternLength;
    const float feel = lane.substeps[step][substep].feel;

    auto t = step * stepLength + substep * substepLength - feel * substepLength * 0.25;

    if (! std::isfinite (t))
        return 0.0;

    const float swing = timing.swing;

    if (swing > 0.0f && isPositiveFinite (patternLength))
    {
        const auto ticksPerBar = timing.beatsPerBar * ticksPerQuarterNote;
        const auto tick = t / patternLength * ticksPerBar;

        if (std::isfinite (tick) && std::abs (tick) < 1.0e15)
        {
            const int64_t division = getSwingDivisionTicks (timing.swingDivision);
            const int64_t half = division / 2;
            const int64_t r = ((int64_t) (tick + tickTolerance)) % (2 * division);

            if (r >= half && r < division + half)
            {
                const float weight = r < division ? (float) (r - half) / (float) (division - half)
                                                  : (float) (division + half - r) / (float) half;

                t += (double) swing * (double) weight * (double) division * 0.48 / ticksPerBar * patternLength;
            }
        }
    }

    if (! (t >= 0.0))
        return 0.0;

    return std::min (t, patternLength - 1.0);
}

void collectTriggers (const Bar& bar, const BarTiming& timing, double playPosition, double& lookback,
                      TriggeredMasks& masks, int numSamples, TriggerList& triggers) noexcept
{
    triggers.clear();

    auto start = playPosition;

    // A positive look-back reaches back before the position; a negative one starts the window
    // after it (the host stepped back over samples whose hits have already played).
    if (lookback != 0.0)
    {
        start = std::max (playPosition - lookback, 0.0);
        lookback = 0.0;
    }

    const auto patternLength = timing.patternLength;

    if (numSamples <= 0 || ! std::isfinite (playPosition) || ! std::isfinite (start)
        || ! (isPositiveFinite (patternLength) && patternLength >= 1.0))
        return;

    const auto end = playPosition + numSamples;

    collectPass (bar, timing, start, std::min (end, patternLength), playPosition, numSamples, masks, triggers);

    // Every bar end inside the block starts a new pass through the bar from its first sample;
    // so does a block that ends exactly on the bar end, so the next block finds the new pass
    // begun whether the position then comes from the host or from advancing.
    for (int wrap = 1; wrap <= maxWrapsPerBlock; ++wrap)
    {
        const auto barStart = wrap * patternLength;

        if (! (end >= barStart))
            break;

        clearMasks (masks);
        collectPass (bar, timing, 0.0, std::min (end - barStart, patternLength), playPosition - barStart,
                     numSamples, masks, triggers);
    }
}

double advancePosition (double playPosition, double patternLength, int numSamples, TriggeredMasks& masks) noexcept
{
    const auto end = playPosition + numSamples;

    if (! isPositiveFinite (patternLength) || ! (end >= patternLength))
        return end;

    clearMasks (masks);

    if (! std::isfinite (end))
        return 0.0;

    // The same bar starts as collectTriggers uses, so the next block begins exactly where the
    // last pass of this one ended.
    int wraps = 1;

    while (wraps < maxWrapsPerBlock && end >= (wraps + 1) * patternLength)
        ++wraps;

    const auto position = end - wraps * patternLength;

    if (position >= patternLength)
        return std::fmod (end, patternLength);

    return position;
}

int getCurrentStep (double playPosition, double patternLength, int numSteps) noexcept
{
    if (numSteps <= 0 || ! isPositiveFinite (patternLength) || ! std::isfinite (playPosition))
        return 0;

    const auto step = numSteps * playPosition / patternLength;

    if (! (std::abs (step) < 1.0e9))
        return 0;

    // A bar started by a MIDI note mid-block has a negative position until it reaches it.
    const auto wrapped = (int64_t) step % numSteps;
    return (int) (wrapped < 0 ? wrapped + numSteps : wrapped);
}
} // namespace StepSequencer
