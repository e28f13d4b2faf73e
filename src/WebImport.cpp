// The web page's import of other Foucault programs' files: the page writes the
// files of one choice or drop into a folder of its own and calls
// lumaret_import_uploads, which makes the tests in the data directory as
// `lumaret import` does.

#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "console/Console.h"
#include "console/ConsoleSettings.h"
#include "console/Device.h"
#include "readings/PeerImport.h"

extern "C" {

// Imports every file in `uploadDirectory` (then removed) as tests for
// `dataDirectory`, written into `stagingDirectory` (in memory: a save into the
// stored data directory would wait for the browser's storage, which a call
// from the page cannot), whose files the page then moves; returns the
// problems and the summary as UTF-8 text in a new buffer of `*size`
// bytes that the page frees with _free.
EMSCRIPTEN_KEEPALIVE char* lumaret_import_uploads(const char* uploadDirectory, const char* dataDirectory,
                                                  const char* stagingDirectory, int* size) {
  using namespace lumaret;
  std::vector<PeerUpload> uploads;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(uploadDirectory, error)) {
    if (!entry.is_regular_file(error) || entry.file_size(error) > maxPeerFileBytes) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    uploads.push_back({entry.path().filename().string(),
                       std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())});
  }
  std::sort(uploads.begin(), uploads.end(), [](const PeerUpload& a, const PeerUpload& b) { return a.name < b.name; });
  ConsoleSettings settings;
  settings.printer.memory = std::make_shared<std::string>();
  settings.script.stopAtFirstKeyWait = true;
  // On the heap: the console's 640 x 480 surface is no thing for the stack.
  const auto console = std::make_unique<Console>(makeHeadlessDevice(), settings);
  console->onError();
  std::filesystem::create_directories(stagingDirectory, error);
  PeerImportOptions options;
  options.stagingDirectory = stagingDirectory;
  const PeerImportResult result = importPeerFiles(*console, dataDirectory, uploads, options);
  std::filesystem::remove_all(uploadDirectory, error);
  std::string text;
  for (const std::string& problem : result.problems) text += problem + "\n";
  text += result.summary;
  auto* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (!out) return nullptr;
  text.copy(out, text.size());
  out[text.size()] = '\0';
  *size = static_cast<int>(text.size());
  return out;
}

}  // extern "C"
