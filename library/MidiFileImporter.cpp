#include "library/MidiFileImporter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace
{
struct Hit
{
    int32_t lane;
    int32_t articulation;
    double position; ///< fraction of the bar, 0 <= position < 1
    float velocity;
};

struct DrumTarget
{
    int lane = -1;
    int articulation = -1;
};

constexpr int numMidiNotes = 128;

/** MIDI note -> drum, from the drum slots in slot order; the lowest slot holding a note wins. */
std::array<DrumTarget, numMidiNotes> makeNoteMap (const MidiMapping& mapping)
{
    std::array<DrumTarget, numMidiNotes> map {};

    for (int i = 0; i < MidiMapping::numDrumSlots; ++i)
    {
        const auto& slot = mapping.slots[i];
        const auto note = slot.note.load();

        if (note >= 0 && note < numMidiNotes && map[(size_t) note].lane < 0)
            map[(size_t) note] = { slot.lane, slot.articulation };
    }

    return map;
}

std::vector<Hit> collectHits (const juce::MidiFile& file, const std::array<DrumTarget, numMidiNotes>& noteMap,
                              double barLengthTicks)
{
    std::vector<Hit> hits;

    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        for (const auto* event : *file.getTrack (t))
        {
            const auto& message = event->message;

            // A note-on of any channel with a velocity; a truncated message reads as velocity 0.
            if (message.getRawDataSize() < 3 || ! message.isNoteOn())
                continue;

            // Data bytes of a hostile file may have the top bit set: such a "note" is no note.
            const auto note = message.getNoteNumber();

            if (note < 0 || note >= numMidiNotes)
                continue;

            const auto target = noteMap[(size_t) note];
            const auto tick = message.getTimeStamp();

            if (target.lane < 0 || ! (tick >= 0.0 && tick < barLengthTicks))
                continue;

            hits.push_back ({ target.lane, target.articulation, tick / barLengthTicks, message.getFloatVelocity() });
        }
    }

    return hits;
}

/** Walks the file's track chunks the way juce::MidiFile reads them and tells whether any event
    starts with 0xF7 (an escaped sysex packet, which the framework's reader cannot take apart:
    it asserts and reads the packet's bytes as further events). Anything else that is wrong is
    left for the reader to refuse. */
bool hasEscapedEvents (const juce::uint8* data, size_t size)
{
    auto readWord = [&] (int bytes, juce::uint32& value)
    {
        if (size < (size_t) bytes)
            return false;

        value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | data[i];

        data += bytes;
        size -= (size_t) bytes;
        return true;
    };

    const auto tag = [] (const char* text) { return juce::ByteOrder::bigEndianInt (text); };
    juce::uint32 word = 0, numTracks = 0, unused = 0;

    if (! readWord (4, word))
        return false;

    // The reader also finds the header among the first words of a RIFF file.
    if (word == tag ("RIFF"))
        for (int i = 0; i < 8 && word != tag ("MThd"); ++i)
            if (! readWord (4, word))
                return false;

    if (word != tag ("MThd") || ! readWord (4, unused) || ! readWord (2, unused) || ! readWord (2, numTracks)
        || ! readWord (2, unused))
        return false;

    for (int track = 0; track < (short) numTracks; ++track)
    {
        juce::uint32 chunkType = 0, chunkSize = 0;

        if (! readWord (4, chunkType) || ! readWord (4, chunkSize) || size < chunkSize)
            return false;

        if (chunkType == tag ("MTrk"))
        {
            auto* event = data;
            auto remaining = (int) chunkSize;
            juce::uint8 lastStatus = 0;

            while (remaining > 0)
            {
                const auto delay = juce::MidiMessage::readVariableLengthValue (event, remaining);

                if (! delay.isValid())
                    break;

                event += delay.bytesUsed;
                remaining -= delay.bytesUsed;

                if (remaining <= 0)
                    break;

                if (*event == 0xf7)
                    return true;

                int used = 0;
                const juce::MidiMessage message (event, remaining, used, lastStatus, 0.0);

                if (used <= 0)
                    break;

                event += used;
                remaining -= used;

                if ((message.getRawData()[0] & 0xf0) != 0xf0)
                    lastStatus = message.getRawData()[0];
            }
        }

        data += chunkSize;
        size -= chunkSize;
    }

    return false;
}

double gridError (const std::vector<const Hit*>& hits, int grid)
{
    double sum = 0.0;

    for (const auto* hit : hits)
    {
        const auto x = grid * hit->position;
        const auto error = std::abs (x - std::round (x));

        if (error > MidiFileImporter::onGridTolerance)
            sum += error;
    }

    return sum;
}

/** A finer grid must fit clearly better (by 10 %), a coarser one is taken unless it fits
    clearly worse (by more than 10 %). */
int chooseGrid (const std::vector<const Hit*>& hits)
{
    int best = MidiFileImporter::startGrid;
    double bestError = gridError (hits, best);

    for (const auto grid : MidiFileImporter::gridCandidates)
    {
        const auto error = gridError (hits, grid);

        if (error < 0.9 * bestError || (grid < best && error <= 1.1 * bestError))
        {
            best = grid;
            bestError = error;
        }
    }

    return best;
}

void fillLane (LanePattern& lane, const std::vector<const Hit*>& hits)
{
    const int grid = chooseGrid (hits);
    lane.numSteps = grid;

    std::array<std::array<const Hit*, LanePattern::maxSubsteps>, LanePattern::maxSteps> placed {};
    std::array<int, LanePattern::maxSteps> counts {};

    for (const auto* hit : hits)
    {
        const auto step = juce::jlimit (0, grid - 1, (int) std::round (grid * hit->position));
        auto& count = counts[(size_t) step];

        if (count >= LanePattern::maxSubsteps)
            continue;

        lane.substeps[step][count].velocity = juce::jlimit (0.01f, 1.0f, hit->velocity);
        lane.articulation[step] = hit->articulation;
        placed[(size_t) step][(size_t) count] = hit;
        ++count;
    }

    for (int step = 0; step < grid; ++step)
    {
        const int count = counts[(size_t) step];
        lane.numSubsteps[step] = juce::jmax (1, count);

        for (int n = 0; n < count; ++n)
        {
            // Where the substep's grid point lies, minus where the hit was, in quarters of a
            // substep: a late hit gets a negative feel, an early one a positive feel.
            const double gridPoint = (double) step / grid + (double) n / (grid * count);
            const auto feel = (float) juce::jlimit (-1.0, 1.0, (gridPoint - placed[(size_t) step][(size_t) n]->position)
                                                                   * 4.0 * grid * count);

            if (std::abs (feel) > MidiFileImporter::feelThreshold)
                lane.substeps[step][n].feel = feel;
        }
    }
}
} // namespace

bool MidiFileImporter::convert (const void* data, size_t size, const MidiMapping& mapping, const Metre& metre, Bar& bar)
{
    if (data == nullptr || size == 0 || metre.numerator <= 0 || metre.denominator <= 0)
        return false;

    if (hasEscapedEvents (static_cast<const juce::uint8*> (data), size))
        return false;

    juce::MemoryInputStream stream (data, size, false);
    juce::MidiFile file;

    // Only note-ons are read: pairing note-offs would cost time quadratic in the notes of a
    // track, which a hostile file could make millions.
    if (! file.readFrom (stream, false))
        return false;

    const auto ticksPerQuarter = (int) file.getTimeFormat();

    if (ticksPerQuarter <= 0)
        return false;

    const auto barLengthTicks = 4.0 / metre.denominator * metre.numerator * ticksPerQuarter / metre.playbackSpeed;

    if (! std::isfinite (barLengthTicks) || barLengthTicks <= 0.0)
        return false;

    auto hits = collectHits (file, makeNoteMap (mapping), barLengthTicks);

    if (hits.empty())
        return false;

    std::sort (hits.begin(), hits.end(), [] (const Hit& a, const Hit& b) { return a.position < b.position; });

    std::vector<const Hit*> laneHits[PatternStore::numLanes];

    for (const auto& hit : hits)
        if (PatternStore::isValidLane (hit.lane))
            laneHits[hit.lane].push_back (&hit);

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        bar.lanes[lane].clear (LANE_DEFAULT_ARTICULATION[lane]);
        bar.hasHits[lane] = ! laneHits[lane].empty();

        if (bar.hasHits[lane])
            fillLane (bar.lanes[lane], laneHits[lane]);
    }

    return true;
}
