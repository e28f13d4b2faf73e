// The diagram pages of a test's section in the test record.

#include <array>
#include <string>
#include <vector>

#include "batch/DiagramImage.h"
#include "batch/ProtocolPage.h"
#include "batch/ProtocolText.h"
#include "console/Surface.h"

namespace lumaret {

namespace {

using namespace protocol;

constexpr TypeSizes type = protocolType;

// The screen images: two columns of 85 mm (640 pixels: 7.5 pixels per mm),
// three rows 82 mm apart below the page's heading.
constexpr double headingRise = 4;  // the heading's baseline below the body's top
constexpr double screenWidth = 85;
constexpr double screenGap = 10;
constexpr double screenPitch = 82;
constexpr double screenTop = 7;  // the first row's title, below the body's top
constexpr double titleToImage = 1.8;
constexpr double imageToLegend = 3.6;
constexpr double legendStep = 3.3;
constexpr double swatch = 2.2;
constexpr double legendSize = 7.5;  // pt

struct DiagramKind {
  Diagram diagram;
  const char* title;
};

// The five diagrams under the names of the evaluation menu.
constexpr std::array<DiagramKind, 5> diagramKinds{{
    {Diagram::intercept, "Schnittweite / Beugungsgrenze"},
    {Diagram::longitudinal, "Längsaberration / Beugungsgrenze"},
    {Diagram::transverse, "Queraberration / Beugungsgrenze"},
    {Diagram::wavefront, "Wellenfront"},
    {Diagram::wavefrontError, "Wellenfrontstörung"},
}};

// The legend rows of the diagram screens.
constexpr int firstLegendRow = 2;
constexpr int lastLegendRow = 4;

// One piece of a legend row: text of one colour.
struct LegendPiece {
  std::string text;  // UTF-8
  Colour colour;
};

Colour paletteColour(int number) {
  const Rgb& rgb = palette[static_cast<std::size_t>(number & 15)];
  return {rgb.red / 255.0, rgb.green / 255.0, rgb.blue / 255.0};
}

// The legend rows as the screen shows them, split where the colour changes.
// The key hint (the row with the two arrows) is for the screen only.
std::vector<std::vector<LegendPiece>> legendRows(const Surface& surface) {
  std::vector<std::vector<LegendPiece>> rows;
  for (int row = firstLegendRow; row <= lastLegendRow; ++row) {
    std::vector<LegendPiece> pieces;
    std::string run;
    int runColour = -1;
    bool hint = false;
    const auto flush = [&] {
      const std::string text = trimmed(run);
      if (!text.empty()) pieces.push_back({utf8(text), paletteColour(runColour)});
      run.clear();
    };
    for (int column = 1; column <= Surface::columns; ++column) {
      const TextCell& cell = surface.cell(row, column);
      if (!cell.written || cell.character == ' ') {
        if (!run.empty()) run += ' ';
        continue;
      }
      if (cell.character == arrowUpCode || cell.character == arrowDownCode) hint = true;
      if (cell.colour != runColour) {
        flush();
        runColour = cell.colour;
      }
      run += static_cast<char>(cell.character);
    }
    flush();
    if (!hint && !pieces.empty()) rows.push_back(std::move(pieces));
  }
  return rows;
}

struct ScreenImage {
  const DiagramKind* kind;
  PngImage image;
  std::vector<std::vector<LegendPiece>> legend;
};

void drawScreenImage(PdfDocument& document, const ScreenImage& screen, PointMm topLeft) {
  document.text({topLeft.x, topLeft.y}, screen.kind->title, FontStyle::bold, type.text);
  const PointMm imageTop{topLeft.x, topLeft.y + titleToImage};
  document.image(screen.image, imageTop, screenWidth);
  double y = imageTop.y + screenWidth * screen.image.height / screen.image.width + imageToLegend;
  for (const std::vector<LegendPiece>& row : screen.legend) {
    double x = topLeft.x;
    for (const LegendPiece& piece : row) {
      document.fillRectangle({x, y - swatch}, swatch, swatch, piece.colour);
      document.strokeRectangle({x, y - swatch}, swatch, swatch, 0.1);
      x += swatch + 1;
      document.text({x, y}, piece.text, FontStyle::regular, legendSize);
      x += document.textWidth(piece.text, FontStyle::regular, legendSize) + 3;
    }
    y += legendStep;
  }
}

// The five diagrams as the screen draws them, with their legends.
class ScreenImagesPage : public ProtocolPage {
 public:
  ScreenImagesPage(std::string heading, std::vector<ScreenImage> screens)
      : heading_(std::move(heading)), screens_(std::move(screens)) {}

  void draw(PdfDocument& document, const PageBox& body) const override {
    document.text({body.left, body.top + headingRise}, heading_, FontStyle::bold, type.heading);
    for (std::size_t i = 0; i < screens_.size(); ++i) {
      const double x = body.left + static_cast<double>(i % 2) * (screenWidth + screenGap);
      const double top = body.top + screenTop + static_cast<double>(i / 2) * screenPitch;
      drawScreenImage(document, screens_[i], {x, top});
    }
  }

 private:
  std::string heading_;
  std::vector<ScreenImage> screens_;
};

}  // namespace

void addDiagramPages(const ProtocolSubject& subject, ProtocolPages& pages) {
  // Drawing a diagram runs the evaluation again, which keeps the c1 in force,
  // so the numbers of the other pages are those of the drawings too.
  std::vector<ScreenImage> screens;
  for (const DiagramKind& kind : diagramKinds) {
    PngImage image = drawDiagram(subject.test, kind.diagram, 1);
    screens.push_back({&kind, std::move(image), legendRows(subject.test.session().console.surface())});
  }
  const std::string heading = "Diagramme " + subject.name + " (wie auf dem Bildschirm, c1 = " +
                              masked("##.##", subject.test.evaluation().c1) + " mm)";
  pages.push_back(std::make_unique<ScreenImagesPage>(heading, std::move(screens)));
}

}  // namespace lumaret
