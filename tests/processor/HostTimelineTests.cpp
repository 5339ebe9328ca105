#include "support/PlayingProcessor.h"

#include "processor/HostTimeline.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace PlayingProcessor;

// Hosts that report their position only when their transport changes, or every block without
// a quarter-note position (what the LV2 wrapper hands on from a host's time position: frame,
// speed, bar, beat unit, beats per bar and tempo), played through a fake play head: the
// position moves on between reports and the held bar stays on the host's sixteenth-note grid.

namespace
{
using PositionInfo = juce::AudioPlayHead::PositionInfo;
constexpr double rate = 48000.0;
constexpr int kick = 0;

/** A host's time position as the LV2 wrapper passes it on. The bar count, when given, is the
    host's bar (from 0) at the frame with one tempo and signature since frame 0. */
PositionInfo lv2Position (int64_t frame, bool rolling, double bpm, bool withBarCount, int numerator = 4, int denominator = 4)
{
    PositionInfo info;
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature { numerator, denominator });
    info.setBpm (bpm);
    info.setIsPlaying (rolling);
    info.setTimeInSamples (frame);
    info.setTimeInSeconds ((double) frame / rate);
    if (withBarCount)
    {
        const double quarters = (double) frame * bpm / (60.0 * rate);
        info.setBarCount ((int64_t) std::floor (quarters / (numerator * 4.0 / denominator)));
    }
    return info;
}

juce::Optional<PositionInfo> none()
{
    return {};
}
} // namespace

TEST (HostTimeline, GivesNothingBeforeTheHostsFirstReport)
{
    HostTimeline timeline;
    for (int block = 0; block < 3; ++block)
        EXPECT_FALSE (timeline.next (none(), 512, rate, 120.0).hasValue());
}

TEST (HostTimeline, MovesTheLastReportOnByTheSamplesPlayedWhileTheHostRolls)
{
    struct Case
    {
        const char* name;
        double bpm;
        int64_t startFrame;
        bool reportsQuarters; // the report carries a quarter-note position of its own
        std::vector<int> blocks;
    };
    const Case cases[] = {
        { "120 bpm from frame 0", 120.0, 0, false, { 512, 512, 512, 512 } },
        { "100 bpm from a located frame", 100.0, 1234567, false, { 1024, 256, 77, 1024 } },
        { "a quarter-note position of the host's own", 97.5, 5000, true, { 64, 4096, 333 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostTimeline timeline;
        auto report = lv2Position (c.startFrame, true, c.bpm, false);
        const double reportedPpq = 33.125; // any position, unrelated to the frame
        if (c.reportsQuarters)
            report.setPpqPosition (reportedPpq);

        int64_t played = 0;
        for (size_t b = 0; b < c.blocks.size(); ++b)
        {
            const auto position = timeline.next (b == 0 ? juce::Optional<PositionInfo> (report) : none(), c.blocks[b], rate, 120.0);
            ASSERT_TRUE (position.hasValue());
            EXPECT_TRUE (position->getIsPlaying());
            EXPECT_EQ (*position->getBpm(), c.bpm);
            EXPECT_EQ (*position->getTimeInSamples(), c.startFrame + played);
            EXPECT_NEAR (*position->getTimeInSeconds(), (double) (c.startFrame + played) / rate, 1.0e-9);

            const double quarters = (c.reportsQuarters ? reportedPpq + (double) played * c.bpm / (60.0 * rate)
                                                       : (double) (c.startFrame + played) * c.bpm / (60.0 * rate));
            EXPECT_NEAR (*position->getPpqPosition(), quarters, 1.0e-9) << "block " << b;
            played += c.blocks[b];
        }
    }
}

TEST (HostTimeline, AStoppedOrRelocatedHostIsWhereItLastReported)
{
    HostTimeline timeline;
    timeline.next (lv2Position (0, true, 100.0, false), 512, rate, 120.0);
    timeline.next (none(), 512, rate, 120.0);

    // Stopped: the position stays where the host put it, at the host's tempo.
    for (int block = 0; block < 3; ++block)
    {
        const auto position = timeline.next (block == 0 ? juce::Optional<PositionInfo> (lv2Position (96000, false, 100.0, false)) : none(),
                                             512, rate, 120.0);
        ASSERT_TRUE (position.hasValue());
        EXPECT_FALSE (position->getIsPlaying());
        EXPECT_EQ (*position->getBpm(), 100.0);
        EXPECT_EQ (*position->getTimeInSamples(), 96000);
        EXPECT_NEAR (*position->getPpqPosition(), 96000.0 / 28800.0, 1.0e-12);
    }

    // Rolling again from elsewhere: the count starts over from the new report.
    timeline.next (lv2Position (480000, true, 100.0, false), 256, rate, 120.0);
    const auto position = timeline.next (none(), 256, rate, 120.0);
    EXPECT_EQ (*position->getTimeInSamples(), 480256);
    EXPECT_NEAR (*position->getPpqPosition(), 480256.0 / 28800.0, 1.0e-12);
}

TEST (HostTimeline, DerivesQuartersFromTheCallersTempoWhenTheHostGivesNone)
{
    HostTimeline timeline;
    auto report = lv2Position (44100, true, 120.0, false);
    report.setBpm ({});
    const auto position = timeline.next (report, 512, 44100.0, 90.0);
    ASSERT_TRUE (position.hasValue());
    EXPECT_FALSE (position->getBpm().hasValue());
    EXPECT_NEAR (*position->getPpqPosition(), 1.5, 1.0e-12); // one second at 90 bpm
}

TEST (HostTimeline, FramesAtTheEndsOfTheirRangeGiveFinitePositions)
{
    // A host may report any frame at all; jumping between the ends of the range, the timeline
    // neither overflows nor gives a position that is not a number.
    const int64_t frames[] = { std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min(),
                               std::numeric_limits<int64_t>::max() - 100, 0, std::numeric_limits<int64_t>::min() + 1 };
    HostTimeline timeline;
    for (const auto frame : frames)
    {
        SCOPED_TRACE (frame);
        for (int block = 0; block < 3; ++block)
        {
            const auto position = timeline.next (block == 0 ? juce::Optional<PositionInfo> (lv2Position (frame, true, 120.0, false)) : none(),
                                                 512, rate, 120.0);
            ASSERT_TRUE (position.hasValue());
            EXPECT_TRUE (std::isfinite (*position->getPpqPosition()));
            EXPECT_GE (*position->getTimeInSamples(), frame);
        }
    }
}

TEST (HostTimeline, ReportsWithQuarterNotesEveryBlockPassUnchanged)
{
    HostTimeline timeline;
    for (int block = 0; block < 4; ++block)
    {
        PositionInfo report;
        report.setBpm (133.0);
        report.setPpqPosition (0.37 * block);
        report.setIsPlaying (true);
        report.setTimeInSamples (1000 * block); // not what the quarters say: the quarters win
        const auto position = timeline.next (report, 512, rate, 120.0);
        ASSERT_TRUE (position.hasValue());
        EXPECT_EQ (*position->getPpqPosition(), 0.37 * block);
        EXPECT_EQ (*position->getTimeInSamples(), 1000 * block);
        EXPECT_FALSE (position->getPpqPositionOfLastBarStart().hasValue());
        EXPECT_FALSE (position->getBarCount().hasValue());
    }
}

TEST (HostTimeline, BarStartsComeFromTheBarCountWhenItHoldsThePosition)
{
    struct Case
    {
        const char* name;
        double bpm;
        int numerator, denominator;
        double startQuarters;
        int64_t bar;           // as reported
        int blocks;            // of 1000 samples, without reports, after the report
        double expectedStart;  // quarter notes; negative: none
        int64_t expectedBar;
    };
    const Case cases[] = {
        { "4/4 in bar 3", 120.0, 4, 4, 10.5, 2, 0, 8.0, 2 },
        { "4/4 across two bar lines", 120.0, 4, 4, 10.5, 2, 150, 16.0, 4 }, // 150000 samples = 6.25 quarters
        { "3/4 at 100 bpm", 100.0, 3, 4, 16.0, 5, 0, 15.0, 5 },
        { "6/8 at a bar line", 100.0, 6, 8, 15.0, 5, 0, 15.0, 5 },
        { "a bar count from an earlier signature", 120.0, 4, 4, 10.5, 3, 0, -1.0, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostTimeline timeline;
        const auto frame = (int64_t) std::llround (c.startQuarters * 60.0 * rate / c.bpm);
        auto report = lv2Position (frame, true, c.bpm, false, c.numerator, c.denominator);
        report.setBarCount (c.bar);

        auto position = timeline.next (report, 1000, rate, 120.0);
        for (int b = 0; b < c.blocks; ++b)
            position = timeline.next (none(), 1000, rate, 120.0);

        ASSERT_TRUE (position.hasValue());
        if (c.expectedStart < 0.0)
        {
            EXPECT_FALSE (position->getPpqPositionOfLastBarStart().hasValue());
            continue;
        }
        ASSERT_TRUE (position->getPpqPositionOfLastBarStart().hasValue());
        EXPECT_NEAR (*position->getPpqPositionOfLastBarStart(), c.expectedStart, 1.0e-9);
        EXPECT_EQ (*position->getBarCount(), c.expectedBar);
    }
}

namespace
{
/** A host with a tempo map, as its transport plays through it block by block: the tempo of
    every block of the song, the song's quarter notes at each block start, and the host's time
    positions as Ardour sends them (frame, speed, bar, beat unit, beats per bar and tempo; no
    quarter notes), at a start or relocation, whenever the tempo differs from the last block's,
    and, for some hosts, in every block. */
struct TempoMapHost
{
    int blockSize = 256;
    std::function<double (int64_t songBlock)> tempoOf;
    bool reportsEveryBlock = false;

    /** The song's quarter notes at the start of song block `songBlock`. */
    double quartersAt (int64_t songBlock)
    {
        while ((int64_t) quarters.size() <= songBlock)
        {
            const auto b = (int64_t) quarters.size() - 1;
            quarters.push_back (quarters.back() + blockSize * tempoOf (b) / (60.0 * rate));
        }
        return quarters[(size_t) songBlock];
    }

    /** The report for song block `songBlock`, if the host sends one there. */
    juce::Optional<PositionInfo> reportFor (int64_t songBlock, bool rolling, bool jumpedHere)
    {
        const double bpm = tempoOf (songBlock);
        const bool tempoChanged = songBlock == 0 || tempoOf (songBlock - 1) != bpm;
        if (! (reportsEveryBlock || jumpedHere || tempoChanged || rolling != wasRolling))
            return {};
        wasRolling = rolling;

        PositionInfo info;
        info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        info.setBpm ((float) bpm); // the LV2 wrapper reads the tempo as a float
        info.setIsPlaying (rolling);
        info.setTimeInSamples (songBlock * blockSize);
        info.setTimeInSeconds ((double) (songBlock * blockSize) / rate);
        info.setBarCount ((int64_t) std::floor (quartersAt (songBlock) / 4.0 + 1.0e-9));
        return info;
    }

    std::vector<double> quarters { 0.0 };
    bool wasRolling = false;
};

double step (int64_t block, int64_t at, double before, double after)
{
    return block < at ? before : after;
}

double ramp (int64_t block, int64_t from, int64_t length, double startBpm, double endBpm)
{
    const auto t = juce::jlimit<int64_t> (0, length, block - from);
    return (double) (float) (startBpm + (endBpm - startBpm) * (double) t / (double) length);
}
} // namespace

TEST (HostTimeline, EachBlockMovesOnByTheHostsTempoThroughTempoChangesAndRelocations)
{
    struct Case
    {
        const char* name;
        int blockSize;
        std::function<double (int64_t)> tempo;
        bool reportsEveryBlock;
        int numBlocks;
        std::vector<std::pair<int, int64_t>> jumps; // at processed block, to song block
        std::vector<std::pair<int, int>> stops;     // stopped from processed block, for so many blocks
    };
    const Case cases[] = {
        { "a step from 120 to 121 bpm at 60 s", 512, [] (int64_t b) { return step (b, 5625, 120.0, 121.0); }, false, 6000, {}, {} },
        { "a step from 120 to 150 bpm after two bars", 256, [] (int64_t b) { return step (b, 750, 120.0, 150.0); }, false, 2000, {}, {} },
        { "a ramp from 120 to 140 bpm reported every block", 256, [] (int64_t b) { return ramp (b, 100, 1400, 120.0, 140.0); }, true, 1700, {}, {} },
        { "a ramp from 140 down to 120 bpm reported every block", 256, [] (int64_t b) { return ramp (b, 100, 1400, 140.0, 120.0); }, true, 1700, {}, {} },
        { "relocations back across and after a step", 256, [] (int64_t b) { return step (b, 750, 120.0, 150.0); }, false, 4000,
          { { 1900, 1000 }, { 2500, 300 }, { 3500, 1800 } }, {} },
        { "a stop and a start where it stopped, after a step", 512, [] (int64_t b) { return step (b, 375, 120.0, 150.0); }, false, 1500,
          {}, { { 800, 40 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TempoMapHost host;
        host.blockSize = c.blockSize;
        host.tempoOf = c.tempo;
        host.reportsEveryBlock = c.reportsEveryBlock;

        HostTimeline timeline;
        int64_t songBlock = 0;
        double previousQuarters = 0.0;
        bool previousRolled = false;
        double previousBpm = 0.0;

        for (int block = 0; block < c.numBlocks; ++block)
        {
            bool jumped = block == 0;
            for (const auto& [at, to] : c.jumps)
                if (at == block)
                {
                    songBlock = to;
                    jumped = true;
                }
            bool rolling = true;
            for (const auto& [from, length] : c.stops)
                rolling = rolling && ! (block >= from && block < from + length);

            const auto position = timeline.next (host.reportFor (songBlock, rolling, jumped), c.blockSize, rate, 120.0);
            ASSERT_TRUE (position.hasValue());
            ASSERT_TRUE (position->getPpqPosition().hasValue());
            const double quarters = *position->getPpqPosition();

            if (block > 0 && ! jumped && previousRolled)
                ASSERT_NEAR (quarters - previousQuarters, c.blockSize * previousBpm / (60.0 * rate), 1.0e-9)
                    << "block " << block << ": a block moves on by its tempo";
            ASSERT_NEAR (quarters, host.quartersAt (songBlock), 1.0e-6) << "block " << block << ", song block " << songBlock;
            EXPECT_EQ (*position->getTimeInSamples(), songBlock * c.blockSize);

            previousQuarters = quarters;
            previousRolled = rolling;
            previousBpm = c.tempo (songBlock);
            if (rolling)
                ++songBlock;
        }
    }
}

TEST (HostTempoMap, PlacesAFrameOnlyWhereItKnowsTheHostsTempo)
{
    HostTempoMap map;
    EXPECT_FALSE (map.quartersAt (48000, 120.0, rate).hasValue());

    map.learn (0, 0.0, 120.0, rate);
    map.learn (192000, 8.0, 150.0, rate);       // two bars at 120, then 150
    map.learn (96000, 4.0, 120.0, rate);        // what the map already gives: nothing changes
    EXPECT_EQ (map.size(), 2);

    EXPECT_NEAR (*map.quartersAt (96000, 120.0, rate), 4.0, 1.0e-12);
    EXPECT_NEAR (*map.quartersAt (480000, 150.0, rate), 23.0, 1.0e-12);
    EXPECT_FALSE (map.quartersAt (480000, 140.0, rate).hasValue()) << "a tempo change the map never saw";

    // A position that disagrees forgets what came after it.
    map.learn (96000, 5.0, 120.0, rate);
    EXPECT_EQ (map.size(), 2);
    EXPECT_NEAR (*map.quartersAt (144000, 120.0, rate), 7.0, 1.0e-12);
    EXPECT_FALSE (map.quartersAt (480000, 150.0, rate).hasValue());

    // Full: the older half goes, the newest segments stay.
    for (int i = 0; i < 2 * HostTempoMap::maxSegments; ++i)
        map.learn (200000 + i, (double) i, 100.0 + (i % 2), rate);
    EXPECT_LE (map.size(), HostTempoMap::maxSegments);
    const int last = 2 * HostTempoMap::maxSegments - 1;
    EXPECT_NEAR (*map.quartersAt (200000 + last, 100.0 + (last % 2), rate), (double) last, 1.0e-12);
}

namespace
{
/** One host's way of reporting its transport while a bar note is held. */
struct HostPattern
{
    const char* name;
    double bpm;
    bool reportsEveryBlock; // else only when the transport starts or relocates
    bool reportsBarCount;
    int64_t startFrame;
    int blockSize;
    int noteBlock, noteOffset;  // where the bar note goes down
    int64_t relocateBy = 0;     // frames the host jumps ahead in the middle of the hold (0: none)
};

class HostTimelinePlayback : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        shared = create ({ entry ("1 Kick/Kick A", "", 2000, 1) }, rate, 512).release();
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    void SetUp() override
    {
        p = shared;
        p->setPlayHead (nullptr);
        p->stopRequested = true;
        process (*p, 16);
        p->syncMode = true;
        p->freeBpm = 120.0f;
        // Offline: a slow test machine does not count as a stalled audio device.
        p->setNonRealtime (true);
        p->setNumSteps (0, kick, 16);
        for (int step = 0; step < 16; ++step)
            p->setSubstepVelocity (0, kick, step, 0, 1.0f);
    }

    void TearDown() override { p->setPlayHead (nullptr); }

    static PluginProcessor* shared;
    PluginProcessor* p = nullptr;
};

PluginProcessor* HostTimelinePlayback::shared = nullptr;
} // namespace

TEST_F (HostTimelinePlayback, AHeldBarPlaysOnTheHostsSixteenthGridForTheWholeHold)
{
    const HostPattern patterns[] = {
        { "reports on transport changes, 120 bpm", 120.0, false, true, 0, 1024, 20, 300 },
        { "reports on transport changes, 100 bpm", 100.0, false, true, 0, 1024, 20, 300 },
        { "reports on transport changes, 100 bpm, located start", 100.0, false, true, 1234567, 256, 41, 17 },
        { "reports on transport changes without bar count", 120.0, false, false, 777, 512, 9, 500 },
        { "reports on transport changes, a relocation", 100.0, false, true, 0, 1024, 20, 300, 123457 },
        { "reports every block, 120 bpm", 120.0, true, true, 0, 1024, 20, 300 },
        { "reports every block without bar count, 100 bpm", 100.0, true, false, 99999, 128, 100, 5 },
        { "reports every block, a relocation", 120.0, true, false, 0, 512, 30, 0, 55555 },
    };

    for (const auto& host : patterns)
    {
        SCOPED_TRACE (host.name);
        SetUp();
        FakePlayHead head;
        p->setPlayHead (&head);

        const double samplesPerSixteenth = rate * 60.0 / host.bpm / 4.0;
        const int noteNumber = barNote (*p, 0);
        ASSERT_GE (noteNumber, 0);

        const int numBlocks = host.noteBlock + (int) std::ceil (10.0 * rate / host.blockSize); // a hold of about 10 s
        const int relocateBlock = host.relocateBy != 0 ? host.noteBlock + numBlocks / 3 : -1;

        std::vector<double> hitFrames; // the host's frame of each kick hit
        int64_t frame = host.startFrame;
        int64_t relocatedAt = -1;

        for (int block = 0; block < numBlocks; ++block)
        {
            if (block == relocateBlock)
            {
                frame += host.relocateBy;
                relocatedAt = frame;
            }

            head.hasPosition = host.reportsEveryBlock || block == 0 || block == relocateBlock;
            if (head.hasPosition)
                head.info = lv2Position (frame, true, host.bpm, host.reportsBarCount);

            juce::MidiBuffer midi;
            if (block == host.noteBlock)
                midi.addEvent (juce::MidiMessage::noteOn (1, noteNumber, (juce::uint8) 100), host.noteOffset);
            process (*p, host.blockSize, midi);

            for (const auto& trigger : p->pendingTriggers)
                if (trigger.lane == kick)
                    hitFrames.push_back ((double) (frame + trigger.sampleOffset));
            frame += host.blockSize;
        }
        const auto endFrame = (double) frame;

        // The bar starts on the sixteenth nearest the note, the next one when the note lies
        // past the middle of its sixteenth; from there every sixteenth has one hit. A start
        // before the note's block plays its first hit at the block's first sample. Around a
        // relocation the sequencer catches up over one sixteenth.
        const double noteBlockFrame = (double) (host.startFrame + (int64_t) host.noteBlock * host.blockSize);
        const double noteFrame = noteBlockFrame + host.noteOffset;
        const double firstSixteenth = std::floor (noteFrame / samplesPerSixteenth + 0.5);
        std::vector<double> expected;
        for (double k = firstSixteenth; k * samplesPerSixteenth < endFrame; ++k)
            expected.push_back (std::max (k * samplesPerSixteenth, noteBlockFrame));

        const auto settling = [&] (double at)
        {
            return relocatedAt >= 0 && at >= (double) (relocatedAt - host.relocateBy) && at < (double) relocatedAt + samplesPerSixteenth;
        };

        size_t next = 0;
        for (const double at : expected)
        {
            if (settling (at))
                continue;
            while (next < hitFrames.size() && hitFrames[next] < at - 1.0)
            {
                ASSERT_TRUE (settling (hitFrames[next])) << "a hit off the grid at host frame " << hitFrames[next]
                                                         << ", the sixteenth " << at << " is next";
                ++next;
            }
            ASSERT_LT (next, hitFrames.size()) << "no hit from host frame " << at << " on";
            ASSERT_NEAR (hitFrames[next], at, 1.0) << "hit " << next;
            ++next;
        }
        EXPECT_EQ (next, hitFrames.size()) << "hits after the last sixteenth";
        EXPECT_GT (expected.size(), 60u);
        p->setPlayHead (nullptr);
    }
}

TEST_F (HostTimelinePlayback, AStoppedHostsTempoHoldsUntilItReportsAgain)
{
    for (double bpm : { 100.0, 150.0 })
    {
        SCOPED_TRACE (bpm);
        SetUp();
        FakePlayHead head;
        p->setPlayHead (&head);
        head.info = lv2Position (48000, false, bpm, true);

        for (int block = 0; block < 20; ++block)
        {
            head.hasPosition = block == 0;
            process (*p, 512);
            ASSERT_EQ (p->hostBpm.load(), bpm) << "block " << block;
            EXPECT_FALSE (p->hostPlaying.load());
            // A bar is four of the host's quarter notes.
            EXPECT_NEAR (p->patternLength.get(), 4.0 * rate * 60.0 / bpm, 1.0e-6) << "block " << block;
        }
        p->setPlayHead (nullptr);
    }
}

TEST_F (HostTimelinePlayback, AHeldBarGoesOnFromTheSameSixteenthThroughTempoChanges)
{
    struct Case
    {
        const char* name;
        int blockSize;
        std::function<double (int64_t)> tempo;
        bool reportsEveryBlock;
        int numBlocks;
        int64_t jumpAt = -1, jumpTo = -1; // processed block, song block
    };
    const Case cases[] = {
        { "120, then 150 bpm from bar 3", 256, [] (int64_t b) { return step (b, 750, 120.0, 150.0); }, false, 2000 },
        { "120, then 121 bpm", 512, [] (int64_t b) { return step (b, 400, 120.0, 121.0); }, false, 1000 },
        { "a ramp from 100 to 140 bpm", 256, [] (int64_t b) { return ramp (b, 200, 1000, 100.0, 140.0); }, true, 1600 },
        { "a ramp from 140 down to 90 bpm", 512, [] (int64_t b) { return ramp (b, 100, 400, 140.0, 90.0); }, false, 800 },
        { "a loop back to a point after the change", 256, [] (int64_t b) { return step (b, 750, 120.0, 130.0); }, false, 2400, 1900, 1125 },
    };

    // Step s of the bar plays at velocity 7 (s + 1), so every hit tells which step it is.
    constexpr int velocityPerStep = 7;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        for (int s = 0; s < 16; ++s)
            p->setSubstepVelocity (0, kick, s, 0, ((s + 1) * velocityPerStep + 0.5f) / 127.0f);

        FakePlayHead head;
        p->setPlayHead (&head);
        TempoMapHost host;
        host.blockSize = c.blockSize;
        host.tempoOf = c.tempo;
        host.reportsEveryBlock = c.reportsEveryBlock;

        const int noteNumber = barNote (*p, 0);
        ASSERT_GE (noteNumber, 0);

        // The song's quarter notes of every hit, and the step it played.
        std::vector<std::pair<double, int>> hits;
        int64_t songBlock = 0;
        int64_t jumpedTo = -1;
        for (int block = 0; block < c.numBlocks; ++block)
        {
            const bool jumped = block == c.jumpAt;
            if (jumped)
                songBlock = jumpedTo = c.jumpTo;
            const auto report = host.reportFor (songBlock, true, block == 0 || jumped);
            head.hasPosition = report.hasValue();
            if (report)
                head.info = *report;

            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, noteNumber, (juce::uint8) 100), 0);
            process (*p, c.blockSize, midi);

            const double start = host.quartersAt (songBlock);
            const double perSample = c.tempo (songBlock) / (60.0 * rate);
            for (const auto& trigger : p->pendingTriggers)
                if (trigger.lane == kick)
                    hits.emplace_back (start + trigger.sampleOffset * perSample, trigger.velocity / velocityPerStep - 1);
            ++songBlock;
        }

        // The bar starts with the note at the song's start; from there the song's every
        // sixteenth plays once, its step counted from the bar's start. A loop back starts the bar
        // again on the sixteenth nearest the loop point, and plays on from the next one.
        const double oneSample = 150.0 / (60.0 * rate);
        const double loopFrom = jumpedTo >= 0 ? host.quartersAt (jumpedTo) : -1.0;
        double origin = 0.0;
        double expected = 0.0;
        bool looped = false;
        for (size_t next = 0; next < hits.size(); ++next)
        {
            const auto [at, stepPlayed] = hits[next];
            if (! looped && loopFrom >= 0.0 && at < expected - 0.125)
            {
                looped = true;
                origin = std::round (loopFrom * 4.0) / 4.0;
                expected = std::ceil (loopFrom * 4.0 - 1.0e-6) / 4.0;
            }
            ASSERT_NEAR (at, expected, oneSample) << "hit " << next << " of " << hits.size();
            const int stepExpected = (int) std::llround ((expected - origin) * 4.0) % 16;
            ASSERT_EQ (stepPlayed, stepExpected) << "hit " << next << " at quarter " << at;
            expected += 0.25;
        }
        EXPECT_EQ (looped, loopFrom >= 0.0);
        EXPECT_GT (hits.size(), 50u);
        p->setPlayHead (nullptr);
    }
}
