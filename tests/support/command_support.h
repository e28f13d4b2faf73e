#pragma once

// Runs a command with standard input empty and captures what it writes: the
// batch commands of the program and the PDF tools alike.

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

struct CommandRun {
  int exitStatus = -1;
  std::string standardOutput;
  std::string standardError;
};

// Runs `arguments` (the first a path, or a tool found on PATH), in `directory`
// when one is given; exitStatus is -1 when the command did not exit normally.
inline CommandRun runCommand(std::vector<std::string> arguments,
                             const std::filesystem::path& directory = {}) {
  TemporaryDirectory output{"lumaret-command"};
  const std::string out = (output / "stdout").string();
  const std::string err = (output / "stderr").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + arguments.front());
  int status = 0;
  waitpid(pid, &status, 0);
  CommandRun run;
  run.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.standardOutput = readFileBytes(out);
  run.standardError = readFileBytes(err);
  return run;
}

}  // namespace lumaret::testing
