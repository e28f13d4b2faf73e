#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "console/SystemCalls.h"

namespace lumaret {

// A file that cannot be written as an output file; what() is one line in the
// locale's language that names it and says why.
class OutputFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An output file of a command or of the program (an image, a PDF, a screen
// dump), written by the rules of a .dat save: a target that exists and is not
// a regular file or a link to one (a directory, a named pipe, a device, a
// socket, a dangling link, a link to any of these) is refused and left as it
// is, as is a write-protected file; a link to a file has that file replaced
// and the link stays; the replaced file keeps its permission bits and, where
// the program may set them, its owner and group. The bytes go to a locked
// temporary file beside the target (console/SaveTemporary.h), renamed over
// it by commit, so that a failure or a killed run never leaves half a file
// in its place. "-" is standard output, written directly.
class OutputFile {
 public:
  // Throws OutputFileError.
  explicit OutputFile(const std::string& target);
  // A file not committed is dropped; its target stays as it was.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Throws OutputFileError when the bytes cannot be written.
  void write(std::string_view bytes);
  // Syncs the temporary file and renames it over the target; throws
  // OutputFileError, the target untouched.
  void commit();
  bool toStandardOutput() const { return target_ == "-"; }

 private:
  static constexpr int standardOutputFd = 1;
  [[noreturn]] void fail(const std::string& reason) const;

  PosixSystemCalls system_;
  std::string target_;     // as given, for messages
  std::string final_;      // the file replaced or made
  std::string temporary_;  // "" for standard output and once committed
  FileHandle handle_;
};

}  // namespace lumaret
