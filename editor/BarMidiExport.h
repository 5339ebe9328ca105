#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** The shown bar of the pattern as a Standard MIDI File for dragging out of the editor: the
    notes of every unmuted lane with feel and swing as the sequencer plays them, at 960 ticks per
    quarter note, as one format-0 track. Plain functions; message thread (the pattern is read
    without locks, as the sequencer reads it). */
namespace BarMidiExport
{
constexpr int ticksPerQuarterNote = 960;

/** The note written for a lane whose hit the MIDI mapping gives no usable note, lane 0..9. */
inline constexpr int LANE_FALLBACK_NOTES[10] = { 36, 38, 42, 45, 47, 51, 49, 52, 53, 55 };

/** "VORN Measure <bar + 1>.mid". */
juce::String fileNameForBar (int bar);

/** The length of one bar in ticks at the time signature and playback speed (a bar at double
    speed is half as many ticks); a signature that is not positive counts as 4/4. */
double getBarTicks (int numerator, int denominator, float playbackSpeed);

/** Note-on and note-off pairs of the bar, sorted by time and matched; a bar outside 0..7 or
    without a sounding hit gives one quiet note 60 over the bar's first quarter, so the file
    is never empty. */
juce::MidiMessageSequence buildSequence (PluginProcessor& processor, int bar);

/** The sequence as a format-0 file at 960 ticks per quarter note, written to a fresh file in
    the target's folder and then moved over the target in one attempt, so the target is either
    the whole new file or left as it was. False when anything failed, at once (nothing is left
    behind then). */
bool writeFile (const juce::MidiMessageSequence& sequence, const juce::File& target);
} // namespace BarMidiExport
