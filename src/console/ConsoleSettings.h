#pragma once

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "console/Key.h"
#include "console/KeyScript.h"
#include "console/Printer.h"

namespace lumaret {

struct PrinterSettings {
  // Where the printer's bytes go: a file or device path, opened for appending on
  // the first printout, or "|COMMAND", a pipe opened on the first printout.
  std::string target = "drucker.txt";
  // When set, the printer is this text in memory instead: every byte sent to it
  // is appended here and the target is never opened. The owner reads it back.
  std::shared_ptr<std::string> memory;
  // How long the printer may take no byte, or a "|COMMAND" go on after the end
  // of a printout, before it counts as not ready (error 24) and a command is
  // ended with all its processes.
  int timeoutMs = Printer::defaultTimeoutMs;
};

struct ClockSettings {
  // A fixed "YYYY-MM-DD hh:mm:ss" for dateText and timeText; empty: the real clock.
  std::string fixed;
};

struct DriveSettings {
  // DOS drive letters (upper case) and the directories they stand for.
  std::map<char, std::filesystem::path> letters;
  // Batch use: no directory the program reads changes while it runs, so the
  // names a directory was found to hold are kept for the whole run (for
  // name lookups without regard to case) even when it changed just before.
  bool unchanging = false;
};

struct KeyScriptSettings {
  // Keys fed before the device's own keyboard (the key script), then those of
  // `reader`, a key script read as a stream, when there is one.
  std::deque<Key> keys;
  std::shared_ptr<KeyScriptReader> reader;
  // Draw without a keyboard: the first time the program would wait for a key
  // (after the script keys) the console throws StoppedAtKeyWait instead, with
  // the surface as it stands then.
  bool stopAtFirstKeyWait = false;
};

struct DumpSettings {
  // Where screen dumps go (NNNN.txt and NNNN.png); empty: no dumps.
  std::filesystem::path directory;
};

// What a Console is set up with, by concern.
struct ConsoleSettings {
  PrinterSettings printer;
  ClockSettings clock;
  DriveSettings drives;
  KeyScriptSettings script;
  DumpSettings dumps;
};

}  // namespace lumaret
