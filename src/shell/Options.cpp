/*
 * Turns the command line into an Options value and opens the key script it may name. Parsing only
 * collects and checks: relative file names are resolved against the start directory, and each
 * mistake found here throws UsageError with a translated message. --language is not known here, so
 * takeLanguageOption has to remove it from the arguments beforehand or it is refused as unknown.
 * loadKeyScript is a separate step that takes the stored file name, where "-" stands for standard
 * input.
 */
#include "shell/Options.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/Messages.h"
#include "base/Version.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "console/KeyScript.h"
#include "shell/ArgumentReader.h"

namespace lumaret {
namespace {

DisplayKind parseDisplay(const std::string& text) {
  if (text == "window") return DisplayKind::window;
  if (text == "terminal") return DisplayKind::terminal;
  if (text == "headless") return DisplayKind::headless;
  throw UsageError(substitute(tr("--display must be window, terminal or headless, not \"%s\""), {text}));
}

void addDrive(const std::string& text, const std::filesystem::path& start,
              std::map<char, std::filesystem::path>& drives) {
  // The length is tested first, so the two index accesses stay inside the text. Three characters
  // are the minimum, which refuses "C=" without a directory.
  const bool letter = text.size() >= 3 && text[1] == '=' &&
                      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
  if (!letter) throw UsageError(substitute(tr("--drive must be X=DIR with a drive letter X, not \"%s\""), {text}));
  // Clearing bit 0x20 turns a small ASCII letter into its capital: c is 0x63 and becomes 0x43, C.
  // Capitals lack the bit and stay as they are, so both spellings name the same drive.
  const char drive = static_cast<char>(text[0] & ~0x20);
  // Joining paths keeps an absolute directory as given and puts a relative one below the start
  // directory. A letter given twice keeps the last directory.
  drives[drive] = start / text.substr(2);
}

}  // namespace

Options parseOptions(const std::vector<std::string>& arguments,
                     const std::filesystem::path& startDirectory) {
  Options options;
  options.printerTarget = (startDirectory / "drucker.txt").string();
  ArgumentReader reader(arguments, 0, argumentWording);
  std::string option;
  while (reader.next(option)) {
    if (option == "--display") {
      options.display = parseDisplay(reader.value(option));
    } else if (option == "--keys") {
      const std::string file = reader.value(option);
      if (file.empty()) throw UsageError(tr("--keys needs a file name or -"));
      // The "-" is stored as it is, because loadKeyScript recognises standard input by it; joined
      // to the start directory it would name a file.
      options.keysFile = file == "-" ? file : (startDirectory / file).string();
    } else if (option == "--screens") {
      const std::string directory = reader.value(option);
      if (directory.empty()) throw UsageError(tr("--screens needs a directory"));
      options.screensDirectory = startDirectory / directory;
    } else if (option == "--printer") {
      const std::string target = reader.value(option);
      if (target.empty() || target == "|") throw UsageError(tr("--printer needs a file or |COMMAND"));
      // A target starting with "|" is a command and must not be joined to a directory. The check
      // above refuses a "|" with no command behind it.
      options.printerTarget = target.starts_with('|') ? target : (startDirectory / target).string();
    } else if (option == "--printer-timeout") {
      const std::string seconds = reader.value(option);
      const std::optional<long long> timeout = wholeNumber(seconds, 1, 9999);
      if (!timeout) {
        throw UsageError(
            substitute(tr("--printer-timeout needs whole seconds from 1 to 9999, not \"%s\""), {seconds}));
      }
      // The range ends at 9999, so the narrowing to int loses nothing.
      options.printerTimeoutSeconds = static_cast<int>(*timeout);
    } else if (option == "--drive") {
      addDrive(reader.value(option), startDirectory, options.drives);
    } else if (option == "--clock") {
      options.clock = clockArgument(reader.value(option), argumentWording);
    } else if (option == "--scale") {
      options.scale = scaleArgument(reader.value(option), argumentWording);
    } else if (option == "--help" || option == "-h") {
      reader.noValue(option);
      // Parsing goes on after --help and --version, so a wrong argument further along is still
      // reported as a usage error.
      options.help = true;
    } else if (option == "--version") {
      reader.noValue(option);
      // Both flags are only recorded here; acting on them is left to the caller.
      options.version = true;
    } else if (option.starts_with("-") && option != "-") {
      throw UsageError(substitute(tr("unknown option %s"), {option}));
    } else {
      // A lone "-" also ends up here, as it is excluded from the option test above.
      throw UsageError(substitute(tr("unexpected argument \"%s\""), {option}));
    }
  }
  // Checked after the loop because --keys may follow --display. Without a display there is no
  // keyboard to ask, so a script is required, except when only the help or the version is wanted.
  if (options.display == DisplayKind::headless && !options.keysFile && !options.help &&
      !options.version) {
    throw UsageError(tr("--display headless needs --keys"));
  }
  return options;
}

std::shared_ptr<KeyScriptReader> loadKeyScript(const std::string& keysFile) {
  const bool standardInput = keysFile == "-";
  // O_CLOEXEC keeps the descriptor from being inherited by programs started later, and O_NOCTTY
  // keeps a terminal device named as the script from becoming the controlling terminal.
  const int fd = standardInput ? STDIN_FILENO : ::open(keysFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw UsageError(substitute(tr("cannot read the key script %s"), {keysFile}));
  auto reader = std::make_shared<KeyScriptReader>(fd);
  try {
    // The start of the script is checked now, the rest as it is read.
    reader->prefetch();
  } catch (const KeyScriptError& error) {
    // Turned into a UsageError so that a script with a bad beginning is reported like any other
    // wrong argument. Errors found later, while the script is being read, do not pass through
    // here.
    throw UsageError(substitute(tr("key script %s, %s"),
                                {standardInput ? tr("(standard input)") : keysFile, error.what()}));
  }
  return reader;
}

std::string usageText() {
  // The adjacent literals form one single message, so a change to any line changes the text that
  // tr is asked to translate. The defaults and limits named in it are repeated by hand and have to
  // follow changes in parseOptions.
  return tr("Usage: lumaret [--display window|terminal|headless] [--keys FILE|-] [--screens DIR]\n"
            "               [--printer TARGET] [--printer-timeout S] [--drive X=DIR]\n"
            "               [--clock \"YYYY-MM-DD hh:mm:ss\"] [--scale N] [--language en|de]\n"
            "               [--help] [--version]\n"
            "\n"
            "  --display KIND  window (where a display is reachable), terminal, or headless\n"
            "  --keys FILE     a key script fed before the keyboard (- for standard input);\n"
            "                  required with --display headless\n"
            "  --screens DIR   write DIR/NNNN.txt and DIR/NNNN.png at every input request\n"
            "                  and at the end\n"
            "  --printer TARGET  a file or device to append the printout to, or |COMMAND\n"
            "                  (default: drucker.txt in the start directory)\n"
            "  --printer-timeout S  seconds a printer may take no byte before error 24\n"
            "                  (default 30)\n"
            "  --drive X=DIR   the DOS drive X: stands for DIR (may be repeated)\n"
            "  --clock TIME    a fixed date and time for the report headers\n"
            "  --scale N       window: scale of the 640 x 480 screen (default 2)\n"
            "  --language L    the language of the screens and printouts, en or de (also\n"
            "                  for every command below; default: language= in\n"
            "                  ~/.config/lumaret/lumaret.conf, else de)\n"
            "  --help          this text\n"
            "  --version       the version\n"
            "\n"
            "Exit status: 0 normal end, 1 fatal error report, 2 usage error, 3 key script used up.\n");
}

std::string versionLine() { return programTitle() + "\n"; }

}  // namespace lumaret
