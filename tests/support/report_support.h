#pragma once

// Runs a report on a real Console with the headless device: a fixed clock, the
// printer writing into a file, and a screen dump at every key wait.

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/Console.h"
#include "console/SystemCalls.h"
#include "procedures/Session.h"
#include "support/ProgramRun.h"
#include "support/ScreenRows.h"
#include "record/TestRecord.h"

namespace lumaret::testing {

// The lines of a text, split at `lineEnd` (the text after the last one, if any, is a line too).
inline std::vector<std::string> splitLines(const std::string& text, std::string_view lineEnd) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(lineEnd, start)) != std::string::npos; start = end + lineEnd.size()) {
    lines.push_back(text.substr(start, end - start));
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The clock every report test runs with, and the header line it gives.
inline constexpr const char* reportClock = "2024-03-05 14:07:09";
inline constexpr const char* reportDateLine = "Testbericht   vom 03-05-2024  14:07:09";

// The report of the one-zone test of the fixture report_1zone.dat (and of the
// unit tests) with c1 = 0.125, worked out by hand: a 256 mm f/4 mirror (R = 2048)
// read 0.0625 mm behind its paraboloid at H = 64 (s = 2), so LA = 1/16,
// TA = 2^-10 mm (0.977 µm), u = -2^-20 rad and w[1] = -2^-13 mm (-122.070 nm);
// the parabola through both edge points leaves no error at all.
inline std::vector<std::string> oneZoneTableRows(bool paper) {
  const std::string micro = paper ? "\xF3" : "µ";
  if (paper) {
    return {
        "Zone                       #   1    ",
        "Hx                      [mm] 128.000",
        "Hm                      [mm]  64.000",
        "Durchsch.Messung        [mm]   2.188",
        "Messung -c1             [mm]   2.063",
        "s=H^2/R                 [mm]   2.000",
        "Laengsaberration        [mm]   0.063",
        "Queraberration          [ " + micro + "]   0.977",
        "Queraber./ro                   0.357",
        "Winkel u [*10^7]              -9.537",
        "Ref.Par  [nm]          0.000-122.070",
        "We.front [nm]          0.000-122.070",
        "We.error [nm]          0.000   0.000",
        "We.error [Lambda]      0.000   0.000",
    };
  }
  return {
      "Zone               #   0       1",  // the dump cuts trailing blanks
      "Hx              [mm]   0.000 128.000",
      "Hm              [mm]          64.000",
      "Durchsch.Messung[mm]           2.188",
      "Messung -c1     [mm]           2.063",
      "s=H^2/R         [mm]           2.000",
      "Längsaberration [mm]           0.063",
      "Queraberration  [ " + micro + "]           0.977",
      "Queraber./ro                   0.357",
      "Winkel u [*10^7]              -9.537",
      "Ref.Par  [nm]          0.000-122.070",
      "We.front [nm]          0.000-122.070",
      "We.error [nm]          0.000   0.000",
      "We.error [Lambda]      0.000   0.000",
  };
}

// The printer bytes of that report.
inline std::string oneZonePrintout(const std::string& dateLine, const std::string& remark,
                                   const std::string& fileName) {
  const std::string stars76(76, '*');
  std::vector<std::string> lines = {
      "** Lumaret 7.42 " + std::string(61, '*'),
      dateLine,
      "Bemerkung   : " + remark,
      "File  :" + fileName + "   Lichtquelle :fest",
      "Oeffnung    256 [mm]         Ro        2.73  [\xF3]",
      "f          1024 [mm]         c1        0.13 [mm]",
      "ROC       2048 [mm]          f/D       4.00 ",
      stars76,
  };
  for (const std::string& row : oneZoneTableRows(true)) lines.push_back(row);
  lines.insert(lines.end(),
               {stars76, "Maximale Wellenfrontstoerung   = nicht messbar (< 0.001 nm)", stars76});
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// The 30 rows of the screen dump of that report (UTF-8, trailing blanks cut).
inline std::vector<std::string> oneZoneScreen(const std::string& dateLine, const std::string& remark,
                                              const std::string& fileName) {
  const std::string stars76(76, '*');
  std::vector<std::string> rows = {
      "** Lumaret 7.42 " + std::string(61, '*'),
      dateLine,
      "Bemerkung  :" + remark,
      "File       :" + fileName + "   Lichtquelle :fest",
      "Öffnung    256 [mm]          Ro        2.73  [µ]",
      "f         1024 [mm]          c1        0.13 [mm]",
      "ROC       2048 [mm]          f/D       4.00",
      stars76,
  };
  for (const std::string& row : oneZoneTableRows(false)) rows.push_back(row);
  rows.insert(rows.end(), {stars76, "Maximale Wellenfrontstörung   = nicht messbar (< 0.001 nm)", stars76});
  rows.resize(30);
  return rows;
}

class ReportRun {
 public:
  // `keys`: one key per character, taken by the key waits.
  // `system` may be null: the real operating system.
  explicit ReportRun(std::string_view keys = "", std::unique_ptr<SystemCalls> system = nullptr)
      : console_(makeHeadlessDevice(), settings(keys), std::move(system)) {
    session_.colours.setStartValues();
  }

  TestRecord& record() { return record_; }
  Evaluation& evaluation() { return session_.evaluation; }
  Session& session() { return session_; }
  Console& console() { return console_; }

  // "" while nothing was printed: the printer file is made by the first printout.
  std::string printerBytes() const {
    const std::filesystem::path printer = directory_.path() / "printer.txt";
    return std::filesystem::exists(printer) ? readFileBytes(printer) : "";
  }

  // Rows 1 to 30 of screen dump `dump` (counted from 1), UTF-8, trailing blanks cut.
  std::vector<std::string> screenRows(int dump) const {
    std::string name = std::to_string(dump);
    name.insert(0, 4 - name.size(), '0');
    return lumaret::testing::screenRows(readFileBytes(directory_.path() / "screens" / (name + ".txt")));
  }

 private:
  ConsoleSettings settings(std::string_view keys) const {
    ConsoleSettings result;
    result.printer.target = (directory_.path() / "printer.txt").string();
    result.clock.fixed = reportClock;
    result.dumps.directory = directory_.path() / "screens";
    std::filesystem::create_directory(result.dumps.directory);
    for (char key : keys) result.script.keys.push_back(Key::typed(key));
    return result;
  }

  TemporaryDirectory directory_{"lumaret-report"};
  TestRecord record_;
  Console console_;
  Session session_{console_, record_};
};

}  // namespace lumaret::testing
