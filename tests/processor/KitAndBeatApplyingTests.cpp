/*
 * Tests how the processor applies kit and beat files through synchronous loadBeat and the
 * asynchronous loadKitAsync and loadBeatAsync jobs, and how those jobs meet locks, a second
 * request, host restores, host saves and destruction. Helpers write kits and beats into the
 * library folders, apply a beat and wait for it, and gather names, flags, kit references, lane
 * variations and normalised parameters into an Outcome for comparison. To land an event at a known
 * point, a job is held through a log line, a progress observer, a parameter listener or the apply
 * lock that LoadJobTestAccess exposes, and it is released once the other thread has begun.
 * Message-thread waits use pumpUntil, while waitUntil spins without pumping.
 */
#include "support/LibraryContent.h"
#include "support/LibraryFolderFixture.h"
#include "support/LoadJobTestAccess.h"
#include "support/LogCapture.h"

#include "library/BeatElement.h"
#include "library/LaneValueAttributes.h"
#include "library/LibraryXml.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace LibraryContent;

namespace
{
// The fixture is given the processor's content folder; its processor member is the one TEST_F
// bodies use when they do not create their own.
class KitAndBeatApplying : public LibraryFolderFixture
{
protected:
    KitAndBeatApplying() : LibraryFolderFixture (PluginProcessor::getContentFolder()) {}
};

// Reads the raw, unnormalised value through the parameter tree, so a reverb type reads 3.0 rather
// than its 0..1 form; Outcome uses the normalised getValue instead.
float plain (PluginProcessor& p, const juce::String& id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

// Builds a per-lane parameter id by appending the lane number: prefix "x" and lane 3 give "x3".
juce::String laneId (const char* prefix, int lane)
{
    return juce::String (prefix) + juce::String (lane);
}

/** Applies a beat through one of the two loaders and waits until it is done. */
enum class Loader { synchronous, asynchronous };

void applyBeat (PluginProcessor& p, const juce::String& name, Loader loader)
{
    // ASSERT inside a void helper returns only from the helper, so a failed synchronous load is
    // reported but the caller carries on.
    if (loader == Loader::synchronous)
    {
        ASSERT_TRUE (p.loadBeat (name));
        return;
    }

    // The wait needs both the job to have ended and the host listener to have been called at least
    // once, so the caller checks state only after both.
    HostStateListener host;
    p.addListener (&host);
    p.loadBeatAsync (name);
    EXPECT_TRUE (pumpUntil ([&] { return ! p.loadingInProgress.load() && host.count.load() > 0; }));
    p.removeListener (&host);
}

void writeBeatData (const BeatData& beat, const juce::String& name)
{
    // The beats folder is created first so the write has a directory to go into; the beat element
    // is stored as name.beat.
    PluginProcessor::getBeatsFolder().createDirectory();
    ASSERT_TRUE (LibraryXml::writeFile (*BeatElement::create (beat), PluginProcessor::getBeatsFolder().getChildFile (name + ".beat")));
}

/** Every lane gets a variation of its own before a load, as if packs had set them. */
void giveLanesVariations (PluginProcessor& p, const juce::String& prefix)
{
    // Lane n gets the prefix followed by n, for example "Old 3" for lane 3, which later checks use
    // to see which lanes kept their variation.
    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        p.sampleManager.loadLaneVariation (lane, prefix + juce::String (lane), true);
}

/** The beat the lock matrix applies: kit "Matrix Kit", a sound design and drum details whose
    values differ from every default, lane 3's own variation, and one hit. */
std::unique_ptr<BeatData> matrixBeat()
{
    auto beat = std::make_unique<BeatData>();
    beat->kit = "Matrix Kit";

    BeatSoundDesign sound;
    // Seven macro values, copied in order into sound.macros; the lock test reads them back as
    // punch, grit, bloom, distress, saturation, flanger and reverb.
    const double macros[] = { 0.2, 0.3, 0.4, 0.6, 0.7, 0.8, 0.9 };
    std::copy (std::begin (macros), std::end (macros), sound.macros);
    sound.reverbType = 3;
    sound.swingAmount = 0.5;
    sound.swingDivision = 1;
    sound.playbackSpeed = 2.0;
    beat->soundDesign = sound;

    beat->drumDetails.emplace();
    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        LaneDetails details;
        details.lane = lane;
        // Every lane value attribute is 0.25, so a lane that took the beat's details reads 0.25,
        // while one that did not keeps its earlier value.
        for (auto& value : details.values)
            value = 0.25;
        // An empty variation leaves the lane to the kit, so only lane 3 carries a name of the
        // beat's own.
        details.variation = lane == 3 ? "Beat 3" : "";
        beat->drumDetails->push_back (details);
    }

    // One hit in bar 2, lane 1: 12 steps, with articulation 1 at step 3 and velocity 0.75 on its
    // first substep.
    beat->pattern.bars[2][1].numSteps = 12;
    beat->pattern.bars[2][1].articulation[3] = 1;
    beat->pattern.bars[2][1].substeps[3][0].velocity = 0.75f;
    return beat;
}

void writeMatrixFiles()
{
    // Matrix Kit names all ten lanes, Kit 0 to Kit 9, so after an unlocked load a lane whose beat
    // variation is empty shows Kit n.
    writeKit ("Matrix Kit", { { 0, "Kit 0" }, { 1, "Kit 1" }, { 2, "Kit 2" }, { 3, "Kit 3" }, { 4, "Kit 4" },
                              { 5, "Kit 5" }, { 6, "Kit 6" }, { 7, "Kit 7" }, { 8, "Kit 8" }, { 9, "Kit 9" } });
    writeBeatData (*matrixBeat(), "Matrix");
}

struct Outcome
{
    // Normalised values of every parameter, in getParameters order, so two processors can be
    // compared value for value.
    std::vector<float> parameters;
    juce::String kitName, beatName;
    juce::File kitFile, beatFile;
    bool kitModified = false, beatModified = false;
    juce::String kitRef[PatternStore::numLanes], variations[PatternStore::numLanes];
};

Outcome outcomeOf (PluginProcessor& p)
{
    Outcome o;
    for (auto* parameter : p.getParameters())
        o.parameters.push_back (parameter->getValue());

    // Names, files, flags and references are read under snapshotLock, the lock the tests also hold
    // when they read names while a job may be running.
    const juce::ScopedLock lock (p.snapshotLock);
    o.kitName = p.kitName;
    o.beatName = p.beatName;
    o.kitFile = p.kitFile;
    o.beatFile = p.beatFile;
    o.kitModified = p.kitModified;
    o.beatModified = p.beatModified;
    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        o.kitRef[lane] = p.kitRef[lane];
        o.variations[lane] = p.sampleManager.getLaneVariationName (lane);
    }
    return o;
}

juce::MemoryBlock saveState (PluginProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

/** Waits on the calling thread, without pumping messages, until the condition holds (at most
    30 s); false when it never did. */
template <typename Condition>
bool waitUntil (Condition&& condition)
{
    // The deadline is 30000 ms from now. The loop yields rather than pumping messages, so it fits
    // waits on a change made by another thread, such as the restore generation that
    // setStateInformation changes on the host thread.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::Thread::yield();
    }
    return true;
}

/** The two asynchronous loads a restore may meet. */
enum class Load { kit, beat };

const char* describe (Load load)
{
    return load == Load::kit ? "kit load" : "beat load";
}

/** Kit "Kit A" names lanes 0..9 (A0..A9); beat "A" names it, sets punch 0.2 and swing 0.25,
    and has 3 steps in bar 0, lane 0. Kit "Kit B" and beat "B" the same with B0..B9, punch 0.8,
    swing 0.75 and 13 steps. */
void writeLoadAndRestoreFiles()
{
    for (const auto letter : { "A", "B" })
    {
        std::initializer_list<std::pair<int, juce::String>> lanes {
            { 0, letter + juce::String (0) }, { 1, letter + juce::String (1) }, { 2, letter + juce::String (2) },
            { 3, letter + juce::String (3) }, { 4, letter + juce::String (4) }, { 5, letter + juce::String (5) },
            { 6, letter + juce::String (6) }, { 7, letter + juce::String (7) }, { 8, letter + juce::String (8) },
            { 9, letter + juce::String (9) }
        };
        writeKit ("Kit " + juce::String (letter), lanes);

        const bool a = juce::String (letter) == "A";
        BeatData beat;
        beat.kit = "Kit " + juce::String (letter);
        BeatSoundDesign sound;
        sound.macros[0] = a ? 0.2 : 0.8;
        sound.swingAmount = a ? 0.25 : 0.75;
        beat.soundDesign = sound;
        beat.pattern.bars[0][0].numSteps = a ? 3 : 13;
        writeBeatData (beat, letter);
    }
}

/** The state a host saved with beat "B" applied. */
juce::MemoryBlock stateOfBeatB()
{
    // A separate processor saves the state, so the processor under test has never loaded B itself.
    // EXPECT is used because ASSERT cannot return from a function that returns a value.
    auto source = TestEnvironment::createProcessor();
    EXPECT_TRUE (source->loadBeat ("B"));
    return saveState (*source);
}

void startLoad (PluginProcessor& p, Load load)
{
    if (load == Load::kit)
        p.loadKitAsync ("Kit A");
    else
        p.loadBeatAsync ("A");
}

/** Beat "B" as the restore left it, with nothing of kit or beat "A" in it. */
void expectStateOfBeatB (PluginProcessor& p)
{
    {
        const juce::ScopedLock lock (p.snapshotLock);
        EXPECT_EQ (p.beatName, "B");
        EXPECT_EQ (p.kitName, "Kit B");
    }

    // 13 steps in bar 0, lane 0 and variations B0 to B9 can come only from beat B and Kit B; beat
    // A would give 3 steps and A0 to A9.
    EXPECT_EQ ((int) p.patterns[0][0].numSteps, 13);
    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        EXPECT_EQ (p.sampleManager.getLaneVariationName (lane), "B" + juce::String (lane)) << "lane " << lane;
    EXPECT_FALSE (p.kitModified.load());
    EXPECT_FALSE (p.beatModified.load());
    EXPECT_FALSE (p.applyingPreset.load());
}

void expectSameOutcome (PluginProcessor& a, PluginProcessor& b)
{
    const auto x = outcomeOf (a), y = outcomeOf (b);
    EXPECT_EQ (x.parameters, y.parameters);
    EXPECT_EQ (x.kitName, y.kitName);
    EXPECT_EQ (x.beatName, y.beatName);
    EXPECT_EQ (x.kitFile, y.kitFile);
    EXPECT_EQ (x.beatFile, y.beatFile);
    EXPECT_EQ (x.kitModified, y.kitModified);
    EXPECT_EQ (x.beatModified, y.beatModified);

    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
    {
        EXPECT_EQ (x.kitRef[lane], y.kitRef[lane]) << "lane " << lane;
        EXPECT_EQ (x.variations[lane], y.variations[lane]) << "lane " << lane;
    }

    // The bars are compared in both directions, each processor's snapshot against the other's live
    // patterns.
    EXPECT_TRUE (a.patternSnapshot.barsMatch (b.patterns));
    EXPECT_TRUE (b.patternSnapshot.barsMatch (a.patterns));
    EXPECT_EQ ((int) a.swingDivision, (int) b.swingDivision);
    EXPECT_EQ ((float) a.playbackSpeed, (float) b.playbackSpeed);
}
} // namespace

//==============================================================================
TEST_F (KitAndBeatApplying, LocksKeepTheirSectionsAndMarkTheBeatModified)
{
    writeMatrixFiles();
    const auto beat = matrixBeat();

    struct Row { bool kitLocked, soundDesignLocked; };
    for (const auto loader : { Loader::synchronous, Loader::asynchronous })
    {
        // Each loader goes through all four combinations of kit lock and sound-design lock, each
        // on a fresh processor.
        for (const auto row : { Row { false, false }, Row { true, false }, Row { false, true }, Row { true, true } })
        {
            SCOPED_TRACE (testing::Message() << (loader == Loader::synchronous ? "loadBeat" : "loadBeatAsync")
                                             << ", kit lock " << row.kitLocked << ", sound-design lock " << row.soundDesignLocked);
            auto p = TestEnvironment::createProcessor();
            // The Old n variations let the checks tell a kept lane from one the kit or the beat
            // changed.
            giveLanesVariations (*p, "Old ");

            // Raw lane values from before the load, the expected values for every lane when the
            // kit lock keeps the kit section.
            float lanesBefore[PatternStore::numLanes][numLaneValueAttributes];
            for (int lane = 0; lane < PatternStore::numLanes; ++lane)
                for (int i = 0; i < numLaneValueAttributes; ++i)
                    lanesBefore[lane][i] = plain (*p, laneId (LANE_VALUE_ATTRIBUTES[i].parameterPrefix, lane));

            p->kitLocked = row.kitLocked;
            p->soundDesignLocked = row.soundDesignLocked;
            applyBeat (*p, "Matrix", loader);

            for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            {
                // The kit lock keeps Old n; otherwise lane 3 takes the beat's own Beat 3 and the
                // others take the kit's Kit n.
                const auto expectedVariation = row.kitLocked ? "Old " + juce::String (lane)
                                             : lane == 3           ? juce::String ("Beat 3")
                                                                   : "Kit " + juce::String (lane);
                EXPECT_EQ (p->sampleManager.getLaneVariationName (lane), expectedVariation) << "lane " << lane;

                for (int i = 0; i < numLaneValueAttributes; ++i)
                    EXPECT_NEAR (plain (*p, laneId (LANE_VALUE_ATTRIBUTES[i].parameterPrefix, lane)),
                                 row.kitLocked ? lanesBefore[lane][i] : 0.25f, 1.0e-6)
                        << LANE_VALUE_ATTRIBUTES[i].parameterPrefix << lane;
            }

            // Master values: the beat's, or the defaults a new processor starts with.
            const char* macros[] = { "punch", "grit", "bloom", "distress", "saturation", "flanger", "reverb" };
            // Defaults of a fresh processor, in the same order as macros; with the sound-design
            // lock, none of the beat's 0.2..0.9 may appear.
            const float defaults[] = { 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f };
            for (int i = 0; i < 7; ++i)
                EXPECT_NEAR (plain (*p, macros[i]), row.soundDesignLocked ? defaults[i] : (float) beat->soundDesign->macros[i], 1.0e-6)
                    << macros[i];
            // The sound-design lock keeps reverbType 0, swing 0, swing division 2 and speed 1;
            // unlocked, the beat's 3, 0.5, 1 and 2 apply.
            EXPECT_NEAR (plain (*p, "reverbType"), row.soundDesignLocked ? 0.0f : 3.0f, 1.0e-6);
            EXPECT_NEAR (plain (*p, "swing"), row.soundDesignLocked ? 0.0f : 0.5f, 1.0e-6);
            EXPECT_EQ ((int) p->swingDivision, row.soundDesignLocked ? 2 : 1);
            EXPECT_EQ ((float) p->playbackSpeed, row.soundDesignLocked ? 1.0f : 2.0f);

            // The bars are the beat's under every lock: its one hit, and plain lanes elsewhere.
            EXPECT_EQ ((int) p->patterns[2][1].numSteps, 12);
            EXPECT_EQ ((int) p->patterns[2][1].articulation[3], 1);
            EXPECT_EQ ((float) p->patterns[2][1].substeps[3][0].velocity, 0.75f);
            EXPECT_EQ ((int) p->patterns[0][2].articulation[0], 0);

            // Under the kit lock no kit name is taken, so it stays the empty name of a fresh
            // processor.
            EXPECT_EQ (p->kitName, row.kitLocked ? juce::String() : juce::String ("Matrix Kit"));
            EXPECT_EQ (p->beatName, "Matrix");
            // beatModified is set exactly when a lock kept some section, since the result then
            // differs from the beat file.
            EXPECT_EQ (p->beatModified.load(), row.kitLocked || row.soundDesignLocked);
            EXPECT_FALSE (p->applyingPreset.load());
        }
    }
}

TEST_F (KitAndBeatApplying, AKitNamingTwoLanesReportsProgressInLaneStepsAndTellsTheHostOnce)
{
    // A kit naming only lanes 2 and 5.
    writeKit ("Two Lanes", { { 2, "Hat B" }, { 5, "Ride B" } });

    std::mutex mutex;
    std::vector<float> steps;
    // Steps are guarded by a mutex because the observer may run on the job's thread while the test
    // reads steps on this one.
    LoadJobTestAccess::observeProgress (*processor, [&] (float progress)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        steps.push_back (progress);
    });

    HostStateListener host;
    NotificationCounter notifications;
    processor->addListener (&host);
    processor->addStateListener (&notifications);

    processor->loadKitAsync ("Two Lanes");
    ASSERT_TRUE (pumpUntil ([&] { return ! processor->loadingInProgress.load() && host.count.load() > 0; }));
    // Pending state notifications are delivered here so the count below includes them.
    processor->stateListeners.deliverPending();

    {
        const std::lock_guard<std::mutex> lock (mutex);
        // The steps are the start, one per named lane, and the end: after lane 2, (2 + 1) / 10 =
        // 0.3; after lane 5, (5 + 1) / 10 = 0.6; then 1.0. Lanes the kit leaves out add no step.
        EXPECT_EQ (steps, (std::vector<float> { 0.0f, 0.3f, 0.6f, 1.0f }));
    }

    EXPECT_EQ (processor->sampleManager.loadProgress.load(), 1.0f);
    // One host notification and one samples notification for the whole load, not one per lane.
    EXPECT_EQ (host.count.load(), 1);
    EXPECT_EQ (notifications.counts[PluginProcessor::samples], 1);
    EXPECT_EQ (processor->kitName, "Two Lanes");
    EXPECT_FALSE (processor->kitModified.load());
    EXPECT_EQ (processor->kitRef[2], "Hat B");
    EXPECT_EQ (processor->kitRef[5], "Ride B");

    processor->removeStateListener (&notifications);
    processor->removeListener (&host);
    // The observer is cleared before the captured mutex and steps go out of scope.
    LoadJobTestAccess::observeProgress (*processor, {});
}

TEST_F (KitAndBeatApplying, AMissingKitShowsAsMissingAndKeepsItsReference)
{
    giveLanesVariations (*processor, "Old ");
    // The Old n variations become the kit reference that the missing kit must leave alone.
    processor->captureKitReference();

    HostStateListener host;
    processor->addListener (&host);

    {
        // The bare name while the job has not applied (it waits for the lock held here).
        const juce::ScopedLock holdTheJob (LoadJobTestAccess::applyLock (*processor));
        processor->loadKitAsync ("Nowhere/Gone");
        const juce::ScopedLock lock (processor->snapshotLock);
        EXPECT_EQ (processor->kitName, "Nowhere/Gone");
    }

    ASSERT_TRUE (pumpUntil ([&] { return ! processor->loadingInProgress.load() && host.count.load() > 0; }));
    processor->removeListener (&host);

    // Once applied, the name gains the (missing) suffix, the kit file is empty, the kit counts as
    // modified and progress still ends at 1.
    EXPECT_EQ (processor->kitName, "Nowhere/Gone (missing)");
    EXPECT_EQ (processor->kitFile, juce::File());
    EXPECT_TRUE (processor->kitModified.load());
    EXPECT_EQ (processor->sampleManager.loadProgress.load(), 1.0f);
    for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        EXPECT_EQ (processor->kitRef[lane], "Old " + juce::String (lane));
}

TEST_F (KitAndBeatApplying, BothBeatLoadersGiveTheSameNamesFlagsReferencesParametersAndBars)
{
    writeKit ("Full", { { 0, "K0" }, { 1, "K1" }, { 2, "K2" }, { 3, "K3" }, { 4, "K4" },
                        { 5, "K5" }, { 6, "K6" }, { 7, "K7" }, { 8, "K8" }, { 9, "K9" } });
    writeKit ("Sub/Partial", { { 0, "P0" }, { 1, "P1" } });
    // A kit file cut off inside a tag, so it does not parse.
    writeText (PluginProcessor::getKitsFolder().getChildFile ("Broken.kit"), "<Kit><Lane index=\"0\" variation=\"X\"");

    struct Case
    {
        const char* kit;
        bool kitLocked;
        const char* expectedKitName;
        bool expectedKitModified;
    };

    // Each case gives the kit name the beat refers to, whether the kit lock is on, and the kit
    // name and modified flag both loaders must end with.
    const Case cases[] = {
        { "Full", false, "Full", true },                     // lane 3 has the beat's own variation
        { "Partial", false, "Sub/Partial", true },           // found by its leaf name
        { "Nowhere", false, "Nowhere (missing)", true },
        { "Broken", false, "Broken (missing)", true },        // does not parse: as missing
        { "", false, "", true },                              // lanes differ from the empty reference
        { "Full", true, "", false },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "kit \"" << c.kit << "\", kit lock " << c.kitLocked);

        auto beat = matrixBeat();
        beat->kit = c.kit;
        // Each case writes its own beat file, Equal 0, Equal 1 and so on, so no case reads a file
        // another case wrote.
        const auto name = "Equal " + juce::String (index++);
        writeBeatData (*beat, name);

        auto a = TestEnvironment::createProcessor();
        auto b = TestEnvironment::createProcessor();
        // Both processors start alike: Old n variations and the case's kit lock.
        for (auto* p : { a.get(), b.get() })
        {
            giveLanesVariations (*p, "Old ");
            p->kitLocked = c.kitLocked;
        }

        applyBeat (*a, name, Loader::synchronous);
        applyBeat (*b, name, Loader::asynchronous);
        // In every case the synchronous and asynchronous loaders must agree on each Outcome field
        // and on bars, swing division and speed.
        expectSameOutcome (*a, *b);

        EXPECT_EQ (a->kitName, c.expectedKitName);
        EXPECT_EQ (a->kitModified.load(), c.expectedKitModified);
        // beatModified follows the kit lock alone here, since the sound-design lock stays off.
        EXPECT_EQ (a->beatModified.load(), c.kitLocked);

        if (juce::String (c.kit) == "Partial")
        {
            // Lanes the kit leaves out keep their variation, and it is the reference.
            EXPECT_EQ (a->kitRef[0], "P0");
            EXPECT_EQ (a->kitRef[5], "Old 5");
        }
        else if (juce::String (c.expectedKitName).endsWith (" (missing)") || c.kitLocked || juce::String (c.kit).isEmpty())
        {
            for (int lane = 0; lane < PatternStore::numLanes; ++lane)
                EXPECT_EQ (a->kitRef[lane], juce::String()) << "the reference is left as it was";
        }
    }
}

TEST_F (KitAndBeatApplying, ASecondLoadWhileAJobRunsIsRefused)
{
    writeKit ("First Kit", { { 0, "F0" } });
    writeKit ("Other Kit", { { 0, "O0" } });
    auto first = matrixBeat();
    first->kit = "First Kit";
    writeBeatData (*first, "First");
    auto second = matrixBeat();
    second->kit = "Other Kit";
    second->pattern.bars[2][1].numSteps = 5;
    writeBeatData (*second, "Second");

    // The job is held where it logs its parameter time, so it is certainly still running.
    juce::WaitableEvent release, reached;
    LogCapture log ([&] (const juce::String& line)
    {
        if (line.startsWith ("Beat params+pattern: "))
        {
            reached.signal();
            // Blocking inside the log callback stops the job's thread at this log line until
            // release is signalled, for at most 30 s.
            release.wait (30000);
        }
    });

    processor->loadBeatAsync ("First");
    ASSERT_TRUE (reached.wait (30000));

    // Both requests arrive while the first job is held and must be refused, so the names stay
    // those of First.
    processor->loadBeatAsync ("Second");
    processor->loadKitAsync ("Other Kit");
    EXPECT_EQ (processor->beatName, "First");
    EXPECT_EQ (processor->kitName, "First Kit");

    release.signal();
    ASSERT_TRUE (pumpUntil ([&] { return ! processor->loadingInProgress.load(); }));
    EXPECT_EQ (processor->beatName, "First");
    EXPECT_EQ (processor->kitName, "First Kit");
    // 12 steps are First's; Second would have left 5.
    EXPECT_EQ ((int) processor->patterns[2][1].numSteps, 12);
    // The total line shows the held job went on to finish.
    EXPECT_TRUE (log.hasLineStartingWith ("Beat load TOTAL: "));
}

TEST_F (KitAndBeatApplying, DestroyingTheProcessorDuringAJobNeitherCrashesNorKillsAThread)
{
    writeMatrixFiles();
    LogCapture log;

    // Different short delays make destruction land at different points of the job, 0 ms possibly
    // before it starts.
    for (int delayMs : { 0, 1, 1, 2, 5 })
    {
        auto p = TestEnvironment::createProcessor();
        p->loadBeatAsync ("Matrix");
        juce::Thread::sleep (delayMs);

        const auto before = juce::Time::getMillisecondCounter();
        p.reset();
        // Destruction must return within 4 s.
        EXPECT_LT (juce::Time::getMillisecondCounter() - before, 4000u);

        // The job's message may still be queued: it must find nothing to act on.
        TestEnvironment::pumpMessages (20);
    }

    // No line logged during all five rounds may start with this text.
    EXPECT_FALSE (log.hasLineStartingWith ("!! killing thread"));
}

TEST_F (KitAndBeatApplying, AHostStateRestoredDuringAJobLeavesOneConsistentState)
{
    writeMatrixFiles();
    // Kit A and Kit B name only lanes 0 and 1, so a mix of names and lanes from different beats
    // shows in those two lanes.
    writeKit ("Kit A", { { 0, "A0" }, { 1, "A1" } });
    writeKit ("Kit B", { { 0, "B0" }, { 1, "B1" } });

    auto beatA = matrixBeat();
    beatA->kit = "Kit A";
    beatA->pattern.bars[0][0].numSteps = 3;
    writeBeatData (*beatA, "A");
    auto beatB = matrixBeat();
    beatB->kit = "Kit B";
    beatB->pattern.bars[0][0].numSteps = 13;
    writeBeatData (*beatB, "B");

    juce::MemoryBlock stateB;
    {
        // A separate processor loads beat B and saves its state, and is destroyed at the end of
        // the block.
        auto source = TestEnvironment::createProcessor();
        ASSERT_TRUE (source->loadBeat ("B"));
        source->getStateInformation (stateB);
    }

    // A state restored while the job is held after applying its file, before it loads its lanes,
    // waits for the job: afterwards the state is B's whole, never B's names over A's lanes.
    {
        juce::WaitableEvent release, reached;
        LogCapture log ([&] (const juce::String& line)
        {
            if (line.startsWith ("Beat params+pattern: "))
            {
                reached.signal();
                release.wait (30000);
            }
        });

        processor->loadBeatAsync ("A");
        ASSERT_TRUE (reached.wait (30000));

        // The job is released once the restore has begun and must wait for it.
        const auto generation = LoadJobTestAccess::restoreGeneration (*processor);
        std::thread host ([&] { processor->setStateInformation (stateB.getData(), (int) stateB.getSize()); });
        EXPECT_TRUE (waitUntil ([&] { return LoadJobTestAccess::restoreGeneration (*processor) != generation; }));

        release.signal();
        // The host thread is joined before pumping, so the restore has returned before the final
        // state is checked.
        host.join();
        ASSERT_TRUE (pumpUntil ([&] { return ! processor->loadingInProgress.load(); }));

        const juce::ScopedLock lock (processor->snapshotLock);
        EXPECT_EQ (processor->beatName, "B");
        EXPECT_EQ (processor->kitName, "Kit B");
        EXPECT_EQ ((int) processor->patterns[0][0].numSteps, 13);
        EXPECT_EQ (processor->sampleManager.getLaneVariationName (0), "B0");
        EXPECT_EQ (processor->sampleManager.getLaneVariationName (1), "B1");
    }

    // Free-running: the restore comes after the load was asked for, so it is there whole
    // wherever the job was when it arrived.
    for (int round = 0; round < 6; ++round)
    {
        SCOPED_TRACE (round);
        // Beat A and Matrix alternate so the job differs from round to round, yet each restore
        // must still leave B whole.
        processor->loadBeatAsync (round % 2 == 0 ? "A" : "Matrix");

        // The restore runs on its own thread and is joined at once with no hold, so the job is
        // wherever it has got to.
        std::thread host ([&] { processor->setStateInformation (stateB.getData(), (int) stateB.getSize()); });
        host.join();

        ASSERT_TRUE (pumpUntil ([&] { return ! processor->loadingInProgress.load(); }));

        const juce::ScopedLock lock (processor->snapshotLock);
        EXPECT_EQ (processor->beatName, "B");
        EXPECT_EQ (processor->kitName, "Kit B");
        EXPECT_EQ ((int) processor->patterns[0][0].numSteps, 13);
        EXPECT_EQ (processor->sampleManager.getLaneVariationName (0), "B0");
        EXPECT_FALSE (processor->applyingPreset.load());
    }
}

TEST_F (KitAndBeatApplying, ARestoreAfterALoadWasAskedForWinsOverItsJob)
{
    writeLoadAndRestoreFiles();
    const auto stateB = stateOfBeatB();

    for (const auto load : { Load::kit, Load::beat })
    {
        SCOPED_TRACE (describe (load));
        auto p = TestEnvironment::createProcessor();
        HostStateListener host;
        p->addListener (&host);

        {
            // The job cannot start applying: the host's restore arrives after the load was
            // asked for and before its job takes the lock.
            const juce::ScopedLock holdTheJob (LoadJobTestAccess::applyLock (*p));
            startLoad (*p, load);
            // The restore runs on this thread while the apply lock is still held, so it completes
            // before the job can take the lock.
            p->setStateInformation (stateB.getData(), (int) stateB.getSize());
        }

        ASSERT_TRUE (pumpUntil ([&] { return ! p->loadingInProgress.load() && host.count.load() > 0; }));
        p->removeListener (&host);

        expectStateOfBeatB (*p);
        // Saving again must give stateB byte for byte, so nothing from the job's A remains in the
        // saved state.
        EXPECT_EQ (saveState (*p), stateB);
    }
}

TEST_F (KitAndBeatApplying, ARestoreDuringALongJobStopsItAtTheNextLane)
{
    writeLoadAndRestoreFiles();
    const auto stateB = stateOfBeatB();

    for (const auto load : { Load::kit, Load::beat })
    {
        SCOPED_TRACE (describe (load));
        auto p = TestEnvironment::createProcessor();

        // The job is held after its first lane until the restore has begun.
        std::mutex mutex;
        std::vector<float> steps;
        juce::WaitableEvent firstLaneLoaded, release;
        LoadJobTestAccess::observeProgress (*p, [&] (float progress)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                steps.push_back (progress);
            }

            // 0.1 is the progress after the first lane, (0 + 1) / 10, where the job waits until
            // released.
            if (progress == 0.1f)
            {
                firstLaneLoaded.signal();
                release.wait (30000);
            }
        });

        startLoad (*p, load);
        ASSERT_TRUE (firstLaneLoaded.wait (30000));

        const auto generation = LoadJobTestAccess::restoreGeneration (*p);
        std::thread host ([&] { p->setStateInformation (stateB.getData(), (int) stateB.getSize()); });
        EXPECT_TRUE (waitUntil ([&] { return LoadJobTestAccess::restoreGeneration (*p) != generation; }));
        release.signal();
        host.join();

        ASSERT_TRUE (pumpUntil ([&] { return ! p->loadingInProgress.load(); }));
        LoadJobTestAccess::observeProgress (*p, {});

        {
            // No lane after the first was loaded: the job ended at once.
            const std::lock_guard<std::mutex> lock (mutex);
            EXPECT_EQ (steps, (std::vector<float> { 0.0f, 0.1f, 1.0f }));
        }

        expectStateOfBeatB (*p);
    }
}

TEST_F (KitAndBeatApplying, ASaveTakenDuringAJobHoldsTheStateBeforeOrAfterIt)
{
    writeLoadAndRestoreFiles();

    // Three points where a host may save: before the job takes the apply lock, while a beat sets
    // its parameters, and once lanes are loading after the first.
    enum class Moment { beforeTheJobApplies, whileItApplies, whileTheLanesLoad };
    struct Case { Load load; Moment moment; const char* name; };
    // Kit loads have no case for setting parameters; they are held only before applying and after
    // their first lane.
    const Case cases[] = {
        { Load::kit, Moment::beforeTheJobApplies, "kit, before its job applies" },
        { Load::kit, Moment::whileTheLanesLoad, "kit, while its lanes load" },
        { Load::beat, Moment::beforeTheJobApplies, "beat, before its job applies" },
        { Load::beat, Moment::whileItApplies, "beat, while it sets its parameters" },
        { Load::beat, Moment::whileTheLanesLoad, "beat, while its lanes load" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = TestEnvironment::createProcessor();
        giveLanesVariations (*p, "Old ");
        // Kit reference and beat snapshot are captured first, so the state saved as before already
        // includes them.
        p->captureKitReference();
        p->captureBeatSnapshot();
        const auto before = saveState (*p);

        juce::MemoryBlock during;

        if (c.moment == Moment::beforeTheJobApplies)
        {
            // With the job held off the apply lock, the save on this thread is taken before the
            // job applies.
            const juce::ScopedLock holdTheJob (LoadJobTestAccess::applyLock (*p));
            startLoad (*p, c.load);
            during = saveState (*p);
        }
        else
        {
            // The job is held on "VORN Load" at the moment, and a host saves meanwhile.
            juce::WaitableEvent reached, release;
            std::atomic<bool> held { false };
            // Holds only once, and never on the message thread, so calls made on the test's own
            // thread cannot block it.
            const auto holdOnce = [&]
            {
                if (! juce::MessageManager::getInstance()->isThisTheMessageThread() && ! held.exchange (true))
                {
                    reached.signal();
                    release.wait (30000);
                }
            };

            // A listener on punch whose first change off the message thread holds a beat job while
            // it sets parameters.
            struct ParameterHold : juce::AudioProcessorParameter::Listener
            {
                std::function<void()> onChange;
                void parameterValueChanged (int, float) override { onChange(); }
                void parameterGestureChanged (int, bool) override {}
            } parameterHold;
            parameterHold.onChange = holdOnce;

            auto* punch = p->parameters.getParameter ("punch");
            if (c.moment == Moment::whileItApplies)
                punch->addListener (&parameterHold);
            else
                LoadJobTestAccess::observeProgress (*p, [&] (float progress)
                {
                    // 0.1 is the progress after the first lane.
                    if (progress == 0.1f)
                        holdOnce();
                });

            std::atomic<bool> saveWaits { false }, saved { false };
            // The save reports when it has to wait, which lets the wait below end even though the
            // save cannot finish while the job is held.
            LoadJobTestAccess::observeStateSaveWaiting (*p, [&] { saveWaits = true; });

            startLoad (*p, c.load);
            ASSERT_TRUE (reached.wait (30000));

            std::thread host ([&]
            {
                p->getStateInformation (during);
                saved = true;
            });
            // Either the save finished at once or it is waiting for the job; in both cases the job
            // can now be released.
            EXPECT_TRUE (waitUntil ([&] { return saved.load() || saveWaits.load(); }));
            release.signal();
            host.join();

            ASSERT_TRUE (pumpUntil ([&] { return ! p->loadingInProgress.load(); }));
            punch->removeListener (&parameterHold);
            LoadJobTestAccess::observeProgress (*p, {});
            LoadJobTestAccess::observeStateSaveWaiting (*p, {});
        }

        ASSERT_TRUE (pumpUntil ([&] { return ! p->loadingInProgress.load(); }));
        const auto after = saveState (*p);
        // The load must change the saved state, or during would match both sides trivially.
        ASSERT_NE (before, after);
        // A save taken mid-job must equal one of the two whole states, never a mix.
        EXPECT_TRUE (during == before || during == after);
    }
}

TEST_F (KitAndBeatApplying, AMissingOrUnreadableBeatChangesNothing)
{
    // A truncated beat file that does not parse, beside a name with no file at all.
    writeText (PluginProcessor::getBeatsFolder().getChildFile ("Bad.beat"), "<Beat kit=\"x\"><Pattern>");
    const auto before = outcomeOf (*processor);

    EXPECT_FALSE (processor->loadBeat ("Bad"));
    EXPECT_FALSE (processor->loadBeat ("Absent"));
    processor->loadBeatAsync ("Bad");
    processor->loadBeatAsync ("Absent");

    // Neither failed asynchronous request leaves a job running.
    EXPECT_FALSE (processor->loadingInProgress.load());
    const auto after = outcomeOf (*processor);
    EXPECT_EQ (after.beatName, before.beatName);
    EXPECT_EQ (after.kitName, before.kitName);
    // Names and every normalised parameter are as before.
    EXPECT_EQ (after.parameters, before.parameters);
}
