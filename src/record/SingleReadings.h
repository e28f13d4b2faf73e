#pragma once

#include <cstddef>
#include <vector>

namespace lumaret {

// The measurement entry asks for 1 or 2 diameters and 1 to 5 measurements
// per zone and diameter.
inline constexpr int maxDiameterCount = 2;
inline constexpr int maxMeasurementsPerZone = 5;

// Every reading of the last measurement entry as it was typed, beside the
// means the record keeps: the unit, whether a moving light source doubled
// them, the counts, and the values in the order of entry (diameter, then
// measurement, then zone). One measurement set is one pass over all zones: one
// measurement on one diameter; set s = (diameter − 1) · measurementsPerZone +
// (measurement − 1), counted from 0.
struct SingleReadings {
  int unitChoice = 0;     // 0 or 1 mm, 2 mm/100, 3 inch, as answered
  double unitFactor = 0;  // mm per typed unit
  bool doubled = false;   // a moving light source: each reading counts twice
  int diameterCount = 0;
  int measurementsPerZone = 0;
  int zoneCount = 0;
  std::vector<double> typed;  // setCount() × zoneCount values, in the order of entry

  bool operator==(const SingleReadings&) const = default;
  bool empty() const { return typed.empty(); }
  int setCount() const { return diameterCount * measurementsPerZone; }
  // True when the counts are in range and `typed` holds one value for each
  // set and zone.
  bool complete() const;
  double typedReading(int set, int zone) const {
    return typed[static_cast<std::size_t>(set) * static_cast<std::size_t>(zoneCount) + static_cast<std::size_t>(zone - 1)];
  }
  // A typed value in mm, as the mean takes it: times the unit factor, and
  // doubled for a moving light source.
  double millimetres(double typedValue) const;
  double readingMm(int set, int zone) const { return millimetres(typedReading(set, zone)); }
  // The mean of zone 1 … zoneCount in mm, by the arithmetic of the
  // measurement entry: the readings in mm summed in the order of entry, then
  // divided by their number.
  double zoneMean(int zone) const;
};

}  // namespace lumaret
