#include "editor/BarMidiExport.h"

#include "platform/Platform.h"
#include "processor/StepSequencer.h"

#include <cmath>

namespace BarMidiExport
{
namespace
{
/** A bar longer than this many ticks would not fit the file's event times. */
constexpr double maxBarTicks = 1 << 26;

/** Swing units in ticks for swing division 0..3 (any other division: 240). */
int swingUnitTicks (int division) noexcept
{
    switch (division)
    {
        case 0: return 960;
        case 1: return 480;
        case 2: return 240;
        case 3: return 120;
        default: return 240;
    }
}

/** The note of the first drum slot of this lane and articulation; the lane's fallback note
    when there is none, it is unassigned, or it is not a MIDI note (a file may hold anything). */
int noteFor (const MidiMapping& mapping, int lane, int articulation) noexcept
{
    for (int slot = 0; slot < MidiMapping::numDrumSlots; ++slot)
    {
        if (mapping.slots[slot].lane != lane || mapping.slots[slot].articulation != articulation)
            continue;

        const int note = mapping.getNote (slot);
        return note >= 0 && note <= 127 ? note : LANE_FALLBACK_NOTES[lane];
    }

    return LANE_FALLBACK_NOTES[lane];
}

bool isLaneMuted (PluginProcessor& processor, int lane)
{
    const auto* mute = processor.parameters.getRawParameterValue ("mute_" + juce::String (lane));
    return mute != nullptr && mute->load() >= 0.5f;
}
} // namespace

juce::String fileNameForBar (int bar)
{
    return "VORN Measure " + juce::String (bar + 1) + ".mid";
}

double getBarTicks (int numerator, int denominator, float playbackSpeed)
{
    const double speed = std::isfinite (playbackSpeed) && playbackSpeed > 0.0f ? (double) playbackSpeed : 1.0;
    const double ticks = StepSequencer::getBeatsPerBar (numerator, denominator) * ticksPerQuarterNote / speed;
    return juce::jlimit (1.0, maxBarTicks, ticks);
}

juce::MidiMessageSequence buildSequence (PluginProcessor& processor, int bar)
{
    const float speed = processor.playbackSpeed.get();
    const double barTicks = getBarTicks (processor.timeSigNumerator.get(), processor.timeSigDenominator.get(), speed);
    const double usableSpeed = std::isfinite (speed) && speed > 0.0f ? (double) speed : 1.0;

    const auto* swingRaw = processor.parameters.getRawParameterValue ("swing");
    const float swing = swingRaw != nullptr ? swingRaw->load() : 0.0f;
    const auto unit = (juce::int64) std::trunc (swingUnitTicks (processor.swingDivision.get()) / usableSpeed);
    const auto half = unit / 2;

    juce::MidiMessageSequence sequence;

    if (PatternStore::isValidBar (bar))
    {
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        {
            if (isLaneMuted (processor, lane))
                continue;

            const auto& pattern = processor.patterns[bar][lane];

            // Counts from a restored state or a loader: never trusted to divide by or index with.
            const int numSteps = juce::jlimit (1, LanePattern::maxSteps, (int) pattern.numSteps.get());
            const double stepTicks = barTicks / numSteps;

            for (int step = 0; step < numSteps; ++step)
            {
                const int numSubsteps = juce::jlimit (1, LanePattern::maxSubsteps, (int) pattern.numSubsteps[step].get());
                const double h = stepTicks / numSubsteps;
                const int note = noteFor (processor.midiMapping, lane, pattern.articulation[step].get());

                for (int j = 0; j < numSubsteps; ++j)
                {
                    const auto& substep = pattern.substeps[step][j];
                    const float velocity = substep.velocity.get();

                    if (! (velocity > 0.0f))
                        continue;

                    double t = j * h + step * stepTicks - substep.feel.get() * h * 0.25;

                    if (swing > 0.0f && unit > 1)
                    {
                        const auto whole = (juce::int64) std::trunc (t);
                        const auto u = whole % (2 * unit);

                        if (half <= u && u < unit + half)
                        {
                            const float ramp = u < unit ? (float) (u - half) / (float) (unit - half)
                                                        : (float) (unit + half - u) / (float) half;
                            t += swing * ramp * (double) unit * 0.48;
                        }
                    }

                    t = t < 0.0 ? 0.0 : juce::jmin (t, barTicks - 1.0);

                    const auto noteVelocity = (juce::uint8) juce::jmin (127, (int) std::trunc (velocity * 127.0f));
                    sequence.addEvent (juce::MidiMessage::noteOn (1, note, noteVelocity), t);
                    sequence.addEvent (juce::MidiMessage::noteOff (1, note, (juce::uint8) 0), t + h * 0.5);
                }
            }
        }
    }

    if (sequence.getNumEvents() == 0)
    {
        sequence.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 0.0);
        sequence.addEvent (juce::MidiMessage::noteOff (1, 60, (juce::uint8) 0), barTicks * 0.25);
    }

    sequence.sort();
    sequence.updateMatchedPairs();
    return sequence;
}

bool writeFile (const juce::MidiMessageSequence& sequence, const juce::File& target)
{
    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);
    file.addTrack (sequence);

    // A fresh file beside the target, moved over it in one rename: an old export that cannot be
    // removed is never appended to, and a reader never sees half a file.
    juce::TemporaryFile fresh (target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream stream (fresh.getFile(), 16384);

        if (! stream.openedOk() || ! stream.setPosition (0) || ! file.writeTo (stream, 0))
            return false;

        stream.flush();

        if (stream.getStatus().failed())
            return false;
    }

    // One attempt: the framework's own overwrite sleeps and retries on the message thread.
    return Platform::replaceFile (fresh.getFile(), target) && target.existsAsFile();
}
} // namespace BarMidiExport
