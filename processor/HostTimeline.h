#pragma once

#include "processor/HostTempoMap.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The host's position at the start of every audio block, from a play head that may report it
    only now and then, or without a quarter-note position.

    Some wrappers hand on the host's position only in the blocks in which the host sent one (the
    LV2 wrapper: a host sends a time position when its transport starts, stops, relocates or
    changes tempo, and nothing in between) and fill the quarter-note position only from a field
    many hosts leave out. A block without a report takes the host's last report moved on by the
    samples played since, while that report says the host plays or records. The musical position
    moves on block by block at the tempo each block played with, so tempo steps and ramps add up
    as in the host's own tempo map.

    A report without a quarter-note position that continues the transport (it comes at the frame
    the timeline reached, give or take a block) keeps the position reached and only brings a new
    tempo. A report at another frame (the transport started or relocated there) is placed from the
    tempo map learned so far (`HostTempoMap`) where that knows the host's tempo there, and
    otherwise from its frame as if its tempo had held since the host's frame 0, which lies off the
    host's beat grid after an earlier tempo change the timeline never went through. The last bar
    start comes from the host's bar count and time signature when these agree with the position.
    A report that has a quarter-note position is passed on unchanged in the block it arrives for,
    so hosts that report every block are followed exactly as they report.

    A plain value: the audio thread owns it (`next`); `reset` is for when it does not run.
    Nothing here allocates or locks.
*/
class HostTimeline
{
public:
    using PositionInfo = juce::AudioPlayHead::PositionInfo;

    /** Forgets the host's last report and the tempo map learned. */
    void reset() noexcept;

    /** The host's position at the start of a block of `numSamples`, given what the play head
        reported for it (nothing when it reported nothing). Empty until the host has reported. */
    juce::Optional<PositionInfo> next (const juce::Optional<PositionInfo>& reported, int numSamples,
                                       double sampleRate, double fallbackBpm) noexcept;

private:
    /** Finds the quarter notes of a new report's own time. */
    void place (const PositionInfo& report, int numSamples, double sampleRate, double bpm) noexcept;

    juce::Optional<PositionInfo> lastReport;
    int64_t samplesSinceReport = 0;
    int previousBlockSamples = 0;
    double previousBlockBpm = 0.0;

    // Where the timeline is, in quarter notes, at the start of the current block, and where it was
    // at the last report's own time; `placed` is false while the reports give no way to tell.
    bool placed = false;
    bool placedFromFrames = false;
    double quarters = 0.0;
    double reportQuarters = 0.0;

    HostTempoMap tempoMap;
};
