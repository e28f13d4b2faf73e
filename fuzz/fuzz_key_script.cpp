// Fuzzes key scripts: the parser, and then the whole program run in this
// process on the parsed keys, headless, in a data directory with the sample
// tests. The program must end only by its ways out: a quit, the script used up,
// or the fatal error report before the main menu is first reached.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "base/ControlFlow.h"
#include "console/KeyScript.h"
#include "shell/Shell.h"

namespace lumaret {
namespace {

using fuzzing::fail;

// Keys beyond this are dropped, so one input cannot run for long.
constexpr std::size_t keyLimit = 3000;

const std::filesystem::path& workDirectory() {
  static const std::filesystem::path directory = fuzzing::scratchDirectory() / "work";
  return directory;
}

// The working directory with pfad.txt and the data directory with the sample
// tests, as each run finds them (saves and printouts of earlier runs removed).
void prepareDirectories() {
  std::error_code ignored;
  std::filesystem::remove_all(workDirectory(), ignored);
  const std::filesystem::path data = workDirectory() / "daten";
  std::filesystem::create_directories(data);
  const std::filesystem::path samples = std::filesystem::path(LUMARET_SOURCE_DIR) / "daten";
  for (const auto& entry : std::filesystem::directory_iterator(samples)) {
    if (entry.path().extension() == ".dat") std::filesystem::copy_file(entry.path(), data / entry.path().filename());
  }
  const std::string pathFile = "\"" + data.string() + "\"\r\n";
  fuzzing::writeFile(workDirectory() / "pfad.txt", pathFile);
  fuzzing::writeFile(data / "pfad.txt", pathFile);
}

}  // namespace
}  // namespace lumaret

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lumaret;
  const std::string_view script(reinterpret_cast<const char*>(data), size);
  std::deque<Key> keys;
  try {
    keys = parseKeyScript(script);
  } catch (const KeyScriptError&) {
    return 0;
  }
  if (keys.size() > size) fail("a key script gave more keys than characters");
  for (const Key key : keys) {
    if (key.none()) fail("a key script gave no key for a character");
  }
  if (keys.size() > keyLimit) keys.resize(keyLimit);

  prepareDirectories();
  fuzzing::KeepCurrentDirectory keep;
  std::filesystem::current_path(workDirectory());
  auto console = fuzzing::headlessConsole(std::move(keys), workDirectory() / "drucker.txt");
  try {
    runShell(*console);
  } catch (const ProgramEnd&) {
  } catch (const KeyScriptExhausted&) {
  } catch (const ConsoleError&) {
    // Only the start (a typed directory that does not exist) may end this way.
    if (console->errorHandlerInstalled()) fail("an error escaped the error exit");
  }
  console->finish();
  return 0;
}
