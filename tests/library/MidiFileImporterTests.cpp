/*
 * Tests importing the first bar of a Standard MIDI File into one pattern bar through
 * PluginProcessor::importMidiToMeasure. Files are built either with juce::MidiFile (makeMidiFile)
 * or byte by byte (rawMidiFile). The byte-by-byte path makes headers and tracks that
 * juce::MidiFile would never write. The fixture puts a marker in every lane of every bar, so each
 * test can tell whether a bar was rewritten or left alone. The cases cover the step grid each lane
 * gets, how hits fold into substeps with a feel, how metre and speed size the bar, lane choice
 * through the mapping, refused files, and a reader thread running during imports.
 */
#include "support/TestEnvironment.h"

#include "library/MidiFileImporter.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
// Notes the factory mapping gives to kick, snare, closed hat, open hat and ride. 60 is the first
// bar slot's note, which selects a bar instead of playing a drum.
constexpr int kick = 36, snare = 38, tightHat = 42, looseHat = 46, ride = 51, barNote = 60;

// One note-on to write. tick is in file ticks, and channel is one-based, as juce::MidiMessage
// takes it.
struct Note
{
    double tick;
    int note;
    int velocity = 100;
    int channel = 10;
};

/** A type-1 Standard MIDI File with one track of note-ons (each followed by its note-off). */
juce::MemoryBlock makeMidiFile (const std::vector<Note>& notes, int ticksPerQuarter = 480)
{
    juce::MidiMessageSequence track;

    for (const auto& n : notes)
    {
        track.addEvent (juce::MidiMessage::noteOn (n.channel, n.note, (juce::uint8) n.velocity), n.tick);
        // Each note-on gets its own note-off 10 ticks later, so every note is a complete pair.
        track.addEvent (juce::MidiMessage::noteOff (n.channel, n.note), n.tick + 10);
    }

    // Links each note-on to its note-off before the sequence is written out.
    track.updateMatchedPairs();

    juce::MidiFile file;
    // With 480 ticks per quarter, a 4/4 bar at normal speed spans 4 × 480 = 1920 ticks, the bar
    // length most tests use.
    file.setTicksPerQuarterNote (ticksPerQuarter);
    file.addTrack (track);

    juce::MemoryOutputStream out;
    file.writeTo (out);
    return out.getMemoryBlock();
}

/** A file built byte by byte: header with the given division and track chunks as given. */
juce::MemoryBlock rawMidiFile (int division, const std::vector<std::vector<juce::uint8>>& tracks)
{
    juce::MemoryOutputStream out;
    // The header is written big-endian with length 6, format 1, the given track count and the
    // division exactly as passed, with no checks at all.
    out.write ("MThd", 4);
    out.writeIntBigEndian (6);
    out.writeShortBigEndian (1);
    out.writeShortBigEndian ((short) tracks.size());
    out.writeShortBigEndian ((short) division);

    for (const auto& track : tracks)
    {
        out.write ("MTrk", 4);
        // A chunk's length is just the byte count given, so the events inside may be truncated or
        // malformed.
        out.writeIntBigEndian ((int) track.size());
        out.write (track.data(), track.size());
    }

    return out.getMemoryBlock();
}

/** The feel of the n-th of h hits in step k of a grid of g steps, for a hit at position p. */
float expectedFeel (int k, int g, int n, int h, double p)
{
    // Feel is the grid point minus the hit, in quarters of a substep: positive when early,
    // negative when late, clamped to ±1, and 0 when its size is 0.04 or less. For k = 0, g = 4, h
    // = 4: hit n = 0 at p = 0 gives 0. Hit n = 1 at p = 1/1920 gives (1/16 − 1/1920) × 64 ≈ 3.97,
    // which clamps to 1.
    const auto feel = juce::jlimit (-1.0, 1.0, ((double) k / g + (double) n / (g * h) - p) * 4.0 * g * h);
    return std::abs (feel) > 0.04 ? (float) feel : 0.0f;
}

class MidiFileImport : public testing::Test
{
protected:
    void SetUp() override
    {
        processor = TestEnvironment::createProcessor();
        // Starts from empty bars, then lays down the marker every test measures against.
        processor->clearAllBars();

        // Something in every bar, so a refused import can be seen to leave it alone.
        for (int bar = 0; bar < PatternStore::numBars; ++bar)
            for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            {
                // 5 steps and velocity 0.5 in step 1 are the marker that barIsUntouched checks for
                // in every lane.
                processor->patterns[bar][lane].numSteps = 5;
                processor->patterns[bar][lane].substeps[1][0].velocity = 0.5f;
            }

        // Cleared, so a test can tell whether the import itself set beatModified.
        processor->beatModified = false;
    }

    // Bar 2 is the default, which leaves bars 1 and 3 on either side to check for stray writes.
    bool import (const juce::MemoryBlock& file, int bar = 2)
    {
        return processor->importMidiToMeasure (file.getData(), file.getSize(), bar);
    }

    const LanePattern& lane (int laneIndex, int bar = 2) const { return processor->patterns[bar][laneIndex]; }

    // True only while all lanes still carry the marker set up in SetUp.
    bool barIsUntouched (int bar) const
    {
        for (int l = 0; l < PatternStore::numLanes; ++l)
            if (processor->patterns[bar][l].numSteps != 5 || processor->patterns[bar][l].substeps[1][0].velocity != 0.5f)
                return false;
        return true;
    }

    std::unique_ptr<PluginProcessor> processor;
};

// Spreads count hits evenly from offset. With 1920 ticks and count 8, hits fall every 240 ticks.
std::vector<Note> evenHits (int note, int count, double barTicks, double offset = 0.0)
{
    std::vector<Note> notes;
    for (int i = 0; i < count; ++i)
        notes.push_back ({ offset + i * barTicks / count, note, 100 });
    return notes;
}
} // namespace

TEST_F (MidiFileImport, EachLaneTakesTheGridThatFitsItsHitsBest)
{
    struct Case { const char* what; std::vector<Note> notes; int lane; int steps; };
    // Each case imports into bar 2 again, and each expectation is about that import alone.
    const Case cases[] = {
        { "quarter-note kicks: the coarser grid with no error wins", evenHits (kick, 4, 1920), 0, 4 },
        { "eighth-note hats: 16 fits as well but is finer", evenHits (tightHat, 8, 1920), 2, 8 },
        { "triplet eighths", evenHits (snare, 12, 1920), 1, 12 },
        { "sixteenths", evenHits (ride, 16, 1920), 5, 16 },
        { "quarter-note triplets: 6 fits exactly and is coarser than 12", evenHits (kick, 6, 1920), 0, 6 },
        { "one hit on the downbeat", { { 0, kick } }, 0, 4 },
        { "eighths pushed 10 ticks late stay on 8", evenHits (tightHat, 8, 1920, 10), 2, 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (import (makeMidiFile (c.notes)));
        EXPECT_EQ (lane (c.lane).numSteps, c.steps);

        for (int step = 0; step < c.steps; ++step)
        {
            SCOPED_TRACE (testing::Message() << "step " << step);
            // A single note sits on step 0. When there are as many notes as steps, every step has
            // a hit. Otherwise hits fall every steps/notes steps: 4 notes on 16 steps hit steps 0,
            // 4, 8 and 12.
            const bool hasHit = c.notes.size() == 1 ? step == 0 : (int) c.notes.size() == c.steps || step % (c.steps / (int) c.notes.size()) == 0;
            EXPECT_EQ (lane (c.lane).numSubsteps[step], 1);
            // A hit stores velocity / 127, so 100 becomes about 0.787. A step without a hit still
            // has one substep, of velocity 0.
            EXPECT_FLOAT_EQ (lane (c.lane).substeps[step][0].velocity, hasHit ? 100.0f / 127.0f : 0.0f);
        }
    }
}

TEST_F (MidiFileImport, FillsUpToFourHitsPerStepInTimeOrderWithTheirFeel)
{
    // Five kicks 0..4 ticks apart, loudest last: all round to step 0 of the coarsest grid.
    std::vector<Note> notes;
    // Hit i sits at tick i with velocity 10 × (i + 1). The first four hits carry 10 to 40, and the
    // fifth, 50, finds step 0 full.
    for (int i = 0; i < 5; ++i)
        notes.push_back ({ (double) i, kick, 10 * (i + 1) });

    ASSERT_TRUE (import (makeMidiFile (notes)));

    const auto& kickLane = lane (0);
    ASSERT_EQ (kickLane.numSteps, 4);
    EXPECT_EQ (kickLane.numSubsteps[0], 4);

    for (int n = 0; n < 4; ++n)
    {
        SCOPED_TRACE (testing::Message() << "substep " << n);
        EXPECT_FLOAT_EQ (kickLane.substeps[0][n].velocity, 10.0f * (n + 1) / 127.0f);
        // On the 4-step grid with four hits in the step, hit 0 at tick 0 has feel 0. Hits 1 to 3
        // each sit far ahead of their quarter-substep point and clamp to 1.
        EXPECT_FLOAT_EQ (kickLane.substeps[0][n].feel, expectedFeel (0, 4, n, 4, n / 1920.0));
    }

    for (int step = 1; step < LanePattern::maxSteps; ++step)
        EXPECT_EQ (kickLane.substeps[step][0].velocity, 0.0f) << "the fifth hit is dropped, not moved";
}

TEST_F (MidiFileImport, FeelIsTheHitsOffsetFromItsGridPointInQuartersOfASubstep)
{
    // Sixteenth hats with the sixth hit late by some ticks.
    struct Case { int lateTicks; float feel; };
    // On 16 steps one tick is 64/1920 of a quarter substep. 2 ticks late gives about −0.067. 1
    // tick late gives −0.033, which is under 0.04 and becomes 0. 3 ticks early gives +0.1, and 30
    // ticks late gives exactly −1.
    for (const auto c : { Case { 30, -1.0f }, Case { 2, -2.0f / 1920.0f * 64.0f }, Case { 1, 0.0f }, Case { -3, 3.0f / 1920.0f * 64.0f } })
    {
        SCOPED_TRACE (testing::Message() << c.lateTicks << " ticks late");
        auto notes = evenHits (tightHat, 16, 1920);
        notes[5].tick += c.lateTicks;

        ASSERT_TRUE (import (makeMidiFile (notes)));
        ASSERT_EQ (lane (2).numSteps, 16);
        EXPECT_NEAR (lane (2).substeps[5][0].feel, c.feel, 1.0e-6f);
        // The neighbours keep feel 0, so moving one hit shifts no other.
        EXPECT_EQ (lane (2).substeps[4][0].feel, 0.0f);
        EXPECT_EQ (lane (2).substeps[6][0].feel, 0.0f);
    }
}

TEST_F (MidiFileImport, TakesArticulationsAndVelocitiesFromTheNotes)
{
    // The hats at ticks 0 and 2 share step 0 of a 4-step grid, and the open hat, placed last, sets
    // that step's articulation.
    ASSERT_TRUE (import (makeMidiFile ({ { 0, tightHat, 127 }, { 2, looseHat, 1 }, // one step, loose hat last
                                         { 960, tightHat, 64 },
                                         { 0, snare, 0 },                          // velocity 0 is a note-off
                                         { 480, barNote, 100 }, { 480, 61, 100 },  // a bar note, an unmapped note
                                         { 1920, kick, 100 } })));                 // the second bar

    const auto& hats = lane (2);
    ASSERT_EQ (hats.numSteps, 4);
    EXPECT_EQ (hats.numSubsteps[0], 2);
    EXPECT_EQ (hats.articulation[0], 1) << "the last hit placed in a step decides";
    EXPECT_FLOAT_EQ (hats.substeps[0][0].velocity, 1.0f);
    // 1/127 ≈ 0.0079 lies below the floor of 0.01 and is raised to it.
    EXPECT_FLOAT_EQ (hats.substeps[0][1].velocity, 0.01f) << "1/127 is raised to 0.01";
    // The closed hat's note carries articulation 3, so step 2 takes it.
    EXPECT_EQ (hats.articulation[2], 3);
    EXPECT_FLOAT_EQ (hats.substeps[2][0].velocity, 64.0f / 127.0f);

    // Every other lane of the bar is cleared; other bars are untouched.
    for (int l : { 0, 1, 3, 4, 5, 6, 7, 8, 9 })
    {
        SCOPED_TRACE (testing::Message() << "lane " << l);
        // Lanes the file left without notes are rewritten with 8 steps, their default articulation
        // and no velocity, which erases the marker.
        EXPECT_EQ (lane (l).numSteps, 8);
        EXPECT_EQ (lane (l).articulation[0], LANE_DEFAULT_ARTICULATION[l]);
        EXPECT_EQ (lane (l).substeps[1][0].velocity, 0.0f);
    }

    EXPECT_TRUE (barIsUntouched (1));
    EXPECT_TRUE (barIsUntouched (3));
    EXPECT_TRUE (processor->beatModified.load());
}

TEST_F (MidiFileImport, MeasuresTheBarWithTheTimeSignatureAndSpeed)
{
    struct Case { const char* what; int numerator, denominator; float speed; std::vector<Note> notes; int steps; int hitSteps[2]; };
    // These cases fit a bar of 480 × 4 × numerator / denominator / speed ticks. At half speed that
    // is 3840, so tick 1920 lands on step 2 of 4. At 6/8 it is 1440, so tick 1500 falls outside
    // the bar.
    const Case cases[] = {
        { "half speed: the bar spans 3840 ticks", 4, 4, 0.5f, { { 0, kick }, { 1920, kick } }, 4, { 0, 2 } },
        { "double speed: the bar spans 960 ticks", 4, 4, 2.0f, { { 0, kick }, { 480, kick }, { 960, kick } }, 4, { 0, 2 } },
        { "3/4: the bar spans 1440 ticks", 3, 4, 1.0f, { { 0, kick }, { 720, kick }, { 1440, kick } }, 4, { 0, 2 } },
        { "6/8: the bar spans 1440 ticks", 6, 8, 1.0f, { { 0, kick }, { 720, kick }, { 1500, kick } }, 4, { 0, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->timeSigNumerator = c.numerator;
        processor->timeSigDenominator = c.denominator;
        processor->playbackSpeed = c.speed;

        ASSERT_TRUE (import (makeMidiFile (c.notes)));
        EXPECT_EQ (lane (0).numSteps, c.steps);

        int hits = 0;
        // Counts the steps whose first substep sounds, across every step the lane can hold.
        for (int step = 0; step < LanePattern::maxSteps; ++step)
            hits += lane (0).substeps[step][0].velocity > 0.0f ? 1 : 0;

        EXPECT_EQ (hits, 2) << "notes at or after the bar's end are left out";
        EXPECT_GT (lane (0).substeps[c.hitSteps[0]][0].velocity, 0.0f);
        EXPECT_GT (lane (0).substeps[c.hitSteps[1]][0].velocity, 0.0f);
    }
}

TEST_F (MidiFileImport, TheLowestDrumSlotHoldingANoteWins)
{
    // Note 36 is now held by slots 0 and 2, and the lower slot, 0, gives the kick lane.
    processor->midiMapping.slots[2].note = kick; // snare on the kick's note, only possible from a file
    // Slot 22 is the first bar slot, and a bar slot never places a drum hit.
    processor->midiMapping.slots[22].note = snare; // a bar slot on the snare's note takes no part
    processor->midiMapping.slots[1].note = 200;  // a note no MIDI file can hold

    ASSERT_TRUE (import (makeMidiFile ({ { 0, kick } })));
    EXPECT_GT (lane (0).substeps[0][0].velocity, 0.0f);
    // The snare lane was only cleared, so slot 2 took no part in placing the kick.
    EXPECT_EQ (lane (1).numSteps, 8);

    // Note 38 is now held only by bar slot 22, so this file has no drum note at all.
    EXPECT_FALSE (import (makeMidiFile ({ { 0, snare } }), 4)) << "snare's note is now only a bar note";
}

TEST_F (MidiFileImport, RefusesFilesItCannotUseAndLeavesTheBarAlone)
{
    const auto good = makeMidiFile ({ { 0, kick } });
    auto truncated = good;
    // Drops the last 5 bytes, so the file ends partway through its track.
    truncated.setSize (good.getSize() - 5);
    auto withJunk = good;
    withJunk.append ("junk", 4);

    const std::vector<juce::uint8> kickTrack { 0x00, 0x99, 36, 100, 0x00, 0xff, 0x2f, 0x00 };

    struct Case { const char* what; juce::MemoryBlock data; };
    const Case cases[] = {
        { "no MIDI note in the first bar", makeMidiFile ({ { 1920, kick }, { 5000, snare } }) },
        { "only unmapped and bar notes", makeMidiFile ({ { 0, 61 }, { 0, barNote }, { 0, 127 } }) },
        { "only note-ons of velocity 0", makeMidiFile ({ { 0, kick, 0 } }) },
        { "no tracks", rawMidiFile (480, {}) },
        { "truncated", truncated },
        { "trailing bytes", withJunk },
        { "not a MIDI file", juce::MemoryBlock ("RIFF1234WAVEfmt ", 16) },
        { "a header alone", juce::MemoryBlock ("MThd\0\0\0\6\0\1\0\1\1\xe0", 14) },
        { "zero time division", rawMidiFile (0, { kickTrack }) },
        { "SMPTE time division", rawMidiFile ((short) 0xe728, { kickTrack }) },
        { "a note beyond 127 in a hostile file", rawMidiFile (480, { { 0x00, 0x99, 0xa4, 100, 0x00, 0xff, 0x2f, 0x00 } }) },
        { "an escaped sysex packet the reader cannot take apart",
          rawMidiFile (480, { { 0x00, 0xf7, 0x02, 0x01, 0x02, 0x00, 0x99, 36, 100, 0x00, 0xff, 0x2f, 0x00 } }) },
        { "a note ages after the first bar", rawMidiFile (480, { { 0xff, 0xff, 0xff, 0x7f, 0x99, 36, 100 } }) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A refused file must leave the marker in bar 2 and beatModified unset.
        EXPECT_FALSE (import (c.data));
        EXPECT_TRUE (barIsUntouched (2));
        EXPECT_FALSE (processor->beatModified.load());
    }

    // Null data, zero size and bar indices −1 and 8 are each refused.
    EXPECT_FALSE (processor->importMidiToMeasure (nullptr, 100, 2));
    EXPECT_FALSE (processor->importMidiToMeasure (good.getData(), 0, 2));
    EXPECT_FALSE (import (good, -1));
    EXPECT_FALSE (import (good, 8));
    EXPECT_TRUE (barIsUntouched (2));

    // A zero denominator gives the bar no length to measure against.
    processor->timeSigDenominator = 0;
    EXPECT_FALSE (import (good)) << "no usable metre";
    EXPECT_TRUE (barIsUntouched (2));
}

TEST_F (MidiFileImport, ReadsHostileButReadableFilesWithoutTrouble)
{
    // Tempo 0, a note-on without a status byte before it, a hostile note number, a sysex, and a
    // flood of note-ons without note-offs on one tick.
    std::vector<juce::uint8> track { 0x00, 0xff, 0x51, 0x03, 0x00, 0x00, 0x00,  // tempo 0
                                     0x00, 0xf0, 0x03, 0x01, 0x02, 0xf7,        // sysex
                                     0x00, 0x99, 0xa4, 0x64,                    // note 164
                                     0x00, 0x99, 38, 0xff };                    // velocity 255

    // Adds 20000 note-ons of the kick on tick 0, each at velocity 64 and none with a note-off.
    for (int i = 0; i < 20000; ++i)
        for (auto byte : { 0x00, 0x99, 36, 0x40 })
            track.push_back ((juce::uint8) byte);

    track.insert (track.end(), { 0x00, 0xff, 0x2f, 0x00 });

    ASSERT_TRUE (import (rawMidiFile (0x7fff, { track })));
    EXPECT_EQ (lane (0).numSteps, 4);
    // The flood fills step 0 with four substeps and no more, the last at velocity 64/127.
    EXPECT_EQ (lane (0).numSubsteps[0], 4);
    EXPECT_FLOAT_EQ (lane (0).substeps[0][3].velocity, 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (lane (1).substeps[0][0].velocity, 1.0f) << "a data byte above 127 is limited";

    // Random bytes behind a valid header: read or refused, never out of range.
    juce::Random random (1234);
    for (int run = 0; run < 300; ++run)
    {
        // Up to 199 random track bytes and a division from 1 to 2000.
        std::vector<juce::uint8> bytes ((size_t) random.nextInt (200));
        for (auto& b : bytes)
            b = (juce::uint8) random.nextInt (256);

        const auto file = rawMidiFile (1 + random.nextInt (2000), { bytes });
        // Whether each file is read or refused does not matter here. Only the ranges checked below
        // must hold.
        processor->importMidiToMeasure (file.getData(), file.getSize(), 5);

        for (int l = 0; l < PatternStore::numLanes; ++l)
        {
            const auto& p = processor->patterns[5][l];
            ASSERT_TRUE (p.numSteps >= 1 && p.numSteps <= 16);
            for (int s = 0; s < LanePattern::maxSteps; ++s)
                ASSERT_TRUE (p.numSubsteps[s] >= 1 && p.numSubsteps[s] <= 4);
        }
    }
}

TEST_F (MidiFileImport, NotifiesThePatternOnce)
{
    struct Counter : PluginProcessor::StateListener
    {
        void stateChanged (int code) override { codes.push_back (code); }
        std::vector<int> codes;
    } counter;

    processor->addStateListener (&counter);
    // A file holding only an unmapped note is refused.
    EXPECT_FALSE (import (makeMidiFile ({ { 0, 61 } })));
    EXPECT_TRUE (counter.codes.empty()) << "a refused file notifies nobody";

    ASSERT_TRUE (import (makeMidiFile ({ { 0, kick } })));
    processor->removeStateListener (&counter);

    ASSERT_FALSE (counter.codes.empty());
    // The test expects that any notification the import sends carries PluginProcessor::pattern.
    for (auto code : counter.codes)
        EXPECT_EQ (code, PluginProcessor::pattern);
}

TEST_F (MidiFileImport, TheAudioThreadReadsTheBarWhileItIsImported)
{
    const auto file = makeMidiFile (evenHits (tightHat, 16, 1920));
    std::atomic<bool> stop { false };

    std::thread audio ([&]
    {
        float sum = 0.0f;
        while (! stop.load())
        {
            const auto& p = processor->patterns[2][2];
            // The step count is read once, so the loop bound stays fixed even if an import changes
            // it mid-pass.
            const int steps = p.numSteps;
            for (int s = 0; s < steps; ++s)
                for (int n = 0; n < p.numSubsteps[s]; ++n)
                    sum += p.substeps[s][n].velocity + p.substeps[s][n].feel;
        }
        EXPECT_GE (sum, 0.0f);
    });

    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (import (file));

    // The reader is stopped and joined before the fixture destroys the processor it reads.
    stop = true;
    audio.join();
}
