#pragma once

// Runs the test-data procedures on a real Console with the headless device, the
// answers given as a key script, and reads the screen dumps they leave.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/Console.h"
#include "base/Cp437.h"
#include "console/SystemCalls.h"
#include "procedures/Session.h"
#include "support/ProgramRun.h"
#include "support/ScreenRows.h"

namespace lumaret::testing {

// The answers of a dialog as a key script: each answer a line (UTF-8), ended by Enter.
inline std::string answers(std::initializer_list<std::string_view> lines) {
  std::string keys;
  for (std::string_view line : lines) {
    keys += line;
    keys += '\n';
  }
  return keys;
}

// The lines of a data file, each ended by 13 10.
inline std::vector<std::string> fileLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(bytes.substr(start, end - start));
  }
  EXPECT_EQ(start, bytes.size()) << "every line ends with 13 10";
  return lines;
}

// A number item in the free format (".5", "1.5D-03") as a double.
inline double itemValue(std::string item) {
  for (char& c : item) {
    if (c == 'D') c = 'E';
  }
  return std::stod(item);
}

inline void writeFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A Session on a headless Console fed with `keys` (UTF-8; a line break is
// Enter), writing a screen dump at every input request into its own directory.
class DialogRun {
 public:
  explicit DialogRun(std::string_view keys)
      : console_(makeHeadlessDevice(), settings(keys, screens_.path())), session_{console_, record_} {
    session_.colours.setStartValues();
  }

  TestRecord& record() { return record_; }
  Evaluation& evaluation() { return session_.evaluation; }
  Session& session() { return session_; }
  Console& console() { return console_; }

  // True when the procedure took every key of the script.
  bool keysUsedUp() { return console_.pollKey().none(); }

  // The non-empty rows of the last screen dump, at most `count` from the bottom.
  std::vector<std::string> lastRows(std::size_t count) const {
    std::vector<std::string> rows;
    int last = 0;
    while (std::filesystem::exists(dumpPath(last + 1))) ++last;
    if (last > 0) {
      for (std::string& row : screenRows(readFileBytes(dumpPath(last)))) {
        if (!row.empty()) rows.push_back(std::move(row));
      }
    }
    if (rows.size() > count) rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(count));
    return rows;
  }

 private:
  static ConsoleSettings settings(std::string_view keys, const std::filesystem::path& screens) {
    ConsoleSettings settings;
    settings.dumps.directory = screens;
    for (char byte : cp437(keys)) settings.script.keys.push_back(Key::typed(byte == '\n' ? '\r' : byte));
    return settings;
  }

  std::filesystem::path dumpPath(int dump) const {
    std::string name = std::to_string(dump);
    name.insert(0, 4 - name.size(), '0');
    return screens_.path() / (name + ".txt");
  }

  TemporaryDirectory screens_{"lumaret-testdata"};
  TestRecord record_;
  Console console_;
  Session session_;
};

}  // namespace lumaret::testing
