#pragma once

// What the shell's end-to-end tests share: the program run headless through
// the harness, the text rows and cell colours of its screen dumps, and the
// screens every test passes through (UTF-8, as the dumps hold them).

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/ScreenRows.h"

namespace lumaret::testing {

// Rows first … first + expected.size() − 1 (counted from 1) of the dump.
inline std::vector<std::string> rowsFrom(const std::string& dump, std::size_t first, std::size_t count) {
  const std::vector<std::string> rows = screenRows(dump);
  return {rows.begin() + static_cast<std::ptrdiff_t>(first - 1),
          rows.begin() + static_cast<std::ptrdiff_t>(first - 1 + count)};
}

// The colour of the glyph in a text cell of dump `index` (0 for the first):
// the one colour other than the background in its 8 × 16 pixels; 0 for an
// empty cell, -1 when the cell holds more than one colour.
inline int glyphColour(const ProgramRun& run, std::size_t index, int row, int column) {
  const std::vector<std::uint8_t> colours = run.screenColours(index);
  int found = 0;
  for (int y = (row - 1) * 16; y < row * 16; ++y) {
    for (int x = (column - 1) * 8; x < column * 8; ++x) {
      const int colour = colours[static_cast<std::size_t>(y * 640 + x)];
      if (colour == 0 || colour == found) continue;
      if (found != 0) return -1;
      found = colour;
    }
  }
  return found;
}

inline const std::string separator(76, '*');

// Rows 1 to 11 of the main menu.
inline const std::vector<std::string> mainMenuRows = {
    separator,
    "    Menü 1      Lumaret 7.42",
    separator,
    "(1) Daten einlesen",
    "(2) Daten eingeben",
    "(3) Daten speichern",
    "(4) Files",
    "(5) Directory wechseln",
    "(6) Menü 2: Ausgabe",
    "(Q) Beenden",
    separator,
};

// Rows 1 to 14 of the evaluation menu.
inline const std::vector<std::string> evaluationMenuRows = {
    separator,
    "    Menü 2      Lumaret 7.42",
    separator,
    "(1) Bearbeiten, Daten ausgeben",
    "(2) Messwerte eingeben",
    "(3) Schnittweite / Beugungsgrenze",
    "(4) Längsaberration / Beugungsgrenze",
    "(5) Queraberration / Beugungsgrenze",
    "(6) Wellenfrontstörung",
    "(7) c1 eingeben",
    "(8) Menü 1",
    "(9) Drucken",
    "(Q) Beenden",
    separator,
};

// The whole info screen.
inline const std::vector<std::string> infoScreenRows = {
    separator,
    "Lumaret 7.42",
    "Lumaret - freie Software zur Spiegelprüfung",
    "Anleitung: README.md im Quelltext des Programms",
    "Quelltext, Beispieldaten und Tests: Projektarchiv Lumaret",
    "Fehler und Wünsche: Issues des Projekts",
    separator,
};

inline bool isMainMenu(const std::string& dump) { return rowsFrom(dump, 1, 11) == mainMenuRows; }
inline bool isEvaluationMenu(const std::string& dump) { return rowsFrom(dump, 1, 14) == evaluationMenuRows; }
// The reason the info screen of an error exit shows below its last separator
// line, its rows (broken at column 80) joined again; "" when there is none.
inline std::string infoScreenReason(const std::string& dump) {
  std::string reason;
  const std::vector<std::string> rows = screenRows(dump);
  for (std::size_t row = infoScreenRows.size(); row < rows.size(); ++row) {
    reason += rows[row];
  }
  return reason;
}

// True when every line of `standardError` is the report of an error exit
// ("lumaret: ERROR: …"), the only lines a run without a fault writes there.
inline bool onlyErrorExitReports(const std::string& standardError) {
  std::istringstream lines(standardError);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("lumaret: ERROR: ")) return false;
  }
  return true;
}

// The info screen, with or without the reason of an error exit ("ERROR: …")
// below it.
inline bool isInfoScreen(const std::string& dump) {
  std::vector<std::string> rows = screenRows(dump);
  rows.resize(30);
  const std::string reason = infoScreenReason(dump);
  if (!reason.empty() && !reason.starts_with("ERROR: ")) return false;
  return std::equal(infoScreenRows.begin(), infoScreenRows.end(), rows.begin());
}

// The directory prompt of the restart point for an ASCII `path`: separator,
// prompt, separator, "?". The closing text goes onto a row of its own when it
// does not fit behind the path.
inline std::vector<std::string> startPromptRows(const std::string& path) {
  const std::string head = "Eingestellter Pfad: " + path;
  const std::string tail = " - neuen Pfad eingeben,oder Return";
  if (head.size() + tail.size() + 1 <= 80) return {separator, head + tail, separator, "?"};
  return {separator, head, tail, separator, "?"};
}

// The prompt of the change of directory "(5)": its closing text has no
// leading blank.
inline std::vector<std::string> changePromptRows(const std::string& path) {
  const std::string head = "Eingestellter Pfad: " + path;
  const std::string tail = "- neuen Pfad eingeben,oder Return";
  if (head.size() + tail.size() + 1 <= 80) return {separator, head + tail, separator, "?"};
  return {separator, head, tail, separator, "?"};
}

// The keys that pass the title screen and keep the path of pfad.txt.
inline const std::string toMainMenu = "x\n";

// A directory of the test's own, made before the run so that a key script can
// name it; removed with the object.
class OwnDirectory {
 public:
  std::string path() const { return directory_.path().string(); }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream out(directory_ / name, std::ios::binary);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + name);
  }

 private:
  TemporaryDirectory directory_{"lumaret-shell"};
};

// The bytes of a fixture under tests/data.
inline std::string fixture(const std::string& name) {
  return readFileBytes(std::filesystem::path(LUMARET_SOURCE_DIR) / "tests" / "data" / name);
}

}  // namespace lumaret::testing
