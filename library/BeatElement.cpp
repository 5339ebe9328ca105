/*
 * Converts a beat between BeatData and its Beat XML element. Writing adds SoundDesign only when
 * present and DrumDetails through LaneElement. It then writes a Pattern that lists every bar and
 * lane but leaves out plain steps and unwritten substeps. Reading walks the Pattern through nested
 * forEachIndexedChild calls (Bar, then Lane, then Step, then Substep); each level filters by exact
 * tag and in-range index and overwrites only the part of the pattern it names. isPlainStep and
 * isWrittenSubstep decide what the writer omits, so anything left out reads back as the plain
 * default of a fresh BeatData.
 */
#include "library/BeatElement.h"

#include "library/LibraryXml.h"

namespace
{
void writeSoundDesign (juce::XmlElement& parent, const BeatSoundDesign& sound)
{
    // Macros are written under their SOUND_DESIGN_PARAMETERS names in index order, the same names
    // and order readSoundDesign looks up.
    auto* element = parent.createNewChildElement ("SoundDesign");

    for (int i = 0; i < BeatSoundDesign::numMacros; ++i)
        element->setAttribute (SOUND_DESIGN_PARAMETERS[i], sound.macros[i]);

    element->setAttribute ("reverbType", sound.reverbType);

    // When the attribute is left out, getStringAttribute on reading gives empty text again.
    if (sound.reverbIRName.isNotEmpty())
        element->setAttribute ("reverbIRName", sound.reverbIRName);

    element->setAttribute ("swingAmount", sound.swingAmount);
    element->setAttribute ("swingDivision", sound.swingDivision);
    element->setAttribute ("playbackSpeed", sound.playbackSpeed);
}

void writeSubstep (juce::XmlElement& step, int index, const Substep& substep)
{
    auto* element = step.createNewChildElement ("Substep");
    element->setAttribute ("index", index);
    element->setAttribute ("velocity", (double) substep.velocity);
    element->setAttribute ("feel", (double) substep.feel);
    element->setAttribute ("spread", (double) substep.spread);
    element->setAttribute ("tune", (double) substep.tune);
}

void writeLane (juce::XmlElement& bar, int laneIndex, const LanePattern& lane)
{
    auto* laneElement = bar.createNewChildElement ("Lane");
    laneElement->setAttribute ("index", laneIndex);
    // numSteps is written for every lane, even an all-plain one, so a lane from this writer never
    // falls back to defaultNumSteps.
    laneElement->setAttribute ("numSteps", (int) lane.numSteps);

    for (int step = 0; step < LanePattern::maxSteps; ++step)
    {
        // A step index with no Step element keeps the reader's plain default, so dropping plain
        // steps loses nothing.
        if (BeatElement::isPlainStep (lane, step))
            continue;

        auto* stepElement = laneElement->createNewChildElement ("Step");
        stepElement->setAttribute ("index", step);
        stepElement->setAttribute ("numSubsteps", (int) lane.numSubsteps[step]);

        // Articulation 0 is the reader's default, so only non-zero values are written.
        if (lane.articulation[step] != 0)
            stepElement->setAttribute ("articulation", (int) lane.articulation[step]);

        // Each substep carries its own index, so unwritten slots in between can be skipped and the
        // reader still puts every substep back in its slot.
        for (int k = 0; k < LanePattern::maxSubsteps; ++k)
            if (BeatElement::isWrittenSubstep (lane.substeps[step][k]))
                writeSubstep (*stepElement, k, lane.substeps[step][k]);
    }
}

void writePattern (juce::XmlElement& parent, const BeatPattern& pattern)
{
    auto* element = parent.createNewChildElement ("Pattern");

    // Every bar and every lane gets an element, including empty ones; only steps and substeps are
    // thinned out.
    for (int bar = 0; bar < PatternStore::numBars; ++bar)
    {
        auto* barElement = element->createNewChildElement ("Bar");
        barElement->setAttribute ("index", bar);

        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
            writeLane (*barElement, lane, pattern.bars[bar][lane]);
    }
}

/** The children with exactly this tag whose index reads as 0..count-1, with that index. */
template <typename Function>
void forEachIndexedChild (const juce::XmlElement& parent, const char* tag, int count, Function&& function)
{
    // Duplicates are not rejected: two children with the same index both reach the function, so
    // the later one in document order overwrites the earlier. A missing index takes the -1 default
    // and is skipped.
    for (auto* child : parent.getChildIterator())
    {
        if (child->getTagName() != tag)
            continue;

        const auto index = LibraryXml::readInt (*child, "index", -1);

        if (index >= 0 && index < count)
            function (*child, index);
    }
}

/** A substep value; the field limits it further to its own range. */
float readSubstepValue (const juce::XmlElement& element, const char* attribute)
{
    // Limiting to -2..2 happens in double, so a huge file value such as 1e300 becomes 2.0f instead
    // of overflowing the float cast.
    return (float) juce::jlimit (-2.0, 2.0, LibraryXml::readDouble (element, attribute, 0.0));
}

void readStep (const juce::XmlElement& stepElement, LanePattern& lane, int step)
{
    // The fields keep the counts and the articulation inside what the sequencer can play.
    lane.numSubsteps[step] = LibraryXml::readInt (stepElement, "numSubsteps", 1);
    lane.articulation[step] = LibraryXml::readInt (stepElement, "articulation", 0);

    // Substep slots the Step does not name keep what the lane held, which for a fresh pattern is
    // the plain default.
    forEachIndexedChild (stepElement, "Substep", LanePattern::maxSubsteps, [&] (const juce::XmlElement& e, int k)
    {
        auto& substep = lane.substeps[step][k];
        substep.velocity = readSubstepValue (e, "velocity");
        substep.feel = readSubstepValue (e, "feel");
        substep.spread = readSubstepValue (e, "spread");
        substep.tune = readSubstepValue (e, "tune");
    });
}
} // namespace

namespace BeatElement
{
bool isWrittenSubstep (const Substep& substep)
{
    // Velocity counts only when positive, while the other three count when non-zero in either
    // sign; a substep with velocity -0.5 and all else 0 is not written.
    return substep.velocity > 0.0f || substep.feel != 0.0f || substep.spread != 0.0f || substep.tune != 0.0f;
}

bool isPlainStep (const LanePattern& lane, int step)
{
    // More than one substep or any articulation already makes the step worth writing, without
    // looking at its substeps.
    if (lane.numSubsteps[step] != 1 || lane.articulation[step] != 0)
        return false;

    // All substep slots are checked, not only the first numSubsteps, so a value left in an unused
    // slot still keeps the step.
    for (const auto& substep : lane.substeps[step])
        if (isWrittenSubstep (substep))
            return false;

    return true;
}

std::unique_ptr<juce::XmlElement> create (const BeatData& beat)
{
    auto element = std::make_unique<juce::XmlElement> ("Beat");
    // read never restores this attribute, so BeatData::name comes back empty from the XML alone.
    element->setAttribute ("name", beat.name);
    element->setAttribute ("kit", beat.kit);

    if (beat.soundDesign.has_value())
        writeSoundDesign (*element, *beat.soundDesign);

    // A present but empty vector still writes an empty DrumDetails element, which read turns back
    // into a present, empty vector.
    if (beat.drumDetails.has_value())
    {
        auto* details = element->createNewChildElement ("DrumDetails");

        for (const auto& lane : *beat.drumDetails)
            details->addChildElement (LaneElement::create (lane).release());
    }

    writePattern (*element, beat.pattern);
    return element;
}

BeatSoundDesign readSoundDesign (const juce::XmlElement& e)
{
    BeatSoundDesign sound;

    for (int i = 0; i < BeatSoundDesign::numMacros; ++i)
        sound.macros[i] = LibraryXml::readDouble (e, SOUND_DESIGN_PARAMETERS[i], sound.macros[i]);

    sound.reverbType = LibraryXml::readInt (e, "reverbType", 0);
    sound.reverbIRName = e.getStringAttribute ("reverbIRName");
    sound.swingAmount = LibraryXml::readDouble (e, "swingAmount", 0.0);
    sound.swingDivision = LibraryXml::readInt (e, "swingDivision", 2);
    sound.playbackSpeed = LibraryXml::readDouble (e, "playbackSpeed", 1.0);
    return sound;
}

void readPattern (const juce::XmlElement& patternElement, BeatPattern& pattern)
{
    forEachIndexedChild (patternElement, "Bar", PatternStore::numBars, [&] (const juce::XmlElement& barElement, int bar)
    {
        forEachIndexedChild (barElement, "Lane", PatternStore::numLanes, [&] (const juce::XmlElement& laneElement, int laneIndex)
        {
            auto& lane = pattern.bars[bar][laneIndex];
            // A Lane element without numSteps resets the lane to defaultNumSteps rather than
            // keeping what the pattern held.
            lane.numSteps = LibraryXml::readInt (laneElement, "numSteps", LanePattern::defaultNumSteps);

            forEachIndexedChild (laneElement, "Step", LanePattern::maxSteps, [&] (const juce::XmlElement& stepElement, int step)
            {
                readStep (stepElement, lane, step);
            });
        });
    });
}

BeatData read (const juce::XmlElement& beatElement)
{
    BeatData beat;
    beat.kit = beatElement.getStringAttribute ("kit");

    // These three lookups ignore the tag's case, unlike the Bar, Lane, Step and Substep tags
    // inside the Pattern.
    if (auto* sound = LibraryXml::firstChildIgnoringCase (beatElement, "SoundDesign"))
        beat.soundDesign = readSoundDesign (*sound);

    if (auto* details = LibraryXml::firstChildIgnoringCase (beatElement, "DrumDetails"))
    {
        // The vector is created before any lane is read, so a DrumDetails with no readable Lane
        // still yields a present, empty vector.
        beat.drumDetails.emplace();

        for (auto* child : details->getChildIterator())
            if (auto lane = LaneElement::read (*child))
                beat.drumDetails->push_back (std::move (*lane));
    }

    if (auto* patternElement = LibraryXml::firstChildIgnoringCase (beatElement, "Pattern"))
    {
        // Without a Pattern element, hasPattern stays false and pattern stays the plain default
        // from BeatData.
        beat.hasPattern = true;
        readPattern (*patternElement, beat.pattern);
    }

    return beat;
}
} // namespace BeatElement
