#pragma once

#include "processor/PatternStore.h"

#include <cstdint>
#include <vector>

/** One hit due in the current block, in the order the trigger stage takes it. */
struct SequencerTrigger
{
    int32_t sampleOffset = 0; ///< sample index inside the block
    int32_t lane = 0;
    int32_t articulation = 0;
    int32_t velocity = 0;     ///< 0..127: the substep velocity times 127, truncated
    float spread = 0.0f;
    float tune = 0.0f;
};

/** What the hit times of the playing bar depend on besides the pattern. */
struct BarTiming
{
    double patternLength = 0.0; ///< samples per bar
    double beatsPerBar = 4.0;   ///< quarter notes per bar
    float swing = 0.0f;         ///< 0..1; 0 when the processor has no swing parameter
    int swingDivision = 2;      ///< 0..3: 1/4, 1/8, 1/16, 1/32
};

/** The step sequencer's timing: where each substep of a bar falls in samples (feel and
    swing), which hits fall inside an audio block, and how the play position moves on.

    Plain functions of the pattern and the timing so they can be tested and measured without
    a processor; the processor keeps the state (position, masks, look-back) and calls them on
    the audio thread. Nothing here allocates or locks.
*/
namespace StepSequencer
{
constexpr int ticksPerQuarterNote = 960;

/** A block may cross the bar end this many times at most (a bar of a 1/16 time signature at
    a fast tempo and double speed is shorter than a block); hits beyond are dropped. */
constexpr int maxWrapsPerBlock = 256;

/** The capacity reserved for one block's triggers; collection never grows the list. */
constexpr int maxTriggersPerBlock = 4096;

using TriggerList = std::vector<SequencerTrigger>;
using TriggeredMasks = uint64_t[PatternStore::numLanes];
using Bar = LanePattern[PatternStore::numLanes];

/** A trigger list with the capacity collectTriggers may fill. */
TriggerList makeTriggerList();

/** The bar length in quarter notes: numerator * 4 / denominator (4/4 for a signature that is
    not positive). */
double getBeatsPerBar (int numerator, int denominator) noexcept;

/** Samples per bar: beatsPerBar * (sampleRate * 60 / bpm) / playbackSpeed; 0 (no tempo yet)
    when any input is not a positive finite number. */
double getBarLength (double beatsPerBar, double sampleRate, double bpm, double playbackSpeed) noexcept;

/** Ticks of the swing division: 960, 480, 240 or 120 for 1/4, 1/8, 1/16 and 1/32 (any other
    index counts as 1/16). */
int getSwingDivisionTicks (int swingDivision) noexcept;

/** The hit of one substep, in samples from the bar start: its grid place pushed by the feel
    (up to a quarter of a substep, positive earlier) and delayed by the swing, then limited to
    0 .. patternLength - 1. */
double getHitTime (const LanePattern& lane, int step, int substep, double stepLength, double substepLength,
                   const BarTiming& timing) noexcept;

/** Fills `triggers` (cleared first; never grown beyond its capacity) with the hits of `bar`
    that fall in the block [playPosition, playPosition + numSamples), in lane, step, substep
    order per pass through the bar. A pending look-back moves the block start (backwards when
    positive, not before the bar start; forwards when negative) and is consumed. A position at
    or past the bar end belongs to the next pass. Each time the block reaches the bar end the
    masks are cleared and the next pass collects from the bar start. Every hit's offset is the
    block sample where its time falls (truncated, counting a time a millionth of a sample below
    a whole sample as that sample), whichever pass collects it. */
void collectTriggers (const Bar& bar, const BarTiming& timing, double playPosition, double& lookback,
                      TriggeredMasks& masks, int numSamples, TriggerList& triggers) noexcept;

/** The position after a block: moved by numSamples and wrapped at the bar end as often as the
    block crosses it, clearing the masks when it wraps. */
double advancePosition (double playPosition, double patternLength, int numSamples, TriggeredMasks& masks) noexcept;

/** The step under the position, 0..numSteps - 1 (for the editor's play-head). */
int getCurrentStep (double playPosition, double patternLength, int numSteps) noexcept;
} // namespace StepSequencer

/** Playback speed: 0.5, 1 or 2; any other value snaps to the nearest, not-a-number to 1. */
struct PlaybackSpeedLimits
{
    static constexpr float defaultValue = 1.0f;

    static float limit (float v) noexcept
    {
        if (v != v)
            return 1.0f;
        return v < 0.75f ? 0.5f : (v < 1.5f ? 1.0f : 2.0f);
    }
};

/** Swing division index 0..3 (1/4, 1/8, 1/16, 1/32), default 1/16. */
using SwingDivisionLimits = IntFieldLimits<0, 3, 2>;
