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

#include "console/Console.h"
#include "console/Cp437.h"
#include "console/SystemCalls.h"
#include "shell/SharedProcedures.h"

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

// A fresh empty directory under the system's temporary directory, removed with the object.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumaret-testdata-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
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
    record_.colours.setStartValues();
  }

  TestRecord& record() { return record_; }
  Session& session() { return session_; }
  Console& console() { return console_; }

  // True when the procedure took every key of the script.
  bool keysUsedUp() { return console_.pollKey().empty(); }

  // The non-empty rows of the last screen dump, at most `count` from the bottom.
  std::vector<std::string> lastRows(std::size_t count) const {
    std::vector<std::string> rows;
    for (int dump = 1; std::filesystem::exists(dumpPath(dump)); ++dump) {
      rows.clear();
      std::istringstream text(readFile(dumpPath(dump)));
      for (std::string row; std::getline(text, row);) {
        if (!row.empty()) rows.push_back(row);
      }
    }
    if (rows.size() > count) rows.erase(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(count));
    return rows;
  }

 private:
  static ConsoleSettings settings(std::string_view keys, const std::filesystem::path& screens) {
    ConsoleSettings settings;
    settings.screensDirectory = screens;
    for (char byte : cp437(keys)) settings.scriptKeys.push_back(std::string(1, byte == '\n' ? '\r' : byte));
    return settings;
  }

  std::filesystem::path dumpPath(int dump) const {
    std::string name = std::to_string(dump);
    name.insert(0, 4 - name.size(), '0');
    return screens_.path() / (name + ".txt");
  }

  TemporaryDirectory screens_;
  TestRecord record_;
  Console console_;
  Session session_;
};

}  // namespace lumaret::testing
