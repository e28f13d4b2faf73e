/*
 * Carries measures between Lumaret tests and the files of other Foucault programs, in both
 * directions, for the command line. Both commands share one frame that parses the arguments, turns
 * a usage error into its exit status and then runs the work. An import reads the files into
 * memory, settles the target directory and hands everything to importPeerFiles in one call. An
 * export loads the tests, converts them to mirror and measure structures and writes the resulting
 * texts through temporary files. A file that fails is reported to err and the others go on, while
 * the exit status remembers the failure.
 */
#include "batch/Exchange.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "console/NumberFormat.h"
#include "batch/BatchTest.h"
#include "evaluation/Evaluation.h"
#include "exchange/PeerFiles.h"
#include "readings/PeerImport.h"
#include "readings/SingleReadingsFile.h"
#include "readings/TestDataFile.h"
#include "shell/ArgumentReader.h"
#include "shell/Options.h"

namespace lumaret {

const char* const importHelp = trLater(
    "Usage: lumaret import FILE... [-o DIR] [--format mir|foucault2|tex] [--replace]\n"
    "\n"
    "Reads the tests other Foucault programs keep (.mir, .foucault2, and the mirror\n"
    "and readings files of tex, given together in either order) and writes each\n"
    "measure as a Lumaret test: NAME-NN.dat, and NAME-NN.ein where a zone has more\n"
    "than one reading. Readings of a moving source are doubled as the data entry\n"
    "doubles them, c1 is balanced anew, the file's time is the measure's date and\n"
    "the remark holds the work before the measure, its comment and its aspect.\n"
    "A summary names every measure, and every measure not imported with the reason.\n"
    "A file that cannot be read is named with the line at fault; nothing is written\n"
    "from it.\n"
    "\n"
    "  -o DIR       the directory of the new tests (default: the data directory\n"
    "               that pfad.txt in the current directory names)\n"
    "  --format F   read every file as this format instead of finding it from the\n"
    "               content\n"
    "  --replace    replace tests of the same name (else they are kept, and the\n"
    "               measure is not imported)\n");

const char* const exportHelp = trLater(
    "Usage: lumaret export FILE.dat... --format foucault2|tex [-o DIR] [--replace]\n"
    "\n"
    "Writes Lumaret tests as other Foucault programs' files:\n"
    "  foucault2  the tests of one mirror (the same geometry) as one NAME.foucault2\n"
    "             with a measure per test, oldest first, the file times as dates;\n"
    "             tests of different mirrors give a file each\n"
    "  tex        NAME-mirror.txt and NAME-readings.txt per test, with every single\n"
    "             reading where the test keeps them (NAME.ein)\n"
    "\n"
    "  -o DIR     the directory of the files (default: the current directory)\n"
    "  --replace  replace files of the same name (else the test is not exported)\n");

namespace {

// A failed file does not end a run: status moves from 0 to 1 and stays there, while 2 is kept for
// arguments that could not be parsed.
constexpr int exitDone = 0;
constexpr int exitFileFailed = 1;
constexpr int exitUsage = 2;


// A file the readers take: a regular file (a FIFO or a device is never opened,
// so it cannot hang the import) of at most maxPeerFileBytes.
std::string peerFileText(const std::string& file) {
  // The error_code overloads keep filesystem failures from throwing their own exception type, so
  // the callers need to catch only BatchFileError. The status is taken through symbolic links,
  // which means a link to a regular file is accepted.
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (error || !std::filesystem::exists(status)) {
    throw BatchFileError(errorMessageInLocale(static_cast<int>(ErrorNumber::fileNotFound)));
  }
  if (std::filesystem::is_directory(status)) throw BatchFileError(tr("a directory, not a file"));
  if (!std::filesystem::is_regular_file(status)) throw BatchFileError(tr("not a regular file"));
  // On failure file_size returns the largest value of its type and sets error, so either half of
  // the condition ends in the throw. The call has to stand first, because error is only meaningful
  // after it.
  if (std::filesystem::file_size(file, error) > maxPeerFileBytes || error) {
    throw BatchFileError(tr("larger than 1 MiB, no file of a Foucault program"));
  }
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !in.is_open()) throw BatchFileError(tr("cannot be read"));
  // The size is tested again on what was really read, since the file may have grown after
  // file_size looked at it.
  if (text.size() > maxPeerFileBytes) throw BatchFileError(tr("larger than 1 MiB, no file of a Foucault program"));
  return text;
}

// The directory pfad.txt in the current directory names, as a path of this
// system; empty, with `why`, when there is none that the import can use.
std::string dataDirectoryFromPathFile(std::string& why) {
  std::string text;
  try {
    // Reading through peerFileText gives pfad.txt the same limits as an imported file. Whatever
    // the cause of the failure, the user gets the one hint to use -o.
    text = peerFileText("pfad.txt");
  } catch (const BatchFileError&) {
    why = tr("no pfad.txt in the current directory: name the directory with -o");
    return "";
  }
  // Only the first line counts. Without a line end find_first_of gives npos and substr takes the
  // whole text.
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  // For "/data/x" in quotes the closing quote is at index 8, so 7 characters from index 1 are
  // kept. Without a closing quote the count becomes huge and substr takes the rest of the line.
  if (line.size() >= 2 && line.front() == '"') line = line.substr(1, line.find('"', 1) - 1);
  line = utf8FromCp437(cp437FromEitherEncoding(line));
  // A relative DOS path such as daten\tests becomes daten/tests.
  std::replace(line.begin(), line.end(), '\\', '/');
  // A colon as second character marks a path with a drive letter, as in C:/daten, which is refused
  // like an empty line.
  if (line.empty() || (line.size() >= 2 && line[1] == ':')) {
    why = tr("pfad.txt names no directory the import can use: name it with -o");
    return "";
  }
  return line;
}

// What import and export were given: the same options, --format naming the
// formats each takes.
struct ExchangeArguments {
  std::vector<std::string> files;
  std::string directory;  // -o
  std::optional<PeerFormat> format;
  bool replace = false;
  bool help = false;
};

// `exportFormats`: export's --format, which is needed and cannot be mir.
ExchangeArguments exchangeArguments(const std::vector<std::string>& arguments, bool exportFormats) {
  ExchangeArguments parsed;
  // The lambda is called for options and fills parsed by reference; the file names and the help
  // flag come back in words and are moved over afterwards.
  CommandWords words = readCommandWords(arguments, [&](ArgumentReader& reader, const std::string& option) {
    if (option == "-o") {
      parsed.directory = reader.value(option);
      // An explicitly empty value is refused here, because an empty directory later stands for
      // "not given" and would silently select the default.
      if (parsed.directory.empty()) throw UsageError(tr("-o needs a directory"));
    } else if (option == "--format") {
      const std::string name = reader.value(option);
      parsed.format = peerFormatNamed(name);
      // For export, mir is turned into "no format", so that it ends in the same message as an
      // unknown name.
      if (exportFormats && parsed.format == PeerFormat::mir) parsed.format.reset();
      if (!parsed.format) {
        // The quoted name is cut to 40 bytes to keep the message short whatever was typed.
        throw UsageError(substitute(exportFormats ? tr("--format is foucault2 or tex, not \"%s\"")
                                                  : tr("--format is mir, foucault2 or tex, not \"%s\""),
                                    {name.substr(0, 40)}));
      }
    } else if (option == "--replace") {
      reader.noValue(option);
      parsed.replace = true;
    } else {
      throw UsageError(substitute(tr("unknown option %s"), {option.substr(0, 40)}));
    }
  });
  parsed.help = words.help;
  parsed.files = std::move(words.files);
  // With --help the checks below are skipped, so that asking for help needs neither a file nor a
  // format.
  if (parsed.help) return parsed;
  if (parsed.files.empty()) throw UsageError(tr("no file given"));
  if (exportFormats && !parsed.format) throw UsageError(tr("--format is missing"));
  return parsed;
}

// The files are read before the directory is looked at, so their problems are reported even if the
// directory then turns out to be unusable. All readable files go into a single importPeerFiles
// call, since the mirror and readings files of tex belong together and may come in either order.
int runImport(const ExchangeArguments& arguments, std::ostream& out, std::ostream& err) {
  int status = exitDone;
  std::vector<PeerUpload> uploads;
  for (const std::string& file : arguments.files) {
    try {
      uploads.push_back({file, peerFileText(file)});
    } catch (const BatchFileError& error) {
      err << "lumaret: " << file << ": " << error.what() << '\n';
      status = exitFileFailed;
    }
  }
  // The parser guarantees at least one file, so no uploads means that each of them failed and
  // status is already 1.
  if (uploads.empty()) return status;
  std::string directory = arguments.directory;
  if (directory.empty()) {
    std::string why;
    directory = dataDirectoryFromPathFile(why);
    if (directory.empty()) {
      err << "lumaret import: " << why << '\n';
      return exitFileFailed;
    }
  }
  std::error_code error;
  // The directory must exist beforehand; import does not create it. An error while looking counts
  // as "no such directory" too.
  if (!std::filesystem::is_directory(directory, error)) {
    err << "lumaret import: " << directory << ": " << tr("no such directory") << '\n';
    return exitFileFailed;
  }
  BatchConsole console;
  PeerImportOptions options;
  options.format = arguments.format;
  options.replace = arguments.replace;
  const PeerImportResult result = importPeerFiles(console.console(), directory, uploads, options);
  for (const std::string& problem : result.problems) err << "lumaret: " << problem << '\n';
  out << result.summary;
  // Either source of failure is enough for exit status 1: a problem found by the importer, or a
  // file that could not be read above.
  return result.failed ? exitFileFailed : status;
}

// A test as the other programs hold it: the readings as read at the tester
// (a moving source's halved), every single reading where the test keeps them.
struct ExportedTest {
  std::string file;
  std::string stem;
  PeerMirror mirror;
  PeerMeasure measure;
};

// Fills the peer structures from a loaded record. The record's zone arrays are read from index 1
// to zoneCount, with zoneEdge[0] as the inner edge of the first zone; outerEdges therefore holds
// zone 1 at index 0.
ExportedTest exportedTest(const std::string& file, const TestRecord& record) {
  ExportedTest test;
  test.file = file;
  test.stem = std::filesystem::path(file).stem().string();
  PeerMirror& mirror = test.mirror;
  mirror.name = test.stem;
  mirror.aperture = record.aperture;
  mirror.radiusOfCurvature = record.radiusOfCurvature;
  mirror.innerEdge = record.zoneEdge[0];
  for (int zone = 1; zone <= record.zoneCount; ++zone) mirror.outerEdges.push_back(record.zoneEdge[static_cast<std::size_t>(zone)]);
  mirror.movingSource = record.lightSource == lightSourceMoving;
  // The record's means of a moving source are doubled values, so they are halved on the way out: a
  // stored 8.4 is exported as 4.2. The factor applies to the means only; single readings are taken
  // as typed, times their unit factor.
  const double asRead = mirror.movingSource ? 0.5 : 1.0;
  PeerMeasure& measure = test.measure;
  measure.comment = utf8FromCp437(record.remark);
  const SingleReadings& single = record.singleReadings;
  if (!single.empty()) {
    measure.diameterCount = single.diameterCount;
    measure.measurementsPerZone = single.measurementsPerZone;
    // Each set becomes one pass with a reading per zone. Sets count from 0 and zones from 1. The
    // number of passes goes with diameterCount and measurementsPerZone, taken from the same object
    // above.
    for (int set = 0; set < single.setCount(); ++set) {
      std::vector<double> pass;
      for (int zone = 1; zone <= single.zoneCount; ++zone) pass.push_back(single.typedReading(set, zone) * single.unitFactor);
      measure.passes.push_back(std::move(pass));
    }
  } else {
    // Without single readings the means form the only pass.
    std::vector<double> pass;
    for (int zone = 1; zone <= record.zoneCount; ++zone) pass.push_back(record.meanReading[static_cast<std::size_t>(zone)] * asRead);
    measure.passes.push_back(std::move(pass));
  }
  std::error_code error;
  // The file time serves as the date of the measure, converted from the file clock to system time
  // and floored to whole seconds since the epoch. If it cannot be read, when stays empty and the
  // export goes on.
  const auto written = std::filesystem::last_write_time(file, error);
  if (!error) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
    measure.when = seconds.time_since_epoch().count();
  }
  return test;
}

// The mean readings of one pass: a foucault2 measure holds one reading a zone.
PeerMeasure onePass(const ExportedTest& test, const TestRecord& record) {
  // Starts from a copy so that comment and date survive, then replaces the passes by the record's
  // means. Both counts are set to 1 to agree with the single pass; the copied values could still
  // describe several sets.
  PeerMeasure measure = test.measure;
  const double asRead = test.mirror.movingSource ? 0.5 : 1.0;
  measure.passes.assign(1, {});
  for (int zone = 1; zone <= record.zoneCount; ++zone) {
    measure.passes.front().push_back(record.meanReading[static_cast<std::size_t>(zone)] * asRead);
  }
  measure.diameterCount = 1;
  measure.measurementsPerZone = 1;
  return measure;
}

// Compares the numbers exactly, without a tolerance, so the smallest difference in one zone edge
// puts two tests into separate files. The name is left out, because it comes from the file and
// differs between tests of one mirror.
bool sameMirror(const PeerMirror& a, const PeerMirror& b) {
  return a.aperture == b.aperture && a.radiusOfCurvature == b.radiusOfCurvature && a.innerEdge == b.innerEdge &&
         a.outerEdges == b.outerEdges && a.movingSource == b.movingSource;
}

// Writes `text` to `path` through a temporary file beside it and a rename, so
// that a reader never sees half a file. An existing file is kept unless
// `replace`, and then only a regular file is replaced.
void writeTextFile(const std::filesystem::path& path, const std::string& text, bool replace) {
  std::error_code error;
  // symlink_status looks at the link itself. A symbolic link, even a dangling one, thus counts as
  // existing and not regular, and is refused rather than replaced.
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (std::filesystem::exists(status)) {
    if (!replace) throw BatchFileError(substitute(tr("%s exists (--replace replaces it)"), {path.string()}));
    if (!std::filesystem::is_regular_file(status)) {
      throw BatchFileError(substitute(tr("%s is not a regular file and is not replaced"), {path.string()}));
    }
  }
  std::filesystem::path temporary = path;
  // For out/a.foucault2 the temporary file is out/.a.foucault2.tmp. Being in the same directory,
  // it can be renamed onto the target without crossing file systems.
  temporary.replace_filename("." + path.filename().string() + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing before the test flushes the buffer, so that a full disk shows in the stream's state.
    // A failed open is caught by the same test.
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, error);
      throw BatchFileError(substitute(tr("%s not written"), {path.string()}));
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    // This overwrites error, which is harmless because the message no longer uses it.
    std::filesystem::remove(temporary, error);
    throw BatchFileError(substitute(tr("%s not written"), {path.string()}));
  }
}

// The name shared by the tests of a mirror: their common start without a
// trailing number, or the first test's name.
std::string commonStem(const std::vector<const ExportedTest*>& tests) {
  // The list must not be empty. From spiegel-01 and spiegel-02 the common start is spiegel-0, and
  // dropping digits, hyphens and underscores from its end leaves spiegel. A single test keeps its
  // full name, number included. Names without a common start, or with only digits in common, such
  // as 1 and 2, fall back to the first test's name.
  std::string stem = tests.front()->stem;
  if (tests.size() == 1) return stem;
  for (const ExportedTest* test : tests) {
    std::size_t same = 0;
    while (same < stem.size() && same < test->stem.size() && stem[same] == test->stem[same]) ++same;
    stem.resize(same);
  }
  while (!stem.empty() && (std::isdigit(static_cast<unsigned char>(stem.back())) || stem.back() == '-' || stem.back() == '_')) {
    stem.pop_back();
  }
  return stem.empty() ? tests.front()->stem : stem;
}

// Needs a directory and a format already settled: the caller fills in the directory and the parser
// insists on the format. Loading comes first, then writing, so a test that cannot be loaded is
// merely absent from the groups.
int runExport(const ExchangeArguments& arguments, std::ostream& out, std::ostream& err) {
  int status = exitDone;
  std::error_code error;
  if (!std::filesystem::is_directory(arguments.directory, error)) {
    err << "lumaret export: " << arguments.directory << ": " << tr("no such directory") << '\n';
    return exitFileFailed;
  }
  BatchConsole console;
  std::vector<ExportedTest> tests;
  std::vector<TestRecord> records;
  for (const std::string& file : arguments.files) {
    try {
      BatchTest test(console, file, std::nullopt);
      noteSingleReadings(test, file, err);
      // tests and records must stay parallel, as the grouping below uses one index for both. A
      // BatchFileError thrown while loading or converting is caught before either vector has
      // grown.
      tests.push_back(exportedTest(file, test.record()));
      records.push_back(test.record());
    } catch (const BatchFileError& failure) {
      err << "lumaret: " << file << ": " << failure.what() << '\n';
      status = exitFileFailed;
    }
  }
  const std::filesystem::path directory(arguments.directory);
  // Writes one file and turns a failure into a message and exit status 1, so that the files after
  // it are still tried. A success is reported with the tests it came from.
  const auto wrote = [&](const std::filesystem::path& path, const std::string& text, const std::string& from) {
    try {
      writeTextFile(path, text, arguments.replace);
      out << from << " -> " << path.string() << '\n';
    } catch (const BatchFileError& failure) {
      err << "lumaret export: " << failure.what() << '\n';
      status = exitFileFailed;
    }
  };
  if (*arguments.format == PeerFormat::tex) {
    for (const ExportedTest& test : tests) {
      // The two files are written independently: if one exists and is kept, the other may still be
      // written.
      wrote(directory / (test.stem + "-mirror.txt"), texMirrorText(test.mirror, test.measure), test.file);
      wrote(directory / (test.stem + "-readings.txt"), texReadingsText(test.mirror, test.measure), test.file);
    }
    return status;
  }
  // foucault2: one file per mirror, its tests oldest first.
  std::vector<bool> taken(tests.size(), false);
  // Each test not yet taken opens a group and collects the later ones with the same mirror. With
  // mirrors A, B, A the groups are tests 0 and 2, then test 1.
  for (std::size_t first = 0; first < tests.size(); ++first) {
    if (taken[first]) continue;
    std::vector<std::size_t> group;
    for (std::size_t other = first; other < tests.size(); ++other) {
      if (!taken[other] && sameMirror(tests[first].mirror, tests[other].mirror)) {
        taken[other] = true;
        group.push_back(other);
      }
    }
    // A test without a file time counts as 0, the epoch. The stable sort keeps tests with equal
    // times in the order of the command line.
    std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
      return tests[a].measure.when.value_or(0) < tests[b].measure.when.value_or(0);
    });
    std::vector<PeerMeasure> measures;
    std::vector<const ExportedTest*> members;
    std::string from;
    for (const std::size_t index : group) {
      measures.push_back(onePass(tests[index], records[index]));
      // Pointers into tests remain valid here because the vector no longer grows.
      members.push_back(&tests[index]);
      from += (from.empty() ? "" : ", ") + tests[index].file;
    }
    // The geometry is equal throughout the group, so any member could supply it; only the name has
    // to be worked out anew. The group is never empty, as it holds at least its first test.
    PeerMirror mirror = tests[group.front()].mirror;
    mirror.name = commonStem(members);
    wrote(directory / (mirror.name + ".foucault2"), foucault2Text(mirror, measures), from);
  }
  return status;
}

// Parses, then runs. Only the parsing stands inside the try, so a UsageError thrown by run would
// pass through to the caller.
template <typename Arguments, typename Parse, typename Run>
int runCommand(const char* name, const std::vector<std::string>& arguments, std::ostream& err, Parse parse,
               Run run) {
  Arguments parsed;
  try {
    parsed = parse(arguments);
  } catch (const UsageError& usage) {
    err << "lumaret " << name << ": " << usage.what() << " (" << substitute(tr("see lumaret %s --help"), {name})
        << ")\n";
    return exitUsage;
  }
  // --help is answered from the command table before this.
  if (parsed.help) return exitDone;
  return run(parsed);
}

}  // namespace

int runImportCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  return runCommand<ExchangeArguments>(
      "import", arguments, err, [](const std::vector<std::string>& given) { return exchangeArguments(given, false); },
      [&](const ExchangeArguments& parsed) { return runImport(parsed, out, err); });
}

int runExportCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  return runCommand<ExchangeArguments>(
      "export", arguments, err, [](const std::vector<std::string>& given) { return exchangeArguments(given, true); },
      [&](const ExchangeArguments& parsed) {
        // The arguments arrive as const, so the resolved file names and the default directory go
        // into a copy. Resolving happens only after parsing has succeeded and help was not asked
        // for.
        ExchangeArguments resolved = parsed;
        for (std::string& file : resolved.files) file = resolveTestFile(file);
        // The files go into the current directory unless -o names another.
        if (resolved.directory.empty()) resolved.directory = ".";
        return runExport(resolved, out, err);
      });
}

}  // namespace lumaret
