#pragma once

#include "record/TestRecord.h"
#include "shadows/MeasuredSurface.h"

namespace lumaret {

// What the shadow pictures take of a valid test record: D, R, the zone edges,
// the mean readings and whether the light source moves.
ShadowTest shadowTestOf(const TestRecord& record);

}  // namespace lumaret
