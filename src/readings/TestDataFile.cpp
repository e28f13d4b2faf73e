#include "readings/TestDataFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "console/NumberFormat.h"
#include "evaluation/Evaluation.h"
#include "readings/MeasurementEntry.h"
#include "procedures/DataFileList.h"
#include "procedures/ErrorExit.h"
#include "procedures/NoDataGuard.h"
#include "procedures/UnsavedInput.h"
#include "readings/SingleReadingsFile.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {

// The recovery file: "gerettet-" and the local date and time, then "-2", "-3" …
// when a file of that name exists.
constexpr const char* recoveryFilePrefix = "gerettet-";
constexpr int maxRecoveryAttempts = 100;

// The channel saveSingleReadings writes the .ein through.
constexpr int singleReadingsSaveChannel = 3;

// The per-zone arrays in the order of a zone's thirteen lines: three of the
// test's inputs, then ten results of its evaluation.
constexpr std::array<ZoneArray TestRecord::*, 3> inputLines{
    &TestRecord::zoneEdge,
    &TestRecord::zoneMeanRadius,
    &TestRecord::meanReading,
};
constexpr std::array<ZoneArray Evaluation::*, 10> resultLines{
    &Evaluation::idealReading,
    &Evaluation::readingDeviation,
    &Evaluation::longitudinalAberration,
    &Evaluation::deviationTransverse,
    &Evaluation::transverseAberration,
    &Evaluation::transverseAberrationPerRo,
    &Evaluation::slopeAngle,
    &Evaluation::referenceParabola,
    &Evaluation::wavefront,
    &Evaluation::wavefrontError,
};
static_assert(inputLines.size() + resultLines.size() == dataFileLinesPerZone);

bool isZoneCount(double value) { return isWholeNumber(value) && value >= 1 && value <= maxZones; }

// `screenReason` (code page 437, in the screen language) for the info screen,
// `reason` in the locale's language for the batch commands.
[[noreturn]] void refuse(std::string screenReason, std::string reason) {
  DataFileRefused refusal;
  refusal.screenReason = utf8FromCp437(screenReason);
  refusal.reason = std::move(reason);
  throw refusal;
}

// A number item of the file, on line `line`; a value that is not finite ends
// the load.
double readNumber(Console& console, int line) {
  double value = 0;
  console.readItem(dataLoadChannel, value);
  if (!std::isfinite(value)) {
    refuse(substitute(screenText("Zeile %s: Zahl nicht endlich"), {std::to_string(line)}),
           substitute(tr("line %s: number not finite"), {std::to_string(line)}));
  }
  return value;
}

std::string readText(Console& console) {
  std::string value;
  console.readItem(dataLoadChannel, value);
  return value;
}

// Reads the whole file into `test` and `stored`. Ends the load at a zone count
// the record cannot hold, before any zone is read.
void readDataFile(Console& console, TestRecord& test, Evaluation& stored) {
  constexpr int headerLine = 1;
  constexpr int innerEdgeLine = 2;
  test.remark = readText(console);
  test.aperture = readNumber(console, headerLine);
  test.radiusOfCurvature = readNumber(console, headerLine);
  const double zoneCount = readNumber(console, headerLine);
  if (!isZoneCount(zoneCount)) {
    const std::string count = freeFormat(zoneCount);
    const std::string most = std::to_string(maxZones);
    refuse(substitute(screenText("Zonenzahl %s nicht zwischen 1 und %s"), {count, most}),
           substitute(tr("zone count %s not between 1 and %s"), {count, most}));
  }
  test.zoneCount = static_cast<int>(zoneCount);
  test.focalLength = readNumber(console, headerLine);
  stored.airyRadius = readNumber(console, headerLine);
  test.lightSource = readText(console);
  test.zoneEdge[0] = readNumber(console, innerEdgeLine);
  int line = innerEdgeLine;
  for (int zone = 1; zone <= test.zoneCount; ++zone) {
    for (ZoneArray TestRecord::*item : inputLines) (test.*item)[zone] = readNumber(console, ++line);
    for (ZoneArray Evaluation::*item : resultLines) (stored.*item)[zone] = readNumber(console, ++line);
  }
}

void writeDataFile(Console& console, const TestRecord& test, const Evaluation& evaluation) {
  const std::vector<RecordItem> header{
      dataFileText(test.remark),  test.aperture,   test.radiusOfCurvature,
      double(test.zoneCount),     test.focalLength, evaluation.airyRadius,
      dataFileText(test.lightSource),
  };
  console.writeRecord(dataSaveChannel, header);
  const std::array<RecordItem, 1> innerEdge{test.zoneEdge[0]};
  console.writeRecord(dataSaveChannel, innerEdge);
  for (int zone = 1; zone <= test.zoneCount; ++zone) {
    for (ZoneArray TestRecord::*line : inputLines) {
      const std::array<RecordItem, 1> item{(test.*line)[zone]};
      console.writeRecord(dataSaveChannel, item);
    }
    for (ZoneArray Evaluation::*line : resultLines) {
      const std::array<RecordItem, 1> item{(evaluation.*line)[zone]};
      console.writeRecord(dataSaveChannel, item);
    }
  }
}

}  // namespace

std::string dataFilePath(std::string_view directory, std::string_view name) {
  std::string path(directory);
  path += '\\';
  path += name;
  path += ".dat";
  return path;
}

std::string dataFileText(std::string_view text) {
  std::string written(text);
  std::replace(written.begin(), written.end(), '"', '\'');
  return written;
}

void readTestDataFile(Console& console, std::string_view path, TestRecord& test, Evaluation& stored) {
  console.openRead(path, dataLoadChannel);
  readDataFile(console, test, stored);
  console.close(dataLoadChannel);
}

void writeTestDataFile(Console& console, std::string_view path, const TestRecord& test,
                       const Evaluation& evaluation) {
  console.openWrite(path, dataSaveChannel);
  writeDataFile(console, test, evaluation);
  // The .dat and its .ein are put in place together, or neither: a reader
  // never finds one save's .dat beside another's .ein.
  if (writeSingleReadings(console, path, test)) {
    console.closePair(dataSaveChannel, singleReadingsSaveChannel);
  } else {
    console.close(dataSaveChannel);
  }
}

void loadTestData(Session& session) {
  Console& console = session.console;
  TestRecord& record = session.record;
  if (!unsavedInputMayGo(session, screenTextLater("Daten einlesen"))) return;
  console.onError();
  console.clearScreen();
  // The next evaluation balances afresh from the c1 in force, even when the
  // load is abandoned at its prompt.
  record.c1.rebalance();
  listDataFiles(session);
  console.printText(Channel::screen, screenText("Filename ohne Dateierweiterungt zB. TEST   "));
  console.setColour(session.colours[ColourSlot::accent]);
  session.fileName = Console::upperCase(console.inputText(""));
  if (session.fileName.empty()) errorExit();

  // The file is read into a copy, so that a file that breaks off or holds a
  // zone count the record cannot take leaves the test in force untouched.
  TestRecord loaded = record;
  Evaluation stored = session.evaluation;
  readTest(console, dataFilePath(session.dataDirectory, session.fileName), loaded, stored);
  record = std::move(loaded);
  session.evaluation = std::move(stored);
  session.unsavedInput = false;
  evaluateTest(session);
}

SingleReadingsLoad readTest(Console& console, std::string_view path, TestRecord& test, Evaluation& stored) {
  // Both files of the pair under its lock: a save running beside puts both
  // in place before or after.
  struct PairLock {
    Console& console;
    PairLock(Console& c, std::string_view path) : console(c) { console.holdPairLock(path); }
    ~PairLock() { console.releasePairLock(); }
  } lock(console, path);
  readTestDataFile(console, path, test, stored);
  const SingleReadingsLoad found = loadSingleReadings(console, path, test);
  test.dataValid = true;
  return found;
}

void saveTestData(Session& session) {
  Console& console = session.console;
  TestRecord& record = session.record;
  console.onError();
  console.clearScreen();
  noDataGuard(session);
  listDataFiles(session, EmptyListing::shown);
  session.fileName = console.inputText(screenText("Filename "));
  if (session.fileName.empty()) throw ConsoleError(ErrorNumber::badFileName);

  // Evaluated before the file is opened: an evaluation that fails then cannot
  // put an empty file in place of an earlier one.
  evaluateTest(session);
  writeTestDataFile(console, dataFilePath(session.dataDirectory, session.fileName), record, session.evaluation);
  session.unsavedInput = false;
}

namespace {

// Writes the recovery file into `directory` (code page 437; `systemPath`: a
// path of the system, named with "/") under the first free name. Returns its
// path, or raises the ConsoleError of the place.
std::string writeRecoveryInto(Console& console, const TestRecord& record, const Evaluation& evaluation,
                              const std::string& directory, bool systemPath, const char* stamp) {
  for (int attempt = 1; attempt <= maxRecoveryAttempts; ++attempt) {
    std::string name = std::string(recoveryFilePrefix) + stamp;
    if (attempt > 1) name += "-" + std::to_string(attempt);
    const std::string path = systemPath ? directory + "/" + name + ".dat" : dataFilePath(directory, name);
    try {
      // An existing file of that name (in any case) is never replaced.
      console.openRead(path, dataSaveChannel);
      console.close(dataSaveChannel);
      continue;
    } catch (const ConsoleError& error) {
      if (error.number() != static_cast<int>(ErrorNumber::fileNotFound)) throw;
    }
    try {
      console.openWrite(path, dataSaveChannel);
      writeDataFile(console, record, evaluation);
      console.close(dataSaveChannel);
    } catch (const ConsoleError&) {
      console.discard(dataSaveChannel);
      throw;
    }
    // The typed readings go beside it; the data file stands without them.
    try {
      saveSingleReadings(console, path, record);
    } catch (const ConsoleError&) {
    }
    return path;
  }
  throw ConsoleError(ErrorNumber::pathFileAccessError);  // every name taken
}

}  // namespace

RecoveryWrite saveRecoveryFile(Session& session, const std::vector<std::string>& fallbackDirectories) noexcept {
  Console& console = session.console;
  TestRecord& record = session.record;
  RecoveryWrite outcome;
  if (!session.unsavedInput || !record.dataValid) return outcome;
  outcome.wanted = true;
  try {
    evaluateTest(session);
  } catch (const ConsoleError&) {
    // The inputs are what matters; the results are written as they stand.
  }
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32] = {};
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);

  struct Place {
    std::string directory;  // code page 437, as the console takes it
    std::string shown;      // UTF-8
    bool systemPath = false;
  };
  std::vector<Place> places{{session.dataDirectory, utf8FromCp437(session.dataDirectory)}};
  for (const std::string& directory : fallbackDirectories) {
    try {
      places.push_back({cp437(directory), directory, true});
    } catch (const std::invalid_argument&) {
      outcome.failures.push_back(directory + ": " + tr("a name the program cannot write"));
    }
  }
  for (const Place& place : places) {
    try {
      outcome.path = utf8FromCp437(writeRecoveryInto(console, record, session.evaluation, place.directory, place.systemPath, stamp));
      session.unsavedInput = false;
      return outcome;
    } catch (const ConsoleError& error) {
      outcome.failures.push_back(place.shown + ": " + errorMessageInLocale(error.number()) + " (" +
                                 std::to_string(error.number()) + ")");
    } catch (const std::exception&) {
      outcome.failures.push_back(place.shown + ": " + tr("out of memory"));
    }
  }
  return outcome;
}

void keepRecoveryCopy(Session& session, std::string_view copyPath) noexcept {
  Console& console = session.console;
  const TestRecord& record = session.record;
  if (!session.unsavedInput || !record.dataValid) return;
  const std::string path = std::string(copyPath) + ".dat";
  try {
    console.openWrite(path, dataSaveChannel);
    writeDataFile(console, record, session.evaluation);
    console.close(dataSaveChannel);
    saveSingleReadings(console, path, record);
  } catch (const ConsoleError&) {
    // A copy that cannot be written leaves the one before; the test in force
    // is untouched and the user can still save it.
    console.discard(dataSaveChannel);
    console.discard(singleReadingsSaveChannel);
  }
}

}  // namespace lumaret
