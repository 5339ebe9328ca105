#pragma once

#include "library/LaneElement.h"
#include "processor/BeatSnapshot.h"
#include "processor/LanePattern.h"
#include "processor/PatternStore.h"

#include <optional>
#include <vector>

/** The master sound of a beat. As read, every value a file leaves out (or gives as a number
    that is not finite) holds the default the loaders apply: 0.5 for the mic levels, 0 for the
    effect macros and reverb, reverb type 0, swing 0 on division 2 (1/16), speed 1. */
struct BeatSoundDesign
{
    static constexpr int numMacros = 7;

    /** Values of punch, grit, bloom, distress, saturation, flanger and reverb, in the order of
        SOUND_DESIGN_PARAMETERS (the attribute names are the parameter IDs). */
    double macros[numMacros] { 0.5, 0.5, 0.5, 0.0, 0.0, 0.0, 0.0 };
    int reverbType = 0;
    juce::String reverbIRName; ///< written only when not empty
    double swingAmount = 0.0;
    int swingDivision = 2;
    double playbackSpeed = 1.0;
};

/** All 8 bars of a beat. A default-constructed pattern is the plain default: 8 steps of one
    substep, articulation 0, every value 0 (the fields keep counts and indexes in range). */
struct BeatPattern
{
    LanePattern bars[PatternStore::numBars][PatternStore::numLanes];
};

/** Everything a Beat element holds, read or to be written, with no processor involved. */
struct BeatData
{
    juce::String name; ///< written only; readers take a beat's name from its file
    juce::String kit;  ///< library name of the beat's kit; empty for none
    std::optional<BeatSoundDesign> soundDesign;

    /** The DrumDetails lanes in document order (readable ones only); empty optional when the
        beat has no DrumDetails element. */
    std::optional<std::vector<LaneDetails>> drumDetails;

    bool hasPattern = false;
    BeatPattern pattern;
};

/** The Beat element: beat files, the beats of the embedded dice pool and the step-fill beat.

    `create` writes what a saved beat holds; `read` applies the reading rules every beat loader
    shares: SoundDesign, DrumDetails and Pattern are the first children of those tags ignoring
    case, every other tag compares exactly; integers read like atoi; elements with an index out
    of range are skipped; missing values take their defaults; the pattern starts from the plain
    default whether or not the beat has one. Any thread.
*/
namespace BeatElement
{
std::unique_ptr<juce::XmlElement> create (const BeatData& beat);

BeatData read (const juce::XmlElement& beat);

/** The SoundDesign rule alone. */
BeatSoundDesign readSoundDesign (const juce::XmlElement& soundDesign);

/** The Pattern rule alone: bars of pattern are overwritten where the element names them (the
    caller starts from the plain default). */
void readPattern (const juce::XmlElement& patternElement, BeatPattern& pattern);

/** True when the writer leaves the step out: no substep sounds or carries feel, spread or
    tune, one substep, articulation 0. */
bool isPlainStep (const LanePattern& lane, int step);

/** True when the writer writes the substep: it sounds or carries feel, spread or tune. */
bool isWrittenSubstep (const Substep& substep);
} // namespace BeatElement
