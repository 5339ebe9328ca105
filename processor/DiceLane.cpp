/*
 * diceLane replaces one lane of a bar with a copy of a pool candidate. The pool comes from
 * getDicePool: either an override set through setDicePool, or a shared pool acquired once from
 * embedded XML. lastDiceBeatName carries the source beat from one throw to the next. When there is
 * no pool or no candidate, the lane's existing steps get random velocity or spread instead,
 * depending on kind. Both paths notify the pattern listeners.
 */
#include "processor/PluginProcessor.h"

#include "library/DicePool.h"
#include "processor/LaneArticulationNames.h"

#include "BinaryData.h"

// The dice: one lane of the current bar drawn from the embedded pool of ready-made beats,
// preferring a beat other than the one the previous throw came from.

namespace
{
/** The drawn lane with every value brought into what the lane can play. */
LanePattern copyCandidate (const DicePool::Candidate& candidate, int lane)
{
    // Clamping at 0 keeps lastArticulation valid for a lane with no named articulations, and every
    // step then plays articulation 0.
    const int lastArticulation = juce::jmax (0, LANE_ARTICULATION_NAMES[lane].count - 1);

    // The copy starts from a default LanePattern, so steps and substeps the candidate does not
    // list keep their defaults.
    LanePattern drawn;
    drawn.numSteps = juce::jlimit (1, LanePattern::maxSteps, candidate.numSteps);

    for (const auto& step : candidate.steps)
    {
        drawn.numSubsteps[step.index] = juce::jlimit (1, LanePattern::maxSubsteps, step.numSubsteps);
        drawn.articulation[step.index] = juce::jlimit (0, lastArticulation, step.articulation);

        for (const auto& entry : step.substeps)
        {
            auto& substep = drawn.substeps[step.index][entry.index];
            substep.velocity = juce::jlimit (0.0f, 1.0f, entry.velocity);
            substep.feel = juce::jlimit (-1.0f, 1.0f, entry.feel);
            substep.spread = juce::jlimit (-1.0f, 1.0f, entry.spread);
            substep.tune = juce::jlimit (-1.0f, 1.0f, entry.tune);
        }
    }

    return drawn;
}
} // namespace

std::shared_ptr<const DicePool> PluginProcessor::getDicePool()
{
    if (dicePoolOverride != nullptr)
        return dicePoolOverride;

    // The shared pool is acquired on first use and kept. An override always takes precedence, and
    // setting it to nullptr falls back to the shared pool.
    if (sharedDicePool == nullptr)
        sharedDicePool = SharedDicePool::acquire (BinaryData::dice_pool_xml, (size_t) BinaryData::dice_pool_xmlSize);

    return sharedDicePool->get();
}

void PluginProcessor::setDicePool (std::shared_ptr<const DicePool> pool)
{
    dicePoolOverride = std::move (pool);
}

void PluginProcessor::diceLane (int bar, int lane, const juce::String& kind)
{
    if (! PatternStore::isValidBar (bar) || ! PatternStore::isValidLane (lane))
        return;

    auto& random = juce::Random::getSystemRandom();

    if (const auto pool = getDicePool())
    {
        // Two reservoirs, one draw per candidate whichever it joins: each candidate of a
        // reservoir ends up chosen with probability 1 / its count.
        const DicePool::Candidate* same = nullptr;
        const DicePool::Candidate* other = nullptr;
        int sameCount = 0, otherCount = 0;

        for (const auto& candidate : pool->getCandidates (lane))
        {
            const bool fromLastBeat = pool->getBeatName (candidate.beat) == lastDiceBeatName;
            auto& count = fromLastBeat ? sameCount : otherCount;
            auto& choice = fromLastBeat ? same : other;

            // With the nth candidate in a reservoir, nextInt(n) is 0 with probability 1/n. Example
            // with three candidates: the third replaces the choice with chance 1/3, and the second
            // survives with 1/2 × 2/3 = 1/3.
            ++count;
            if (random.nextInt (count) == 0)
                choice = &candidate;
        }

        // A candidate from another beat wins whenever one exists. The last beat is used again only
        // when it is the lane's only source.
        if (const auto* chosen = other != nullptr ? other : same)
        {
            patterns[bar][lane] = copyCandidate (*chosen, lane);
            lastDiceBeatName = pool->getBeatName (chosen->beat);
            notifyStateListeners (pattern);
            return;
        }
    }

    // This fallback runs when there is no pool or the pool has no candidate for this lane. Only
    // counted steps and substeps are touched. A kind other than "velocity" or "spread" changes
    // nothing but still notifies.
    auto& lanePattern = patterns[bar][lane];
    const int numSteps = lanePattern.numSteps;

    for (int step = 0; step < numSteps; ++step)
    {
        const int numSubsteps = lanePattern.numSubsteps[step];

        for (int k = 0; k < numSubsteps; ++k)
        {
            if (kind == "velocity")
                lanePattern.substeps[step][k].velocity = random.nextFloat();
            else if (kind == "spread")
                lanePattern.substeps[step][k].spread = 2.0f * random.nextFloat() - 1.0f;
        }
    }

    notifyStateListeners (pattern);
}
