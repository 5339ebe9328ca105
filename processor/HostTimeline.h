#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

/** The host's position at the start of every audio block, from a play head that may report it
    only now and then, or without a quarter-note position.

    Some wrappers hand on the host's position only in the blocks in which the host sent one (the
    LV2 wrapper: a host sends a time position when its transport starts, stops, relocates or
    changes tempo, and nothing in between) and fill the quarter-note position only from a field
    many hosts leave out. A block without a report takes the host's last report moved on by the
    samples played since, while that report says the host plays or records; a report without a
    quarter-note position gets one from the host's time in samples and its tempo (a tempo of the
    caller's when the host gives none), with the last bar start from its bar count and time
    signature when these agree with it. A report that has a quarter-note position is passed on
    unchanged in the block it arrives for, so hosts that report every block are followed exactly
    as they report.

    The derived position assumes one tempo since the start of the host's timeline: after a tempo
    change earlier in the song it lies off the host's own beat grid.

    A plain value: the audio thread owns it (`next`); `reset` is for when it does not run.
    Nothing here allocates or locks.
*/
class HostTimeline
{
public:
    using PositionInfo = juce::AudioPlayHead::PositionInfo;

    /** Forgets the host's last report. */
    void reset() noexcept;

    /** The host's position at the start of a block of `numSamples`, given what the play head
        reported for it (nothing when it reported nothing). Empty until the host has reported. */
    juce::Optional<PositionInfo> next (const juce::Optional<PositionInfo>& reported, int numSamples,
                                       double sampleRate, double fallbackBpm) noexcept;

private:
    juce::Optional<PositionInfo> lastReport;
    int64_t samplesSinceReport = 0;
    int previousBlockSamples = 0;
};
