// The page of the simulated shadows in a test's section of the test record:
// the knife-edge view at each zone's null, small, in rows, and the Ronchigram
// at one offset inside the centre of curvature.

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "batch/ProtocolPage.h"
#include "batch/ProtocolText.h"
#include "shadows/GreyPicture.h"
#include "shadows/KnifeEdgeImage.h"
#include "shadows/MeasuredSurface.h"
#include "shadows/Ronchigram.h"
#include "shadows/ShadowTestOf.h"
#include "base/Messages.h"
#include "base/ScreenText.h"

namespace lumaret {

namespace {

using namespace protocol;

constexpr TypeSizes type = protocolType;

// Layout, mm from the body's top left.
constexpr double headingRise = 4;    // the heading's baseline below the body's top
constexpr double rowsTop = 10;       // the first row of views
constexpr int viewsPerRow = 7;
constexpr double viewGap = 2;
constexpr double captionStep = 3.2;  // between the caption lines under a view
constexpr double rowGap = 4;
constexpr double ronchiWidth = 80;
constexpr double ronchiTitleRise = 2;

// The pictures' pixels: small views, a larger Ronchigram.
constexpr int viewPixels = 128;
constexpr int ronchiPixels = 320;
// The Ronchigram's grating and its offset: about four stripe pairs across.
constexpr double ronchiLines = 100;
constexpr double ronchiPairs = 4;

PreparedPicture pictureOf(const ShadowImage& image) {
  GreyPicture grey = greyPicture(image);
  return PreparedPicture(BytePicture{grey.width, grey.height, std::move(grey.grey), {}});
}

struct View {
  PreparedPicture picture;
  std::string zone;
  std::string reading;
};

class ShadowsPage : public ProtocolPage {
 public:
  ShadowsPage(std::string heading, std::vector<View> views, PreparedPicture ronchi, std::string ronchiTitle)
      : heading_(std::move(heading)), views_(std::move(views)), ronchi_(std::move(ronchi)),
        ronchiTitle_(std::move(ronchiTitle)) {}

  void draw(PdfDocument& document, const PageBox& body) const override {
    document.text({body.left, body.top + headingRise}, heading_, FontStyle::bold, type.heading);
    const double width = (body.width() - (viewsPerRow - 1) * viewGap) / viewsPerRow;
    const double pitch = width + 2 * captionStep + rowGap;
    for (std::size_t i = 0; i < views_.size(); ++i) {
      const double x = body.left + static_cast<double>(i % viewsPerRow) * (width + viewGap);
      const double y = body.top + rowsTop + static_cast<double>(i / viewsPerRow) * pitch;
      document.image(views_[i].picture, {x, y}, width);
      document.text({x, y + width + captionStep}, views_[i].zone, FontStyle::regular, type.small);
      document.text({x, y + width + 2 * captionStep}, views_[i].reading, FontStyle::regular, type.small);
    }
    const double rows = std::ceil(static_cast<double>(views_.size()) / viewsPerRow);
    const double top = body.top + rowsTop + rows * pitch + headingRise + ronchiTitleRise;
    document.text({body.left, top}, ronchiTitle_, FontStyle::bold, type.text);
    document.image(ronchi_, {body.left, top + ronchiTitleRise}, ronchiWidth);
  }

 private:
  std::string heading_;
  std::vector<View> views_;
  PreparedPicture ronchi_;
  std::string ronchiTitle_;
};

}  // namespace

void addShadowPages(const ProtocolSubject& subject, ProtocolPages& pages) {
  // A test whose surface cannot be pictured (a zone edge beyond the rim in a
  // loaded file) has no page of shadows; its other pages stand.
  std::optional<MeasuredSurface> pictured;
  try {
    pictured.emplace(shadowTestOf(subject.test.record()));
  } catch (const std::invalid_argument&) {
    return;
  }
  const MeasuredSurface& surface = *pictured;
  std::vector<View> views;
  for (int k = 1; k <= surface.zoneCount(); ++k) {
    KnifeSettings settings;
    settings.knife = surface.zoneReading(k);
    settings.pixels = viewPixels;
    views.push_back({pictureOf(knifeEdgeImage(surface, settings)), substitute(documentText("Zone %s"), {std::to_string(k)}),
                     masked("##.###", settings.knife) + " mm"});
  }
  RonchiSettings ronchi;
  ronchi.linesPerInch = ronchiLines;
  ronchi.pixels = ronchiPixels;
  // Inside the centre of curvature, where a paraboloid's stripes bow outwards.
  const double lever = ronchiPairs * millimetresPerInch / ronchiLines * surface.radiusOfCurvature() /
                       surface.aperture();
  ronchi.offset = -lever / (surface.movingSource() ? 2 : 1);
  const std::string ronchiTitle =
      substitute(documentText("Ronchigramm: %s Linien/Zoll, %s mm vom Krümmungsmittelpunkt"),
                 {masked("###", ronchiLines), masked("###.#", ronchi.offset)});
  pages.push_back(std::make_unique<ShadowsPage>(
      substitute(documentText("Schattenbilder %s (Messer bei der Messung jeder Zone)"), {subject.name}),
      std::move(views),
      pictureOf(ronchigram(surface, ronchi)), ronchiTitle));
}

}  // namespace lumaret
