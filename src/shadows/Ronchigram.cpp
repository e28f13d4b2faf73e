#include "shadows/Ronchigram.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/Messages.h"

namespace lumaret {

namespace {

constexpr int subsamples = 3;

// ∫₀^v of a square wave of period p, clear on [0, p/2) of each period.
double clearLength(double v, double period) {
  const double periods = std::floor(v / period);
  return periods * period / 2 + std::min(v - periods * period, period / 2);
}

// The share of [u − w/2, u + w/2] that falls on clear stripes, the clear
// stripe [−p/4, p/4) on the axis.
double transmission(double u, double width, double period) {
  const double shifted = u + period / 4;
  if (width <= 0) return std::fmod(std::fmod(shifted, period) + period, period) < period / 2 ? 1 : 0;
  return (clearLength(shifted + width / 2, period) - clearLength(shifted - width / 2, period)) / width;
}

}  // namespace

double gratingReading(const MeasuredSurface& surface, double offset) {
  return surface.centreReading() + (surface.movingSource() ? 2 * offset : offset);
}

ShadowImage ronchigram(const MeasuredSurface& surface, const RonchiSettings& settings) {
  if (settings.pixels < 16 || settings.pixels > 4096 || !(settings.linesPerInch > 0) ||
      !(settings.sourceWidth >= 0) || !std::isfinite(settings.offset) ||
      !std::isfinite(settings.linesPerInch)) {
    throw std::invalid_argument(trLater("grating or picture out of range"));
  }
  const int size = settings.pixels;
  const PupilGrid grid(size, surface.aperture());
  const double period = millimetresPerInch / settings.linesPerInch;
  const double grating = gratingReading(surface, settings.offset);
  const double outer = surface.aperture() / 2;
  const double inner = surface.innerRadius();
  const double radius = surface.radiusOfCurvature();

  ShadowImage image{size, std::vector<float>(static_cast<std::size_t>(size) * size, 0.0f)};
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      double sum = 0;
      for (int i = 0; i < subsamples; ++i) {
        const double y = grid.y(row) + ((i + 0.5) / subsamples - 0.5) * grid.pixel;
        for (int j = 0; j < subsamples; ++j) {
          const double x = grid.x(column) + ((j + 0.5) / subsamples - 0.5) * grid.pixel;
          const double rho = x * x + y * y;
          if (rho > outer * outer || rho < inner * inner) continue;
          const double u = x * (surface.nullReading(rho) - grating) / radius;
          sum += transmission(u, settings.sourceWidth, period);
        }
      }
      image.values[static_cast<std::size_t>(row) * size + column] =
          static_cast<float>(sum / (subsamples * subsamples));
    }
  }
  return image;
}

}  // namespace lumaret
