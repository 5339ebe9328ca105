/*
 * Builds a FlangerParams by evaluating the seven ranges at x in FLANGER_PARAM_NAMES order; nothing
 * is clamped here, Flanger::setParameters clamps each value.
 */
#include "effects/FlangerMapping.h"

FlangerParams mapFlangerParams (const FlangerMapping& mapping, float x) noexcept
{
    FlangerParams params;
    params.rate = mapping.ranges[0].valueAt (x);
    params.depth = mapping.ranges[1].valueAt (x);
    params.centreDelay = mapping.ranges[2].valueAt (x);
    params.feedback = mapping.ranges[3].valueAt (x);
    params.phase = mapping.ranges[4].valueAt (x);
    params.colour = mapping.ranges[5].valueAt (x);
    params.mix = mapping.ranges[6].valueAt (x);
    return params;
}
