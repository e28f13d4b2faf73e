#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/KeyScript.h"

namespace lumaret {

// A command line the program cannot run with; the message names the problem in
// one line. main reports it and exits with status 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class DisplayKind {
  automatic,  // window where a display is reachable, else terminal
  window,
  terminal,
  headless,
};

// What the command line asks for, with paths made absolute against the start
// directory (the program changes directory later).
struct Options {
  DisplayKind display = DisplayKind::automatic;
  std::optional<std::string> keysFile;  // "-" for standard input
  std::filesystem::path screensDirectory;
  std::string printerTarget;  // a path, or "|COMMAND"
  int printerTimeoutSeconds = 30;  // a printer that takes nothing this long is not ready
  std::map<char, std::filesystem::path> drives;
  std::string clock;  // "YYYY-MM-DD hh:mm:ss", empty for the real clock
  int scale = 2;
  bool help = false;
  bool version = false;
};

// Reads the arguments after the program name. Relative paths are taken from
// `startDirectory`; the printer defaults to drucker.txt there. Throws UsageError.
Options parseOptions(const std::vector<std::string>& arguments,
                     const std::filesystem::path& startDirectory);

// Opens the key script of --keys (a file, or standard input for "-") as a
// stream and checks its start. Throws UsageError when it cannot be read or is
// not a valid script there; what is wrong later is found as it is read.
std::shared_ptr<KeyScriptReader> loadKeyScript(const std::string& keysFile);

// The text of --help about the interactive program; the commands without a
// screen add their lines after it (batch/BatchCommands.h).
std::string usageText();

// The text of --version.
std::string versionLine();

}  // namespace lumaret
