/*
 * Copies a test record into lists sized by its zone count, which is clamped first so that the
 * loops' indices stay within 0 … maxZones.
 */
#include "shadows/ShadowTestOf.h"

#include <algorithm>

namespace lumaret {

ShadowTest shadowTestOf(const TestRecord& record) {
  ShadowTest test;
  test.aperture = record.aperture;
  test.radiusOfCurvature = record.radiusOfCurvature;
  test.movingSource = record.lightSource == lightSourceMoving;
  const int zones = std::clamp(record.zoneCount, 0, maxZones);
  for (int k = 0; k <= zones; ++k) test.zoneEdges.push_back(record.zoneEdge[k]);
  // Readings start at index 1, edges at 0: 3 zones give 4 edges, 3 readings.
  for (int k = 1; k <= zones; ++k) test.meanReadings.push_back(record.meanReading[k]);
  return test;
}

}  // namespace lumaret
