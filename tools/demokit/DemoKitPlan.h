#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace demokit
{
/** How an articulation is made from its source recording. */
enum class Derivation
{
    recorded, // the recording as it is
    drag,     // two soft grace strokes, then the hit
    choke     // the hit, grabbed and faded out after a short ring
};

/** One articulation of a variation: where its recordings come from and how much of it the
    pack holds. */
struct ArticulationPlan
{
    juce::String articulation;        // as the file names carry it: "Default", "Drag", "Open" ...
    juce::String kit;                 // Hydrogen kit folder name
    juce::String instrument;          // instrument name inside that kit's drumkit.xml
    Derivation derivation = Derivation::recorded;
    int roundRobins = 2;              // 1 to 5
    double maxSeconds = 1.0;          // longest sample after the lead-in
};

/** One variation: a recorded drum, stored under "<lane folder>/<folder>/". */
struct VariationPlan
{
    int lane = 0;                     // first lane it feeds (0 to 9)
    juce::String folder;              // variation folder name, as kits and beats name it
    juce::String displayName;         // name shown to the user, via sample_names.tsv
    std::vector<ArticulationPlan> articulations;
};

/** What the demo kit contains: every variation, where it comes from, and the sample names
    file that names the variations.

    Plain data; any thread.
*/
struct DemoKitPlan
{
    std::vector<VariationPlan> variations;

    /** The demo kit built from "The Black Pearl 1.0", "ForzeeStereo", "BJA_Pacific" and
        "Gimme A Hand 1.0". */
    static DemoKitPlan createDefault();

    /** The lane folder a lane's samples are stored under ("1 Kick" ... "7 Percussion"). */
    static juce::String getLaneFolder (int lane);

    /** The articulation names of a lane, in the instrument's articulation order. */
    static juce::StringArray getLaneArticulations (int lane);

    /** The text of "sample_names.tsv": one "<display name><TAB><folder>" line per variation,
        grouped by lane folder under comment headings. */
    juce::String createSampleNamesText() const;

    /** The kits the plan draws from, in first-use order. */
    juce::StringArray getKitNames() const;
};
} // namespace demokit
