/*
 * Resets a test record for start-up or for a new data entry; remark, zone count, unit and
 * measurement counts survive both.
 */
#include "record/TestRecord.h"

namespace lumaret {

void TestRecord::startReset() {
  c1 = C1Choice::balanceFrom(0);
  dataValid = false;
}

void TestRecord::entryReset() {
  dataValid = true;
  c1.rebalance();
  zoneEdge.fill(0);
  zoneMeanRadius.fill(0);
  meanReading.fill(0);
  singleReadings = SingleReadings{};
  lightSource.clear();
  focalLength = 0;
  radiusOfCurvature = 0;
  aperture = 0;
}

}  // namespace lumaret
