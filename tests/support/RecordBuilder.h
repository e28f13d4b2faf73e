#pragma once

#include <cstddef>
#include <vector>

#include "record/TestRecord.h"

namespace lumaret::testing {

// Makes `record` a valid test as data entry leaves it, every other field kept:
// aperture D, focal length f, R = 2 f, the zone edges (the inner edge first)
// with the mean radius of each zone between two of them, and one mean reading
// per zone (all 0 when `readings` is empty); dataValid set.
inline void fillValidTest(TestRecord& record, double aperture, double focalLength,
                          const std::vector<double>& edges, const std::vector<double>& readings = {}) {
  record.dataValid = true;
  record.aperture = aperture;
  record.focalLength = focalLength;
  record.radiusOfCurvature = 2 * focalLength;
  record.zoneCount = edges.empty() ? 0 : static_cast<int>(edges.size()) - 1;
  for (std::size_t k = 0; k < edges.size(); ++k) record.zoneEdge[k] = edges[k];
  for (std::size_t k = 1; k < edges.size(); ++k) {
    record.zoneMeanRadius[k] = (edges[k - 1] + edges[k]) / 2;
    record.meanReading[k] = readings.empty() ? 0 : readings.at(k - 1);
  }
}

// The same on a fresh record.
inline TestRecord validTest(double aperture, double focalLength, const std::vector<double>& edges,
                            const std::vector<double>& readings = {}) {
  TestRecord record;
  fillValidTest(record, aperture, focalLength, edges, readings);
  return record;
}

}  // namespace lumaret::testing
