#include "support/PlayingProcessor.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>

using namespace PlayingProcessor;

// The sequencer following a host through whole timelines: the host's tempo, time signature,
// bar starts (reported or not), playback speed, swing, starts late or ahead of the grid, tempo
// changes, jitter and small jumps across bar lines. Where each hit belongs is worked out here
// in exact rational arithmetic from the host's timeline and the timing rules, and compared with
// the triggers the processor collects in every block.

namespace
{
__extension__ typedef __int128 Int128;

/** An exact fraction. */
struct Q
{
    Int128 n = 0, d = 1;

    Q() = default;
    Q (long long v) : n (v) {}
    Q (Int128 num, Int128 den)
    {
        if (den < 0)
        {
            num = -num;
            den = -den;
        }
        const auto g = gcd (num < 0 ? -num : num, den);
        n = num / g;
        d = den / g;
    }

    static Int128 gcd (Int128 a, Int128 b)
    {
        while (b != 0)
        {
            const auto t = a % b;
            a = b;
            b = t;
        }
        return a == 0 ? 1 : a;
    }

    /** A float's exact value. */
    static Q of (float x)
    {
        int exponent = 0;
        const double mantissa = std::frexp ((double) x, &exponent);
        const auto scaled = (long long) std::ldexp (mantissa, 30);
        exponent -= 30;
        return exponent >= 0 ? Q ((Int128) scaled << exponent, 1) : Q (scaled, (Int128) 1 << -exponent);
    }

    friend Q operator+ (Q a, Q b) { return { a.n * b.d + b.n * a.d, a.d * b.d }; }
    friend Q operator- (Q a, Q b) { return { a.n * b.d - b.n * a.d, a.d * b.d }; }
    friend Q operator* (Q a, Q b) { return { a.n * b.n, a.d * b.d }; }
    friend Q operator/ (Q a, Q b) { return { a.n * b.d, a.d * b.n }; }
    friend bool operator< (Q a, Q b) { return a.n * b.d < b.n * a.d; }
    friend bool operator<= (Q a, Q b) { return ! (b < a); }
    friend bool operator>= (Q a, Q b) { return ! (a < b); }
    friend bool operator> (Q a, Q b) { return b < a; }

    long long floor() const
    {
        auto q = n / d;
        if (n % d != 0 && n < 0)
            --q;
        return (long long) q;
    }

    double toDouble() const { return (double) n / (double) d; }
};

Q floorQ (Q x) { return Q (x.floor()); }
Q modQ (Q x, Q m) { return x - floorQ (x / m) * m; }

constexpr int rate = 44100;
enum Lane { kick = 0, snare = 1, hiHat = 2 };

/** The pattern every timeline plays: a kick on every 16th, a snare in six steps of triplets
    and an eighth-note hat in two substeps (every other one the Tip, which chokes the Open). */
struct PatternHit
{
    int lane, step, substep, numSteps, numSubsteps;
};

std::vector<PatternHit> patternHits()
{
    std::vector<PatternHit> hits;
    for (int step = 0; step < 16; ++step)
        hits.push_back ({ kick, step, 0, 16, 1 });
    for (int step = 0; step < 6; ++step)
        for (int substep = 0; substep < 3; ++substep)
            hits.push_back ({ snare, step, substep, 6, 3 });
    for (int step = 0; step < 8; ++step)
        for (int substep = 0; substep < 2; ++substep)
            hits.push_back ({ hiHat, step, substep, 8, 2 });
    return hits;
}

void writePattern (PluginProcessor& p)
{
    for (int lane : { kick, snare, hiHat })
        for (int step = 0; step < 16; ++step)
            for (int substep = 0; substep < 4; ++substep)
                p.setSubstepVelocity (0, lane, step, substep, 0.0f);

    p.setNumSteps (0, kick, 16);
    p.setNumSteps (0, snare, 6);
    p.setNumSteps (0, hiHat, 8);
    for (int step = 0; step < 16; ++step)
    {
        p.patterns[0][snare].numSubsteps[step] = 3;
        p.patterns[0][hiHat].numSubsteps[step] = 2;
        p.patterns[0][hiHat].articulation[step] = step % 2 == 0 ? 0 : 3;
        p.patterns[0][kick].numSubsteps[step] = 1;
    }

    for (const auto& hit : patternHits())
        p.setSubstepVelocity (0, hit.lane, hit.step, hit.substep, 1.0f);
}

/** One host timeline. */
struct Timeline
{
    const char* name;
    Q bpm { 120 };
    int numerator = 4, denominator = 4;
    float speed = 1.0f;
    bool reportsBarStarts = false;
    float swing = 0.0f;
    int swingDivision = 2;
    Q startPpq { 0 };
    int numBlocks = 1000;
    int changeTempoAtBlock = -1; // the host's tempo from that block on
    Q newBpm { 120 };
    double jitterSamples = 0.0;  // the host reports each block's position this far off, at most
    int jumpEvery = 0;           // every so many blocks the host skips ahead a little
};

/** The bar position, as a fraction of the bar, where the timing rules put a hit. */
Q hitFraction (const PatternHit& hit, const Timeline& timeline)
{
    auto fraction = Q (hit.step * hit.numSubsteps + hit.substep, hit.numSteps * hit.numSubsteps);

    if (timeline.swing > 0.0f)
    {
        const long long ticksPerBar = 960LL * timeline.numerator * 4 / timeline.denominator;
        const long long division = StepSequencer::getSwingDivisionTicks (timeline.swingDivision);
        const long long half = division / 2;
        const long long r = (fraction * Q (ticksPerBar)).floor() % (2 * division);

        if (r >= half && r < division + half)
        {
            const float weight = r < division ? (float) (r - half) / (float) (division - half)
                                              : (float) (division + half - r) / (float) half;
            fraction = fraction + Q::of (timeline.swing) * Q::of (weight) * Q (division) * Q (12, 25) / Q (ticksPerBar);
        }
    }
    return fraction;
}

struct Onset
{
    int lane;
    long long sample;
    friend bool operator< (const Onset& a, const Onset& b) { return a.lane != b.lane ? a.lane < b.lane : a.sample < b.sample; }
};

/** Plays the timeline through the processor; returns the expected and the collected onsets,
    both sorted. */
std::pair<std::vector<Onset>, std::vector<Onset>> play (PluginProcessor& p, const Timeline& timeline, unsigned seed)
{
    std::mt19937 random (seed);
    auto integer = [&random] (int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); };
    auto uniform = [&random] (double lo, double hi) { return std::uniform_real_distribution<double> (lo, hi) (random); };

    FakePlayHead head;
    p.setPlayHead (&head);
    p.playbackSpeed = timeline.speed;
    p.swingDivision = timeline.swingDivision;
    setParameter (p, "swing", timeline.swing);

    const Q beatsPerBar = Q (timeline.numerator * 4, timeline.denominator);
    const Q barPpq = beatsPerBar / Q::of (timeline.speed);
    const auto hits = patternHits();
    std::vector<Q> fractions;
    for (const auto& hit : hits)
        fractions.push_back (hitFraction (hit, timeline));

    // Where the bar starts: the 16th at or before the start, or the next one when the start
    // lies past the middle of its 16th. A late start plays the hits it missed at its first
    // sample, when they lie within a 16th of the bar.
    const Q sixteenth (1, 4);
    const Q r = modQ (timeline.startPpq, sixteenth);
    const bool snaps = r > Q (1, 8);
    const Q grid = snaps ? timeline.startPpq - r + sixteenth : timeline.startPpq - r;
    const bool lateHitsPlay = ! snaps && r <= barPpq / Q (16);

    std::vector<Onset> expected, collected;
    Q ppq = timeline.startPpq, bpm = timeline.bpm;
    Q windowStart = lateHitsPlay ? grid : timeline.startPpq;
    long long output = 0;

    p.queuedBar = 0;

    for (int block = 0; block < timeline.numBlocks; ++block)
    {
        if (block == timeline.changeTempoAtBlock)
            bpm = timeline.newBpm;

        const int n = integer (0, 4) == 0 ? integer (1, 31) : integer (32, 1500);

        // A skip shorter than three blocks is a hiccup whose hits still play; a longer one is
        // a jump that leaves them out.
        if (timeline.jumpEvery > 0 && block > 0 && block % timeline.jumpEvery == 0)
            ppq = ppq + Q (integer (1, std::min (300, 3 * n - 1))) * bpm / Q (60LL * rate);
        const Q samplesPerQuarter = Q (60LL * rate) / bpm;
        const Q end = ppq + Q (n) / samplesPerQuarter;

        // Every hit whose host time lies in [windowStart, end): on its own sample, or on the
        // block's first when the host skipped it or it lies before the start.
        for (size_t h = 0; h < hits.size(); ++h)
        {
            const Q first = (windowStart - grid) / barPpq - fractions[h];
            for (long long pass = std::max (0LL, first.floor()); ; ++pass)
            {
                const Q at = grid + (Q (pass) + fractions[h]) * barPpq;
                if (at >= end)
                    break;
                if (at < windowStart)
                    continue;
                const long long offset = at < ppq ? 0 : ((at - ppq) * samplesPerQuarter + Q (1, 1000000)).floor();
                expected.push_back ({ hits[h].lane, output + offset });
            }
        }

        // What the host reports.
        const double jitter = timeline.jitterSamples > 0.0 ? uniform (-timeline.jitterSamples, timeline.jitterSamples) : 0.0;
        head.set (bpm.toDouble(), ppq.toDouble() + jitter / samplesPerQuarter.toDouble());
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { timeline.numerator, timeline.denominator });
        if (timeline.reportsBarStarts)
            head.info.setPpqPositionOfLastBarStart ((floorQ (ppq / beatsPerBar) * beatsPerBar).toDouble());

        process (p, n);
        for (const auto& trigger : p.pendingTriggers)
            collected.push_back ({ trigger.lane, output + trigger.sampleOffset });

        // Before the snap fires nothing plays.
        if (! snaps || end > grid)
            windowStart = end;
        ppq = end;
        output += n;
    }

    p.setPlayHead (nullptr);
    std::sort (expected.begin(), expected.end());
    std::sort (collected.begin(), collected.end());
    return { expected, collected };
}

class HostSyncTimeline : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        shared = create ({ entry ("1 Kick/Kick A", "", 2000, 1), entry ("2 Snare/Snare A", "", 2000, 2),
                           entry ("3 Hat/Hat A", "Open", 20000, 3), entry ("3 Hat/Hat A", "Tip", 2000, 4) },
                         rate, 512)
                     .release();
    }
    static void TearDownTestSuite()
    {
        delete shared;
        shared = nullptr;
    }

    void SetUp() override
    {
        p = shared;
        p->stopRequested = true;
        process (*p, 16);
        p->syncMode = true;
        // Offline: every sample block is read at once and a slow test machine does not count
        // as a stalled audio device.
        p->setNonRealtime (true);
        writePattern (*p);
    }

    static PluginProcessor* shared;
    PluginProcessor* p = nullptr;
};

PluginProcessor* HostSyncTimeline::shared = nullptr;

std::string describe (const std::vector<Onset>& onsets, size_t from)
{
    std::string text;
    for (size_t i = from; i < std::min (onsets.size(), from + 6); ++i)
        text += "(" + std::to_string (onsets[i].lane) + ", " + std::to_string (onsets[i].sample) + ") ";
    return text;
}
} // namespace

TEST_F (HostSyncTimeline, EveryHitFiresOnceOnTheSampleTheTimingGives)
{
    const Timeline timelines[] = {
        { "4/4 at 120 without bar starts" },
        { "4/4 at 120 with bar starts", 120, 4, 4, 1.0f, true },
        { "half speed with bar starts", 120, 4, 4, 0.5f, true },
        { "half speed without bar starts", 120, 4, 4, 0.5f, false },
        { "double speed with bar starts", 120, 4, 4, 2.0f, true },
        { "3/4 with bar starts", 120, 3, 4, 1.0f, true },
        { "7/8 at half speed with bar starts", 120, 7, 8, 0.5f, true },
        { "7/8 at double speed", 120, 7, 8, 2.0f, false },
        { "97.3 bpm", Q (973, 10), 4, 4, 1.0f, true },
        { "97.3 bpm, 16th swing 50 %", Q (973, 10), 4, 4, 1.0f, false, 0.5f, 2 },
        { "97.3 bpm, 8th swing 80 % at half speed", Q (973, 10), 4, 4, 0.5f, true, 0.8f, 1 },
        { "3/4 swing at 133.7 bpm", Q (1337, 10), 3, 4, 1.0f, true, 0.65f, 2 },
        { "a late start", 120, 4, 4, 1.0f, true, 0.0f, 2, Q (3371, 100) },
        { "a late start at 97.3 bpm", Q (973, 10), 4, 4, 1.0f, false, 0.0f, 2, Q (1, 10) },
        { "a snap forward", 120, 4, 4, 1.0f, true, 0.0f, 2, Q (1621, 100) },
        { "a snap forward at double speed in 3/4", Q (973, 10), 3, 4, 2.0f, true, 0.0f, 2, Q (43, 5) },
        { "a tempo change", 120, 4, 4, 1.0f, true, 0.0f, 2, Q (0), 1000, 500, Q (973, 10) },
        { "a tempo change at half speed", Q (1337, 10), 7, 8, 0.5f, false, 0.3f, 2, Q (0), 1000, 400, Q (60) },
        { "small jumps across bar lines", 120, 4, 4, 1.0f, true, 0.0f, 2, Q (0), 1000, -1, 120, 0.0, 7 },
        { "small jumps at half speed", Q (973, 10), 4, 4, 0.5f, false, 0.0f, 2, Q (0), 1000, -1, 120, 0.0, 5 },
    };

    for (const auto& timeline : timelines)
        for (unsigned seed : { 1u, 2u, 3u })
        {
            SCOPED_TRACE (testing::Message() << timeline.name << ", seed " << seed);
            SetUp();
            const auto [expected, collected] = play (*p, timeline, seed);
            ASSERT_GT (expected.size(), 50u);

            size_t i = 0;
            while (i < std::min (expected.size(), collected.size()) && expected[i].lane == collected[i].lane
                   && expected[i].sample == collected[i].sample)
                ++i;
            ASSERT_EQ (i, expected.size()) << "expected " << describe (expected, i) << "\ncollected " << describe (collected, i);
            ASSERT_EQ (collected.size(), expected.size()) << "collected " << describe (collected, i);
        }
}

TEST_F (HostSyncTimeline, AJitteringHostStillPlaysEveryHitOnceWithinASample)
{
    for (const auto& timeline : { Timeline { "jitter", 120, 4, 4, 1.0f, true, 0.0f, 2, Q (0), 1000, -1, 120, 0.45 },
                                  Timeline { "jitter, swing, 7/8", Q (973, 10), 7, 8, 2.0f, false, 0.5f, 2, Q (0), 1000, -1, 120, 0.45 } })
        for (unsigned seed : { 1u, 2u, 3u, 4u })
        {
            SCOPED_TRACE (testing::Message() << timeline.name << ", seed " << seed);
            SetUp();
            const auto [expected, collected] = play (*p, timeline, seed);
            ASSERT_EQ (collected.size(), expected.size());
            for (size_t i = 0; i < expected.size(); ++i)
            {
                ASSERT_EQ (collected[i].lane, expected[i].lane) << i;
                ASSERT_LE (std::abs (collected[i].sample - expected[i].sample), 1) << i;
            }
        }
}

TEST_F (HostSyncTimeline, TheSameTimelineSoundsTheSameInAnyBlockSize)
{
    enableAuxBuses (*p);
    for (int lane : { kick, snare, hiHat })
        p->outputRouting[lane] = lane + 1; // each lane alone on its own bus, no master chain

    FakePlayHead head;
    p->setPlayHead (&head);
    p->playbackSpeed = 1.0f;
    setParameter (*p, "swing", 0.5f);

    constexpr int length = 3 * 44100;
    const double bpm = 97.3, samplesPerQuarter = rate * 60.0 / bpm;
    const double startPpq = 8.1;

    const auto render = [&] (int blockSize)
    {
        SetUp();
        for (auto& slot : p->voiceSlots)
            slot.reset();
        juce::AudioBuffer<float> whole (6, length);
        p->queuedBar = 0;
        for (int start = 0; start < length; start += blockSize)
        {
            const int n = std::min (blockSize, length - start);
            head.set (bpm, startPpq + start / samplesPerQuarter);
            auto out = process (*p, n);
            for (int channel = 0; channel < 6; ++channel)
                whole.copyFrom (channel, start, out, 2 + channel, 0, n);
        }
        return whole;
    };

    const auto reference = render (4096);
    EXPECT_GT (reference.getMagnitude (4, 0, length), 0.0f); // the hat lane sounds
    for (int blockSize : { 32, 512 })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockSize);
        const auto other = render (blockSize);
        for (int channel = 0; channel < 6; ++channel)
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (other.getSample (channel, i), reference.getSample (channel, i), 1.0e-6)
                    << "channel " << channel << " sample " << i;
    }

    p->setPlayHead (nullptr);
    for (int lane : { kick, snare, hiHat })
        p->outputRouting[lane] = 0;
}

TEST_F (HostSyncTimeline, AHostThatChangesItsTimeSignatureKeepsTheBarOnItsBarStarts)
{
    // 4/4 up to quarter 16, then 3/4: the host's bars start at 0, 4, 8, 12, 16, 19, 22, 25.
    FakePlayHead head;
    p->setPlayHead (&head);
    setParameter (*p, "swing", 0.0f);
    p->playbackSpeed = 1.0f;
    const double samplesPerQuarter = rate * 60.0 / 120.0;
    std::vector<long long> kicks;
    p->queuedBar = 0;

    for (long long start = 0; start < (long long) (26.0 * samplesPerQuarter); start += 441)
    {
        const double ppq = (double) start / samplesPerQuarter;
        const bool threeFour = ppq >= 16.0;
        const double barStart = threeFour ? 16.0 + 3.0 * std::floor ((ppq - 16.0) / 3.0) : 4.0 * std::floor (ppq / 4.0);
        head.set (120.0, ppq);
        head.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { threeFour ? 3 : 4, 4 });
        head.info.setPpqPositionOfLastBarStart (barStart);
        process (*p, 441);
        for (const auto& trigger : p->pendingTriggers)
            if (trigger.lane == kick)
                kicks.push_back (start + trigger.sampleOffset);
    }
    p->setPlayHead (nullptr);

    // The kick plays 16ths; each host bar's first sample has one.
    for (double bar : { 0.0, 4.0, 12.0, 16.0, 19.0, 22.0, 25.0 })
        EXPECT_NE (std::find (kicks.begin(), kicks.end(), (long long) (bar * samplesPerQuarter)), kicks.end()) << bar;
    // In 3/4 a bar holds 16 of them, each 3/16 of a quarter note apart.
    const auto first = std::find (kicks.begin(), kicks.end(), (long long) (16.0 * samplesPerQuarter));
    ASSERT_NE (first, kicks.end());
    for (auto it = first; it + 1 != kicks.end(); ++it)
        EXPECT_NEAR ((double) (*(it + 1) - *it), 3.0 / 16.0 * samplesPerQuarter, 1.0);
}
