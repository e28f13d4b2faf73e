#include "readings/PeerImport.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "base/Errors.h"
#include "base/Messages.h"
#include "console/Console.h"
#include "console/NumberFormat.h"
#include "evaluation/Evaluation.h"
#include "readings/TestDataFile.h"
#include "record/TestRecord.h"

namespace lumaret {
namespace {

// The remark holds what the line entry holds.
constexpr std::size_t maxRemarkBytes = 255;
constexpr std::size_t maxNameStem = 32;
constexpr int probeChannel = 3;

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
  // The file clock measured from the system clock's now (the web build's
  // library has no conversion of its own), half a second into the second so
  // that the few nanoseconds between the two readings never tip it back.
  using namespace std::chrono;
  const auto wanted = system_clock::time_point(seconds(when)) + milliseconds(500);
  const auto time = std::filesystem::file_time_type::clock::now() +
                    duration_cast<std::filesystem::file_time_type::duration>(wanted - system_clock::now());
  std::filesystem::last_write_time(path, time, error);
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
  Importer(Console& console, const std::string& directory, const PeerImportOptions& options)
      : console_(console),
        options_(options),
        directory_(directory),
        writeDirectory_(options.stagingDirectory.empty() ? directory : options.stagingDirectory) {}

  PeerImportResult run(const std::vector<PeerUpload>& uploads) {
    std::vector<PeerSource> sources = readSources(uploads);
    if (!sources.empty()) {
      try {
        // A relative path after "./", so that nothing in it reads as a drive letter.
        consolePrefix_ = consolePath(directory_);
        writePrefix_ = consolePath(writeDirectory_);
      } catch (const std::invalid_argument&) {
        fail(directory_, tr("a directory name with characters a test's name cannot hold"));
        return std::move(result_);
      }
    }
    for (const PeerSource& source : sources) importSource(source);
    return std::move(result_);
  }

 private:
  void fail(const std::string& file, const std::string& message) {
    result_.problems.push_back(file + ": " + message);
    result_.failed = true;
  }

  std::vector<PeerSource> readSources(const std::vector<PeerUpload>& uploads) {
    std::vector<PeerSource> sources;
    std::vector<PeerSource> texReadings;
    for (const PeerUpload& upload : uploads) {
      const std::string& file = upload.name;
      PeerSource source;
      source.file = file;
      source.text = upload.bytes;
      const std::optional<DetectedFormat> found = detectPeerFormat(source.text);
      if (options_.format) {
        const bool readings = found && found->format == PeerFormat::tex && found->texReadings;
        source.format = DetectedFormat{*options_.format, *options_.format == PeerFormat::tex && readings};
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
          made.reason = substitute(tr("the evaluation failed: %s"), {errorMessageInLocale(error.number())});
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

  // A directory as the console takes it, in code page 437: a relative path
  // after "./", so that nothing in it reads as a drive letter.
  static std::string consolePath(const std::string& directory) {
    return cp437(std::filesystem::path(directory).is_absolute() ? directory : "./" + directory);
  }

  void writeMeasure(ImportedMeasure& measure) {
    Console& console = console_;
    const std::string path = writePrefix_ + "/" + measure.name + ".dat";
    bool existed = false;
    try {
      console.openRead(consolePrefix_ + "/" + measure.name + ".dat", probeChannel);
      console.close(probeChannel);
      existed = true;
    } catch (const ConsoleError&) {
      console.discard(probeChannel);
    }
    if (existed && !options_.replace) {
      measure.reason = substitute(tr("%s.dat exists (--replace replaces it)"), {measure.name});
      measure.test.reset();
      result_.failed = true;
      return;
    }
    try {
      writeTestDataFile(console, path, *measure.test, measure.evaluation);
    } catch (const ConsoleError& error) {
      console.discard(2);
      console.discard(3);
      if (!existed) {
        std::error_code ignored;
        std::filesystem::remove(entryNamed(writeDirectory_, measure.name + ".dat"), ignored);
      }
      measure.reason = substitute(tr("not written: %s"), {errorMessageInLocale(error.number())});
      measure.test.reset();
      result_.failed = true;
      return;
    }
    if (measure.measure->when) {
      setFileTime(entryNamed(writeDirectory_, measure.name + ".dat"), *measure.measure->when);
      if (!measure.test->singleReadings.empty()) {
        setFileTime(entryNamed(writeDirectory_, measure.name + ".ein"), *measure.measure->when);
      }
    }
  }

  void summarise(const std::string& shown, const PeerArchive& archive, const std::vector<ImportedMeasure>& measures) {
    const PeerMirror& mirror = archive.mirror;
    std::ostringstream out_;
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
    result_.summary += out_.str();
    result_.imported += imported;
  }

  Console& console_;
  const PeerImportOptions& options_;
  std::string directory_;
  std::string writeDirectory_;
  std::string consolePrefix_;
  std::string writePrefix_;
  PeerImportResult result_;
};

}  // namespace

bool isPeerFile(std::string_view bytes) { return detectPeerFormat(bytes).has_value(); }

PeerImportResult importPeerFiles(Console& console, const std::string& directory,
                                 const std::vector<PeerUpload>& uploads, const PeerImportOptions& options) {
  return Importer(console, directory, options).run(uploads);
}

}  // namespace lumaret
