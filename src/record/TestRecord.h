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

// The nine colour slots, named by what they colour; the screens name a slot,
// never its number. Slots 3, 7 and 9 are set but no screen uses them.
enum class ColourSlot {
  accent = 1,     // light blue: menu 1, prompts, file lists; the measured curves
  reference = 2,  // white: reference and limit lines of the graphs
  unused3 = 3,
  frame = 4,      // green: the title box; grids and frames of the graphs
  text = 5,       // brown: the default text colour, set again after every separator
  keyLabel = 6,   // yellow: the key labels of the evaluation menu
  unused7 = 7,
  errorBars = 8,  // light green: the error bars of the spread graph (not a screen)
  unused9 = 9,
};

// The colour numbers of the nine slots, set once at start-up.
struct ColourSlots {
  std::array<int, 9> values{};

  // The start values 9, 15, 7, 2, 6, 14, 8, 10, 4 (slots 1 to 9).
  void setStartValues() { values = {9, 15, 7, 2, 6, 14, 8, 10, 4}; }
  // The colour number of a slot.
  int operator[](ColourSlot slot) const { return values.at(static_cast<std::size_t>(slot) - 1); }
};

// The light-source texts held in `lightSource`.
inline constexpr const char* lightSourceMoving = "bewegt";
inline constexpr const char* lightSourceFixed = "fest";

// Everything the program knows of the one Foucault test being worked on. Lengths
// in mm, `airyRadius` in µm, angles in radians; texts are code page 437.
struct TestRecord {
  // Inputs and state.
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
  double c1 = 0;
  bool c1Balanced = false;
  double airyRadius = 0;  // Ro, µm
  bool dataValid = false;
  std::string fileName;
  std::string dataDirectory;
  // The readings in force were typed in (data entry, measurement entry) and
  // have not been saved since: leaving, loading or entering anew asks first,
  // and a signal that ends the program writes them to a recovery file.
  bool unsavedInput = false;

  // Zone edges (0 … n) and zones (1 … n).
  ZoneArray zoneEdge{};
  ZoneArray zoneMeanRadius{};
  ZoneArray meanReading{};
  ZoneArray idealReading{};
  ZoneArray readingDeviation{};
  ZoneArray longitudinalAberration{};
  ZoneArray readingMinusC1{};
  ZoneArray deviationTransverse{};
  ZoneArray diffractionTolerance{};
  ZoneArray transverseAberration{};
  ZoneArray transverseAberrationPerRo{};
  ZoneArray slopeAngle{};
  ZoneArray referenceParabola{};
  ZoneArray wavefront{};
  ZoneArray wavefrontError{};
  ZoneArray toleranceUpper{};
  ZoneArray toleranceLower{};

  // Summary of the evaluation.
  double parabolaA = 0;        // 1/mm
  double parabolaB = 0;        // mm
  double wavefrontFigure = 0;  // F: the peak-to-valley error is 1 / F wavelengths
  // False when the peak-to-valley error is too small to measure (one zone, a
  // wavefront that is itself a parabola): then wavefrontFigure is 0 and the
  // displays say so instead of showing 1 / F.
  bool wavefrontErrorMeasurable = true;

  // Every reading behind meanReading as it was typed, when the test has them:
  // kept by the measurement entry and read from the file beside the data file.
  SingleReadings singleReadings;

  ColourSlots colours;

  // Start-up and restart point: c1 = 0, both flags cleared, nothing unsaved;
  // nothing else touched.
  void startReset();
  // Start of a data entry: valid, unbalanced, nothing unsaved, edges, mean
  // radii and readings zeroed, light source emptied, f, R and D zeroed, the
  // single readings dropped.
  void entryReset();
};

}  // namespace lumaret
