#pragma once

// Runs a report on a real Console with the headless device: a fixed clock, the
// printer writing into a file, and a screen dump at every key wait.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/Console.h"
#include "console/SystemCalls.h"
#include "shell/SharedProcedures.h"
#include "testdata/TestRecord.h"

namespace lumaret::testing {

// A fresh empty directory under the system's temporary directory, removed with the object.
class ReportDirectory {
 public:
  ReportDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumaret-report-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ReportDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ReportDirectory(const ReportDirectory&) = delete;
  ReportDirectory& operator=(const ReportDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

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

class ReportRun {
 public:
  // `keys`: one key per character, taken by the key waits.
  explicit ReportRun(std::string_view keys = "") : console_(makeHeadlessDevice(), settings(keys)) {
    record_.colours.setStartValues();
  }

  TestRecord& record() { return record_; }
  Session& session() { return session_; }
  Console& console() { return console_; }

  std::string printerBytes() const { return readBytes(directory_.path() / "printer.txt"); }

  // Rows 1 to 30 of screen dump `dump` (counted from 1), UTF-8, trailing blanks cut.
  std::vector<std::string> screenRows(int dump) const {
    std::string name = std::to_string(dump);
    name.insert(0, 4 - name.size(), '0');
    std::vector<std::string> rows = splitLines(readBytes(directory_.path() / "screens" / (name + ".txt")), "\n");
    rows.resize(30);
    return rows;
  }

 private:
  ConsoleSettings settings(std::string_view keys) const {
    ConsoleSettings result;
    result.printerTarget = (directory_.path() / "printer.txt").string();
    result.fixedClock = reportClock;
    result.screensDirectory = directory_.path() / "screens";
    std::filesystem::create_directory(result.screensDirectory);
    for (char key : keys) result.scriptKeys.emplace_back(1, key);
    return result;
  }

  ReportDirectory directory_;
  TestRecord record_;
  Console console_;
  Session session_{console_, record_};
};

}  // namespace lumaret::testing
