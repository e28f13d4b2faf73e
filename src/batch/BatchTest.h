#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "console/Console.h"
#include "procedures/Session.h"
#include "readings/SingleReadingsFile.h"
#include "record/TestRecord.h"

namespace lumaret {

// A file the command-line entry points cannot use; the message (UTF-8) says
// what is wrong in one line, without the file name.
class BatchFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The console the command-line entry points read and draw on: no screen or
// keyboard, the printer kept in memory; a screen drawn on it stops at its
// first key wait (StoppedAtKeyWait). One serves every file of a command, so a
// long list of files does not build a whole screen console for each.
class BatchConsole {
 public:
  // `clock` is a fixed "YYYY-MM-DD hh:mm:ss" for the report header, or empty
  // for the real clock.
  explicit BatchConsole(const std::string& clock = "");

  Console& console() { return *console_; }
  // The bytes the printer has received, unchanged.
  std::string& printer() { return *printer_; }

 private:
  std::shared_ptr<std::string> printer_;
  std::unique_ptr<Console> console_;
};

// One test for the command-line entry points: read from its ".dat" file by the
// load's own reader, with the load's refusals, and evaluated, on a batch
// console. The file name the reports show is the file's name without ".dat",
// in upper case, as the load shows a name typed at its prompt.
class BatchTest {
 public:
  // Reads and evaluates `file`: c1 balanced afresh, or, with `c1`, that value
  // kept as the c1 entry keeps it, on a console of its own (for `clock` see
  // BatchConsole). Throws BatchFileError.
  BatchTest(const std::filesystem::path& file, std::optional<double> c1,
            const std::string& clock = "");
  // The same on `console`, shared with the tests before and after this one:
  // its screen is cleared, its printer emptied and its files closed first.
  BatchTest(BatchConsole& console, const std::filesystem::path& file, std::optional<double> c1);
  ~BatchTest();
  BatchTest(const BatchTest&) = delete;
  BatchTest& operator=(const BatchTest&) = delete;

  Session& session() { return session_; }
  const TestRecord& record() const { return record_; }
  const Evaluation& evaluation() const { return session_.evaluation; }
  // The file's name as the reports show it: without ".dat", in upper case.
  const std::string& fileName() const { return session_.fileName; }
  // The bytes the printer has received since this test was read, unchanged.
  const std::string& printerBytes() const { return console_.printer(); }
  // What the load found beside the data file: the single readings taken into
  // the record, none, or a file that was ignored and why.
  const SingleReadingsLoad& singleReadingsLoad() const { return singleReadingsLoad_; }

 private:
  void read(const std::filesystem::path& file, std::optional<double> c1);

  std::unique_ptr<BatchConsole> own_;  // the console, unless it is shared
  BatchConsole& console_;
  TestRecord record_;
  Session session_;
  SingleReadingsLoad singleReadingsLoad_;
};

// The file a batch command reads for `name`, found as the load finds a name
// typed at its prompt: each part of the path without regard to case, and with
// ".dat" added when the name does not end in it. `name` itself when nothing
// matches, so that the load reports it as given.
std::string resolveTestFile(const std::string& name);
// The same; `written` is the last change of the file when `name` itself is a
// regular file (the one stat that finds it also dates it), else empty.
std::string resolveTestFile(const std::string& name, std::optional<std::filesystem::file_time_type>& written);

// The one-line UTF-8 text of a console error: its message in the language of
// the locale; for a balancing that does not converge, that it does not.
std::string consoleErrorText(const ConsoleError& error);

// A file of single readings that the load ignored is named on `err` with its
// reason, one whose means are not the data file's as a pair from two different
// saves: the test is evaluated from the data file alone.
void noteSingleReadings(const BatchTest& test, const std::string& file, std::ostream& err);

// A test whose zone edges allow no RMS and Strehl (see EdgeFault) is named on
// `err` with the reason: the command shows it without those figures.
void noteEdgeFault(const BatchTest& test, const std::string& file, std::ostream& err);

}  // namespace lumaret
