#pragma once

// Runs the program's command-line entry points (lumaret bericht …) and the
// interactive program on the same files, for the batch tests.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/ProgramRun.h"

extern char** environ;

namespace lumaret::testing {

struct BatchRun {
  int exitStatus = -1;
  std::string standardOutput;
  std::string standardError;
};

// Runs LUMARET_BINARY with `arguments` in `directory`, standard input empty.
inline BatchRun runBatch(const std::vector<std::string>& arguments,
                         const std::filesystem::path& directory) {
  TemporaryDirectory output{"lumaret-batch"};
  const std::string out = (output / "stdout").string();
  const std::string err = (output / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<std::string> all{LUMARET_BINARY};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start the program");
  int status = 0;
  waitpid(pid, &status, 0);
  BatchRun run;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.standardOutput = readFileBytes(out);
  run.standardError = readFileBytes(err);
  return run;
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

}  // namespace lumaret::testing
