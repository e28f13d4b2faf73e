// The diagram pages of a test's section in the test record.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "batch/DiagramImage.h"
#include "batch/ProtocolPage.h"
#include "batch/ProtocolText.h"
#include "base/Units.h"
#include "documents/PaperPlot.h"
#include "evaluation/Evaluation.h"
#include "base/Messages.h"
#include "base/ScreenText.h"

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

// The diagrams for paper: two columns, three rows, each cell a plot with its
// legend.
constexpr double plotTop = 7;     // below the body's top
constexpr double plotGap = 8;     // between the columns
constexpr double plotPitch = 83;  // from row to row
constexpr double plotHeight = 79;

// Paper colours of the screen's slots: the measured curves blue, reference and
// limit lines dark grey (white on the screen), the straightened parabola orange.
constexpr Colour measuredColour{0.05, 0.25, 0.75};
constexpr Colour limitColour{0.25, 0.25, 0.25};
constexpr Colour parabolaColour{0.85, 0.45, 0.0};

struct DiagramKind {
  Diagram diagram;
  const char* title;
};

// The five diagrams under the names of the evaluation menu.
constexpr std::array<DiagramKind, 5> diagramKinds{{
    {Diagram::intercept, documentTextLater("Schnittweite / Beugungsgrenze")},
    {Diagram::longitudinal, documentTextLater("Längsaberration / Beugungsgrenze")},
    {Diagram::transverse, documentTextLater("Queraberration / Beugungsgrenze")},
    {Diagram::wavefront, documentTextLater("Wellenfront")},
    {Diagram::wavefrontError, documentTextLater("Wellenfrontstörung")},
}};

struct ScreenImage {
  const DiagramKind* kind;
  PreparedPicture image;
};

// The surface's colour numbers, masked to the 16 colours as a screen dump
// takes them, into `picture` (the same buffer for every screen).
void copyScreen(const Surface& surface, BytePicture& picture) {
  const auto& colours = surface.pixels();
  picture.width = Surface::width;
  picture.height = Surface::height;
  picture.pixels.assign(colours.begin(), colours.end());
  // Eight at a time; the pixels are a whole number of eight.
  static_assert(Surface::width * Surface::height % 8 == 0);
  for (std::size_t at = 0; at < picture.pixels.size(); at += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, &picture.pixels[at], sizeof eight);
    eight &= 0x0F0F0F0F0F0F0F0Fu;
    std::memcpy(&picture.pixels[at], &eight, sizeof eight);
  }
  picture.palette.clear();
  for (const Rgb& colour : palette) {
    picture.palette.push_back(std::uint32_t{colour.red} << 16 | std::uint32_t{colour.green} << 8 | colour.blue);
  }
}

void drawScreenImage(PdfDocument& document, const ScreenImage& screen, PointMm topLeft) {
  document.text({topLeft.x, topLeft.y}, documentText(screen.kind->title), FontStyle::bold, type.text);
  document.image(screen.image, {topLeft.x, topLeft.y + titleToImage}, screenWidth);
}

// The five diagrams as the screen draws them, an appendix to the diagrams for paper.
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

// ---- The diagrams for paper ---------------------------------------------------

// The values of `values` at the mean radii of zones 1 … n (the zonal
// quantities), or at the edges 0 … n (the wavefront's).
enum class Radii { zoneMeans, edges };

std::vector<PlotPoint> points(const TestRecord& record, const ZoneArray& values, Radii radii, double factor = 1) {
  std::vector<PlotPoint> result;
  const int first = radii == Radii::edges ? 0 : 1;
  const ZoneArray& at = radii == Radii::edges ? record.zoneEdge : record.zoneMeanRadius;
  for (int k = first; k <= record.zoneCount; ++k) {
    result.push_back({at[static_cast<std::size_t>(k)], values[static_cast<std::size_t>(k)] * factor});
  }
  return result;
}

std::vector<PlotPoint> constant(const TestRecord& record, double value) {
  return {{0, value}, {record.aperture / 2, value}};
}

std::string c1Caption(const Evaluation& evaluation) {
  return "C = c1 = " + masked("##.##", evaluation.c1) + " mm";
}

std::string roCaption(const Evaluation& evaluation) {
  return substitute(documentText("Beugungsgrenze Ro = %s µm"), {masked("###.##", evaluation.airyRadius)});
}

PaperPlot basePlot(const TestRecord& record, const char* title, const char* yLabel) {
  PaperPlot plot;
  plot.title = documentText(title);
  plot.xLabel = documentText("Zonenradius r [mm]");
  plot.yLabel = documentText(yLabel);
  plot.xMax = record.aperture / 2;
  return plot;
}

std::vector<PaperPlot> paperPlots(const TestRecord& record, const Evaluation& evaluation) {
  std::vector<PaperPlot> plots;
  {
    PaperPlot plot = basePlot(record, diagramKinds[0].title, "[mm]");
    plot.curves.push_back({points(record, evaluation.toleranceUpper, Radii::zoneMeans), limitColour, PlotLine::dashed,
                           false, documentText("Sollwert s = H²/R ± Beugungstoleranz")});
    plot.curves.push_back({points(record, evaluation.toleranceLower, Radii::zoneMeans), limitColour, PlotLine::dashed,
                           false, ""});
    plot.curves.push_back({points(record, evaluation.readingMinusC1, Radii::zoneMeans), measuredColour, PlotLine::solid,
                           true, documentText("Schnittweitendifferenz: Messung − c1 (Istwert)")});
    plot.captions = {c1Caption(evaluation), roCaption(evaluation)};
    plots.push_back(std::move(plot));
  }
  {
    PaperPlot plot = basePlot(record, diagramKinds[1].title, "[mm]");
    plot.curves.push_back({points(record, evaluation.diffractionTolerance, Radii::zoneMeans), limitColour,
                           PlotLine::dashed, false, documentText("± Beugungstoleranz")});
    plot.curves.push_back({points(record, evaluation.diffractionTolerance, Radii::zoneMeans, -1), limitColour,
                           PlotLine::dashed, false, ""});
    plot.curves.push_back({points(record, evaluation.longitudinalAberration, Radii::zoneMeans), measuredColour,
                           PlotLine::solid, true, documentText("Längsaberration")});
    plot.captions = {c1Caption(evaluation), roCaption(evaluation)};
    plots.push_back(std::move(plot));
  }
  {
    PaperPlot plot = basePlot(record, diagramKinds[2].title, "[Ro]");
    plot.curves.push_back({constant(record, 1), limitColour, PlotLine::dashed, false, documentText("± 1 Ro (Beugungsgrenze)")});
    plot.curves.push_back({constant(record, -1), limitColour, PlotLine::dashed, false, ""});
    plot.curves.push_back({points(record, evaluation.transverseAberrationPerRo, Radii::zoneMeans), measuredColour,
                           PlotLine::solid, true, documentText("Queraberration / Ro")});
    plot.captions = {c1Caption(evaluation), roCaption(evaluation)};
    plots.push_back(std::move(plot));
  }
  {
    PaperPlot plot = basePlot(record, diagramKinds[3].title, "[nm]");
    plot.curves.push_back({points(record, evaluation.referenceParabola, Radii::edges, nanometresPerMillimetre),
                           limitColour, PlotLine::dashed, false, documentText("Referenzparabel")});
    plot.curves.push_back({points(record, evaluation.wavefront, Radii::edges, nanometresPerMillimetre), measuredColour,
                           PlotLine::solid, true, documentText("Wellenfront (an den Zonengrenzen)")});
    plot.captions = {c1Caption(evaluation)};
    plots.push_back(std::move(plot));
  }
  {
    // As on the screen: the wavefront against the straightened reference
    // parabola, a surface below the parabola drawn below the line; the two
    // limit lines at the largest error and 52 screen pixels (of 150 for a
    // quarter wave) beyond it.
    PaperPlot plot = basePlot(record, diagramKinds[4].title, documentTextLater("Wellenfront − Referenz [nm]"));
    double errorMax = 0;
    for (int k = 1; k <= record.zoneCount; ++k) errorMax = std::max(errorMax, evaluation.wavefrontError[static_cast<std::size_t>(k)]);
    const double limitOffset = testWavelength / 4 * 52 / 150;
    plot.curves.push_back({constant(record, 0), parabolaColour, PlotLine::solid, false, documentText("Referenzparabel (gestreckt)")});
    plot.curves.push_back({constant(record, -errorMax * nanometresPerMillimetre), limitColour, PlotLine::dashed, false,
                           documentText("Beugungsgrenze")});
    plot.curves.push_back({constant(record, -(errorMax + limitOffset) * nanometresPerMillimetre), limitColour,
                           PlotLine::dashed, false, ""});
    plot.curves.push_back({points(record, evaluation.wavefrontError, Radii::edges, -nanometresPerMillimetre),
                           measuredColour, PlotLine::solid, true, documentText("Wellenfrontfehler (an den Zonengrenzen)")});
    plot.captions = {evaluation.wavefrontErrorMeasurable
                         ? substitute(documentText("Wellenfrontfehler max.: 1/%s λ"),
                                      {masked("###.##", std::fabs(evaluation.wavefrontFigure))})
                         : documentText("Wellenfrontfehler max.: nicht messbar"),
                     c1Caption(evaluation)};
    plots.push_back(std::move(plot));
  }
  return plots;
}

// The five diagrams drawn for paper.
class PaperDiagramsPage : public ProtocolPage {
 public:
  PaperDiagramsPage(std::string heading, std::vector<PaperPlot> plots)
      : heading_(std::move(heading)), plots_(std::move(plots)) {}

  void draw(PdfDocument& document, const PageBox& body) const override {
    document.text({body.left, body.top + headingRise}, heading_, FontStyle::bold, type.heading);
    const double width = (body.width() - plotGap) / 2;
    for (std::size_t i = 0; i < plots_.size(); ++i) {
      const double left = body.left + static_cast<double>(i % 2) * (width + plotGap);
      const double top = body.top + plotTop + static_cast<double>(i / 2) * plotPitch;
      drawPaperPlot(document, plots_[i], {left, top, left + width, top + plotHeight});
    }
  }

 private:
  std::string heading_;
  std::vector<PaperPlot> plots_;
};

}  // namespace

void addDiagramPages(const ProtocolSubject& subject, ProtocolPages& pages) {
  const Evaluation& evaluation = subject.test.evaluation();
  const std::string heading =
      substitute(documentText("Diagramme %s (c1 = %s mm)"), {subject.name, masked("##.##", evaluation.c1)});
  pages.push_back(std::make_unique<PaperDiagramsPage>(heading, paperPlots(subject.test.record(), evaluation)));
}

void addScreenImagePages(const ProtocolSubject& subject, ProtocolPages& pages) {
  // Drawing a diagram runs the evaluation again, which keeps the c1 in force,
  // so the numbers of the other pages are those of the drawings too.
  std::vector<ScreenImage> screens;
  BytePicture pixels;
  for (const DiagramKind& kind : diagramKinds) {
    copyScreen(drawnDiagram(subject.test, kind.diagram), pixels);
    screens.push_back({&kind, PreparedPicture(pixels)});
  }
  const std::string heading = substitute(documentText("Anhang: die Diagramme %s wie auf dem Bildschirm (c1 = %s mm)"),
                                        {subject.name, masked("##.##", subject.test.evaluation().c1)});
  pages.push_back(std::make_unique<ScreenImagesPage>(heading, std::move(screens)));
}

}  // namespace lumaret
