// libFuzzer target: any bytes as a dropped MIDI file must convert or be refused cleanly, in a few
// metres, and a converted bar must stay within the pattern's ranges.

#include "library/MidiFileImporter.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const MidiMapping mapping;
    static const MidiFileImporter::Metre metres[] = { { 4, 4, 1.0 }, { 7, 8, 0.5 }, { 3, 4, 2.0 } };

    for (const auto& metre : metres)
    {
        MidiFileImporter::Bar bar;

        if (! MidiFileImporter::convert (data, size, mapping, metre, bar))
            continue;

        bool anyHits = false;

        for (int lane = 0; lane < PatternStore::numLanes; ++lane)
        {
            const auto& pattern = bar.lanes[lane];
            anyHits = anyHits || bar.hasHits[lane];

            const int steps = pattern.numSteps;

            if (bar.hasHits[lane] && steps != 4 && steps != 6 && steps != 8 && steps != 12 && steps != 16)
                __builtin_trap();

            for (int step = 0; step < LanePattern::maxSteps; ++step)
                for (int n = 0; n < pattern.numSubsteps[step]; ++n)
                {
                    const float velocity = pattern.substeps[step][n].velocity;
                    const float feel = pattern.substeps[step][n].feel;

                    if (! (velocity >= 0.0f && velocity <= 1.0f && feel >= -1.0f && feel <= 1.0f))
                        __builtin_trap();
                }
        }

        if (! anyHits)
            __builtin_trap();
    }

    return 0;
}
