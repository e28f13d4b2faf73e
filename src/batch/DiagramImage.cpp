/*
 * Turns evaluated tests into images by running the program's own screen code on a batch console
 * and copying the surface it leaves. A table ties each command-line name to a diagram and its
 * drawing function; the name lookup and the drawing both search it. Single diagrams and the
 * comparison then take the same path: surface, screen dump, enlargement. Drawing changes the
 * console's surface, so an image has to be taken before the next drawing on that console.
 */
#include "batch/DiagramImage.h"

#include <array>
#include <utility>

#include "base/ControlFlow.h"
#include "base/Cp437.h"
#include "base/Messages.h"
#include "evaluation/ReadingSpread.h"
#include "console/ScreenDump.h"
#include "batch/TestDate.h"
#include "figuring/Figuring.h"
#include "graphs/ComparisonGraph.h"
#include "graphs/FiguringScreen.h"
#include "graphs/InterceptGraph.h"
#include "graphs/LongitudinalGraph.h"
#include "graphs/TransverseGraph.h"
#include "graphs/WavefrontErrorGraph.h"
#include "graphs/WavefrontErrorSpreadGraph.h"
#include "graphs/WavefrontGraph.h"
#include "reports/ScreenReport.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {

struct DiagramEntry {
  std::string_view name;
  std::string_view englishName;
  Diagram diagram;
  void (*show)(Session& session);
};

// The wavefront error with the spread of the single readings as error bars.
void showSpreadGraph(Session& session) {
  const TestRecord& record = session.record;
  // Both checks come before any drawing, and their BatchFileError passes through drawnDiagram's
  // handlers unchanged, without the "drawing: " prefix.
  if (record.singleReadings.empty()) throw BatchFileError(tr("no single readings for the diagram spread"));
  const ReadingSpread spread = readingSpread(record);
  if (!spread.hasScatter) throw BatchFileError(tr("no scatter: one reading per zone only"));
  showWavefrontErrorSpreadGraph(session, spread.monteCarlo, screenTextLater("Monte Carlo"));
}

// The comparison draws several tests; drawComparison does it.
void showNothing(Session&) {}

// The array size is fixed at 9, so a new diagram needs a larger count as well as its row.
constexpr std::array<DiagramEntry, 9> diagrams{{
    {"schnittweite", "intercept", Diagram::intercept, showInterceptGraph},
    {"laengs", "longitudinal", Diagram::longitudinal, showLongitudinalGraph},
    {"quer", "transverse", Diagram::transverse, showTransverseGraph},
    {"wellenfront", "wavefront", Diagram::wavefront, showWavefrontGraph},
    {"fehler", "error", Diagram::wavefrontError, showWavefrontErrorGraph},
    {"bericht", "report", Diagram::report, showTestReport},
    {"streuung", "spread", Diagram::spread, showSpreadGraph},
    {"abtrag", "removal", Diagram::removal, showFiguringScreen},
    {"vergleich", "comparison", Diagram::comparison, showNothing},
}};

}  // namespace

// Matches the German or the English name exactly, case included: "fehler" and "error" both give
// wavefrontError, "Fehler" gives nothing.
std::optional<Diagram> diagramByName(std::string_view name) {
  for (const DiagramEntry& entry : diagrams) {
    if (entry.name == name || entry.englishName == name) return entry.diagram;
  }
  return std::nullopt;
}

PngImage drawDiagram(BatchTest& test, Diagram diagram, int scale) {
  return scaledImage(screenDumpImage(drawnDiagram(test, diagram)), scale);
}

const Surface& drawnDiagram(BatchTest& test, Diagram diagram) {
  Session& session = test.session();
  for (const DiagramEntry& entry : diagrams) {
    if (entry.diagram != diagram) continue;
    // The batch console stops at the screen's first wait for a key, with the
    // surface as the user would see it then.
    try {
      // Reaching the key wait is the normal end of a drawing, so that exception is swallowed and
      // the surface kept.
      entry.show(session);
    } catch (const StoppedAtKeyWait&) {
    } catch (const ConsoleError& error) {
      throw BatchFileError(tr("drawing: ") + consoleErrorText(error));
    }
    break;
  }
  return session.console.surface();
}

// `files` and `tests` run in parallel, files[t] naming tests[t], and `tests` must not be empty
// because the first one supplies the console.
PngImage drawComparison(std::span<const std::filesystem::path> files, std::span<BatchTest* const> tests, int scale) {
  std::vector<ComparisonCurve> curves;
  for (std::size_t t = 0; t < tests.size() && t < maxComparedTests; ++t) {
    const TestRecord& record = tests[t]->record();
    ComparisonCurve curve;
    curve.name = cp437Lenient(files[t].filename().string());
    curve.date = testDate(files[t]);
    curve.aperture = record.aperture;
    // Zones have one more edge than their count, hence `<=`: 4 zones give 5 radii.
    for (int k = 0; k <= record.zoneCount; ++k) curve.radius.push_back(record.zoneEdge[static_cast<std::size_t>(k)]);
    curve.surface = surfaceAgainstReference(tests[t]->evaluation().wavefrontError, record.zoneCount);
    curves.push_back(std::move(curve));
  }
  Session& session = tests.front()->session();
  try {
    drawComparisonGraph(session, curves);
  } catch (const ConsoleError& error) {
    throw BatchFileError(tr("drawing: ") + consoleErrorText(error));
  }
  return scaledImage(screenDumpImage(session.console.surface()), scale);
}

// Each target pixel takes its source by integer division: at scale 2, target columns 4 and 5 both
// read source column 2, at byte offset 6 of the row.
PngImage scaledImage(const PngImage& image, int scale) {
  // Scales of 1 and below, zero included, return a plain copy, so the divisions below never see a
  // zero.
  if (scale <= 1) return image;
  PngImage scaled;
  scaled.width = image.width * scale;
  scaled.height = image.height * scale;
  // Three bytes per pixel, rows without padding; widening before multiplying keeps the product out
  // of int.
  scaled.rgb.resize(static_cast<std::size_t>(scaled.width) * scaled.height * 3);
  for (int y = 0; y < scaled.height; ++y) {
    const std::uint8_t* source = &image.rgb[static_cast<std::size_t>(y / scale) * image.width * 3];
    std::uint8_t* target = &scaled.rgb[static_cast<std::size_t>(y) * scaled.width * 3];
    for (int x = 0; x < scaled.width; ++x) {
      const std::uint8_t* pixel = source + static_cast<std::size_t>(x / scale) * 3;
      target[x * 3] = pixel[0];
      target[x * 3 + 1] = pixel[1];
      target[x * 3 + 2] = pixel[2];
    }
  }
  return scaled;
}

}  // namespace lumaret
