// The program: reads the command line, chooses the device and runs the shell
// until one of its ways out arrives.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "base/LocaleEncoding.h"
#include "shell/Options.h"
#include "base/Messages.h"
#ifndef __EMSCRIPTEN__
#include "batch/BatchCommands.h"
#endif
#include "console/Console.h"
#include "console/EndSignals.h"
#include "console/SystemCalls.h"
#include "console/Device.h"
#include "shell/LanguageChoice.h"
#include "shell/RestartPoint.h"
#include "shell/Shell.h"

namespace {

using namespace lumaret;

constexpr int exitNormal = 0;
constexpr int exitFatalError = 1;
constexpr int exitUsage = 2;
constexpr int exitScriptUsedUp = 3;

#ifndef __EMSCRIPTEN__
bool displayReachable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}
#endif

// The device the options ask for. Without --display, a window where a display
// is reachable and the terminal otherwise, or when the window cannot start.
// An explicit choice that cannot start is not replaced by another.
std::unique_ptr<Device> openDevice(const Options& options) {
#ifdef __EMSCRIPTEN__
  // The web page is the one screen of the WebAssembly build.
  if (options.display == DisplayKind::headless) return makeHeadlessDevice();
  return makeWebDevice();
#else
  const DeviceOptions deviceOptions{.scale = options.scale};
  switch (options.display) {
    case DisplayKind::headless: return makeHeadlessDevice();
    case DisplayKind::window: return makeWindowDevice(deviceOptions);
    case DisplayKind::terminal: return makeTerminalDevice(deviceOptions);
    case DisplayKind::automatic: break;
  }
  if (displayReachable()) {
    try {
      return makeWindowDevice(deviceOptions);
    } catch (const std::runtime_error& failure) {
      std::cerr << substitute(tr("lumaret: no window (%s), using the terminal"), {failure.what()}) << '\n';
    }
  }
  return makeTerminalDevice(deviceOptions);
#endif
}

int run(const std::vector<std::string>& arguments) {
  std::error_code error;
  const std::filesystem::path startDirectory = std::filesystem::current_path(error);
  if (error) {
    std::cerr << substitute(tr("lumaret: cannot determine the current directory: %s"), {error.message()}) << '\n';
    return exitUsage;
  }

  ConsoleSettings settings;
  Options options;
  try {
    options = parseOptions(arguments, startDirectory);
    if (options.help) {
      const LocaleEncodedStream encoded(std::cout);
      std::cout << usageText();
#ifndef __EMSCRIPTEN__
      std::cout << batchCommandsUsage();
#endif
      return exitNormal;
    }
    if (options.version) {
      std::cout << versionLine();
      return exitNormal;
    }
    // Set up only for a run that goes on: the help and the version line end
    // at once, and a start that only asks for them spares the system calls.
    installEndSignalHandlers();
    if (options.keysFile) settings.script.reader = loadKeyScript(*options.keysFile);
    if (!options.screensDirectory.empty()) {
      std::filesystem::create_directories(options.screensDirectory, error);
      if (error || !std::filesystem::is_directory(options.screensDirectory)) {
        throw UsageError(substitute(tr("cannot create the screens directory %s"),
                                    {options.screensDirectory.string()}));
      }
    }
  } catch (const UsageError& usage) {
    std::cerr << "lumaret: " << usage.what() << " (" << tr("see lumaret --help") << ")\n";
    return exitUsage;
  }
  settings.printer.target = options.printerTarget;
  settings.printer.timeoutMs = options.printerTimeoutSeconds * 1000;
  settings.drives.letters = options.drives;
  settings.clock.fixed = options.clock;
  settings.dumps.directory = options.screensDirectory;

  std::unique_ptr<Device> device;
  try {
    device = openDevice(options);
  } catch (const std::runtime_error& failure) {
    std::cerr << substitute(tr("lumaret: cannot start the display: %s"), {failure.what()}) << '\n';
    return exitUsage;
  }

  Console console(std::move(device), std::move(settings));
  try {
    runShell(console);
  } catch (const ProgramEnd&) {
    // Ended by a signal: none cuts the closing of files and printer short.
    if (pendingEndSignal() != 0) holdEndSignals();
    console.finish();
    return exitNormal;
  } catch (const KeyScriptExhausted&) {
    console.finish();
    return exitScriptUsedUp;
  } catch (const KeyScriptError& scriptError) {
    // Found further on in a script read as a stream: a usage error as at the start.
    console.finish();
    std::cerr << "lumaret: " << substitute(tr("key script %s, %s"), {options.keysFile.value_or("-"), scriptError.what()})
              << '\n';
    return exitUsage;
  } catch (const ConsoleError& failure) {
    console.fatalErrorReport(failure, startUpAdvice(failure));
    console.finish();
    return exitFatalError;
  } catch (const std::exception& failure) {
    // Not a way out of the program: report it after the terminal is restored.
    console.finish();
    std::cerr << substitute(tr("lumaret: internal error: %s"), {failure.what()}) << '\n';
    return exitFatalError;
  }
}

// Puts a pipe on each of the descriptors 0, 1 and 2 that was closed at the
// start, so that no file the program opens takes its number: a data file or
// an image would otherwise receive what is meant for standard output or
// standard error. The other end is closed: reading gives the end of input,
// writing fails, and a command writing to a closed standard output says so.
void occupyClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int ends[2];
    if (::pipe(ends) != 0) return;
    const int wanted = fd == 0 ? ends[0] : ends[1];
    const int other = fd == 0 ? ends[1] : ends[0];
    ::close(other);
    if (wanted != fd) {
      ::dup2(wanted, fd);
      ::close(wanted);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  occupyClosedStandardDescriptors();
  initialiseMessages();
  // Messages in the locale's character set, for as long as the program runs.
  const LocaleEncodedStream encodedErrors(std::cerr);
  std::vector<std::string> arguments(argv + 1, argv + argc);
  // The language holds for the program and every batch command alike.
  try {
    chooseLanguage(takeLanguageOption(arguments), std::cerr);
  } catch (const UsageError& usage) {
    std::cerr << "lumaret: " << usage.what() << " (" << tr("see lumaret --help") << ")\n";
    return exitUsage;
  }
#ifndef __EMSCRIPTEN__
  if (!arguments.empty() && isBatchCommand(arguments.front())) {
    // A printer pipe whose command has ended, and a file past the size limit,
    // must give a write error, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    return runBatchCommand(arguments, std::cout, std::cerr);
  }
#endif
  const int status = run(arguments);
  // Ended by a signal: everything is closed and the terminal restored; the
  // parent sees the signal.
  endBySignal();
#ifdef __EMSCRIPTEN__
  // Once a key wait has slept, main's return no longer reaches the web
  // runtime: end it here, so that the page learns the end and its status.
  std::exit(status);
#endif
  return status;
}
