#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "batch/BatchTest.h"
#include "console/PngImage.h"
#include "console/Surface.h"

namespace lumaret {

// The screens "bild" can draw: the five diagrams, the first page of the
// screen test report, and the wavefront error with the spread of the single
// readings as error bars.
enum class Diagram { intercept, longitudinal, transverse, wavefront, wavefrontError, report, spread, removal, comparison };

// The diagram of a command-line name: schnittweite, laengs, quer, wellenfront,
// fehler, bericht, streuung, abtrag, vergleich; nothing for any other text.
std::optional<Diagram> diagramByName(std::string_view name);

// Draws the diagram of the evaluated test exactly as the screen shows it when
// it first waits for a key, and returns the 640 × 480 surface enlarged `scale`
// times by nearest neighbour. Throws BatchFileError when the drawing fails.
PngImage drawDiagram(BatchTest& test, Diagram diagram, int scale);
// The same diagram drawn on the test's console; the surface is valid until
// the console draws again.
const Surface& drawnDiagram(BatchTest& test, Diagram diagram);

// The comparison of several tests of one mirror (the first maxComparedTests):
// each test's surface against its report's reference paraboloid at its zone
// edges, named by its file and date, on the console of the first. Throws
// BatchFileError.
PngImage drawComparison(std::span<const std::filesystem::path> files, std::span<BatchTest* const> tests, int scale);

// `image` enlarged `scale` times, each pixel a scale × scale block.
PngImage scaledImage(const PngImage& image, int scale);

}  // namespace lumaret
