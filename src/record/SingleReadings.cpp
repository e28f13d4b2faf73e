/*
 * Checks that the typed readings fill every set and zone, converts typed values to millimetres and
 * averages a zone's readings.
 */
#include "record/SingleReadings.h"

#include "record/TestRecord.h"

namespace lumaret {

bool SingleReadings::complete() const {
  // The range checks run first, so a negative zoneCount never reaches the cast to size_t.
  return diameterCount >= 1 && diameterCount <= maxDiameterCount && measurementsPerZone >= 1 &&
         measurementsPerZone <= maxMeasurementsPerZone && zoneCount >= 1 && zoneCount <= maxZones &&
         typed.size() == static_cast<std::size_t>(setCount()) * static_cast<std::size_t>(zoneCount);
}

double SingleReadings::millimetres(double typedValue) const {
  double reading = typedValue * unitFactor;
  if (doubled) reading *= 2;
  return reading;
}

double SingleReadings::zoneMean(int zone) const {
  double sum = 0;
  for (int set = 0; set < setCount(); ++set) sum += readingMm(set, zone);
  // Needs both counts nonzero, as complete() checks; otherwise the mean is not finite.
  const double readingsPerZone = diameterCount * measurementsPerZone;
  return sum / readingsPerZone;
}

}  // namespace lumaret
