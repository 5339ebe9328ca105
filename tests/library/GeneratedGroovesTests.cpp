#include "library/BeatElement.h"
#include "library/LibraryNames.h"
#include "library/LibraryXml.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

// The shipped grooves (the factory library's beats and the dice pool's) play what their names
// promise. Timing is worked out here from the sequencer's rules in ticks of a 4/4 bar (960 per
// quarter note), the signature every generated groove is written for.

namespace
{
constexpr double ticksPerBeat = 960.0;
constexpr double ticksPerBar = 4.0 * ticksPerBeat;
constexpr int snareLane = 1, hatLane = 2, firstTomLane = 3, lastTomLane = 4;

struct Groove
{
    juce::String name; ///< without its folder
    juce::String source;
    BeatPattern pattern;
    double swing = 0.0;
    int swingDivision = 2;
};

/** Every beat of the factory library with its own swing, and every beat of the dice pool with
    none: the dice copies a lane without the swing of the beat it came from. */
std::vector<Groove> shippedGrooves()
{
    std::vector<Groove> grooves;
    const auto beatsFolder = juce::File (VORN_FACTORY_LIBRARY).getChildFile ("Beats");

    for (const auto& file : beatsFolder.findChildFiles (juce::File::findFiles, true, "*.beat"))
    {
        const auto xml = LibraryXml::parseFile (file);
        if (xml == nullptr)
        {
            ADD_FAILURE() << file.getFullPathName() << " does not parse";
            continue;
        }

        const auto beat = std::make_unique<BeatData> (BeatElement::read (*xml));
        Groove groove { LibraryNames::nameOfFile (file, beatsFolder, 5).fromLastOccurrenceOf ("/", false, false),
                        "factory library", beat->pattern };
        if (beat->soundDesign.has_value())
        {
            groove.swing = beat->soundDesign->swingAmount;
            groove.swingDivision = beat->soundDesign->swingDivision;
        }
        grooves.push_back (std::move (groove));
    }

    const auto pool = juce::parseXML (juce::String::fromUTF8 (BinaryData::dice_pool_xml, BinaryData::dice_pool_xmlSize));
    if (pool == nullptr)
        ADD_FAILURE() << "the dice pool does not parse";
    else
        for (const auto* element : pool->getChildWithTagNameIterator ("Beat"))
            grooves.push_back ({ element->getStringAttribute ("name"), "dice pool",
                                 std::make_unique<BeatData> (BeatElement::read (*element))->pattern });

    return grooves;
}

struct Hit
{
    int bar, lane, step, substep;
    float velocity;
    double gridTick; ///< where the step grid puts the hit
    double tick;     ///< where it plays, after feel and swing
};

/** The hit's time: feel moves it by up to a quarter of its substep (positive earlier), then swing
    delays what lies between the points of its division's grid on a triangle that peaks, at
    0.48 of a division, on the off-beat. */
double playedTick (double gridTick, double substepTicks, float feel, double swing, int swingDivision)
{
    auto t = gridTick - feel * substepTicks * 0.25;

    if (swing > 0.0)
    {
        const int64_t division = swingDivision == 0 ? 960 : swingDivision == 1 ? 480 : swingDivision == 3 ? 120 : 240;
        const int64_t half = division / 2;
        const int64_t r = (int64_t) t % (2 * division);

        if (r >= half && r < division + half)
        {
            const double weight = r < division ? double (r - half) / double (division - half)
                                               : double (division + half - r) / double (half);
            t += swing * weight * (double) division * 0.48;
        }
    }

    return std::max (t, 0.0);
}

std::vector<Hit> hitsOf (const Groove& groove)
{
    std::vector<Hit> hits;

    for (int bar = 0; bar < PatternStore::numBars; ++bar)
        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        {
            const auto& l = groove.pattern.bars[bar][lane];
            const double stepTicks = ticksPerBar / l.numSteps;

            for (int step = 0; step < l.numSteps; ++step)
                for (int substep = 0; substep < l.numSubsteps[step]; ++substep)
                {
                    const auto& s = l.substeps[step][substep];
                    if (s.velocity <= 0.0f)
                        continue;

                    const double substepTicks = stepTicks / l.numSubsteps[step];
                    const double grid = step * stepTicks + substep * substepTicks;
                    hits.push_back ({ bar, lane, step, substep, s.velocity, grid,
                                      playedTick (grid, substepTicks, s.feel, groove.swing, groove.swingDivision) });
                }
        }

    return hits;
}

bool nameHas (const Groove& groove, const char* word)
{
    return groove.name.containsIgnoreCase (word);
}

juce::String describe (const Hit& hit)
{
    return "bar " + juce::String (hit.bar) + " lane " + juce::String (hit.lane) + " step " + juce::String (hit.step)
           + "." + juce::String (hit.substep) + " plays at tick " + juce::String (hit.tick, 1);
}

/** Why a groove does not swing on a straight grid of the given unit (ticks), or empty when it
    does: there are hits nearer an off-beat of that grid than an on-beat, and every one of them
    comes at least a tenth of the unit (a 55:45 long-short pair) after its off-beat. */
juce::String whyNotSwungOn (const std::vector<Hit>& hits, double unit)
{
    int offBeats = 0;

    for (const auto& hit : hits)
    {
        const auto nearest = std::llround (hit.tick / unit);
        if (nearest % 2 == 0)
            continue;

        ++offBeats;
        if (hit.tick - (double) nearest * unit < unit * 0.1)
            return describe (hit) + ", not after its off-beat at " + juce::String ((double) nearest * unit, 1);
    }

    return offBeats == 0 ? juce::String ("no off-beats") : juce::String();
}
} // namespace

// A shuffle or swing makes each pair of eighths or sixteenths long-short: every note on the
// second of a pair comes late, through swing or laid-back (negative) feel.
TEST (GeneratedGrooves, ShufflesPlayTheirOffBeatsLate)
{
    int checked = 0;

    for (const auto& groove : shippedGrooves())
    {
        if (! nameHas (groove, "Shuffle") && ! nameHas (groove, "Swing"))
            continue;

        SCOPED_TRACE (groove.source + ": " + groove.name);
        ++checked;

        const auto hits = hitsOf (groove);
        const auto onEighths = whyNotSwungOn (hits, ticksPerBeat / 2);
        const auto onSixteenths = whyNotSwungOn (hits, ticksPerBeat / 4);
        EXPECT_TRUE (onEighths.isEmpty() || onSixteenths.isEmpty())
            << "eighths: " << onEighths << "; sixteenths: " << onSixteenths;
    }

    EXPECT_GE (checked, 3) << "the pool's two shuffles and the factory's one";
}

// Styles whose names promise a backbeat: an accented snare (velocity 0.5 or more) on 2 and 4 of
// every bar; half time moves it to 3, so 2 and 4 carry no accent there. A bar whose toms play a
// fill may give up its last backbeat to the fill. A linear groove never sounds two of kick,
// snare and hi-hat at once, so its kick never doubles the backbeat either.
TEST (GeneratedGrooves, BackbeatStylesKeepTheirSnareOnTheBackbeat)
{
    struct Style
    {
        const char* word; ///< first match wins
        std::vector<int> backbeats, unaccentedBeats;
        bool linear;
    };
    const Style styles[] = {
        { "Half-Time", { 3 }, { 2, 4 }, false },
        { "Linear", { 2, 4 }, {}, true },
        { "Rock", { 2, 4 }, {}, false },
        { "Funk", { 2, 4 }, {}, false },
        { "Pop", { 2, 4 }, {}, false },
        { "Motown", { 2, 4 }, {}, false },
        { "Disco", { 2, 4 }, {}, false },
    };

    int checked = 0;

    for (const auto& groove : shippedGrooves())
    {
        const auto style = std::find_if (std::begin (styles), std::end (styles),
                                         [&] (const Style& s) { return nameHas (groove, s.word); });
        if (style == std::end (styles))
            continue;

        SCOPED_TRACE (groove.source + ": " + groove.name);
        ++checked;
        const auto hits = hitsOf (groove);

        for (int bar = 0; bar < PatternStore::numBars; ++bar)
        {
            const auto accentOn = [&] (int beat)
            {
                return std::any_of (hits.begin(), hits.end(), [&] (const Hit& h)
                                    { return h.bar == bar && h.lane == snareLane && h.velocity >= 0.5f
                                             && std::abs (h.gridTick - (beat - 1) * ticksPerBeat) < 0.5; });
            };
            const bool fill = std::any_of (hits.begin(), hits.end(), [&] (const Hit& h)
                                           { return h.bar == bar && h.lane >= firstTomLane && h.lane <= lastTomLane; });

            for (const auto beat : style->backbeats)
                EXPECT_TRUE (accentOn (beat) || (fill && beat == style->backbeats.back()))
                    << "bar " << bar << ": no snare accent on " << beat;

            for (const auto beat : style->unaccentedBeats)
                EXPECT_FALSE (accentOn (beat)) << "bar " << bar << ": a snare accent on " << beat;
        }

        if (style->linear)
            for (const auto& a : hits)
                for (const auto& b : hits)
                    if (&a < &b && a.bar == b.bar && a.lane != b.lane && a.lane <= hatLane && b.lane <= hatLane
                        && std::abs (a.gridTick - b.gridTick) < 0.5)
                        ADD_FAILURE() << describe (a) << " sounds with " << describe (b);
    }

    EXPECT_GE (checked, 8);
}
