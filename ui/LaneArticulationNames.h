#pragma once

// The articulation table belongs to the pattern model, below the interface; the step lanes
// read it from there.
#include "processor/LaneArticulationNames.h"
