#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/PeerFiles.h"

namespace lumaret {

class Console;

// Other Foucault programs' files (exchange/PeerFiles) made into Lumaret tests:
// each measure a NAME-NN.dat, with NAME-NN.ein where a zone has more than one
// reading, as the data entry would have taken the same readings. The command
// `import` and the web page's file input share it. docs/exchange.md says what
// is taken from each format and how.

// A file as it was given: its name (as the summary shows it) and its bytes.
struct PeerUpload {
  std::string name;
  std::string bytes;
};

struct PeerImportOptions {
  std::optional<PeerFormat> format;  // read every file as this, else found from the content
  bool replace = false;              // replace tests of the same name
  // Where the files are written when not into the directory itself (the page:
  // a folder in memory, whose files it moves into its stored data directory,
  // since a file written there would wait for the browser's storage).
  std::string stagingDirectory;
};

struct PeerImportResult {
  std::string summary;                // UTF-8 lines: every measure, imported or not and why
  std::vector<std::string> problems;  // "FILE: reason", "FILE:LINE: reason" (UTF-8)
  int imported = 0;
  bool failed = false;  // a file refused, or a measure that could not be written
};

// Whether `bytes` is, by its content, a file of one of the other programs.
bool isPeerFile(std::string_view bytes);

// Imports `uploads` into `directory`, an existing directory (a path of this
// system, UTF-8), writing through `console` (channels 2 and 3). A file that
// cannot be read writes nothing; an existing test is never replaced unless
// `options.replace`.
PeerImportResult importPeerFiles(Console& console, const std::string& directory,
                                 const std::vector<PeerUpload>& uploads, const PeerImportOptions& options);

}  // namespace lumaret
