#pragma once

// Runs the program's command-line entry points (lumaret bericht …) and the
// interactive program on the same files, for the batch tests.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/ProgramRun.h"
#include "support/command_support.h"

namespace lumaret::testing {

using BatchRun = CommandRun;

// Runs LUMARET_BINARY with `arguments` in `directory`, standard input empty.
inline BatchRun runBatch(const std::vector<std::string>& arguments,
                         const std::filesystem::path& directory) {
  std::vector<std::string> all{LUMARET_BINARY};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return runCommand(std::move(all), directory);
}

// The bytes of sample test `name` of daten/.
inline std::string sampleBytes(const std::string& name) {
  return readFileBytes(std::string(LUMARET_SOURCE_DIR) + "/daten/" + name + ".dat");
}

// The interactive program with test `name` (bytes `data`) loaded from the main
// menu ("1", the name), then "6" and `evaluationKeys` in the evaluation menu.
// With `leave` the run ends with Q and J, else where the key script runs out.
inline ProgramRun runInteractive(const std::string& name, const std::string& data,
                                 const std::string& evaluationKeys, bool leave = true) {
  ProgramInput input;
  input.keys = " \n1" + name + "\n6" + evaluationKeys + (leave ? "qj" : "");
  input.dataFiles[name + ".dat"] = data;
  return runProgram(input);
}

// How often `part` stands in `text`, overlapping ones counted.
inline std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

}  // namespace lumaret::testing
