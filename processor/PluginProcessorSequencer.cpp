/*
 * Bundles the processor's pattern length, beats per bar, swing division and limited swing
 * parameter into a BarTiming for every StepSequencer call that needs it. Hit times, trigger
 * collection and the current step all use the bar in playingBar, and each falls back when that bar
 * is invalid: a hit time of 0, or no pending triggers and zero lookback.
 */
#include "processor/PluginProcessor.h"

// The processor's step-sequencer calls: the timing state lives in the processor, the timing
// itself in StepSequencer. Audio thread.

double PluginProcessor::getBeatsPerBar() const
{
    return StepSequencer::getBeatsPerBar (timeSigNumerator, timeSigDenominator);
}

double PluginProcessor::ppqSinceBarStart (double ppq) const
{
    // Without a valid bar start, the position is taken as already relative to the bar.
    return barStartPpqValid ? ppq - barStartPpq : ppq;
}

double PluginProcessor::getPatternLengthFor (double bpm) const
{
    return StepSequencer::getBarLength (getBeatsPerBar(), sampleRate, bpm, playbackSpeed);
}

BarTiming PluginProcessor::getBarTiming() const
{
    BarTiming timing;
    timing.patternLength = patternLength;
    timing.beatsPerBar = getBeatsPerBar();
    timing.swingDivision = swingDivision;

    const auto swing = readParameter (swingParameter, 0.0f);
    // The same 0..1 limit as setSwing, with NaN giving 0.
    timing.swing = swing > 0.0f ? juce::jmin (swing, 1.0f) : 0.0f;

    return timing;
}

double PluginProcessor::getHitTime (int lane, int step, int substep, double stepLength, double substepLength) const
{
    if (! PatternStore::isValidBar (playingBar) || ! PatternStore::isValidLane (lane)
        || ! PatternStore::isValidStep (step, substep))
        return 0.0;

    return StepSequencer::getHitTime (patterns[playingBar][lane], step, substep, stepLength, substepLength,
                                      getBarTiming());
}

void PluginProcessor::collectTriggers (int numSamples)
{
    // Read once so that the check and the indexing below use the same bar.
    const int bar = playingBar;

    if (! PatternStore::isValidBar (bar))
    {
        pendingTriggers.clear();
        lookback = 0.0;
        return;
    }

    StepSequencer::collectTriggers (patterns[bar], getBarTiming(), playPosition, lookback, triggeredMasks,
                                    numSamples, pendingTriggers);
}

void PluginProcessor::advancePlayhead (int numSamples)
{
    // A held position stays put, but the current step is still recomputed from it.
    if (! holdPosition)
        playPosition = StepSequencer::advancePosition (playPosition, patternLength, numSamples, triggeredMasks);

    const int bar = playingBar;

    // The step is counted from lane 0's step count, and only when there is a positive pattern
    // length and a valid bar.
    if (patternLength > 0.0 && PatternStore::isValidBar (bar))
        currentStep = StepSequencer::getCurrentStep (playPosition, patternLength, patterns[bar][0].numSteps);
}
