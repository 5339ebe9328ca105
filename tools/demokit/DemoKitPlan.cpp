/*
 * Describes the demo kit as data. Small helpers fill the plan structs positionally.
 * createDefault() lists every variation with its lane, folder, display name and the Hydrogen kit
 * and instrument behind each articulation. The plan also produces the sample-names text, grouped
 * by lane folder, and the list of source kits. Lane folders and articulation names come from the
 * instrument's own tables, so the plan and the instrument's loader agree on folder names.
 */
#include "DemoKitPlan.h"

#include "samples/SampleManager.h"
#include "processor/LaneArticulationNames.h"

namespace demokit
{
namespace
{
// These must equal the kit folder names exactly, because each articulation's kit field holds the
// folder name.
const char* const blackPearl = "The Black Pearl 1.0";
const char* const forzee = "ForzeeStereo";
const char* const pacific = "BJA_Pacific";
const char* const gimmeAHand = "Gimme A Hand 1.0";

// The brace order (articulation, kit, instrument, derivation, roundRobins, maxSeconds) must follow
// ArticulationPlan's member order. Reordering that struct would silently misassign these fields.
ArticulationPlan recorded (const char* articulation, const char* kit, const char* instrument,
                           int roundRobins, double maxSeconds)
{
    return { articulation, kit, instrument, Derivation::recorded, roundRobins, maxSeconds };
}

ArticulationPlan derived (const char* articulation, Derivation derivation, const char* kit,
                          const char* instrument, int roundRobins, double maxSeconds)
{
    return { articulation, kit, instrument, derivation, roundRobins, maxSeconds };
}

// A percussion variation always goes to lane 7 and has one recorded articulation named "Default".
VariationPlan percussion (const char* folder, const char* displayName, const char* kit,
                          const char* instrument, int roundRobins, double maxSeconds)
{
    return { 7, folder, displayName, { recorded ("Default", kit, instrument, roundRobins, maxSeconds) } };
}
} // namespace

// A lane outside 0..9 gives an empty folder name.
juce::String DemoKitPlan::getLaneFolder (int lane)
{
    // The demo kit's lane folders are named exactly by the prefixes the sample manager matches.
    return juce::isPositiveAndBelow (lane, 10) ? LANE_FOLDER_PREFIXES[lane] : juce::String();
}

juce::StringArray DemoKitPlan::getLaneArticulations (int lane)
{
    return getLaneArticulationNames (lane);
}

DemoKitPlan DemoKitPlan::createDefault()
{
    const auto drag = Derivation::drag;
    const auto choke = Derivation::choke;

    DemoKitPlan plan;
    plan.variations = {
        { 0, "Black Pearl Kick", "Pearl DX Kick",
          { recorded ("Default", blackPearl, "Pearl Kick", 3, 0.45) } },
        { 0, "Forzee Kick", "Tama Superstar Kick",
          { recorded ("Default", forzee, "Kick (Tama Superstar 22\")", 2, 0.5) } },
        { 0, "Pacific Kick", "Pacific Kick",
          { recorded ("Default", pacific, "BassDrum", 2, 0.45) } },

        { 1, "Black Pearl Snare", "Pearl DX Snare",
          { derived ("Drag", drag, blackPearl, "Pearl Snare", 1, 0.7),
            recorded ("Sidestick", blackPearl, "Pearl Side Stick", 2, 0.3),
            recorded ("Single", blackPearl, "Pearl Snare", 3, 0.6) } },
        { 1, "Forzee Snare", "Pearl Maple Piccolo Snare",
          { derived ("Drag", drag, forzee, "Snare (Pearl Free Floating Maple 14x3.5)", 1, 0.7),
            recorded ("Sidestick", forzee, "Rim Click (Pearl Free Floating Maple 14x3.5)", 1, 0.3),
            recorded ("Single", forzee, "Snare (Pearl Free Floating Maple 14x3.5)", 2, 0.6) } },

        { 2, "Black Pearl Hats", "Sabian Hi-Hat",
          { recorded ("Open", blackPearl, "Sabian Hat Open", 1, 1.0),
            recorded ("Side", blackPearl, "Sabian Hat Semi-Open", 2, 0.5),
            recorded ("Stomp", blackPearl, "Sabian Hat Pedal", 1, 0.3),
            recorded ("Tip", blackPearl, "Sabian Hat Closed", 3, 0.3) } },

        { 3, "Black Pearl Tom 1", "Pearl DX Rack Tom",
          { derived ("Drag", drag, blackPearl, "Pearl Tom 1", 1, 0.9),
            recorded ("Single", blackPearl, "Pearl Tom 1", 2, 0.8) } },
        { 3, "Black Pearl Tom 2", "Pearl DX Floor Tom",
          { derived ("Drag", drag, blackPearl, "Pearl Tom Floor", 1, 1.0),
            recorded ("Single", blackPearl, "Pearl Tom Floor", 2, 0.9) } },

        { 5, "Black Pearl Ride", "Paiste Ride",
          { recorded ("Bell", blackPearl, "Paiste Bell", 1, 1.3),
            derived ("Choke", choke, blackPearl, "Paiste Ride", 1, 0.4),
            recorded ("Normal", blackPearl, "Paiste Ride", 2, 1.5) } },

        { 6, "Black Pearl Crash", "Sabian Crash",
          { derived ("Choke", choke, blackPearl, "Sabian Crash", 1, 0.4),
            recorded ("Normal", blackPearl, "Sabian Crash", 1, 1.8) } },
        { 6, "Black Pearl Splash", "Zildjian Splash",
          { recorded ("Choke", blackPearl, "Zildjian Splash Choke", 1, 0.4),
            recorded ("Normal", blackPearl, "Zildjian Splash", 1, 1.2) } },

        percussion ("Black Pearl Cowbell", "Cowbell", blackPearl, "Cowbell", 2, 0.35),
        percussion ("Hand Clap", "Hand Clap", gimmeAHand, "Hand Clap", 2, 0.45),
        percussion ("Tambourine", "Tambourine", gimmeAHand, "Tambourine", 2, 0.4),
        percussion ("Shaker", "Shaker", gimmeAHand, "Maraca", 2, 0.3),
        percussion ("Bongo", "Bongo", gimmeAHand, "Bongo Hi", 2, 0.35),
        percussion ("Clave", "Clave", gimmeAHand, "Clave", 2, 0.3),
    };
    return plan;
}

// The header lines start with '#', and so do the per-folder headings, so only variation lines hold
// a tab-separated name and folder. Within a group, variations keep the plan's order, which becomes
// the order the user sees.
juce::String DemoKitPlan::createSampleNamesText() const
{
    juce::String text;
    text << "# Display names of the demo kit's variations: <display name><TAB><variation folder>.\n"
         << "# The order of the lines is the order in which the variations are listed.\n";

    juce::String currentFolder;
    for (int lane = 0; lane < 10; ++lane)
    {
        const auto laneFolder = getLaneFolder (lane);
        // Only the previous lane's folder is compared, so adjacent lanes sharing a folder give one
        // heading. The inner loop matches by folder, not lane, so their variations all appear
        // under the first such lane. A lane with no variations still gets its heading.
        if (laneFolder == currentFolder)
            continue;

        currentFolder = laneFolder;
        text << "\n# " << laneFolder << "\n";

        for (auto& variation : variations)
            if (getLaneFolder (variation.lane) == laneFolder)
                text << variation.displayName << "\t" << variation.folder << "\n";
    }
    return text;
}

// Each kit appears once, at the position of its first articulation, scanning variations and then
// articulations in plan order.
juce::StringArray DemoKitPlan::getKitNames() const
{
    juce::StringArray names;
    for (auto& variation : variations)
        for (auto& articulation : variation.articulations)
            names.addIfNotAlreadyThere (articulation.kit);
    return names;
}
} // namespace demokit
