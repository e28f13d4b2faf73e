#pragma once

#include <array>
#include <string>

#include "record/SingleReadings.h"

namespace lumaret {

// Per-zone values, indices 0 to 20. Arrays over zone edges use 0 … n (index 0 the
// inner edge of zone 1), arrays over zones 1 … n. Entries above n keep whatever
// they held and are never read.
inline constexpr int maxZones = 20;
using ZoneArray = std::array<double, maxZones + 1>;

// The light-source texts held in `lightSource`.
inline constexpr const char* lightSourceMoving = "bewegt";
inline constexpr const char* lightSourceFixed = "fest";

// How the evaluation comes to its c1.
enum class C1Mode {
  balanceFrom,  // balanced afresh, the iteration starting from `value`
  keep,         // `value` as it stands, without balancing
};

// The c1 choice of a test. A load or a new entry asks for balancing from the
// c1 last in force; once evaluated, the balanced c1 is kept, and so are a c1
// typed at the c1 entry, one stepped in a diagram and one given to a batch
// command.
struct C1Choice {
  C1Mode mode = C1Mode::balanceFrom;
  double value = 0;  // mm

  static C1Choice balanceFrom(double start) { return {C1Mode::balanceFrom, start}; }
  static C1Choice keep(double c1) { return {C1Mode::keep, c1}; }
  // Balancing again, from the c1 in force.
  void rebalance() { mode = C1Mode::balanceFrom; }
  bool balances() const { return mode == C1Mode::balanceFrom; }
};

// The inputs of the one Foucault test being worked on: what the data entry and
// the measurement entry ask and the .dat file stores besides the results, and
// the c1 choice. Lengths in mm; texts are code page 437. The evaluation of
// these (Evaluation.h) is a value of its own.
struct TestRecord {
  std::string remark;
  std::string lightSource;
  double aperture = 0;           // D
  double focalLength = 0;        // f
  double radiusOfCurvature = 0;  // R
  int zoneCount = 0;             // n, 1 … 20 once valid
  int unitChoice = 0;            // 0 or 1 mm, 2 mm/100, 3 inch
  double unitFactor = 0;         // mm per entered unit
  int diameterCount = 0;         // 1 or 2
  int measurementsPerZone = 0;   // 1 … 5
  C1Choice c1;
  // True once there are readings to evaluate: after a data entry or a load.
  bool dataValid = false;

  // Zone edges (0 … n) and zones (1 … n).
  ZoneArray zoneEdge{};
  ZoneArray zoneMeanRadius{};
  ZoneArray meanReading{};

  // Every reading behind meanReading as it was typed, when the test has them:
  // kept by the measurement entry and read from the file beside the data file.
  SingleReadings singleReadings;

  // Start-up and restart point: c1 balanced from 0, no data; nothing else
  // touched.
  void startReset();
  // Start of a data entry: valid, c1 balanced afresh from the c1 in force,
  // edges, mean radii and readings zeroed, light source emptied, f, R and D
  // zeroed, the single readings dropped.
  void entryReset();
};

}  // namespace lumaret
