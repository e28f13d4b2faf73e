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

constexpr int exitDone = 0;
constexpr int exitFileFailed = 1;
constexpr int exitUsage = 2;

// The remark holds what the line entry holds.
constexpr std::size_t maxRemarkBytes = 255;
constexpr std::size_t maxNameStem = 32;
constexpr int probeChannel = 3;

// A file the readers take: a regular file (a FIFO or a device is never opened,
// so it cannot hang the import) of at most maxPeerFileBytes.
std::string peerFileText(const std::string& file) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(file, error);
  if (error || !std::filesystem::exists(status)) {
    throw BatchFileError(errorMessageInLocale(static_cast<int>(ErrorNumber::fileNotFound)));
  }
  if (std::filesystem::is_directory(status)) throw BatchFileError(tr("a directory, not a file"));
  if (!std::filesystem::is_regular_file(status)) throw BatchFileError(tr("not a regular file"));
  if (std::filesystem::file_size(file, error) > maxPeerFileBytes || error) {
    throw BatchFileError(tr("larger than 1 MiB, no file of a Foucault program"));
  }
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !in.is_open()) throw BatchFileError(tr("cannot be read"));
  if (text.size() > maxPeerFileBytes) throw BatchFileError(tr("larger than 1 MiB, no file of a Foucault program"));
  return text;
}

// The Latin letters code page 437 lacks, by their letter without the mark:
// U+00C0 to U+00FF and U+0100 to U+017F ('?' where a text of its own follows).
constexpr std::string_view latin1Letters = "AAAAAA?CEEEEIIIIDNOOOOOxOUUUUY??aaaaaa?ceeeeiiiidnooooo/ouuuuy?y";
constexpr std::string_view latinExtendedA =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKkkLlLlLlLlLlNnNnNnnNnOoOoOo??RrRrRrSsSsSsSsTtTtTt"
    "UuUuUuUuUuUuWwYyYZzZzZzs";

std::string transliterated(char32_t c) {
  switch (c) {
    case 0xC6: return "AE";
    case 0xE6: return "ae";
    case 0xDE: return "Th";
    case 0xFE: return "th";
    case 0xDF: return "ss";
    case 0x132: return "IJ";
    case 0x133: return "ij";
    case 0x152: return "OE";
    case 0x153: return "oe";
    case 0x2018: case 0x2019: case 0x201A: case 0xB4: case 0x60: return "'";
    case 0x201C: case 0x201D: case 0x201E: return "\"";
    case 0x2013: case 0x2014: case 0x2212: return "-";
    case 0x2026: return "...";
    case 0xA0: case 0x2009: case 0x202F: return " ";
    case 0x20AC: return "EUR";
    default: break;
  }
  if (c >= 0xC0 && c <= 0xFF && latin1Letters[c - 0xC0] != '?') return std::string(1, latin1Letters[c - 0xC0]);
  if (c >= 0x100 && c <= 0x17F && latinExtendedA[c - 0x100] != '?') {
    return std::string(1, latinExtendedA[c - 0x100]);
  }
  return "?";
}

// UTF-8 text (valid, as the readers give it) in code page 437: accents kept where
// the code page has them, other letters by their plain letter.
std::string cp437Remark(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length && i + k < utf8.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += static_cast<std::size_t>(length);
    if (c < 0x80 && c >= 0x20 && c != 0x7F) {
      out += static_cast<char>(c);
    } else if (const std::optional<std::uint8_t> byte = c >= 0x80 ? cp437FromCodePoint(c) : std::nullopt) {
      out += static_cast<char>(*byte);
    } else {
      out += c < 0x80 ? std::string(" ") : transliterated(c);
    }
  }
  if (out.size() > maxRemarkBytes) out.resize(maxRemarkBytes);
  return out;
}

// What the tests made of a mirror are called: its name in letters and digits.
std::string nameStem(const std::string& mirrorName, const std::string& file) {
  const auto stemOf = [](const std::string& text) {
    const std::string plain = cp437Remark(text);
    std::string stem;
    for (const char c : plain) {
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
      if (letter) {
        stem += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      } else if (!stem.empty() && stem.back() != '-') {
        stem += '-';
      }
      if (stem.size() >= maxNameStem) break;
    }
    while (!stem.empty() && stem.back() == '-') stem.pop_back();
    return stem;
  };
  std::string stem = stemOf(mirrorName);
  if (stem.empty()) stem = stemOf(std::filesystem::path(file).stem().string());
  return stem.empty() ? "IMPORT" : stem;
}

std::string dateText(std::optional<std::int64_t> when) {
  if (!when) return "-";
  const std::time_t time = static_cast<std::time_t>(*when);
  const std::tm* local = std::localtime(&time);
  if (!local) return "-";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local);
  return text;
}

std::string figureText(const Evaluation& evaluation) {
  if (!evaluation.wavefrontErrorMeasurable || !std::isfinite(evaluation.wavefrontFigure)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "1/%.2f", std::fabs(evaluation.wavefrontFigure));
  return text;
}

std::string remarkOf(const PeerMeasure& measure) {
  std::string remark;
  for (const std::string* part : {&measure.workBefore, &measure.comment, &measure.aspect}) {
    if (part->empty()) continue;
    if (!remark.empty()) remark += " / ";
    remark += *part;
  }
  return cp437Remark(remark);
}

// A measure as the data entry would have taken it: the mirror's geometry, f as
// half of R, every reading in mm (doubled for a moving source), the means as the
// entry averages them; evaluated into `evaluation` with c1 balanced, which the
// test then keeps. Throws ConsoleError when the evaluation fails or its
// balancing does not converge.
TestRecord testOf(const PeerMirror& mirror, const PeerMeasure& measure, Evaluation& evaluation) {
  TestRecord test;
  test.startReset();
  test.remark = remarkOf(measure);
  test.lightSource = mirror.movingSource ? lightSourceMoving : lightSourceFixed;
  test.aperture = mirror.aperture;
  test.radiusOfCurvature = mirror.radiusOfCurvature;
  test.focalLength = mirror.radiusOfCurvature / 2;
  test.zoneCount = mirror.zoneCount();
  test.zoneEdge[0] = mirror.innerEdge;
  for (int zone = 1; zone <= test.zoneCount; ++zone) {
    test.zoneEdge[static_cast<std::size_t>(zone)] = mirror.outerEdges[static_cast<std::size_t>(zone - 1)];
    test.zoneMeanRadius[static_cast<std::size_t>(zone)] =
        (test.zoneEdge[static_cast<std::size_t>(zone)] + test.zoneEdge[static_cast<std::size_t>(zone - 1)]) / 2;
  }
  SingleReadings readings;
  readings.unitChoice = 1;
  readings.unitFactor = 1;
  readings.doubled = mirror.movingSource;
  readings.diameterCount = measure.diameterCount;
  readings.measurementsPerZone = measure.measurementsPerZone;
  readings.zoneCount = test.zoneCount;
  for (const std::vector<double>& pass : measure.passes) {
    readings.typed.insert(readings.typed.end(), pass.begin(), pass.begin() + test.zoneCount);
  }
  for (int zone = 1; zone <= test.zoneCount; ++zone) {
    test.meanReading[static_cast<std::size_t>(zone)] = readings.zoneMean(zone);
  }
  // The single readings file is written only where a zone has more than one.
  if (readings.setCount() > 1) test.singleReadings = std::move(readings);
  // Evaluated from the inputs as the data file holds them, so that the results
  // written are those a load of the file gives.
  const auto asStored = [](double& value) { parseDecimal(freeFormat(value), value); };
  for (double* value : {&test.aperture, &test.radiusOfCurvature, &test.focalLength}) asStored(*value);
  asStored(test.zoneEdge[0]);
  for (int zone = 1; zone <= test.zoneCount; ++zone) {
    for (ZoneArray* values : {&test.zoneEdge, &test.zoneMeanRadius, &test.meanReading}) {
      asStored((*values)[static_cast<std::size_t>(zone)]);
    }
  }
  test.dataValid = true;
  evaluation = evaluate(test);
  requireConverged(evaluation);
  test.c1 = C1Choice::keep(evaluation.c1);
  return test;
}

// The entry of `directory` named `name` in any case, as the console finds it.
std::filesystem::path entryNamed(const std::filesystem::path& directory, const std::string& name) {
  const std::filesystem::path exact = directory / name;
  std::error_code error;
  if (std::filesystem::exists(exact, error)) return exact;
  const auto lower = [](std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
  };
  for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
    if (lower(entry.path().filename().string()) == lower(name)) return entry.path();
  }
  return {};
}

void setFileTime(const std::filesystem::path& path, std::int64_t when) {
  if (path.empty()) return;
  std::error_code error;
  const auto time = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(when)));
  std::filesystem::last_write_time(path, time, error);
}

// The directory pfad.txt in the current directory names, as a path of this
// system; empty, with `why`, when there is none that the import can use.
std::string dataDirectoryFromPathFile(std::string& why) {
  std::string text;
  try {
    text = peerFileText("pfad.txt");
  } catch (const BatchFileError&) {
    why = tr("no pfad.txt in the current directory: name the directory with -o");
    return "";
  }
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  if (line.size() >= 2 && line.front() == '"') line = line.substr(1, line.find('"', 1) - 1);
  line = utf8FromCp437(cp437FromEitherEncoding(line));
  std::replace(line.begin(), line.end(), '\\', '/');
  if (line.empty() || (line.size() >= 2 && line[1] == ':')) {
    why = tr("pfad.txt names no directory the import can use: name it with -o");
    return "";
  }
  return line;
}

struct ImportArguments {
  std::vector<std::string> files;
  std::string directory;
  std::optional<PeerFormat> format;
  bool replace = false;
  bool help = false;
};

ImportArguments importArguments(const std::vector<std::string>& arguments) {
  ImportArguments parsed;
  ArgumentReader reader(arguments, 1, argumentWording);
  std::string option;
  while (reader.next(option)) {
    if (option == "--help" || option == "-h") {
      parsed.help = true;
    } else if (option == "--") {
      for (std::string& file : reader.rest()) parsed.files.push_back(std::move(file));
    } else if (!option.starts_with("-") || option == "-") {
      parsed.files.push_back(option);
    } else if (option == "-o") {
      parsed.directory = reader.value(option);
      if (parsed.directory.empty()) throw UsageError(tr("-o needs a directory"));
    } else if (option == "--format") {
      const std::string name = reader.value(option);
      parsed.format = peerFormatNamed(name);
      if (!parsed.format) throw UsageError(substitute(tr("--format is mir, foucault2 or tex, not \"%s\""), {name.substr(0, 40)}));
    } else if (option == "--replace") {
      reader.noValue(option);
      parsed.replace = true;
    } else {
      throw UsageError(substitute(tr("unknown option %s"), {option.substr(0, 40)}));
    }
  }
  if (!parsed.help && parsed.files.empty()) throw UsageError(tr("no file given"));
  return parsed;
}

// One file, or a tex pair, with what its content is.
struct PeerSource {
  std::string file;  // the name the summary shows
  std::string text;
  DetectedFormat format;
  std::string readingsFile;  // tex: the readings file taken with the mirror file
  std::string readingsText;
};

struct ImportedMeasure {
  const PeerMeasure* measure;
  std::optional<TestRecord> test;
  std::string name;    // NAME-NN, for the summary and the files
  std::string reason;  // not imported: why
  Evaluation evaluation;  // of `test`
};

class Importer {
 public:
  Importer(const ImportArguments& arguments, std::ostream& out, std::ostream& err)
      : arguments_(arguments), out_(out), err_(err) {}

  int run() {
    std::vector<PeerSource> sources = readSources();
    if (!sources.empty() && !chooseDirectory()) return exitFileFailed;
    for (const PeerSource& source : sources) importSource(source);
    return status_;
  }

 private:
  void fail(const std::string& file, const std::string& message) {
    err_ << "lumaret: " << file << ": " << message << '\n';
    status_ = exitFileFailed;
  }

  std::vector<PeerSource> readSources() {
    std::vector<PeerSource> sources;
    std::vector<PeerSource> texReadings;
    for (const std::string& file : arguments_.files) {
      PeerSource source;
      source.file = file;
      try {
        source.text = peerFileText(file);
      } catch (const BatchFileError& error) {
        fail(file, error.what());
        continue;
      }
      const std::optional<DetectedFormat> found = detectPeerFormat(source.text);
      if (arguments_.format) {
        const bool readings = found && found->format == PeerFormat::tex && found->texReadings;
        source.format = DetectedFormat{*arguments_.format, *arguments_.format == PeerFormat::tex && readings};
      } else if (found) {
        source.format = *found;
      } else {
        fail(file, tr("no format Lumaret knows (mir, foucault2, tex): the content shows none of them"));
        continue;
      }
      if (source.format.format == PeerFormat::tex && source.format.texReadings) {
        texReadings.push_back(std::move(source));
      } else {
        sources.push_back(std::move(source));
      }
    }
    // A tex mirror file takes the readings file of its name (NAME-mirror.txt,
    // NAME-readings.txt), else the next one given; a single mirror file takes
    // every readings file.
    std::vector<std::size_t> mirrors;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      if (sources[i].format.format == PeerFormat::tex) mirrors.push_back(i);
    }
    if (mirrors.size() == 1 && texReadings.size() > 1) {
      const PeerSource mirror = sources[mirrors.front()];
      sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(mirrors.front()));
      for (PeerSource& readings : texReadings) {
        PeerSource pair = mirror;
        pair.readingsFile = readings.file;
        pair.readingsText = std::move(readings.text);
        sources.push_back(std::move(pair));
      }
      return sources;
    }
    std::vector<bool> paired(texReadings.size(), false);
    const auto take = [&](std::size_t mirror, std::size_t readings) {
      sources[mirror].readingsFile = texReadings[readings].file;
      sources[mirror].readingsText = std::move(texReadings[readings].text);
      paired[readings] = true;
    };
    for (const std::size_t mirror : mirrors) {
      for (std::size_t readings = 0; readings < texReadings.size(); ++readings) {
        if (!paired[readings] && pairName(texReadings[readings].file) == pairName(sources[mirror].file)) {
          take(mirror, readings);
          break;
        }
      }
    }
    for (const std::size_t mirror : mirrors) {
      if (!sources[mirror].readingsFile.empty()) continue;
      for (std::size_t readings = 0; readings < texReadings.size(); ++readings) {
        if (!paired[readings]) {
          take(mirror, readings);
          break;
        }
      }
    }
    for (std::size_t readings = 0; readings < texReadings.size(); ++readings) {
      if (!paired[readings]) fail(texReadings[readings].file, tr("a tex readings file needs its mirror file given with it"));
    }
    return sources;
  }

  // A tex file's name without the words that tell the pair's files apart.
  static std::string pairName(const std::string& file) {
    std::string name = std::filesystem::path(file).filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"readings", "reading", "mirror"}) {
      const std::size_t at = name.find(word);
      if (at != std::string::npos) name.erase(at, std::string_view(word).size());
    }
    return name;
  }

  bool chooseDirectory() {
    std::string directory = arguments_.directory;
    if (directory.empty()) {
      std::string why;
      directory = dataDirectoryFromPathFile(why);
      if (directory.empty()) {
        err_ << "lumaret import: " << why << '\n';
        return false;
      }
    }
    std::error_code error;
    if (!std::filesystem::is_directory(directory, error)) {
      err_ << "lumaret import: " << directory << ": " << tr("no such directory") << '\n';
      return false;
    }
    try {
      consolePrefix_ = cp437(directory);
    } catch (const std::invalid_argument&) {
      err_ << "lumaret import: " << directory << ": " << tr("a directory name with characters a test's name cannot hold")
           << '\n';
      return false;
    }
    directory_ = directory;
    return true;
  }

  void importSource(const PeerSource& source) {
    const std::string shown = source.readingsFile.empty() ? source.file : source.file + " + " + source.readingsFile;
    PeerArchive archive;
    try {
      switch (source.format.format) {
        case PeerFormat::mir: archive = readMirFile(source.text, maxZones); break;
        case PeerFormat::foucault2: archive = readFoucault2File(source.text, maxZones); break;
        case PeerFormat::tex:
          if (source.readingsFile.empty()) {
            fail(source.file, tr("a tex mirror file gives no measure without its readings file"));
            return;
          }
          archive = readTexFiles(source.text, source.readingsText, maxZones);
          break;
      }
    } catch (const PeerFileError& error) {
      // The line is that of the file the fault is in.
      const std::string file = error.inSecondFile() ? source.readingsFile : source.file;
      fail(error.line() > 0 ? file + ":" + std::to_string(error.line()) : file,
           std::string(error.what()) + " (" + tr("nothing imported from it") + ")");
      return;
    }

    // Everything is made first: a file whose measures cannot all be judged
    // writes nothing.
    const std::string stem = nameStem(archive.mirror.name, source.file);
    int widest = 0;
    for (const PeerMeasure& measure : archive.measures) widest = std::max(widest, measure.number);
    const int digits = std::max(2, static_cast<int>(std::to_string(widest).size()));
    std::vector<ImportedMeasure> measures;
    for (const PeerMeasure& measure : archive.measures) {
      ImportedMeasure made{&measure, std::nullopt, "", measure.notImported, {}};
      std::string number = std::to_string(measure.number);
      number.insert(0, static_cast<std::size_t>(digits) - std::min<std::size_t>(number.size(), digits), '0');
      made.name = stem + "-" + number;
      if (made.reason.empty()) {
        try {
          made.test = testOf(archive.mirror, measure, made.evaluation);
        } catch (const ConsoleError& error) {
          made.reason = substitute(tr("the evaluation failed: %s"), {consoleErrorText(error)});
        }
      }
      measures.push_back(std::move(made));
    }
    // The history in date order; measures without a date keep their place.
    std::stable_sort(measures.begin(), measures.end(), [](const ImportedMeasure& a, const ImportedMeasure& b) {
      return a.measure->when && b.measure->when && *a.measure->when < *b.measure->when;
    });
    for (ImportedMeasure& measure : measures) {
      if (measure.test) writeMeasure(measure);
    }
    summarise(shown, archive, measures);
  }

  void writeMeasure(ImportedMeasure& measure) {
    Console& console = console_.console();
    const std::string path = consolePrefix_ + "/" + measure.name + ".dat";
    bool existed = false;
    try {
      console.openRead(path, probeChannel);
      console.close(probeChannel);
      existed = true;
    } catch (const ConsoleError&) {
      console.discard(probeChannel);
    }
    if (existed && !arguments_.replace) {
      measure.reason = substitute(tr("%s.dat exists (--replace replaces it)"), {measure.name});
      measure.test.reset();
      status_ = exitFileFailed;
      return;
    }
    try {
      writeTestDataFile(console, path, *measure.test, measure.evaluation);
    } catch (const ConsoleError& error) {
      console.discard(2);
      console.discard(3);
      if (!existed) {
        std::error_code ignored;
        std::filesystem::remove(entryNamed(directory_, measure.name + ".dat"), ignored);
      }
      measure.reason = substitute(tr("not written: %s"), {consoleErrorText(error)});
      measure.test.reset();
      status_ = exitFileFailed;
      return;
    }
    if (measure.measure->when) {
      setFileTime(entryNamed(directory_, measure.name + ".dat"), *measure.measure->when);
      if (!measure.test->singleReadings.empty()) {
        setFileTime(entryNamed(directory_, measure.name + ".ein"), *measure.measure->when);
      }
    }
  }

  void summarise(const std::string& shown, const PeerArchive& archive, const std::vector<ImportedMeasure>& measures) {
    const PeerMirror& mirror = archive.mirror;
    out_ << shown << " (" << peerFormatName(archive.format) << "): "
         << substitute(tr("%s, D %s mm, R %s mm, %s zones, %s"),
                       {mirror.name.empty() ? std::string("-") : mirror.name, shortestDecimal(mirror.aperture),
                        shortestDecimal(mirror.radiusOfCurvature), std::to_string(mirror.zoneCount()),
                        mirror.movingSource ? tr("moving source") : tr("fixed source")})
         << '\n';
    int imported = 0;
    for (const ImportedMeasure& measure : measures) {
      std::ostringstream row;
      row << "  " << tr("measure") << ' ' << measure.measure->number << "  " << dateText(measure.measure->when) << "  ";
      if (measure.test) {
        ++imported;
        row << measure.name << ".dat";
        if (!measure.test->singleReadings.empty()) row << " + .ein";
        row << "  " << figureText(measure.evaluation);
        if (!measure.test->remark.empty()) row << "  " << utf8FromCp437(measure.test->remark);
      } else {
        row << tr("not imported") << ": " << measure.reason;
      }
      out_ << row.str() << '\n';
    }
    out_ << "  " << substitute(tr("%s of %s measures imported into %s"),
                               {std::to_string(imported), std::to_string(measures.size()), directory_})
         << '\n';
  }

  const ImportArguments& arguments_;
  std::ostream& out_;
  std::ostream& err_;
  BatchConsole console_;
  std::string directory_;
  std::string consolePrefix_;
  int status_ = exitDone;
};

struct ExportArguments {
  std::vector<std::string> files;
  std::string directory = ".";
  std::optional<PeerFormat> format;
  bool replace = false;
  bool help = false;
};

ExportArguments exportArguments(const std::vector<std::string>& arguments) {
  ExportArguments parsed;
  ArgumentReader reader(arguments, 1, argumentWording);
  std::string option;
  while (reader.next(option)) {
    if (option == "--help" || option == "-h") {
      parsed.help = true;
    } else if (option == "--") {
      for (std::string& file : reader.rest()) parsed.files.push_back(std::move(file));
    } else if (!option.starts_with("-") || option == "-") {
      parsed.files.push_back(option);
    } else if (option == "-o") {
      parsed.directory = reader.value(option);
      if (parsed.directory.empty()) throw UsageError(tr("-o needs a directory"));
    } else if (option == "--format") {
      const std::string name = reader.value(option);
      parsed.format = peerFormatNamed(name);
      if (!parsed.format || *parsed.format == PeerFormat::mir) {
        throw UsageError(substitute(tr("--format is foucault2 or tex, not \"%s\""), {name.substr(0, 40)}));
      }
    } else if (option == "--replace") {
      reader.noValue(option);
      parsed.replace = true;
    } else {
      throw UsageError(substitute(tr("unknown option %s"), {option.substr(0, 40)}));
    }
  }
  if (parsed.help) return parsed;
  if (parsed.files.empty()) throw UsageError(tr("no file given"));
  if (!parsed.format) throw UsageError(tr("--format is missing"));
  return parsed;
}

// A test as the other programs hold it: the readings as read at the tester
// (a moving source's halved), every single reading where the test keeps them.
struct ExportedTest {
  std::string file;
  std::string stem;
  PeerMirror mirror;
  PeerMeasure measure;
};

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
  const double asRead = mirror.movingSource ? 0.5 : 1.0;
  PeerMeasure& measure = test.measure;
  measure.comment = utf8FromCp437(record.remark);
  const SingleReadings& single = record.singleReadings;
  if (!single.empty()) {
    measure.diameterCount = single.diameterCount;
    measure.measurementsPerZone = single.measurementsPerZone;
    for (int set = 0; set < single.setCount(); ++set) {
      std::vector<double> pass;
      for (int zone = 1; zone <= single.zoneCount; ++zone) pass.push_back(single.typedReading(set, zone) * single.unitFactor);
      measure.passes.push_back(std::move(pass));
    }
  } else {
    std::vector<double> pass;
    for (int zone = 1; zone <= record.zoneCount; ++zone) pass.push_back(record.meanReading[static_cast<std::size_t>(zone)] * asRead);
    measure.passes.push_back(std::move(pass));
  }
  std::error_code error;
  const auto written = std::filesystem::last_write_time(file, error);
  if (!error) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(std::chrono::file_clock::to_sys(written));
    measure.when = seconds.time_since_epoch().count();
  }
  return test;
}

// The mean readings of one pass: a foucault2 measure holds one reading a zone.
PeerMeasure onePass(const ExportedTest& test, const TestRecord& record) {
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

bool sameMirror(const PeerMirror& a, const PeerMirror& b) {
  return a.aperture == b.aperture && a.radiusOfCurvature == b.radiusOfCurvature && a.innerEdge == b.innerEdge &&
         a.outerEdges == b.outerEdges && a.movingSource == b.movingSource;
}

// Writes `text` to `path` through a temporary file beside it and a rename, so
// that a reader never sees half a file. An existing file is kept unless
// `replace`, and then only a regular file is replaced.
void writeTextFile(const std::filesystem::path& path, const std::string& text, bool replace) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
  if (std::filesystem::exists(status)) {
    if (!replace) throw BatchFileError(substitute(tr("%s exists (--replace replaces it)"), {path.string()}));
    if (!std::filesystem::is_regular_file(status)) {
      throw BatchFileError(substitute(tr("%s is not a regular file and is not replaced"), {path.string()}));
    }
  }
  std::filesystem::path temporary = path;
  temporary.replace_filename("." + path.filename().string() + ".tmp");
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::filesystem::remove(temporary, error);
      throw BatchFileError(substitute(tr("%s not written"), {path.string()}));
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw BatchFileError(substitute(tr("%s not written"), {path.string()}));
  }
}

// The name shared by the tests of a mirror: their common start without a
// trailing number, or the first test's name.
std::string commonStem(const std::vector<const ExportedTest*>& tests) {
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

int runExport(const ExportArguments& arguments, std::ostream& out, std::ostream& err) {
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
      tests.push_back(exportedTest(file, test.record()));
      records.push_back(test.record());
    } catch (const BatchFileError& failure) {
      err << "lumaret: " << file << ": " << failure.what() << '\n';
      status = exitFileFailed;
    }
  }
  const std::filesystem::path directory(arguments.directory);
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
      wrote(directory / (test.stem + "-mirror.txt"), texMirrorText(test.mirror, test.measure), test.file);
      wrote(directory / (test.stem + "-readings.txt"), texReadingsText(test.mirror, test.measure), test.file);
    }
    return status;
  }
  // foucault2: one file per mirror, its tests oldest first.
  std::vector<bool> taken(tests.size(), false);
  for (std::size_t first = 0; first < tests.size(); ++first) {
    if (taken[first]) continue;
    std::vector<std::size_t> group;
    for (std::size_t other = first; other < tests.size(); ++other) {
      if (!taken[other] && sameMirror(tests[first].mirror, tests[other].mirror)) {
        taken[other] = true;
        group.push_back(other);
      }
    }
    std::stable_sort(group.begin(), group.end(), [&](std::size_t a, std::size_t b) {
      return tests[a].measure.when.value_or(0) < tests[b].measure.when.value_or(0);
    });
    std::vector<PeerMeasure> measures;
    std::vector<const ExportedTest*> members;
    std::string from;
    for (const std::size_t index : group) {
      measures.push_back(onePass(tests[index], records[index]));
      members.push_back(&tests[index]);
      from += (from.empty() ? "" : ", ") + tests[index].file;
    }
    PeerMirror mirror = tests[group.front()].mirror;
    mirror.name = commonStem(members);
    wrote(directory / (mirror.name + ".foucault2"), foucault2Text(mirror, measures), from);
  }
  return status;
}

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
  return runCommand<ImportArguments>("import", arguments, err, importArguments,
                                     [&](const ImportArguments& parsed) { return Importer(parsed, out, err).run(); });
}

int runExportCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  return runCommand<ExportArguments>("export", arguments, err, exportArguments,
                                     [&](const ExportArguments& parsed) {
                                       ExportArguments resolved = parsed;
                                       for (std::string& file : resolved.files) file = resolveTestFile(file);
                                       return runExport(resolved, out, err);
                                     });
}

}  // namespace lumaret
