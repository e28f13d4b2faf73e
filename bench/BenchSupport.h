#pragma once

// What the benchmarks share: a device that answers key requests from a queue
// and shows nothing, a console and session on it, typical tests of 6 to 20
// zones, and a scratch directory that is removed at the end.

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "batch/BatchTest.h"
#include "console/Console.h"
#include "console/Device.h"
#include "procedures/Session.h"
#include "record/TestRecord.h"

namespace lumaret::bench {

// Keys come from a queue the benchmark fills; presenting costs nothing, as it
// does on the headless device. An empty queue at a key request is a fault of
// the benchmark, not a figure.
class QueuedKeys : public Device {
 public:
  void push(Key key) { keys_.push_back(key); }
  void clear() { keys_.clear(); }
  void type(std::string_view text) {
    for (char c : text) keys_.push_back(Key::typed(c));
  }

  void present(const Surface&) override {}
  Key pollKey() override { return keys_.empty() ? Key() : take(); }
  Key waitKey() override {
    if (keys_.empty()) throw std::logic_error("benchmark key queue is empty");
    return take();
  }
  void beep() override {}

 private:
  Key take() {
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }

  std::deque<Key> keys_;
};

inline constexpr Key escapeKey = Key::typed('\x1b');
inline constexpr Key enterKey = Key::typed('\r');

// A console on a QueuedKeys device and the session the screens run on.
class BenchSession {
 public:
  explicit BenchSession(const TestRecord& test, ConsoleSettings settings = {}) : record(test) {
    auto device = std::make_unique<QueuedKeys>();
    keys = device.get();
    console = std::make_unique<Console>(std::move(device), std::move(settings));
    console->setScreenMode();
    session = std::make_unique<Session>(*console, record);
    session->colours.setStartValues();
  }

  TestRecord record;
  QueuedKeys* keys = nullptr;  // owned by the console
  std::unique_ptr<Console> console;
  std::unique_ptr<Session> session;
};

// A 200 mm f/5 mirror in `zones` zones of equal width, slightly undercorrected,
// read on a slide 12 mm from its zero, as data entry leaves it (not balanced).
inline TestRecord typicalTest(int zones) {
  TestRecord record;
  record.remark = "Benchmark 200/1000";
  record.lightSource = lightSourceFixed;
  record.dataValid = true;
  record.aperture = 200;
  record.focalLength = 1000;
  record.radiusOfCurvature = 2000;
  record.zoneCount = zones;
  record.unitChoice = 1;
  record.unitFactor = 1;
  record.diameterCount = 1;
  record.measurementsPerZone = 1;
  for (int k = 0; k <= zones; ++k) record.zoneEdge[k] = 100.0 * k / zones;
  for (int k = 1; k <= zones; ++k) {
    const double h = (record.zoneEdge[k - 1] + record.zoneEdge[k]) / 2;
    record.zoneMeanRadius[k] = h;
    record.meanReading[k] = 0.85 * h * h / 2000 + 12.3 + 0.002 * std::sin(k);
  }
  return record;
}

// The typical test of `zones` zones read on `diameters` diameters ×
// `measurements` measurements, each reading a few hundredths of a millimetre
// off the zone's mean; the means are those of the readings.
inline TestRecord testWithReadings(int zones, int diameters, int measurements) {
  TestRecord record = typicalTest(zones);
  SingleReadings& readings = record.singleReadings;
  readings.unitChoice = 1;
  readings.unitFactor = 1;
  readings.diameterCount = diameters;
  readings.measurementsPerZone = measurements;
  readings.zoneCount = zones;
  for (int set = 0; set < readings.setCount(); ++set) {
    for (int zone = 1; zone <= zones; ++zone) {
      readings.typed.push_back(record.meanReading[zone] + 0.03 * std::sin(7.0 * set + 3.0 * zone));
    }
  }
  for (int zone = 1; zone <= zones; ++zone) record.meanReading[zone] = readings.zoneMean(zone);
  return record;
}

// A fresh directory under the system's temporary directory, removed with all
// it holds when the object goes.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumaret-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a scratch directory");
    path_ = pattern;
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A sample test of the source tree's daten/ (found above the running
// benchmark, or in $LUMARET_SAMPLES) with its single readings, as a batch
// command loads it; nothing where it is not found.
inline std::optional<TestRecord> sampleTest(const std::string& name) {
  namespace fs = std::filesystem;
  std::optional<fs::path> directory;
  if (const char* path = std::getenv("LUMARET_SAMPLES")) directory = fs::path(path);
  for (fs::path at = fs::read_symlink("/proc/self/exe").parent_path(); !directory && at != at.root_path();
       at = at.parent_path()) {
    if (fs::exists(at / "daten" / (name + ".dat"))) directory = at / "daten";
  }
  if (!directory) return std::nullopt;
  const BatchTest test(*directory / (name + ".dat"), std::nullopt);
  return test.record();
}

}  // namespace lumaret::bench
