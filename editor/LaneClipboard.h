#pragma once

#include "processor/LanePattern.h"

/** One lane of one bar as the lane copy button took it: where it came from, which value kind
    the source row showed, and the lane's pattern. Message thread only. */
struct LaneClipboard
{
    int sourceLane = -1;
    int valueKind = 0;
    LanePattern lane;
};
