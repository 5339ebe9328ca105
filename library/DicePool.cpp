/*
 * Parses the dice pool XML into per-lane candidate lists and shares one parsed pool across the
 * process. parse walks the Beat, Pattern, Bar, Lane, Step and Substep children with tags compared
 * ignoring case; only the root must be exactly DicePool. A lane is kept only when some Substep has
 * a non-zero velocity, and its steps are then copied with values limited to -2..2.
 * SharedDicePool::acquire hands out the one live holder, whose constructor starts the parse on its
 * own thread; get waits on the condition variable until that thread sets done, and the destructor
 * joins it.
 */
#include "library/DicePool.h"

#include "library/LibraryXml.h"

namespace
{
bool hasTagIgnoringCase (const juce::XmlElement& element, const char* tag)
{
    return element.getTagName().equalsIgnoreCase (tag);
}

/** A substep value as stored before the dice clamps it; huge values are brought near the range
    first so that nothing overflows a float. */
float readValue (const juce::XmlElement& element, const char* attribute)
{
    return (float) juce::jlimit (-2.0, 2.0, LibraryXml::readDouble (element, attribute, 0.0));
}

/** A Substep whose velocity attribute reads as something other than 0 makes its lane a
    candidate, whatever the indexes of the step and substep. */
bool hasSoundingSubstep (const juce::XmlElement& laneElement)
{
    for (auto* step : laneElement.getChildIterator())
    {
        if (! hasTagIgnoringCase (*step, "Step"))
            continue;

        for (auto* substep : step->getChildIterator())
            if (hasTagIgnoringCase (*substep, "Substep") && substep->hasAttribute ("velocity")
                && substep->getStringAttribute ("velocity").getDoubleValue() != 0.0)
                return true;
    }

    return false;
}

DicePool::Candidate readCandidate (const juce::XmlElement& laneElement, int beat)
{
    DicePool::Candidate candidate;
    candidate.beat = beat;
    // A missing numSteps reads as 8.
    candidate.numSteps = LibraryXml::readInt (laneElement, "numSteps", 8);

    for (auto* stepElement : laneElement.getChildIterator())
    {
        if (! hasTagIgnoringCase (*stepElement, "Step"))
            continue;

        const auto index = LibraryXml::readInt (*stepElement, "index", -1);
        // Steps with an index outside 0..15 (a missing one reads as -1) are dropped; the rest keep
        // document order, duplicates included.
        if (! juce::isPositiveAndBelow (index, 16))
            continue;

        DicePool::StepEntry step;
        step.index = index;
        // numSubsteps and articulation are stored unchecked, for the dice to clamp.
        step.numSubsteps = LibraryXml::readInt (*stepElement, "numSubsteps", 1);
        step.articulation = LibraryXml::readInt (*stepElement, "articulation", 0);

        for (auto* substepElement : stepElement->getChildIterator())
        {
            if (! hasTagIgnoringCase (*substepElement, "Substep"))
                continue;

            const auto k = LibraryXml::readInt (*substepElement, "index", -1);
            if (! juce::isPositiveAndBelow (k, 4))
                continue;

            step.substeps.push_back ({ k, readValue (*substepElement, "velocity"), readValue (*substepElement, "feel"),
                                       readValue (*substepElement, "spread"), readValue (*substepElement, "tune") });
        }

        // Trimming spare capacity matters here because getMemoryBytes counts capacity, not size.
        step.substeps.shrink_to_fit();
        candidate.steps.push_back (std::move (step));
    }

    candidate.steps.shrink_to_fit();
    return candidate;
}
} // namespace

std::shared_ptr<const DicePool> DicePool::parse (const void* utf8, size_t numBytes)
{
    if (utf8 == nullptr || numBytes == 0)
        return {};

    return parse (juce::String::fromUTF8 (static_cast<const char*> (utf8), (int) numBytes));
}

std::shared_ptr<const DicePool> DicePool::parse (const juce::String& xmlText)
{
    const auto root = LibraryXml::parseText (xmlText);

    if (root == nullptr || root->getTagName() != "DicePool")
        return {};

    auto pool = std::make_shared<DicePool>();

    for (auto* beatElement : root->getChildIterator())
    {
        if (! hasTagIgnoringCase (*beatElement, "Beat"))
            continue;

        // The beat index is taken before its name is pushed, so it equals the name's position in
        // beatNames; a beat without a Pattern still gets a name and an index.
        const auto beat = (int) pool->beatNames.size();
        pool->beatNames.push_back (beatElement->getStringAttribute ("name"));

        const juce::XmlElement* patternElement = nullptr;
        // Only the first Pattern child of a beat is used.
        for (auto* child : beatElement->getChildIterator())
            if (hasTagIgnoringCase (*child, "Pattern"))
            {
                patternElement = child;
                break;
            }

        if (patternElement == nullptr)
            continue;

        for (auto* barElement : patternElement->getChildIterator())
        {
            if (! hasTagIgnoringCase (*barElement, "Bar"))
                continue;

            for (auto* laneElement : barElement->getChildIterator())
            {
                // A Lane without an index attribute is skipped outright.
                if (! hasTagIgnoringCase (*laneElement, "Lane") || ! laneElement->hasAttribute ("index"))
                    continue;

                const auto lane = LibraryXml::readInt (*laneElement, "index", -1);
                // One beat can give several candidates for a lane, one per Bar holding it, each
                // with the same beat index.
                if (juce::isPositiveAndBelow (lane, numLanes) && hasSoundingSubstep (*laneElement))
                    pool->candidates[lane].push_back (readCandidate (*laneElement, beat));
            }
        }
    }

    for (auto& lane : pool->candidates)
        lane.shrink_to_fit();

    return pool;
}

const std::vector<DicePool::Candidate>& DicePool::getCandidates (int lane) const
{
    // An out-of-range lane gets a static empty vector, so callers can iterate without checking the
    // lane.
    static const std::vector<Candidate> none;
    return juce::isPositiveAndBelow (lane, numLanes) ? candidates[lane] : none;
}

size_t DicePool::getMemoryBytes() const
{
    // sizeof (DicePool) already covers the vector headers held inline; beatNames adds its array by
    // capacity, and each name adds its UTF-8 bytes plus one.
    auto bytes = sizeof (DicePool) + beatNames.capacity() * sizeof (juce::String);

    for (const auto& name : beatNames)
        bytes += name.getNumBytesAsUTF8() + 1;

    for (const auto& lane : candidates)
    {
        // Candidate and StepEntry sizes already include their own vector headers, so each level
        // adds only its heap array.
        bytes += lane.capacity() * sizeof (Candidate);

        for (const auto& candidate : lane)
        {
            bytes += candidate.steps.capacity() * sizeof (StepEntry);

            for (const auto& step : candidate.steps)
                bytes += step.substeps.capacity() * sizeof (SubstepEntry);
        }
    }

    return bytes;
}

//==============================================================================
std::shared_ptr<SharedDicePool> SharedDicePool::acquire (const void* utf8, size_t numBytes)
{
    // The holder is held weakly. While any processor keeps it, acquire returns the same one; after
    // the last reference goes, the next acquire starts a fresh parse.
    static std::mutex holderMutex;
    static std::weak_ptr<SharedDicePool> current;

    // The lock makes two simultaneous first calls share one holder instead of parsing twice.
    const std::lock_guard<std::mutex> lock (holderMutex);

    if (auto existing = current.lock())
        return existing;

    auto holder = std::make_shared<SharedDicePool> (utf8, numBytes);
    current = holder;
    return holder;
}

SharedDicePool::SharedDicePool (const void* utf8, size_t numBytes)
{
    // Capturing this holds because the destructor joins the thread before any member is destroyed.
    parser = std::thread ([this, utf8, numBytes]
    {
        auto parsed = DicePool::parse (utf8, numBytes);

        // pool is stored under the mutex before done is set, so get never sees done without the
        // result.
        const std::lock_guard<std::mutex> lock (mutex);
        pool = std::move (parsed);
        done = true;
        finished.notify_all();
    });
}

SharedDicePool::~SharedDicePool()
{
    // Joining here makes the release of the last holder wait for a parse that is still running.
    if (parser.joinable())
        parser.join();
}

std::shared_ptr<const DicePool> SharedDicePool::get()
{
    std::unique_lock<std::mutex> lock (mutex);
    // The predicate form guards against spurious wakeups and returns at once once done is set;
    // pool is null when parsing failed.
    finished.wait (lock, [this] { return done; });
    return pool;
}
