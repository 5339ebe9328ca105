/*
 * Tests the pattern store held by the processor. It covers default and cleared lanes, clamping
 * both in the setters and in the fields themselves, the step-count parameter mirror, and the
 * modified flags, which are computed by comparing the current beat and kit against captured
 * snapshots. Tests that count notifications attach a CodeCounter as a state listener around just
 * the call under test. Out-of-range bar, lane, step and substep indices are shown to change
 * nothing by capturing a beat snapshot first and matching the bars against it afterwards. The last
 * test runs the sequencer's trigger collection on a second thread while the main thread writes
 * patterns.
 */
#include "support/TestEnvironment.h"

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace
{
/** Counts the state codes a processor sends. */
struct CodeCounter : PluginProcessor::StateListener
{
    // Only the low two bits of a code select the counter, so every code lands in one of the four
    // slots.
    void stateChanged (int code) override { ++counts[code & 3]; }
    int counts[4] {};
    int total() const { return counts[0] + counts[1] + counts[2] + counts[3]; }
};

/** Fills every bar and lane with something other than a cleared lane. */
void scribble (PluginProcessor& p)
{
    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        {
            auto& l = p.patterns[bar][lane];
            // 3 + lane gives step counts of 3 to 12, never the cleared value of 8, so isCleared
            // fails on every scribbled lane.
            l.numSteps = 3 + lane;
            l.numSubsteps[15] = 4;
            l.articulation[12] = 1 + (lane % 2);
            l.substeps[14][3].velocity = 0.7f;
            l.substeps[2][1].tune = -0.4f;
        }
}

// A cleared lane differs from a default-constructed one: its articulations are the lane's default
// from LANE_DEFAULT_ARTICULATION, where a new lane holds 0. Every step up to maxSteps is checked,
// hidden ones included.
bool isCleared (const LanePattern& l, int lane)
{
    if (l.numSteps != 8)
        return false;
    for (int step = 0; step < LanePattern::maxSteps; ++step)
    {
        if (l.numSubsteps[step] != 1 || l.articulation[step] != LANE_DEFAULT_ARTICULATION[lane])
            return false;
        for (const auto& s : l.substeps[step])
            if (s.velocity != 0.0f || s.feel != 0.0f || s.spread != 0.0f || s.tune != 0.0f)
                return false;
    }
    return true;
}

void setPlain (PluginProcessor& p, const juce::String& id, float value)
{
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float plainValue (PluginProcessor& p, const juce::String& id)
{
    auto* value = p.parameters.getRawParameterValue (id);
    // Returns NaN for an unknown ID, so any equality check against it fails.
    return value != nullptr ? value->load() : std::nanf ("");
}
} // namespace

TEST (PatternStore, ANewLaneIsEightStepsOfOneSilentSubstep)
{
    LanePattern lane;
    EXPECT_EQ (lane.numSteps, 8);
    for (int step = 0; step < LanePattern::maxSteps; ++step)
    {
        EXPECT_EQ (lane.numSubsteps[step], 1);
        EXPECT_EQ (lane.articulation[step], 0);
        for (const auto& s : lane.substeps[step])
            EXPECT_TRUE (s.velocity == 0.0f && s.feel == 0.0f && s.spread == 0.0f && s.tune == 0.0f);
    }
}

TEST (PatternStore, ClearingAllBarsRestoresTheLaneDefaultsAndNotifiesOnce)
{
    auto processor = TestEnvironment::createProcessor();
    scribble (*processor);

    CodeCounter counter;
    processor->addStateListener (&counter);
    processor->clearAllBars();
    processor->removeStateListener (&counter);

    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            EXPECT_TRUE (isCleared (processor->patterns[bar][lane], lane)) << "bar " << bar << " lane " << lane;

    // Lane 2 is the hi-hat and lane 1 the snare, as in the lane names; their default articulations
    // are 3 and 2.
    EXPECT_EQ (processor->patterns[3][2].articulation[15], 3) << "hi-hat Tip";
    EXPECT_EQ (processor->patterns[3][1].articulation[15], 2) << "snare Single";
    // clearAllBars notifies once, with the pattern code, not once per bar or lane.
    EXPECT_EQ (counter.counts[PluginProcessor::pattern], 1);
    EXPECT_EQ (counter.total(), 1);
}

TEST (PatternStore, ClearingOneBarLeavesTheOthersAndIgnoresBadBars)
{
    auto processor = TestEnvironment::createProcessor();
    scribble (*processor);
    processor->captureBeatSnapshot();

    CodeCounter counter;
    processor->addStateListener (&counter);

    // Bar 8 lies past the last bar, as do -1 and 100; none of these calls may notify or change the
    // beat.
    for (int bad : { 8, -1, 100 })
        processor->clearBar (bad);

    EXPECT_EQ (counter.total(), 0);
    // barsMatch against the snapshot taken before the calls shows that the bad calls changed
    // nothing.
    EXPECT_TRUE (processor->patternSnapshot.barsMatch (processor->patterns)) << "nothing changed";

    processor->clearBar (2);
    processor->removeStateListener (&counter);

    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            EXPECT_EQ (isCleared (processor->patterns[bar][lane], lane), bar == 2) << bar << "/" << lane;

    EXPECT_EQ (counter.counts[PluginProcessor::pattern], 1);
    // Clearing a bar also marks the beat as modified.
    EXPECT_TRUE (processor->beatModified);
}

TEST (PatternStore, SettersLimitEveryValueTheyStore)
{
    auto processor = TestEnvironment::createProcessor();
    auto& substep = processor->patterns[1][4].substeps[5][2];
    const auto nan = std::nanf ("");
    const auto inf = std::numeric_limits<float>::infinity();

    using Setter = void (PluginProcessor::*) (int, int, int, int, float);
    // Each case writes through a pointer to a setter and reads back the one field it targets. All
    // cases write the same substep (bar 1, lane 4, step 5, substep 2), so later cases overwrite
    // earlier ones.
    struct Case { const char* what; Setter setter; float value; std::function<float()> read; float stored; };
    // Velocity clamps to 0..1 and a NaN becomes 0; feel, spread and tune clamp to -1..1, where a
    // NaN becomes -1 and an infinity becomes the nearer end.
    const Case cases[] = {
        { "velocity 1.5", &PluginProcessor::setSubstepVelocity, 1.5f, [&] { return (float) substep.velocity; }, 1.0f },
        { "velocity 0.25", &PluginProcessor::setSubstepVelocity, 0.25f, [&] { return (float) substep.velocity; }, 0.25f },
        { "velocity -0.2", &PluginProcessor::setSubstepVelocity, -0.2f, [&] { return (float) substep.velocity; }, 0.0f },
        { "velocity NaN", &PluginProcessor::setSubstepVelocity, nan, [&] { return (float) substep.velocity; }, 0.0f },
        { "feel -3", &PluginProcessor::setSubstepFeel, -3.0f, [&] { return (float) substep.feel; }, -1.0f },
        { "feel 0.5", &PluginProcessor::setSubstepFeel, 0.5f, [&] { return (float) substep.feel; }, 0.5f },
        { "feel NaN", &PluginProcessor::setSubstepFeel, nan, [&] { return (float) substep.feel; }, -1.0f },
        { "spread 2", &PluginProcessor::setSubstepSpread, 2.0f, [&] { return (float) substep.spread; }, 1.0f },
        { "spread NaN", &PluginProcessor::setSubstepSpread, nan, [&] { return (float) substep.spread; }, -1.0f },
        { "tune infinity", &PluginProcessor::setSubstepTune, inf, [&] { return (float) substep.tune; }, 1.0f },
        { "tune -infinity", &PluginProcessor::setSubstepTune, -inf, [&] { return (float) substep.tune; }, -1.0f },
        { "tune -0.75", &PluginProcessor::setSubstepTune, -0.75f, [&] { return (float) substep.tune; }, -0.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        (processor.get()->*c.setter) (1, 4, 5, 2, c.value);
        EXPECT_EQ (c.read(), c.stored);
    }

    // Each setter changes its one float only.
    EXPECT_EQ (processor->patterns[1][4].substeps[5][1].velocity, 0.0f);
    EXPECT_EQ (processor->patterns[1][4].substeps[5][3].tune, 0.0f);

    // Indices out of range are ignored.
    processor->captureBeatSnapshot();
    // Each tuple puts exactly one index just outside its range: bar 8, lane 10, step 16 or substep
    // 4 past the end, or -1 before the start.
    for (auto [bar, lane, step, sub] : { std::tuple { 8, 0, 0, 0 }, { -1, 0, 0, 0 }, { 0, 10, 0, 0 },
                                         { 0, -1, 0, 0 }, { 0, 0, 16, 0 }, { 0, 0, -1, 0 }, { 0, 0, 0, 4 }, { 0, 0, 0, -1 } })
    {
        processor->setSubstepVelocity (bar, lane, step, sub, 1.0f);
        processor->setSubstepTune (bar, lane, step, sub, 1.0f);
    }
    for (auto [bar, lane] : { std::pair { 8, 0 }, { -1, 0 }, { 0, 10 }, { 0, -1 } })
        processor->setNumSteps (bar, lane, 3);
    EXPECT_TRUE (processor->patternSnapshot.barsMatch (processor->patterns));
}

TEST (PatternStore, StepCountsStayWithinOneToSixteenAndHiddenStepsSurvive)
{
    auto processor = TestEnvironment::createProcessor();

    struct Case { int count, stored; };
    // Stored counts clamp into 1..16, and the lane's numSteps_ parameter follows the stored count,
    // not the requested one.
    for (auto c : { Case { 40, 16 }, Case { 0, 1 }, Case { -5, 1 }, Case { 12, 12 }, Case { 16, 16 }, Case { 1, 1 } })
    {
        SCOPED_TRACE (c.count);
        processor->setNumSteps (0, 3, c.count);
        EXPECT_EQ (processor->getNumSteps (0, 3), c.stored);

        EXPECT_EQ (plainValue (*processor, "numSteps_3"), (float) c.stored);
    }

    // An out-of-range bar or lane reads as the default of 8 steps.
    EXPECT_EQ (processor->getNumSteps (8, 0), 8);
    EXPECT_EQ (processor->getNumSteps (0, 10), 8);
    EXPECT_EQ (processor->getNumSteps (-1, -1), 8);

    // Shortening to 4 steps and growing back to 8 brings steps 4..7 back as they were.
    processor->setNumSteps (2, 5, 8);
    processor->setSubstepVelocity (2, 5, 6, 0, 0.9f);
    processor->patterns[2][5].articulation[5] = 1;
    processor->setNumSteps (2, 5, 4);
    processor->setNumSteps (2, 5, 8);
    EXPECT_EQ (processor->patterns[2][5].substeps[6][0].velocity, 0.9f);
    EXPECT_EQ (processor->patterns[2][5].articulation[5], 1);

    // Lane step types read as 0 for lanes out of range.
    EXPECT_EQ (processor->getLaneStepType (10), 0);
    EXPECT_EQ (processor->getLaneStepType (-1), 0);
    processor->laneStepType[4] = 2;
    EXPECT_EQ (processor->getLaneStepType (4), 2);
}

TEST (PatternStore, FieldsWrittenDirectlyByLoadersAreLimitedToo)
{
    // Beat loaders, the dice and MIDI import write fields directly: no source can store a count
    // or an articulation the sequencer would index past its arrays with.
    LanePattern lane;

    struct Case { const char* what; std::function<void()> write; std::function<int()> read; int stored; };
    // Assignment itself clamps: numSteps into 1..16, numSubsteps into 1..4 and articulation into
    // 0..3.
    const Case cases[] = {
        { "numSteps 99", [&] { lane.numSteps = 99; }, [&] { return (int) lane.numSteps; }, 16 },
        { "numSteps 0", [&] { lane.numSteps = 0; }, [&] { return (int) lane.numSteps; }, 1 },
        { "numSubsteps 0", [&] { lane.numSubsteps[3] = 0; }, [&] { return (int) lane.numSubsteps[3]; }, 1 },
        { "numSubsteps 9", [&] { lane.numSubsteps[3] = 9; }, [&] { return (int) lane.numSubsteps[3]; }, 4 },
        { "articulation 7", [&] { lane.articulation[2] = 7; }, [&] { return (int) lane.articulation[2]; }, 3 },
        { "articulation -2", [&] { lane.articulation[2] = -2; }, [&] { return (int) lane.articulation[2]; }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.write();
        EXPECT_EQ (c.read(), c.stored);
    }

    // Substep floats clamp on assignment too: a NaN velocity becomes 0 and a feel of 7 becomes 1.
    lane.substeps[0][0].velocity = std::nanf ("");
    lane.substeps[0][0].feel = 7.0f;
    EXPECT_EQ (lane.substeps[0][0].velocity, 0.0f);
    EXPECT_EQ (lane.substeps[0][0].feel, 1.0f);

    // A lane copy carries every field.
    lane.numSubsteps[9] = 3;
    LanePattern copy = lane;
    // lanesMatch holding after a copy shows that every field was carried over, including
    // numSubsteps on a step beyond the visible ones.
    EXPECT_TRUE (BeatSnapshot::lanesMatch (copy, lane));
}

TEST (PatternStore, ModifiedFlagFollowsTheBeatReference)
{
    struct Case { const char* what; std::function<void (PluginProcessor&)> change; bool modified; };
    // The comparison has a tolerance: a velocity change of 1e-7 counts as unchanged, while 0.01
    // counts as changed. A change undone before updateBeatModified also counts as unchanged, so
    // the flag compares against the snapshot rather than tracking edits. Hidden steps and
    // substeps, swing division, playback speed and kit name all count.
    const Case cases[] = {
        { "nothing", [] (PluginProcessor&) {}, false },
        { "velocity by 1e-7", [] (PluginProcessor& p) { p.setSubstepVelocity (0, 0, 0, 0, 0.5f + 1.0e-7f); }, false },
        { "velocity by 0.01", [] (PluginProcessor& p) { p.setSubstepVelocity (0, 0, 0, 0, 0.51f); }, true },
        { "feel in bar 7", [] (PluginProcessor& p) { p.setSubstepFeel (7, 9, 3, 1, 0.2f); }, true },
        { "step count", [] (PluginProcessor& p) { p.setNumSteps (4, 2, 12); }, true },
        { "step count and back", [] (PluginProcessor& p) { p.setNumSteps (4, 2, 12); p.setNumSteps (4, 2, 8); }, false },
        { "substep count", [] (PluginProcessor& p) { p.patterns[1][1].numSubsteps[0] = 2; }, true },
        { "articulation of a hidden step", [] (PluginProcessor& p) { p.patterns[1][1].articulation[14] = 1; }, true },
        { "value of a hidden substep", [] (PluginProcessor& p) { p.patterns[1][1].substeps[0][3].spread = 0.5f; }, true },
        { "swing division", [] (PluginProcessor& p) { p.swingDivision = 1; }, true },
        { "playback speed", [] (PluginProcessor& p) { p.playbackSpeed = 2.0f; }, true },
        { "kit name", [] (PluginProcessor& p) { p.kitName = "Other Kit"; }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = TestEnvironment::createProcessor();
        // A non-default velocity and kit name make the baseline differ from a fresh processor
        // before the snapshot is captured.
        processor->setSubstepVelocity (0, 0, 0, 0, 0.5f);
        processor->kitName = "Demo Kit";
        processor->captureBeatSnapshot();
        processor->updateBeatModified();
        ASSERT_FALSE (processor->beatModified);

        c.change (*processor);
        processor->updateBeatModified();
        EXPECT_EQ (processor->beatModified, c.modified);
    }
}

TEST (PatternStore, ModifiedFlagComparesTheSnapshotParameters)
{
    struct Case { const char* what; const char* id; float delta; bool modified; };
    // Only some parameters are part of a beat: lane volume and mute are not, while pan, tighten,
    // reverb type, the grit macro and swing are. Pan also has a tolerance, so a change of 1e-7
    // does not count.
    const Case cases[] = {
        { "volume is not part of a beat", "volume_2", -0.3f, false },
        { "mute is not part of a beat", "mute_2", 1.0f, false },
        { "pan by 0.5", "pan_2", 0.5f, true },
        { "pan by 1e-7", "pan_2", 1.0e-7f, false },
        { "tighten", "tighten_9", 0.25f, true },
        { "reverb type", "reverbType", 1.0f, true },
        { "grit macro", "grit", -0.2f, true },
        { "swing", "swing", 0.5f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = TestEnvironment::createProcessor();

        processor->captureBeatSnapshot();
        // Adds delta, in plain units, to the parameter's current value.
        setPlain (*processor, c.id, plainValue (*processor, c.id) + c.delta);
        processor->updateBeatModified();
        EXPECT_EQ (processor->beatModified, c.modified);
    }
}

TEST (PatternStore, ResetDrumDetailsRestoresTheLaneDefaults)
{
    auto processor = TestEnvironment::createProcessor();

    for (auto* prefix : DRUM_DETAIL_PARAMETERS)
    {
        auto* parameter = processor->parameters.getParameter (juce::String (prefix) + "3");
        ASSERT_NE (parameter, nullptr) << prefix;
        // Moves each detail parameter of lane 3 to the normalised end farthest from its default,
        // so a reset that skips any one of them shows up.
        parameter->setValueNotifyingHost (parameter->getDefaultValue() > 0.5f ? 0.0f : 1.0f);
    }
    // pan_3 is set directly as well, and pan_4 gives an untouched neighbour to compare against.
    setPlain (*processor, "pan_3", 0.9f);
    setPlain (*processor, "pan_4", 0.9f);
    processor->outputRouting[3] = 4;
    processor->setSubstepVelocity (0, 3, 0, 0, 1.0f);

    CodeCounter counter;
    processor->addStateListener (&counter);
    processor->resetDrumDetails (3);
    // Lanes 10 and -1 are out of range and must be ignored.
    processor->resetDrumDetails (10);
    processor->resetDrumDetails (-1);
    processor->removeStateListener (&counter);

    for (auto* prefix : DRUM_DETAIL_PARAMETERS)
    {
        auto* parameter = processor->parameters.getParameter (juce::String (prefix) + "3");
        EXPECT_FLOAT_EQ (parameter->getValue(), parameter->getDefaultValue()) << prefix;
    }
    // The reset puts pan_3 at -0.33, that lane's own default, not the parameter default of 0 from
    // the layout.
    EXPECT_NEAR (plainValue (*processor, "pan_3"), -0.33f, 1.0e-6f);
    EXPECT_NEAR (plainValue (*processor, "pan_4"), 0.9f, 1.0e-6f) << "other lanes untouched";
    EXPECT_EQ (processor->outputRouting[3], 0);
    EXPECT_EQ (processor->patterns[0][3].substeps[0][0].velocity, 1.0f) << "the pattern is not touched";
    // A reset sends no state notification at all.
    EXPECT_EQ (counter.total(), 0);
}

TEST (PatternStore, SetSwingLimitsTheAmount)
{
    auto processor = TestEnvironment::createProcessor();

    struct Case { float written, stored; };
    // Swing clamps to 0..1, and a NaN becomes 0.
    for (auto c : { Case { 0.4f, 0.4f }, Case { 1.5f, 1.0f }, Case { -1.0f, 0.0f }, Case { std::nanf (""), 0.0f } })
    {
        SCOPED_TRACE (c.written);
        processor->setSwing (c.written);
        EXPECT_NEAR (plainValue (*processor, "swing"), c.stored, 1.0e-6f);
    }
}

TEST (PatternStore, KitReferenceFollowsTheLaneVariations)
{
    auto processor = TestEnvironment::createProcessor();
    processor->sampleManager.loadLaneVariation (3, "Tom A", false);
    processor->captureKitReference();
    processor->captureBeatSnapshot();
    processor->updateKitModified();
    EXPECT_FALSE (processor->kitModified);
    EXPECT_EQ (processor->kitRef[3], "Tom A");
    EXPECT_EQ (processor->patternSnapshot.variations[3], "Tom A");

    struct Case { const char* variation; bool modified; };
    // The variation comparison is case-sensitive: "tom a" counts as a change, and going back to
    // "Tom A" clears both flags.
    for (auto c : { Case { "Tom B", true }, Case { "tom a", true }, Case { "Tom A", false } })
    {
        SCOPED_TRACE (c.variation);
        processor->sampleManager.loadLaneVariation (3, c.variation, false);
        processor->updateKitModified();
        processor->updateBeatModified();
        EXPECT_EQ (processor->kitModified, c.modified);
        EXPECT_EQ (processor->beatModified, c.modified) << "the variations are part of a beat too";
    }

    // The snapshot copies every lane, so later edits do not leak into it.
    processor->setSubstepVelocity (5, 5, 5, 1, 0.8f);
    EXPECT_EQ (processor->patternSnapshot.bars[5][5].substeps[5][1].velocity, 0.0f);
    // A fresh snapshot holds a swing division of 2 and a playback speed of 1.
    EXPECT_EQ (processor->patternSnapshot.swingDivision, 2);
    EXPECT_EQ (processor->patternSnapshot.playbackSpeed, 1.0f);
}

TEST (PatternStore, SampleDisplayNamesComeFromTheEmbeddedTable)
{
    auto processor = TestEnvironment::createProcessor();
    // The lookup is case-sensitive; a name with no entry, or an empty name, comes back unchanged.
    EXPECT_EQ (processor->getSampleDisplayName ("Black Pearl Kick"), "Pearl DX Kick");
    EXPECT_EQ (processor->getSampleDisplayName ("black pearl kick"), "black pearl kick");
    EXPECT_EQ (processor->getSampleDisplayName ("No Such Drum"), "No Such Drum");
    EXPECT_EQ (processor->getSampleDisplayName (""), "");
}

TEST (PatternStore, AudioThreadReadsWhileTheEditorWrites)
{
    // Run under the thread sanitizer this shows the pattern fields have no data race.
    auto processor = TestEnvironment::createProcessor();
    processor->patternLength = 48000.0;
    std::atomic<bool> done { false };

    // The audio thread runs the sequencer's block steps until done is set; done is atomic, so the
    // loop reliably sees the stop.
    std::thread audio ([&]
    {
        while (! done)
        {
            processor->collectTriggers (512);
            processor->advancePlayhead (512);
        }
    });

    for (int i = 0; i < 20000; ++i)
    {
        const int lane = i % PatternStore::numLanes;
        processor->setSubstepVelocity (0, lane, i % 16, i % 4, (i % 7) / 7.0f);
        processor->setNumSteps (0, lane, 1 + i % 16);
        processor->patterns[0][lane].numSubsteps[i % 16] = 1 + i % 4;
        // Assigning a whole lane from bar 1 is the widest write that races with the reader.
        processor->patterns[0][lane] = processor->patterns[1][lane];
    }

    done = true;
    audio.join();
}
