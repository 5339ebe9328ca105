#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** The dice pool read once into what a throw needs: per lane, every candidate lane of every
    pool beat in document order (a Lane of that index holding at least one Substep whose
    velocity is not 0), with the values as the file gives them; the dice clamps them as it
    copies. Immutable once built, so any number of processors and threads may share one. */
class DicePool
{
public:
    static constexpr int numLanes = 10;

    struct SubstepEntry
    {
        int index = 0;
        float velocity = 0.0f, feel = 0.0f, spread = 0.0f, tune = 0.0f;
    };

    /** A Step whose index is 0..15, with its Substep children whose index is 0..3. */
    struct StepEntry
    {
        int index = 0;
        int numSubsteps = 1;
        int articulation = 0;
        std::vector<SubstepEntry> substeps;
    };

    struct Candidate
    {
        int beat = 0;          ///< index into beatNames
        int numSteps = 8;      ///< as read; 8 when missing
        std::vector<StepEntry> steps;
    };

    /** The pool from its XML text; null when it does not parse or its root is not exactly
        "DicePool". Any thread. */
    static std::shared_ptr<const DicePool> parse (const juce::String& xmlText);

    /** The same from UTF-8 bytes (the embedded resource). */
    static std::shared_ptr<const DicePool> parse (const void* utf8, size_t numBytes);

    const std::vector<Candidate>& getCandidates (int lane) const;
    const juce::String& getBeatName (int beat) const { return beatNames[(size_t) beat]; }
    int getNumBeats() const noexcept { return (int) beatNames.size(); }

    /** Heap bytes held by the parsed pool (names, candidates, steps and substeps). */
    size_t getMemoryBytes() const;

private:
    std::vector<juce::String> beatNames;
    std::vector<Candidate> candidates[numLanes];
};

/** The one parsed pool of the process. The first acquire starts parsing the given bytes on a
    thread of its own, so nothing stalls the message thread; every processor keeps the holder
    alive while it exists, and the last one to go waits for the parse (well under 100 ms) and
    frees the pool. */
class SharedDicePool
{
public:
    /** The holder of the process-wide pool, created (and its parse started) when none exists.
        The bytes must outlive the process (embedded data). Any thread. */
    static std::shared_ptr<SharedDicePool> acquire (const void* utf8, size_t numBytes);

    /** The parsed pool, waiting for the parse when it has not finished; null when it could not
        be read. Any thread. */
    std::shared_ptr<const DicePool> get();

    SharedDicePool (const void* utf8, size_t numBytes);
    ~SharedDicePool();

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::shared_ptr<const DicePool> pool;
    std::thread parser;

    JUCE_DECLARE_NON_COPYABLE (SharedDicePool)
};
