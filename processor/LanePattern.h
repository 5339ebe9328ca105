#pragma once

#include "processor/PatternField.h"

/** One hit position inside a step: velocity (0 = silent), feel (timing push), spread (pan
    offset) and tune (octaves). */
struct Substep
{
    PatternField<float, UnipolarFieldLimits> velocity;
    PatternField<float, BipolarFieldLimits> feel;
    PatternField<float, BipolarFieldLimits> spread;
    PatternField<float, BipolarFieldLimits> tune;
};

/** One lane of one bar: the step count, per step the substep count and the articulation, and
    per step and substep a Substep.

    All 16 steps and 4 substeps are always stored, whatever the counts say, so shortening a
    lane and growing it again brings the old steps back. Fields are written by the editor and
    the loaders on their threads and read by the audio thread; see PatternField.
*/
struct LanePattern
{
    static constexpr int maxSteps = 16;
    static constexpr int maxSubsteps = 4;

    /** Articulation indexes run from 0 to 3: no lane has more than four articulations. */
    static constexpr int maxArticulations = 4;

    static constexpr int defaultNumSteps = 8;

    PatternField<int32_t, IntFieldLimits<1, maxSteps, defaultNumSteps>> numSteps;
    PatternField<int32_t, IntFieldLimits<1, maxSubsteps, 1>> numSubsteps[maxSteps];
    PatternField<int32_t, IntFieldLimits<0, maxArticulations - 1, 0>> articulation[maxSteps];
    Substep substeps[maxSteps][maxSubsteps];

    /** Back to 8 steps of one substep, every step on the given articulation, all values 0. */
    void clear (int defaultArticulation) noexcept
    {
        numSteps = defaultNumSteps;

        for (int step = 0; step < maxSteps; ++step)
        {
            numSubsteps[step] = 1;
            articulation[step] = defaultArticulation;

            for (auto& substep : substeps[step])
            {
                substep.velocity = 0.0f;
                substep.feel = 0.0f;
                substep.spread = 0.0f;
                substep.tune = 0.0f;
            }
        }
    }
};

static_assert (sizeof (Substep) == 4 * 4);
static_assert (sizeof (LanePattern) == 289 * 4);
