/*
 * Runs the commands that work without a screen, each described by one entry of a table.
 * runBatchCommand finds the entry, has parseArguments turn the words into a BatchArguments through
 * the option table and the command's own checks, resolves the file names and calls the command's
 * run function. Results go to one stream and messages to another. A problem with one test file is
 * reported by oneFile under that file's name and the remaining files go on, while a wrong command
 * line ends the run before a file is read. Commands that can use several threads collect their
 * results per file and write them in a fixed order afterwards.
 */
#include "batch/BatchCommands.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <exception>
#include <stdexcept>
#include <sstream>
#include <system_error>
#include <thread>

#include "batch/BatchTest.h"
#include "batch/DiagramImage.h"
#include "batch/Exchange.h"
#include "batch/FiguringReport.h"
#include "batch/Overview.h"
#include "batch/SpreadReport.h"
#include "batch/TestDate.h"
#include "batch/ShadowCommands.h"
#include "evaluation/ReadingSpread.h"
#include "evaluation/WavefrontStatistics.h"
#include "figuring/Figuring.h"
#include "readings/SingleReadingsFile.h"
#include "batch/TestProtocol.h"
#include "documents/CouderMask.h"
#include "graphs/ComparisonGraph.h"
#include "documents/MaskTemplate.h"
#include "base/ControlFlow.h"
#include "base/LocaleEncoding.h"
#include "base/Messages.h"
#include "base/Cp437.h"
#include "console/NumberFormat.h"
#include "console/OutputFile.h"
#include "reports/PrintedReport.h"
#include "reports/ReportLayout.h"
#include "shell/ArgumentReader.h"
#include "shell/Options.h"

namespace lumaret {

namespace {

// The run functions join two statuses with std::max, so a failure has to be the larger number:
// std::max(exitDone, exitFileFailed) is 1.
constexpr int exitDone = 0;
constexpr int exitFileFailed = 1;
// For a command line that cannot be carried out as given, including mask dimensions that do not
// work and outputs that would collide.
constexpr int exitUsage = 2;

// What one command was given: its files and the options it knows.
struct BatchArguments {
  // The command's name as it was called, German or English: its messages use it.
  std::string command;
  // In the order given on the command line. runBatchCommand replaces each name by the resolved one
  // before the command runs, and fileTimes runs parallel to it by index.
  std::vector<std::string> files;
  // The last change of each of `files` found as given (see resolveTestFile).
  std::vector<std::optional<std::filesystem::file_time_type>> fileTimes;
  std::optional<double> c1;
  std::string clock;
  bool raw = false;
  std::optional<Diagram> diagram;
  // Empty means that -o was not given, which is why the option's reader refuses an empty name; "-"
  // stands for standard output.
  std::string output;
  int scale = 1;
  OverviewFormat format = OverviewFormat::text;
  // Its number of jobs also serves "overview", which takes --jobs but none of the other options
  // stored here.
  SpreadSettings spread;
  bool wide = false;
  // "maske": the mirror and its zones.
  std::optional<double> aperture;
  std::optional<double> focalLength;
  // After validateMask exactly one of zoneCount and radii is filled, and runMask chooses the
  // source of the edges by this one.
  std::optional<int> zoneCount;
  std::vector<double> radii;
  std::optional<double> innerEdge;
  // A command that reads its arguments itself (import, export): all of them.
  std::vector<std::string> arguments;
  // "figur": the conic constant the correction is measured against.
  double target = paraboloidConicConstant;
  // "schatten" and "ronchi": the knife or the grating, the picture, a photo.
  std::optional<double> knife;
  // Kept apart from `shadow` so that validateRonchi can tell a missing option from a default;
  // writeShadowPicture copies the value over.
  std::optional<double> linesPerInch;
  std::optional<double> gratingOffset;
  ShadowRequest shadow;
  // Set by --help or -h. The file count and the command's own checks are then skipped, so the
  // other fields may be incomplete.
  bool help = false;
};

// Bounds of the spread's options.
// Each draw keeps some 26 numbers per method until its ranges are taken: a
// million draws need some 220 MB, ten million more than most machines give.
// Each job is a thread with a stack of its own.
constexpr long long maxDraws = 1'000'000;
// An upper bound for what is asked for, not for what is started: eachFileOnThreads never uses more
// threads than there are files.
constexpr long long maxJobs = 64;
// Eighteen nines stay below the largest long long (about 9.2e18), so parseCount can hold any
// permitted seed before it is cast to the unsigned type.
constexpr long long maxSeed = 999'999'999'999'999'999;

// Accepts a finite decimal number of either sign. Text that is empty or only blanks is turned away
// before parseDecimal sees it, and a value that is infinite or not a number after it. parseLength
// and parseTarget follow the same pattern.
double parseC1(const std::string& text) {
  double value = 0;
  if (text.find_first_not_of(' ') == std::string::npos || parseDecimal(text, value) != NumberParse::ok ||
      !std::isfinite(value)) {
    throw UsageError(substitute(tr("--c1 needs a number, not \"%s\""), {text}));
  }
  return value;
}

// Checks only that the text is a finite number. The sign is left open because some options need
// negative values, such as --offset towards the mirror; a reader with a narrower range, like those
// of --slit and --grating, tests it on the result.
double parseLength(const std::string& option, const std::string& text) {
  double value = 0;
  if (text.find_first_not_of(' ') == std::string::npos || parseDecimal(text, value) != NumberParse::ok ||
      !std::isfinite(value)) {
    throw UsageError(substitute(tr("%s needs a number [mm], not \"%s\""), {option, text}));
  }
  return value;
}

// The upper bound is the mask module's own limit and the message quotes the same constant, so both
// change together.
int parseZoneCount(const std::string& text) {
  const std::optional<long long> count = wholeNumber(text, 1, maskMaxZones);
  if (!count) {
    throw UsageError(substitute(tr("--zones needs a whole number from 1 to %s, not \"%s\""),
                                {std::to_string(maskMaxZones), text}));
  }
  return static_cast<int>(*count);
}

// "R0,R1,...": the zone edges, at least two.
std::vector<double> parseRadii(const std::string& text) {
  std::vector<double> radii;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = text.find(',', start);
    // Behind the last comma `comma` is npos, and npos - start is still at least what is left, so
    // substr takes the rest. For "50,100" the first round takes 3 - 1 = 2 characters from 0 and
    // the second everything from 3. A comma at the end leaves an empty part, which parseLength
    // refuses.
    radii.push_back(parseLength("--radien", text.substr(start, comma - start)));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // One zone needs two edges, so a single number describes no mask.
  if (radii.size() < 2) throw UsageError(tr("--radii needs the inner edge and at least one outer edge"));
  return radii;
}

// A whole number from `low` to `high`, in decimal digits.
long long parseCount(const std::string& option, const std::string& text, long long low, long long high) {
  // Both bounds are included. Callers that cast the result to int rely on this check: the largest
  // bound they pass is a million.
  const std::optional<long long> value = wholeNumber(text, low, high);
  if (!value) {
    throw UsageError(substitute(tr("%s needs a whole number from %s to %s, not \"%s\""),
                                {option, std::to_string(low), std::to_string(high), text}));
  }
  return *value;
}

// Zero is refused because the correction is 100 * K / K_target: with a target of -1 a fitted K of
// -0.9 gives 90 per cent, with 0 there would be no value. The comparison catches -0 as well.
double parseTarget(const std::string& text) {
  double value = 0;
  if (text.find_first_not_of(' ') == std::string::npos || parseDecimal(text, value) != NumberParse::ok ||
      !std::isfinite(value) || value == 0) {
    throw UsageError(substitute(tr("--target needs a conic constant other than 0, not \"%s\""), {text}));
  }
  return value;
}

// The names are compared exactly, so "CSV" in capitals is refused.
OverviewFormat parseFormat(const std::string& text) {
  if (text == "text") return OverviewFormat::text;
  if (text == "csv") return OverviewFormat::csv;
  if (text == "json") return OverviewFormat::json;
  throw UsageError(substitute(tr("--format is text, csv or json, not \"%s\""), {text}));
}

// An option of the commands: its name (German, and the English one beside
// it where there is one) and how its value goes into BatchArguments. Each
// command lists the options it takes by their German names.
struct BatchOption {
  // The German name is the option's identity: the commands list it, and parseArguments compares it
  // whichever name was typed.
  std::string_view name;
  // Empty where the option has one name for both languages. findOption and the help have to test
  // for that.
  std::string_view englishName;
  // Stores the value in `parsed` or throws UsageError. `option` is the name as typed, so a message
  // repeats the user's own wording. A plain function pointer is enough because the lambdas of the
  // table capture nothing.
  void (*read)(ArgumentReader& reader, const std::string& option, BatchArguments& parsed);
};

// Bounds of the shadow pictures' options.
constexpr long long minPicturePixels = 32;
// The help texts of "shadow" and "ronchi" spell these bounds out as 32 to 4096 and have to change
// with them.
constexpr long long maxPicturePixels = 4096;
// Written out as 5 in the message of --slit and in two help texts, which do not follow this
// constant.
constexpr double maxSlitWidth = 5;

// Built at the first call and kept to the end of the program, so the pointers findOption returns
// stay valid. The array's size has to match the list: one initialiser too many does not compile,
// one too few leaves an entry with an empty name and a null reader.
const std::array<BatchOption, 24>& batchOptions() {
  static const std::array<BatchOption, 24> list{{
      {"--c1", "", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.c1 = parseC1(reader.value(option));
       }},
      {"--roh", "--raw", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         reader.noValue(option);
         parsed.raw = true;
       }},
      {"--breit", "--wide", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         reader.noValue(option);
         parsed.wide = true;
       }},
      {"--clock", "", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.clock = clockArgument(reader.value(option), argumentWording);
       }},
      {"--diagramm", "--diagram", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         const std::string name = reader.value(option);
         // An unknown name gives an empty optional. The name was kept in a variable because the
         // message repeats it.
         parsed.diagram = diagramByName(name);
         if (!parsed.diagram) {
           throw UsageError(substitute(
               tr("--diagram is intercept, longitudinal, transverse, wavefront, error, report, spread, removal or "
                  "comparison (or schnittweite, laengs, quer, wellenfront, fehler, bericht, streuung, abtrag, "
                  "vergleich), not \"%s\""),
               {name}));
         }
       }},
      {"-o", "", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.output = reader.value(option);
         // An empty name would look the same as no -o at all: validateImage would call the option
         // missing, and runMask would quietly write no template.
         if (parsed.output.empty()) throw UsageError(tr("-o needs a file name"));
       }},
      {"--scale", "", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.scale = scaleArgument(reader.value(option), argumentWording);
       }},
      {"--format", "", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.format = parseFormat(reader.value(option));
       }},
      {"--ziehungen", "--draws", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         // The cast to int cannot lose anything, as parseCount has already limited the value to a
         // million.
         parsed.spread.draws = static_cast<int>(parseCount(option, reader.value(option), 1, maxDraws));
       }},
      {"--seed", "", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         // Unlike the draws and jobs, the seed may be 0.
         parsed.spread.seed = static_cast<std::uint64_t>(parseCount(option, reader.value(option), 0, maxSeed));
       }},
      {"--jobs", "", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.spread.jobs = static_cast<int>(parseCount(option, reader.value(option), 1, maxJobs));
       }},
      {"--oeffnung", "--aperture", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.aperture = parseLength(option, reader.value(option));
       }},
      {"--brennweite", "--focal-length", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.focalLength = parseLength(option, reader.value(option));
       }},
      {"--innen", "--inner", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.innerEdge = parseLength(option, reader.value(option));
       }},
      {"--zonen", "--zones", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.zoneCount = parseZoneCount(reader.value(option));
       }},
      {"--radien", "--radii", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.radii = parseRadii(reader.value(option));
       }},
      {"--ziel", "--target", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.target = parseTarget(reader.value(option));
       }},
      {"--messer", "--knife", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.knife = parseLength(option, reader.value(option));
       }},
      {"--seitlich", "--lateral", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.shadow.knife.lateral = parseLength(option, reader.value(option));
       }},
      {"--pixel", "--pixels", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         const int pixels = static_cast<int>(parseCount(option, reader.value(option), minPicturePixels, maxPicturePixels));
         // The reader is not told which command it serves, so both pictures get the size and
         // writeShadowPicture uses the one it needs.
         parsed.shadow.knife.pixels = pixels;
         parsed.shadow.ronchi.pixels = pixels;
       }},
      {"--spalt", "--slit", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         const double width = parseLength(option, reader.value(option));
         // Both ends are allowed, so a slit of width 0 passes. parseLength has already turned away
         // values that are not finite.
         if (width < 0 || width > maxSlitWidth) {
           throw UsageError(substitute(tr("%s needs a width from 0 to 5 mm, not \"%s\""), {option, reader.value(option)}));
         }
         // Given once, the width replaces the defaults of both pictures, which differ: the help
         // names 0.2 mm for the knife and 0.02 mm for the grating.
         parsed.shadow.knife.sourceWidth = width;
         parsed.shadow.ronchi.sourceWidth = width;
       }},
      {"--foto", "--photo", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         parsed.shadow.photo = reader.value(option);
         if (parsed.shadow.photo.empty()) throw UsageError(substitute(tr("%s needs a file name"), {option}));
       }},
      {"--gitter", "--grating", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         const double lines = parseLength(option, reader.value(option));
         // Zero and negative counts are refused here, since parseLength lets them through.
         if (!(lines > 0)) throw UsageError(substitute(tr("%s needs lines per inch above 0, not \"%s\""), {option, reader.value(option)}));
         parsed.linesPerInch = lines;
       }},
      {"--abstand", "--offset", [](ArgumentReader& reader, const std::string& option, BatchArguments& parsed) {
         // Negative values are meant: they place the grating on the mirror's side of the centre of
         // curvature.
         parsed.gratingOffset = parseLength(option, reader.value(option));
       }},
  }};
  return list;
}

// Finds an option by either name, or gives null. Whether the command at hand takes it is for
// parseArguments to decide.
const BatchOption* findOption(std::string_view name) {
  for (const BatchOption& option : batchOptions()) {
    // Without the test for an empty English name, an empty word would match "--c1", the first
    // option that has none.
    if (option.name == name || (!option.englishName.empty() && option.englishName == name)) return &option;
  }
  return nullptr;
}

// A file and the time it was last written.
struct DatedFile {
  std::string file;
  std::filesystem::file_time_type time;
};

// These two overloads let eachFile and eachFileOnThreads name a file whether their list holds
// plain names or files with their times.
const std::string& fileOf(const std::string& file) { return file; }
const std::string& fileOf(const DatedFile& dated) { return dated.file; }

// Runs `work` on one file; a file that fails is named on `err` with its
// problem. Returns whether it did not fail.
template <typename Work>
bool oneFile(const std::string& file, std::ostream& err, Work work) {
  // Only these two kinds of exception count as a problem of the file. Others leave this function,
  // so that a shortage of memory, for example, ends the command and is not reported as a bad file.
  try {
    work();
    return true;
  } catch (const BatchFileError& failure) {
    err << "lumaret: " << file << ": " << failure.what() << '\n';
  } catch (const std::domain_error& failure) {
    err << "lumaret: " << file << ": " << failure.what() << '\n';
  }
  return false;
}

// Runs `work` on each file; a file that fails is named on `err` with its
// problem and the others go on. Returns the exit status.
template <typename File, typename Work>
int eachFile(const std::vector<File>& files, std::ostream& err, Work work) {
  // Once a file has failed the status stays failed, however many files after it succeed.
  int status = exitDone;
  for (const File& entry : files) {
    if (!oneFile(fileOf(entry), err, [&] { work(entry); })) status = exitFileFailed;
  }
  return status;
}

// The same on up to `jobs` threads, each with a batch console of its own:
// `work(file, err, console)` returns the file's result. What each file
// writes to `err`, its failure and its result come out in the order of the
// files, so that the output is the same bytes for every number of threads.
// A thread that cannot be started leaves its files to the others.
template <typename Result, typename File, typename Work>
int eachFileOnThreads(const std::vector<File>& files, int jobs, std::ostream& err, Work work,
                      std::vector<Result>& results) {
  // One slot per file. Only the thread that drew the file's index writes to it, so the slots need
  // no lock.
  struct Outcome {
    // Empty when the file failed, and then left out of the results.
    std::optional<Result> result;
    std::string messages;
    bool failed = false;
    std::exception_ptr fault;  // anything but a file's failure, raised again here
  };
  // Sized before a thread starts and not resized after, so references into it hold while the
  // threads write.
  std::vector<Outcome> outcomes(files.size());
  // Shared counter from which the threads draw their files; the atomic increment hands out each
  // index once.
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    // Made inside the worker, so no two threads use the same console, and gone when the worker
    // ends. A result that outlives the worker must not depend on it.
    BatchConsole console;
    // A slow file holds up only its own thread, as the others go on drawing. Each worker stops at
    // its first index past the end: with 3 files and 2 threads the counter finishes at 5.
    for (std::size_t i = next++; i < files.size(); i = next++) {
      Outcome& outcome = outcomes[i];
      // Messages are collected per file and not written to `err` directly, where lines from
      // several threads would mix in an order that changes from run to run.
      std::ostringstream messages;
      try {
        // oneFile returns true for success, hence the negation. The result is stored only if
        // `work` returns, so a file that throws leaves it empty.
        outcome.failed =
            !oneFile(fileOf(files[i]), messages, [&] { outcome.result.emplace(work(files[i], messages, console)); });
      } catch (...) {
        // An exception that left a thread's function would end the whole program, so it is kept
        // here and raised again on the calling thread. The worker goes on with the next file.
        outcome.fault = std::current_exception();
      }
      // Runs after a fault too, so the notes written before it are not lost.
      outcome.messages = messages.str();
    }
  };
  // For 3 files and 8 jobs this gives 3, for 3 files and 0 jobs it gives 1. With no files it is 0;
  // the loop then starts no thread and the worker below returns at once.
  const std::size_t threadCount = std::min(files.size(), static_cast<std::size_t>(std::max(jobs, 1)));
  std::vector<std::thread> threads;
  // Counts from 1 because the calling thread is itself one of the workers.
  for (std::size_t t = 1; t < threadCount; ++t) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error&) {
      // No further thread is tried. The calling thread's worker draws until no file is left, so
      // all files are handled even if not one extra thread could be started.
      break;
    }
  }
  worker();
  // The slots may be read only after all threads have ended; joining also makes their writes
  // visible here.
  for (std::thread& thread : threads) thread.join();

  int status = exitDone;
  // Walks through the files in their given order, not in the order in which they were finished.
  for (Outcome& outcome : outcomes) {
    err << outcome.messages;
    // Raised after the messages of this file and the ones before it are out. What later files had
    // to say is dropped.
    if (outcome.fault) std::rethrow_exception(outcome.fault);
    if (outcome.failed) status = exitFileFailed;
    // Failed files leave no gap, so `results` can be shorter than `files` and its indexes do not
    // match. An entry that needs its file's name has to carry it.
    if (outcome.result) results.push_back(std::move(*outcome.result));
  }
  return status;
}

// Writes one report after another. The flush after each file puts its report out before the notes
// of the next file, which matters where both streams end on the same terminal.
int runReport(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  return eachFile(arguments.files, err, [&](const std::string& file) {
    BatchTest test(file, arguments.c1, arguments.clock);
    noteSingleReadings(test, file, err);
    if (arguments.wide) {
      Console& console = test.session().console;
      // The wide report is built directly as text and does not pass through the test's printer, so
      // there are no printer bytes for --raw to show. validateReport therefore refuses the two
      // together.
      out << printerTextToUtf8(wideReportText(test.record(), test.evaluation(), test.fileName(), console.dateText(), console.timeText()));
      out.flush();
      return;
    }
    try {
      // Prints into the test's own printer. The bytes are collected there and read back below.
      printTestReport(test.session());
    } catch (const ConsoleError& error) {
      // oneFile handles BatchFileError, so the console's error is turned into one: the file is
      // named and the next one still gets its report.
      throw BatchFileError(tr("report: ") + consoleErrorText(error));
    }
    // Raw bytes must reach the stream unchanged, for which runBatchCommand leaves out the
    // conversion to the locale's character set.
    out << (arguments.raw ? test.printerBytes() : printerTextToUtf8(test.printerBytes()));
    out.flush();
  });
}

// Declared ahead because runComparison uses the sorting that is defined further down.
std::vector<DatedFile> datedOldestFirst(const BatchArguments& arguments, std::ostream& err, int& status);
std::vector<std::string> oldestFirst(const BatchArguments& arguments, std::ostream& err, int& status);

// Turns both kinds of write failure into BatchFileError. Within eachFile that names the test file;
// runComparison, which writes one image for all tests, catches it itself.
void writeImage(const std::string& output, const PngImage& image, std::ostream& out) {
  out.flush();  // before an image written to standard output ("-o -")
  try {
    writePng(output, image);
  } catch (const OutputFileError& refused) {
    // A refused output keeps its own wording, while other runtime errors get the general line
    // below.
    throw BatchFileError(refused.what());
  } catch (const std::runtime_error&) {
    throw BatchFileError(substitute(tr("image %s not written"), {output}));
  }
}

// "vergleich": the tests that can be read, oldest first, in one diagram; a
// file that cannot is named and left out.
int runComparison(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  // Shared by all the tests and declared before them, so that it is destroyed after them.
  BatchConsole console(arguments.clock);
  std::vector<std::unique_ptr<BatchTest>> tests;
  std::vector<std::filesystem::path> files;
  int status = exitDone;
  // Files whose time cannot be read are already missing here and have set the status. The std::max
  // below keeps that failure even if all the others load.
  const std::vector<std::string> dated = oldestFirst(arguments, err, status);
  status = std::max(status, eachFile(dated, err, [&](const std::string& file) {
    auto test = std::make_unique<BatchTest>(console, file, arguments.c1);
    noteSingleReadings(*test, file, err);
    // A test that cannot be read has thrown before this point, so tests and files grow together
    // and the same index means the same test in both.
    tests.push_back(std::move(test));
    files.emplace_back(file);
  }));
  // With nothing to compare no image is written. At least one file was given, so the status
  // already says that it failed.
  if (tests.empty()) return status;
  std::vector<BatchTest*> pointers;
  // The tests are held through unique_ptr, so their addresses did not move while the vector grew;
  // the drawing gets plain pointers and owns nothing.
  for (const auto& test : tests) pointers.push_back(test.get());
  try {
    writeImage(arguments.output, drawComparison(files, pointers, arguments.scale), out);
  } catch (const BatchFileError& failure) {
    // This failure belongs to the image of all tests and not to one file, so the message names the
    // command.
    err << "lumaret " << arguments.command << ": " << failure.what() << '\n';
    status = exitFileFailed;
  }
  return status;
}

int runImage(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  // validateImage has made sure that a diagram is set. Only the comparison takes several files;
  // for the other diagrams the loop below runs once, so no image overwrites another.
  if (*arguments.diagram == Diagram::comparison) return runComparison(arguments, out, err);
  return eachFile(arguments.files, err, [&](const std::string& file) {
    BatchTest test(file, arguments.c1, arguments.clock);
    noteSingleReadings(test, file, err);
    writeImage(arguments.output, drawDiagram(test, *arguments.diagram, arguments.scale), out);
  });
}

// The files oldest first by modification time; files of the same time keep
// their order. A file whose time cannot be read is named on `err` and left out.
// The times read when the names were resolved are taken as they are.
std::vector<DatedFile> datedOldestFirst(const BatchArguments& arguments, std::ostream& err, int& status) {
  const std::vector<std::string>& files = arguments.files;
  std::vector<DatedFile> dated;
  dated.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    // runBatchCommand fills the times in the same order as the names. Where it left one empty, the
    // file system is asked again below.
    if (i < arguments.fileTimes.size() && arguments.fileTimes[i]) {
      dated.push_back({file, *arguments.fileTimes[i]});
      continue;
    }
    std::error_code error;
    // The form with an error code does not throw, so one unreadable file cannot end the whole
    // sort.
    const auto time = std::filesystem::last_write_time(file, error);
    if (error) {
      err << "lumaret: " << file << ": " << errorMessageInLocale(static_cast<int>(ErrorNumber::fileNotFound)) << '\n';
      // Only ever set to failed and never back, so a failure the caller has already noted
      // survives.
      status = exitFileFailed;
      continue;
    }
    dated.push_back({file, time});
  }
  // With A and C both of 10:00 and B of 9:00, given as A B C, the result is B A C. A plain
  // std::sort could swap A and C.
  std::stable_sort(dated.begin(), dated.end(),
                   [](const DatedFile& a, const DatedFile& b) { return a.time < b.time; });
  return dated;
}

// For callers that need the order but not the times. The names are moved out of the temporary
// list, which lives until the loop ends.
std::vector<std::string> oldestFirst(const BatchArguments& arguments, std::ostream& err, int& status) {
  std::vector<std::string> sorted;
  for (DatedFile& entry : datedOldestFirst(arguments, err, status)) sorted.push_back(std::move(entry.file));
  return sorted;
}

// Evaluates the files on up to --jobs threads and writes the table in one piece at the end. Rows
// come back in the order of the sort, so the number of threads does not show in the output.
int runOverview(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  int status = exitDone;
  const std::vector<DatedFile> files = datedOldestFirst(arguments, err, status);
  std::vector<OverviewRow> rows;
  rows.reserve(files.size());
  // The files are only read and evaluated: one console serves all those of a thread.
  const auto row = [](const DatedFile& dated, std::ostream& messages, BatchConsole& console) {
    // Uses the console of the thread it runs on. The row is made before the test ends, so nothing
    // of the test is needed later.
    BatchTest test(console, dated.file, std::nullopt);
    noteSingleReadings(test, dated.file, messages);
    noteEdgeFault(test, dated.file, messages);
    // The date comes from the time used for sorting, so the dates shown cannot contradict the
    // order of the rows.
    return overviewRow(dated.file, testDate(dated.time), test.record(), test.evaluation());
  };
  // `row` captures nothing and works only on what it is handed, which is what lets several threads
  // call it at once.
  const int fileStatus = eachFileOnThreads(files, arguments.spread.jobs, err, row, rows);
  // Without a single test read there is no table: nothing but the errors.
  if (!rows.empty() || arguments.format == OverviewFormat::json) out << formatOverview(rows, arguments.format);
  // A file left out by the sort never reaches the threads, so their status alone would miss it.
  return std::max(status, fileStatus);
}

// The place holder of -o that makes one file per test.
constexpr std::string_view namePlaceholder = "{name}";

// Puts the file's name without directory and extension in place of the place holder:
// "{name}-record.pdf" and "tests/M1.dat" give "M1-record.pdf". As the directory is dropped, files
// from different places can end up with the same output, which runProtocol checks before it
// writes.
std::string outputFor(const std::string& pattern, const std::string& file) {
  std::string output = pattern;
  const std::string name = std::filesystem::path(file).stem().string();
  for (std::size_t at; (at = output.find(namePlaceholder)) != std::string::npos;) {
    output.replace(at, namePlaceholder.size(), name);
  }
  return output;
}

// Writes either one document with a section per test or, when the output name holds the place
// holder, one document per test. The two ways treat a failure differently: in the first a PDF
// error ends the command, in the second only that file fails.
int runProtocol(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  out.flush();  // before a document written to standard output ("-o -")
  const bool perTest = arguments.output.find(namePlaceholder) != std::string::npos;
  if (!perTest) {
    try {
      // The document is opened before the first test is read, so an output that cannot be opened
      // is not discovered only after all the evaluations.
      TestProtocol protocol(arguments.output, arguments.clock);
      const int status = eachFile(arguments.files, err, [&](const std::string& file) {
        BatchTest test(file, arguments.c1, arguments.clock);
        noteSingleReadings(test, file, err);
        noteEdgeFault(test, file, err);
        // Reached only by a test that was read, so a failing file adds no section while the others
        // still do.
        protocol.add(file, test);
      });
      // Without one readable test there is no document; the temporary file goes.
      if (protocol.sections() == 0) return exitFileFailed;
      // Has to follow the last add. The status may still be a failure although the document is
      // written, when some of the tests could not be read.
      protocol.finish();
      return status;
    } catch (const PdfError& error) {
      // The one document is lost for all tests alike, so the message names the command and not a
      // file.
      err << "lumaret " << arguments.command << ": " << error.what() << '\n';
      return exitFileFailed;
    }
  }
  // One file per test must not write two tests into one file.
  std::vector<std::string> outputs;
  for (const std::string& file : arguments.files) outputs.push_back(outputFor(arguments.output, file));
  // Sorting brings equal names next to each other, the only place where adjacent_find looks.
  // "a/M1.dat" and "b/M1.dat" with "{name}.pdf" both give "M1.pdf", and the command stops before
  // it writes anything.
  std::sort(outputs.begin(), outputs.end());
  if (std::adjacent_find(outputs.begin(), outputs.end()) != outputs.end()) {
    err << "lumaret " << arguments.command << ": " << tr("two files of the same name would give the same output")
        << " (" << substitute(tr("see lumaret %s --help"), {arguments.command}) << ")\n";
    return exitUsage;
  }
  return eachFile(arguments.files, err, [&](const std::string& file) {
    BatchTest test(file, arguments.c1, arguments.clock);
    noteSingleReadings(test, file, err);
    noteEdgeFault(test, file, err);
    try {
      TestProtocol protocol(outputFor(arguments.output, file), arguments.clock);
      protocol.add(file, test);
      protocol.finish();
    } catch (const PdfError& error) {
      // Turned into a file's failure so that eachFile names the test and goes on with the next
      // document.
      throw BatchFileError(tr("test record: ") + std::string(error.what()));
    }
  });
}

// Plans the mask from the options alone. Aperture and focal length are read without a test because
// validateMask has refused a command line that lacks one of them.
int runMask(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  try {
    // Exactly one of --zones and --radii was given, so the presence of the zone count settles the
    // choice.
    const MaskEdgeSource source = arguments.zoneCount ? MaskEdgeSource::equalArea : MaskEdgeSource::given;
    const std::vector<double> edges =
        arguments.zoneCount
            ? equalAreaEdges(*arguments.aperture, *arguments.zoneCount, arguments.innerEdge.value_or(0))
            : arguments.radii;
    // Both ways of giving the edges meet here, so the mask is built by the same rules for either.
    const CouderMask mask = couderMask(*arguments.aperture, *arguments.focalLength, edges);
    // With the template on standard output ("-o -") the summary stays out of it.
    if (arguments.output != "-") out << maskSummary(mask, source);
    // Puts the summary out before the template is written, so it is there even if the PDF fails.
    out.flush();
    if (!arguments.output.empty()) {
      // The creation date joins day and time with a "T": "2024-05-01 12:30:00" becomes
      // "2024-05-01T12:30:00", from the first 10 characters and those after the blank. Without
      // --clock the text is empty.
      const std::string& clock = arguments.clock;
      writeMaskTemplate(mask, source, arguments.output,
                        {documentText("Couder-Maske"), documentText("Schablone im Maßstab 1:1"),
                         clock.empty() ? "" : clock.substr(0, 10) + "T" + clock.substr(11)});
    }
  } catch (const MaskError& error) {
    err << "lumaret " << arguments.command << ": " << error.what() << '\n';
    // A mask that cannot be built comes from the values on the command line, so it counts as wrong
    // usage; a PDF that cannot be written is a failed file.
    return exitUsage;
  } catch (const PdfError& error) {
    err << "lumaret " << arguments.command << ": " << error.what() << '\n';
    return exitFileFailed;
  }
  return exitDone;
}

// Writes the table of the one file as it is, since its reader is another program. runBatchCommand
// knows the command by name and leaves the character set alone.
int runProfile(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  return eachFile(arguments.files, err, [&](const std::string& file) {
    BatchTest test(file, arguments.c1);
    noteSingleReadings(test, file, err);
    out << profileCsv(test.record(), test.evaluation());
  });
}

// Passes on all the words, the command's own name first, because parseArguments has not split them
// into files and options. runExport works the same way, and in both the status returned is the one
// of the callee.
int runImport(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  return runImportCommand(arguments.arguments, out, err);
}

int runExport(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  return runExportCommand(arguments.arguments, out, err);
}

// Computes the spread of each file and writes one report for all. The tests are kept alive until
// the report is written, since its entries point into their records.
int runSpread(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  // Several files share the jobs: one thread a file at a time; one file takes them all for its draws.
  const std::size_t fileThreads =
      std::min(arguments.files.size(), static_cast<std::size_t>(std::max(arguments.spread.jobs, 1)));
  SpreadSettings settings = arguments.spread;
  // The jobs are divided among the files: 8 jobs and 3 files give 3 threads with 8 / 3 = 2 jobs
  // each, 8 jobs and one file give that file all 8, and 2 jobs for 5 files give 2 threads with 1
  // each. The inner std::max avoids a division by zero when there are no files.
  settings.jobs = std::max(1, arguments.spread.jobs / static_cast<int>(std::max<std::size_t>(fileThreads, 1)));
  // Holds the test together with the entry that points into it. Moving a Spread moves only the
  // pointer, so the record stays at its address while the results travel between vectors.
  struct Spread {
    std::unique_ptr<BatchTest> test;
    SpreadReportEntry entry;
  };
  // The thread's console is left unused on purpose: it ends with the thread, while the test has to
  // live until the report is written. Each test is therefore made without it.
  const auto spread = [&](const std::string& file, std::ostream& messages, BatchConsole&) {
    auto test = std::make_unique<BatchTest>(file, std::nullopt);
    noteSingleReadings(*test, file, messages);
    noteEdgeFault(*test, file, messages);
    // Two cases get different messages: if the file of single readings is missing its name is
    // given, otherwise the record simply holds none.
    if (test->record().singleReadings.empty()) {
      if (test->singleReadingsLoad().state == SingleReadingsLoad::State::missing) {
        throw BatchFileError(substitute(tr("no single readings (%s is missing)"),
                                        {std::filesystem::path(singleReadingsPath(file)).filename().string()}));
      }
      throw BatchFileError(tr("no single readings"));
    }
    Spread result;
    result.entry.file = file;
    result.entry.record = &test->record();
    // The report shows the settings as the user gave them, not the share of jobs worked out for
    // this file.
    result.entry.settings = arguments.spread;
    try {
      // Uses the divided number of jobs, so that the files running side by side do not each start
      // the full number.
      result.entry.spread = readingSpread(test->record(), settings);
    } catch (const ConsoleError& error) {
      throw BatchFileError(tr("evaluation: ") + consoleErrorText(error));
    }
    // Moved last, because the lines above still use the test. The record that entry points to does
    // not move.
    result.test = std::move(test);
    return result;
  };
  std::vector<Spread> spreads;
  const int status = eachFileOnThreads(arguments.files, static_cast<int>(fileThreads), err, spread, spreads);
  std::vector<SpreadReportEntry> entries;
  // Only the entries are moved out. `spreads` keeps the tests and has to stay in scope until the
  // report is formatted.
  for (Spread& result : spreads) entries.push_back(std::move(result.entry));
  if (!entries.empty() || arguments.format == OverviewFormat::json) {
    out << formatSpreadReport(entries, arguments.format);
  }
  return status;
}

// Collects one entry per readable file and writes them together. The files stay in the order of
// the command line, unlike in the overview and the history.
int runFiguring(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  std::vector<FiguringEntry> entries;
  FiguringSettings settings;
  settings.targetConicConstant = arguments.target;
  const int status = eachFile(arguments.files, err, [&](const std::string& file) {
    BatchTest test(file, std::nullopt);
    noteSingleReadings(test, file, err);
    const TestRecord& record = test.record();
    // The entry holds its own copies and results and nothing that points into the test, which ends
    // with this call. The light source is stored in code page 437 and the output is UTF-8, hence
    // the conversion.
    entries.push_back({file, testDate(file), utf8FromCp437(record.lightSource), figure(figuringInput(record, test.evaluation()), settings)});
  });
  if (!entries.empty() || arguments.format == OverviewFormat::json) out << formatFiguring(entries, arguments.format);
  return status;
}

// Builds one row per test, oldest first, so that each can be set against the one before it. Values
// that cannot be worked out stay empty and the row is still written.
int runHistory(const BatchArguments& arguments, std::ostream& out, std::ostream& err) {
  int status = exitDone;
  // The date of each row is the time the sort read.
  const std::vector<DatedFile> files = datedOldestFirst(arguments, err, status);
  std::vector<HistoryEntry> entries;
  // One console is enough, as the files are read one after the other.
  BatchConsole console;
  const int fileStatus = eachFile(files, err, [&](const DatedFile& dated) {
    const std::string& file = dated.file;
    BatchTest test(console, file, std::nullopt);
    noteSingleReadings(test, file, err);
    const TestRecord& record = test.record();
    const Evaluation& evaluation = test.evaluation();
    HistoryEntry entry;
    entry.file = file;
    entry.date = testDate(dated.time);
    // Left empty when the wavefront error cannot be measured. The sign is dropped because the row
    // shows the size of the error.
    if (evaluation.wavefrontErrorMeasurable) entry.figure = std::abs(evaluation.wavefrontFigure);
    noteEdgeFault(test, file, err);
    const WavefrontStatistics statistics = wavefrontStatisticsWherePossible(record, evaluation);
    entry.rmsLeastSquares = statistics.rmsLeastSquares;
    entry.strehl = statistics.strehl;
    // The history compares the fits, not their spread.
    FiguringInput input = figuringInput(record, evaluation);
    // Clears the copy only, not the test's record. With single readings the figuring also works
    // out ranges, 10000 new fits per test by its help, which this table would not show.
    input.singleReadings = SingleReadings{};
    // The fit looks for the conic constant and an offset together, and a single zone cannot settle
    // two unknowns. Tests with one zone or with faulty edges keep their row without these two
    // values.
    if (record.zoneCount >= 2 && edgeFault(record) == EdgeFault::none) {
      const Figuring figuring = figure(input);
      entry.conicConstant = figuring.conicConstant;
      entry.correction = figuring.correction;
    }
    entries.push_back(std::move(entry));
  });
  if (!entries.empty() || arguments.format == OverviewFormat::json) out << formatHistory(entries, arguments.format);
  return std::max(status, fileStatus);
}

// "schatten" and "ronchi": the picture of the one test, written as a grey PNG.
int writeShadowPicture(const BatchArguments& arguments, std::ostream& err, bool ronchi) {
  // Both commands take exactly one file, so this runs once; eachFile is used for its naming of
  // failures.
  return eachFile(arguments.files, err, [&](const std::string& file) {
    BatchTest test(file, std::nullopt);
    noteSingleReadings(test, file, err);
    // A copy, since the arguments are constant. Options that were given replace its defaults and
    // the rest stay.
    ShadowRequest request = arguments.shadow;
    // "ronchi" does not list --knife and "shadow" lists neither --grating nor --offset, so each
    // command changes only its own part of the request.
    if (arguments.knife) request.knife.knife = *arguments.knife;
    if (arguments.linesPerInch) request.ronchi.linesPerInch = *arguments.linesPerInch;
    if (arguments.gratingOffset) request.ronchi.offset = *arguments.gratingOffset;
    const GreyPicture picture = shadowPicture(test, request, ronchi);
    try {
      // The picture goes straight to the grey writer and not through writeImage, so its failure is
      // given the same wording here.
      writeGreyPng(arguments.output, picture.width, picture.height, picture.grey);
    } catch (const std::runtime_error&) {
      throw BatchFileError(substitute(tr("image %s not written"), {arguments.output}));
    }
  });
}

int runShadow(const BatchArguments& arguments, std::ostream&, std::ostream& err) {
  return writeShadowPicture(arguments, err, false);
}

int runRonchi(const BatchArguments& arguments, std::ostream&, std::ostream& err) {
  return writeShadowPicture(arguments, err, true);
}

// The checks of a command's arguments beyond the files and the options it
// takes. Each throws UsageError.
void validateReport(const BatchArguments& parsed) {
  if (parsed.raw && parsed.wide) throw UsageError(tr("--raw and --wide exclude each other"));
}

void validateImage(const BatchArguments& parsed) {
  // Has to come before the checks below, which read the diagram without asking whether there is
  // one.
  if (!parsed.diagram) throw UsageError(tr("--diagram is missing"));
  if (parsed.output.empty()) throw UsageError(tr("-o OUT.png is missing"));
  // All diagrams go to the one name given by -o, so a second file would overwrite the picture of
  // the first.
  if (*parsed.diagram != Diagram::comparison && parsed.files.size() > 1) {
    throw UsageError(tr("exactly one file expected"));
  }
  // Only a comparison can get this far with more than one file.
  if (parsed.files.size() > maxComparedTests) {
    throw UsageError(substitute(tr("comparison compares at most %s tests"), {std::to_string(maxComparedTests)}));
  }
}

void validateProtocol(const BatchArguments& parsed) {
  if (parsed.output.empty()) throw UsageError(tr("-o OUT.pdf is missing"));
}

void validateMask(const BatchArguments& parsed) {
  if (!parsed.aperture) throw UsageError(tr("--aperture is missing"));
  if (!parsed.focalLength) throw UsageError(tr("--focal-length is missing"));
  // True when both or neither are given. With --zones alone it compares true with false and
  // passes, with neither it compares false with false and throws.
  if (parsed.zoneCount.has_value() == !parsed.radii.empty()) {
    throw UsageError(tr("give either --zones or --radii"));
  }
  // A list of radii begins with the inner edge itself, so a second one could contradict it.
  if (parsed.innerEdge && !parsed.zoneCount) throw UsageError(tr("--inner goes only with --zones"));
}

void validateShadow(const BatchArguments& parsed) {
  // The knife's position has no default in the help, unlike the slit or the size, so leaving it
  // out is an error.
  if (!parsed.knife) throw UsageError(tr("--knife is missing"));
  if (parsed.output.empty()) throw UsageError(tr("-o OUT.png is missing"));
}

// Spacing and distance of the grating decide the whole picture and have no default, so both must
// be given.
void validateRonchi(const BatchArguments& parsed) {
  if (!parsed.linesPerInch) throw UsageError(tr("--grating is missing"));
  if (!parsed.gratingOffset) throw UsageError(tr("--offset is missing"));
  if (parsed.output.empty()) throw UsageError(tr("-o OUT.png is missing"));
}

// Fills the place in the table, so that parseArguments can call the check without testing for
// null.
void noFurtherChecks(const BatchArguments&) {}

// How many files a command reads; `own` for a command that reads its files
// and options itself (its formats and options are not the others').
enum class FileCount { none, one, many, own };

// One command without a screen: the name it is called by (German, and the
// English one beside it where there is one), the files and options it takes,
// its --help, its line in the program's --help (after "lumaret "), the checks
// of its arguments and what it does. A command refuses options it does not
// list; --help and -h every command takes.
struct BatchCommand {
  // The German name also identifies the command in the code: runBatchCommand compares it with
  // "profil", whichever name the user typed.
  std::string_view name;
  std::string_view englishName;
  FileCount files;
  // German names from the option table. The help passes over one that is not in that table, and
  // parseArguments can never accept it.
  std::vector<std::string_view> options;
  // The English text as stored, which is also the key for tr. It is translated only when shown,
  // after the language has been chosen.
  const char* help;
  const char* overview;
  // Called only when help was not asked for and the number of files is right, so it may count on
  // the files being there.
  void (*validate)(const BatchArguments& parsed);
  // Returns the exit status. Problems of single files are dealt with inside; running out of memory
  // may leave it and is caught by runBatchCommand.
  int (*run)(const BatchArguments& arguments, std::ostream& out, std::ostream& err);
};

// The commands in the order of the program's --help.
const std::vector<BatchCommand>& batchCommands() {
  // The fields are filled by position in the order BatchCommand declares them. The list is built
  // once and kept, so pointers into it stay valid.
  static const std::vector<BatchCommand> list{
      {"bericht", "report", FileCount::many, {"--c1", "--roh", "--breit", "--clock"},
       trLater("Usage: lumaret report FILE.dat... [--c1 X] [--raw | --wide]\n"
               "                       [--clock \"YYYY-MM-DD hh:mm:ss\"]\n"
               "\n"
               "Reads each file as \"Load data\" does, evaluates it (c1 balanced afresh)\n"
               "and writes the printed test report to standard output, in UTF-8.\n"
               "\n"
               "  --c1 X   evaluate with this c1 [mm] instead of balancing c1\n"
               "  --raw    the printer's bytes unchanged (code page 437, lines ended by 13 10)\n"
               "  --wide   every row whole, however many zones (not broken after 80 characters)\n"
               "  --clock T  a fixed time for the report's header (else the clock)\n"),
       trLater("report FILE.dat...       the printed test report on standard output"),
       validateReport, runReport},
      {"bild", "image", FileCount::many, {"--diagramm", "-o", "--c1", "--scale", "--clock"},
       trLater("Usage: lumaret image FILE.dat --diagram KIND -o OUT.png [--c1 X] [--scale N]\n"
               "                  [--clock \"YYYY-MM-DD hh:mm:ss\"]\n"
               "       lumaret image A.dat B.dat ... --diagram comparison -o OUT.png\n"
               "\n"
               "Draws a diagram (or the first page of the test report) exactly as the screen\n"
               "shows it and writes it as a PNG image.\n"
               "\n"
               "  --diagram KIND   intercept, longitudinal, transverse, wavefront, error,\n"
               "                   report, spread (the wavefront error with bars from 5 to\n"
               "                   95 % from the single readings, Monte Carlo with 10000\n"
               "                   draws), removal (the figuring screen: K, correction, glass\n"
               "                   to remove) or comparison (up to 8 tests of one mirror: the\n"
               "                   surface of each against its reference paraboloid)\n"
               "  -o OUT.png       the image file\n"
               "  --c1 X           evaluate with this c1 [mm] instead of balancing c1\n"
               "  --scale N        enlarged N times, 1 to 16 (default 1: 640 x 480)\n"
               "  --clock T        a fixed time for the report's header\n"),
       trLater("image FILE.dat --diagram KIND -o OUT.png   a diagram as a PNG image"),
       validateImage, runImage},
      {"uebersicht", "overview", FileCount::many, {"--format", "--jobs"},
       trLater("Usage: lumaret overview FILE.dat... [--format text|csv|json] [--jobs N]\n"
               "\n"
               "One row per file, the oldest (by modification time, shown as its date)\n"
               "first: remark, aperture,\n"
               "focal length, zone count, balanced c1, the figure F (peak-to-valley error\n"
               "1/F waves), the RMS wavefront error against the report's reference parabola\n"
               "and against the least-squares parabola (nm and waves of 560 nm) and the\n"
               "Strehl ratio. Where single readings (FILE.ein) lie beside a file, the ranges\n"
               "from 5 to 95 % of P-V, RMS-LS and Strehl follow (Monte Carlo, 250 draws,\n"
               "seed 1: each end of a range is good to about 5 % of its width; \"spread\"\n"
               "draws 10000 times).\n"
               "\n"
               "  --format text  a table (default)\n"
               "  --format csv   CSV with a header row, numbers unrounded\n"
               "  --format json  a JSON array of objects with fixed keys\n"
               "  --jobs N       read the files on N cores (default 1); the output stays\n"
               "                 the same\n"),
       trLater("overview FILE.dat...     one row per test: figure, RMS, Strehl"),
       noFurtherChecks, runOverview},
      {"profil", "profile", FileCount::one, {"--c1"},
       trLater("Usage: lumaret profile FILE.dat [--c1 X]\n"
               "\n"
               "CSV of the zone edges: radius [mm], wavefront, reference parabola and\n"
               "wavefront error [nm], for other programs.\n"
               "\n"
               "  --c1 X   evaluate with this c1 [mm] instead of balancing c1\n"),
       trLater("profile FILE.dat         the wavefront at the zone edges as CSV"),
       noFurtherChecks, runProfile},
      {"protokoll", "record", FileCount::many, {"-o", "--c1", "--clock"},
       trLater("Usage: lumaret record FILE.dat... -o OUT.pdf [--c1 X]\n"
               "                       [--clock \"YYYY-MM-DD hh:mm:ss\"]\n"
               "\n"
               "Writes the test record as a PDF (A4): the test's header, the result (c1,\n"
               "peak-to-valley error 1/F, RMS, Strehl), the zone table of the printed test\n"
               "report with each quantity on one row, the five diagrams drawn for paper, the\n"
               "figuring (conic constant, correction, glass to remove) and, as an appendix,\n"
               "the diagrams as the screen shows them. Several files give one PDF with a\n"
               "section per test, ending with their surfaces compared and the trend of 1/F\n"
               "and K.\n"
               "\n"
               "  -o OUT.pdf   the PDF file; when the name holds {name}, one file per test, with\n"
               "               the name of the .dat file in its place (-o {name}-record.pdf)\n"
               "  --c1 X       evaluate with this c1 [mm] instead of balancing c1\n"
               "  --clock T    a fixed time for the creation date\n"),
       trLater("record FILE.dat... -o OUT.pdf   the test record as a PDF"),
       validateProtocol, runProtocol},
      {"maske", "mask", FileCount::none, {"--oeffnung", "--brennweite", "--zonen", "--radien", "--innen", "-o", "--clock"},
       trLater("Usage: lumaret mask --aperture D --focal-length f (--zones N [--inner R0] |\n"
               "                     --radii R0,R1,...,RN) [-o MASK.pdf]\n"
               "\n"
               "Plans the zone mask: N zones of equal area (or the edges given), the numbers\n"
               "for \"Enter data\" in the order of its questions, and for each zone the\n"
               "mean radius and the target reading h²/R (fixed light source) and h²/2R\n"
               "(moving). With -o also the template as a PDF at 1:1 with a 100 mm gauge.\n"
               "\n"
               "  --aperture D      aperture of the mirror [mm], 0 < D <= 1000\n"
               "  --focal-length f  focal length [mm], D < f <= 5000\n"
               "  --zones N         number of zones, 1 to 20\n"
               "  --inner R0        inner edge of zone 1 [mm] (default 0)\n"
               "  --radii LIST      all zone edges from the inside out [mm], separated by\n"
               "                    commas: the inner edge of zone 1, then the outer edges\n"
               "  -o MASK.pdf       the template\n"
               "  --clock T         a fixed time for the creation date\n"),
       trLater("mask --aperture D --focal-length f --zones N   zone mask and template"),
       validateMask, runMask},
      {"streuung", "spread", FileCount::many, {"--format", "--ziehungen", "--seed", "--jobs"},
       trLater("Usage: lumaret spread FILE.dat... [--format text|csv|json] [--draws N]\n"
               "                   [--seed S] [--jobs N]\n"
               "\n"
               "How sure is the figure? From the single readings that \"Save data\"\n"
               "keeps in FILE.ein beside FILE.dat: per zone the mean, the standard deviation\n"
               "and the standard error [mm], and the scatter of a reading once each pass's\n"
               "offset is removed, pooled over the zones; then the whole evaluation repeated\n"
               "N times with zone means drawn by that scatter and its uncertainty (Monte\n"
               "Carlo, Student's t) and, from 5 measurements per diameter on, with the passes\n"
               "of each diameter drawn with replacement (bootstrap): median and range from\n"
               "5 to 95 % of c1, P-V (1/F), RMS against both parabolas, Strehl and the\n"
               "wavefront error at every zone edge, with notes. With one reading per zone\n"
               "there is no scatter.\n"
               "\n"
               "  --format text   tables (default)\n"
               "  --format csv    CSV with a header row, numbers unrounded\n"
               "  --format json   a JSON array of objects\n"
               "  --draws N       draws per method (default 10000)\n"
               "  --seed S        seed of the random numbers (default 1): the same seed gives\n"
               "                  the same result\n"
               "  --jobs N        compute on N cores (default 1), several files side by side;\n"
               "                  the result stays the same\n"),
       trLater("spread FILE.dat...       how sure the figure is, from the single readings"),
       noFurtherChecks, runSpread},
      {"import", "", FileCount::own, {}, importHelp,
       trLater("import FILE... [-o DIR]  tests from other Foucault programs' files"),
       noFurtherChecks, runImport},
      {"export", "", FileCount::own, {}, exportHelp,
       trLater("export FILE.dat... --format foucault2|tex   tests for other Foucault programs"),
       noFurtherChecks, runExport},
      {"figur", "figure", FileCount::many, {"--format", "--ziel"},
       trLater("Usage: lumaret figure FILE.dat... [--format text|csv|json] [--target K]\n"
               "\n"
               "What to do next at the polishing stroke: the conic constant K that fits the\n"
               "readings best (with c1 fitted beside it, zones weighted by their area), the\n"
               "correction 100 * K / K_target in per cent and in words (under-corrected,\n"
               "over-corrected or on target), at every zone edge the surface against the\n"
               "report's reference paraboloid, the glass to remove [nm] and what remains\n"
               "against the best conic, with the high zones and the largest residual. With\n"
               "single readings (FILE.ein) also the range from 5 to 95 % of K and of the\n"
               "correction (Monte Carlo, 10000 draws, each a new fit).\n"
               "\n"
               "  --format text  tables (default)\n"
               "  --format csv   CSV, one row per zone edge, numbers unrounded\n"
               "  --format json  a JSON array of one object per test\n"
               "  --target K     the conic constant aimed at (default -1, the paraboloid)\n"),
       trLater("figure FILE.dat...       conic constant, correction, glass to remove"),
       noFurtherChecks, runFiguring},
      {"verlauf", "history", FileCount::many, {"--format"},
       trLater("Usage: lumaret history FILE.dat... [--format text|csv|json]\n"
               "\n"
               "The history of a mirror: its tests in date order (the time of each file),\n"
               "one row each with the date, the peak-to-valley error 1/F, the RMS error\n"
               "against the least-squares parabola, the Strehl ratio, the conic constant K\n"
               "and the correction, and the change of each since the test before.\n"
               "\n"
               "  --format text  a table (default)\n"
               "  --format csv   CSV with a header row, numbers unrounded\n"
               "  --format json  a JSON array of objects\n"),
       trLater("history FILE.dat...      the tests of a mirror in date order, with changes"),
       noFurtherChecks, runHistory},
      {"schatten", "shadow", FileCount::one, {"--messer", "--seitlich", "--pixel", "--spalt", "--foto", "-o"},
       trLater("Usage: lumaret shadow FILE.dat --knife X [--lateral Y] [--pixels N]\n"
               "                      [--slit W] [--photo PHOTO] -o OUT.png\n"
               "\n"
               "The knife-edge view of the measured mirror, as a grey PNG of N x N pixels:\n"
               "the mirror as the test's paraboloid with the measured error, the light of a\n"
               "slit source bent at the knife (physical optics). Zone k is at its null (evenly\n"
               "grey) with the knife at its mean reading.\n"
               "\n"
               "  --knife X      the knife's position [mm] on the scale of the report's row\n"
               "                 \"Mean reading\"\n"
               "  --lateral Y    the knife's edge across the axis [mm]; it comes in from the\n"
               "                 left, larger values cut deeper (default 0: on the axis)\n"
               "  --pixels N     the picture's size, 32 to 4096 (default 512)\n"
               "  --slit W       the width of the slit [mm], 0 to 5 (default 0.2)\n"
               "  --photo PHOTO  a photo (JPEG or PNG) of the mirror at the tester: its disc\n"
               "                 is found, cut out and set beside the simulation, with the\n"
               "                 picture of their difference (mid grey: no difference)\n"
               "  -o OUT.png     the image file\n"),
       trLater("shadow FILE.dat --knife X -o OUT.png   the knife-edge view as a PNG"),
       validateShadow, runShadow},
      {"ronchi", "", FileCount::one, {"--gitter", "--abstand", "--pixel", "--spalt", "--foto", "-o"},
       trLater("Usage: lumaret ronchi FILE.dat --grating N --offset MM [--pixels N] [--slit W]\n"
               "                      [--photo PHOTO] -o OUT.png\n"
               "\n"
               "The Ronchigram of the measured mirror, as a grey PNG of N x N pixels, by\n"
               "rays through a grating whose lines run parallel to the knife's edge.\n"
               "\n"
               "  --grating N    the grating's lines per inch\n"
               "  --offset MM    the grating's distance from the centre of curvature [mm],\n"
               "                 negative towards the mirror; a moving source moves with it\n"
               "  --pixels N     the picture's size, 32 to 4096 (default 512)\n"
               "  --slit W       the width of the slit [mm], 0 to 5 (default 0.02)\n"
               "  --photo PHOTO  a photo (JPEG or PNG) to set beside it, as with shadow\n"
               "  -o OUT.png     the image file\n"),
       trLater("ronchi FILE.dat --grating N --offset MM -o OUT.png   the Ronchigram as a PNG"),
       validateRonchi, runRonchi},
  };
  return list;
}

const BatchCommand* findCommand(std::string_view name) {
  for (const BatchCommand& command : batchCommands()) {
    // An empty word would otherwise match "import", the first command without an English name of
    // its own.
    if (command.name == name || (!command.englishName.empty() && command.englishName == name)) return &command;
  }
  return nullptr;
}

// Turns the words into checked arguments or throws UsageError. The list must not be empty, as its
// first word is taken as the command's name; runBatchCommand has found the command by that word
// before it calls this.
BatchArguments parseArguments(const BatchCommand& command, const std::vector<std::string>& arguments) {
  BatchArguments parsed;
  parsed.command = arguments.front();
  if (command.files == FileCount::own) {
    // Starts after the command's name. These commands read their words themselves, so only the
    // request for help is looked for, because their help is shown from here.
    parsed.help = std::any_of(arguments.begin() + 1, arguments.end(),
                              [](const std::string& argument) { return argument == "--help" || argument == "-h"; });
    parsed.arguments = arguments;
    return parsed;
  }
  CommandWords words = readCommandWords(arguments, [&](ArgumentReader& reader, const std::string& option) {
    const BatchOption* known = findOption(option);
    // The command's list is searched for the German name of the option found: "--diagram" leads to
    // the entry "--diagramm", which "image" lists. An option that exists but belongs to another
    // command gets the same message as one that does not exist.
    if (!known || std::find(command.options.begin(), command.options.end(), known->name) == command.options.end()) {
      throw UsageError(substitute(tr("unknown option %s"), {option}));
    }
    known->read(reader, option, parsed);
  });
  parsed.help = words.help;
  parsed.files = std::move(words.files);
  // Leaves before the checks, so that "lumaret image --help" works without a file, a diagram or an
  // output.
  if (parsed.help) return parsed;
  switch (command.files) {
    case FileCount::own:
      // Has returned above; the case is here to keep the switch complete.
      break;
    case FileCount::none:
      if (!parsed.files.empty()) throw UsageError(substitute(tr("%s reads no file"), {parsed.command}));
      break;
    case FileCount::one:
    case FileCount::many:
      if (parsed.files.empty()) throw UsageError(tr("no file given"));
      if (command.files == FileCount::one && parsed.files.size() > 1) {
        throw UsageError(tr("exactly one file expected"));
      }
      break;
  }
  // Comes after the count of files, so a check such as validateImage never meets an empty list.
  command.validate(parsed);
  return parsed;
}

// The lines every command's help ends with: the names of the command and its
// options in the other language (the English help is written with the English
// names and gives the German ones; a translated help is written with the German
// names and gives the English ones), and the language option, which main takes
// for every command.
std::string namesAndLanguageHelp(const BatchCommand& command, bool englishHelp) {
  // Picks the name in the language the help is not written in. With its arguments swapped, as
  // after the equals sign below, it gives the other one.
  const auto other = [englishHelp](std::string_view german, std::string_view english) {
    return std::string(englishHelp ? german : english);
  };
  std::string names;
  if (!command.englishName.empty()) names = "lumaret " + other(command.name, command.englishName);
  for (const std::string_view option : command.options) {
    const BatchOption* known = findOption(option);
    // Options with the same name in both languages have nothing to explain. For "report" in
    // English the result is "lumaret bericht, --roh = --raw, --breit = --wide", without --c1 and
    // --clock.
    if (!known || known->englishName.empty()) continue;
    names += (names.empty() ? "" : ", ") + other(option, known->englishName) + " = " +
             other(known->englishName, option);
  }
  // Wrapped before the 80th column, the continuation indented.
  std::string wrapped;
  std::size_t lineStart = 0;
  for (std::size_t at = 0; at < names.size();) {
    std::size_t next = names.find(", ", at);
    // A piece includes the comma and blank that end it, so the pieces joined again give the same
    // text and only the breaks are added.
    next = next == std::string::npos ? names.size() : next + 2;
    // Breaks before a piece that would end more than 60 characters after the line's start. For
    // "mask" the pieces end at 15, 40 and 71, so the second line starts with --brennweite at 40.
    // The first line also carries the words before the names, 16 characters in English, and ends
    // at 76 at most. A piece longer than that stands alone on its line, since at > lineStart
    // prevents an empty one.
    if (next - lineStart > 60 && at > lineStart) {
      wrapped += "\n    ";
      lineStart = at;
    }
    wrapped += names.substr(at, next - at);
    at = next;
  }
  std::string text = "\n";
  // Nothing is left to name for "import" and "export", which have one name and list no options
  // here.
  if (!names.empty()) {
    text += substitute(englishHelp ? tr("  German names: %s\n") : tr("  English names: %s\n"), {wrapped});
  }
  return text + tr("  --language L  en or de: the language of the output, the help and the errors\n");
}

}  // namespace

// True for a command's German or English name, compared exactly, so capitals do not match.
bool isBatchCommand(std::string_view argument) { return findCommand(argument) != nullptr; }

std::string batchCommandsUsage() {
  std::string text = "\n" + std::string(tr("Without a screen (each with --help):\n"));
  // Translated at each call, so the language has to be chosen before this text is asked for.
  for (const BatchCommand& command : batchCommands()) text += "  lumaret " + std::string(tr(command.overview)) + "\n";
  return text;
}

int runBatchCommand(const std::vector<std::string>& arguments, std::ostream& out,
                    std::ostream& err) {
  // An empty list is treated like an unknown command, so front() is not called on it.
  const BatchCommand* command = arguments.empty() ? nullptr : findCommand(arguments.front());
  if (!command) {
    err << tr("lumaret: no command without a screen") << '\n';
    return exitUsage;
  }
  const std::string& name = arguments.front();
  BatchArguments parsed;
  try {
    // All complaints about the command line end here, before a file is read or the output stream
    // is touched.
    parsed = parseArguments(*command, arguments);
  } catch (const UsageError& usage) {
    err << "lumaret " << name << ": " << usage.what() << " ("
        << substitute(tr("see lumaret %s --help"), {name}) << ")\n";
    return exitUsage;
  }
  // Text for a reader follows the locale's character set (messages on `err`
  // do already, see main); CSV, JSON, the printer's raw bytes and a document
  // on standard output stay as they are.
  std::optional<LocaleEncodedStream> encoded;
  // The table's name is always the German one, so this holds for "profile" as well. "import" and
  // "export" leave the other fields at their defaults, so their output counts as text for a
  // reader.
  const bool machineFormat = command->name == "profil" || parsed.raw || parsed.format != OverviewFormat::text ||
                             parsed.output == "-";
  // Help is always for a reader, even when the same line asks for JSON. The conversion then stays
  // on the stream until this function returns.
  if (parsed.help || !machineFormat) encoded.emplace(out);
  int status = exitDone;
  if (parsed.help) {
    const char* help = tr(command->help);
    // Compares the texts, not the pointers. If tr gave back the English key, the help is in
    // English and its last lines explain the German names.
    out << help << namesAndLanguageHelp(*command, std::string_view(help) == command->help);
  } else {
    // Names are found as the load finds them: any case, ".dat" optional.
    parsed.fileTimes.resize(parsed.files.size());
    for (std::size_t i = 0; i < parsed.files.size(); ++i) {
      // Also fills in the time of a file found as given. The sort by date uses it, which spares
      // asking the file system twice.
      parsed.files[i] = resolveTestFile(parsed.files[i], parsed.fileTimes[i]);
    }
    try {
      // A fault from one of the threads arrives here too, as eachFileOnThreads raises it again on
      // the calling thread.
      status = command->run(parsed, out, err);
    } catch (const std::bad_alloc&) {
      // More than the machine (or its limit, ulimit -v) gives: said, not an abort.
      out.flush();
      err << "lumaret " << name << ": " << tr("out of memory") << '\n';
      // Leaves without the check of the stream below; the status is the same in either case.
      return exitFileFailed;
    }
  }
  // Output that did not arrive (a full disk, a closed pipe) is a failure.
  out.flush();
  // A stream that has failed once stays failed, so this one test covers all earlier writes. It
  // replaces whatever status the command returned.
  if (!out) {
    err << "lumaret " << name << ": " << tr("standard output cannot be written") << '\n';
    return exitFileFailed;
  }
  return status;
}

}  // namespace lumaret
