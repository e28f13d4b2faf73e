// Fuzzes the ".dat" file: every item read by readItem as a text and as a
// number, then the whole load as the main menu runs it, with the evaluation,
// and for a file that loads, a save that must read back to the same inputs.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "base/ControlFlow.h"
#include "console/FileChannels.h"
#include "console/NumberFormat.h"
#include "readings/TestDataFile.h"
#include "record/TestRecord.h"

namespace lumaret {
namespace {

using fuzzing::allFinite;
using fuzzing::fail;

constexpr int channel = 1;
constexpr int inputPastEnd = 62;

const std::filesystem::path& dataDirectory() {
  static const std::filesystem::path directory = [] {
    std::filesystem::path made = fuzzing::scratchDirectory() / "daten";
    std::filesystem::create_directories(made);
    return made;
  }();
  return directory;
}

const std::filesystem::path& printerFile() {
  static const std::filesystem::path file = fuzzing::scratchDirectory() / "drucker.txt";
  return file;
}

std::deque<Key> typedLine(std::string_view line) {
  std::deque<Key> keys;
  for (char c : line) keys.push_back(Key::typed(c));
  keys.push_back(Key::typed('\r'));
  return keys;
}

// Reads every item of the file as a text until the end: no item holds a line
// end or exceeds the limit, and every read takes at least one byte.
void readAllTexts(Console& console, const std::string& path, std::size_t size) {
  console.openRead(path, channel);
  for (std::size_t reads = 0;; ++reads) {
    if (reads > size + 1) fail("readItem does not come to the end of the file");
    std::string item;
    try {
      console.readItem(channel, item);
    } catch (const ConsoleError& error) {
      if (error.number() != inputPastEnd && error.number() != 13) fail("text item raised an unexpected error");
      break;
    }
    if (item.find_first_of("\r\n") != std::string::npos) fail("a text item holds a line end");
    if (item.size() > FileChannels::maxItemBytes) fail("a text item exceeds the limit");
  }
  console.close(channel);
}

// Reads items as numbers until the first that is not one: each is finite.
void readAllNumbers(Console& console, const std::string& path, std::size_t size) {
  console.openRead(path, channel);
  for (std::size_t reads = 0;; ++reads) {
    if (reads > size + 1) fail("readItem does not come to the end of the file");
    double value = 0;
    try {
      console.readItem(channel, value);
    } catch (const ConsoleError& error) {
      const int number = error.number();
      if (number != inputPastEnd && number != 13 && number != 6) fail("number item raised an unexpected error");
      break;
    }
    if (!std::isfinite(value)) fail("a number item is not finite");
  }
  console.close(channel);
}

// A session on `console` as the restart point leaves it, with the scratch
// directory, working on `record` and holding `evaluation`.
Session sessionOf(Console& console, TestRecord& record, const Evaluation& evaluation) {
  Session session(console, record);
  session.colours.setStartValues();
  session.dataDirectory = dataDirectory().string();
  session.evaluation = evaluation;
  return session;
}

// Runs the load of `name` on `record`; true when it succeeded. `evaluation`
// receives what the session holds afterwards.
bool load(std::string_view name, TestRecord& record, Evaluation& evaluation) {
  auto console = fuzzing::headlessConsole(typedLine(name), printerFile());
  Session session = sessionOf(*console, record, evaluation);
  try {
    loadTestData(session);
  } catch (const ErrorExitRequest&) {
    if (record.dataValid) fail("a refused load left the record valid");
    return false;
  } catch (const ConsoleError& error) {
    // A file that breaks off, an item that is no number, or an evaluation
    // that overflows, divides by zero or does not converge.
    if (!allFinite(record, session.evaluation, record.zoneCount)) {
      fail("a failed load left a result that is not finite");
    }
    (void)error;
    return false;
  }
  evaluation = session.evaluation;
  if (!record.dataValid || record.zoneCount < 1 || record.zoneCount > maxZones) {
    fail("a load succeeded without a usable record");
  }
  if (!allFinite(record, evaluation, record.zoneCount)) fail("a load left a result that is not finite");
  return true;
}

bool near(double a, double b) {
  return a == b || std::fabs(a - b) <= 1e-15 * std::max(std::fabs(a), std::fabs(b));
}

// Saves the loaded test and loads it back: the same inputs, to the 16 digits
// the file holds.
void saveAndReload(TestRecord& record, const Evaluation& evaluation) {
  {
    auto console = fuzzing::headlessConsole(typedLine("zurueck"), printerFile());
    Session session = sessionOf(*console, record, evaluation);
    try {
      saveTestData(session);
    } catch (const ConsoleError&) {
      fail("the save of a loaded test failed");
    }
  }
  TestRecord reloaded;
  Evaluation reloadedEvaluation;
  if (!load("ZURUECK", reloaded, reloadedEvaluation)) {
    // Rounding to 16 digits may carry a number past the largest double.
    for (int k = 1; k <= record.zoneCount; ++k) {
      if (std::fabs(record.meanReading[k]) > 1e307 || std::fabs(record.zoneMeanRadius[k]) > 1e307) return;
    }
    fail("a saved test does not load again");
  }
  if (reloaded.zoneCount != record.zoneCount || reloaded.remark != dataFileText(record.remark) ||
      reloaded.lightSource != dataFileText(record.lightSource)) {
    fail("a saved test loads back with another header");
  }
  for (int k = 0; k <= record.zoneCount; ++k) {
    if (!near(reloaded.zoneEdge[k], record.zoneEdge[k])) fail("a zone edge changed on the way");
  }
  for (int k = 1; k <= record.zoneCount; ++k) {
    if (!near(reloaded.zoneMeanRadius[k], record.zoneMeanRadius[k]) ||
        !near(reloaded.meanReading[k], record.meanReading[k])) {
      fail("a reading changed on the way");
    }
  }
}

}  // namespace
}  // namespace lumaret

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumaret;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::filesystem::path file = dataDirectory() / "FUZZ.DAT";
  fuzzing::writeFile(file, bytes);
  std::error_code ignored;
  std::filesystem::remove(dataDirectory() / "zurueck.dat", ignored);

  {
    auto console = fuzzing::headlessConsole({}, printerFile());
    readAllTexts(*console, file.string(), size);
    readAllNumbers(*console, file.string(), size);
  }

  TestRecord record;
  Evaluation evaluation;
  if (load("fuzz", record, evaluation)) saveAndReload(record, evaluation);
  return 0;
}
