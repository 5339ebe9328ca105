// libFuzzer target: any bytes as a kit or beat file must parse or be refused cleanly, and every
// element the readers accept must come out inside the ranges the pattern store can play.

#include "library/BeatElement.h"
#include "library/KitFile.h"
#include "library/LibraryXml.h"

#include <cstddef>
#include <cstdint>
#include <cmath>
#include <cstdlib>

namespace
{
void check (bool condition)
{
    if (! condition)
        std::abort();
}

void checkPattern (const BeatPattern& pattern)
{
    for (auto& bar : pattern.bars)
        for (auto& lane : bar)
        {
            check (lane.numSteps >= 1 && lane.numSteps <= LanePattern::maxSteps);

            for (int step = 0; step < LanePattern::maxSteps; ++step)
            {
                check (lane.numSubsteps[step] >= 1 && lane.numSubsteps[step] <= LanePattern::maxSubsteps);
                check (lane.articulation[step] >= 0 && lane.articulation[step] < LanePattern::maxArticulations);

                for (auto& substep : lane.substeps[step])
                {
                    check (substep.velocity >= 0.0f && substep.velocity <= 1.0f);
                    for (float v : { (float) substep.feel, (float) substep.spread, (float) substep.tune })
                        check (v >= -1.0f && v <= 1.0f);
                }
            }
        }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The same decoding as a file read from disk (UTF-8, UTF-16 with a byte-order mark, else
    // Windows-1252).
    const auto text = juce::String::createStringFromData (data, (int) size);
    const auto root = LibraryXml::parseText (text);

    if (root == nullptr)
        return 0;

    for (const auto& lane : KitFile::readLanes (*root))
        check (lane.lane >= 0 && lane.lane < KitFile::numLanes);

    auto beat = std::make_unique<BeatData> (BeatElement::read (*root));
    checkPattern (beat->pattern);

    if (beat->drumDetails.has_value())
        for (const auto& lane : *beat->drumDetails)
            for (const auto& value : lane.values)
                check (! value.has_value() || std::isfinite (*value));

    // Whatever was read writes and reads back.
    const auto written = BeatElement::create (*beat)->toString();
    check (LibraryXml::parseText (written) != nullptr);
    return 0;
}
