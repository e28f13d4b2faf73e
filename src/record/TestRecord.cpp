#include "record/TestRecord.h"

namespace lumaret {

void TestRecord::startReset() {
  c1 = 0;
  c1Balanced = false;
  dataValid = false;
  unsavedInput = false;
}

void TestRecord::entryReset() {
  dataValid = true;
  unsavedInput = false;
  c1Balanced = false;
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
