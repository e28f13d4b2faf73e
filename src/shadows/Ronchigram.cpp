#include "shadows/Ronchigram.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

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

  // The subsamples' coordinates: column c's j-th x, row r's i-th y. The grid
  // and the subsamples' offsets are symmetric to the bit (x of column
  // size−1−c, subsample 2−j, is −x of column c, subsample j; the same for y),
  // so the four pixels mirrored across the axes have the same ρ and the same
  // null reading at their mirrored subsamples, and the ray's offset u only
  // changes sign from left to right. Each four are computed at once and each
  // pixel's subsamples summed in its own order.
  std::vector<double> xs(static_cast<std::size_t>(size) * subsamples);
  std::vector<double> ys(xs.size());
  for (int k = 0; k < size; ++k) {
    for (int j = 0; j < subsamples; ++j) {
      const double offset = ((j + 0.5) / subsamples - 0.5) * grid.pixel;
      xs[static_cast<std::size_t>(k) * subsamples + j] = grid.x(k) + offset;
      ys[static_cast<std::size_t>(k) * subsamples + j] = grid.y(k) + offset;
    }
  }
  const double outerSquare = outer * outer;
  const double innerSquare = inner * inner;
  const double width = settings.sourceWidth;

  ShadowImage image{size, std::vector<float>(static_cast<std::size_t>(size) * size, 0.0f)};
  const auto put = [&](int column, int row, double sum) {
    image.values[static_cast<std::size_t>(row) * size + column] = static_cast<float>(sum / (subsamples * subsamples));
  };
  for (int row = 0; row <= size - 1 - row; ++row) {
    const int mirrorRow = size - 1 - row;
    const double* y = ys.data() + static_cast<std::size_t>(row) * subsamples;
    for (int column = 0; column <= size - 1 - column; ++column) {
      const int mirrorColumn = size - 1 - column;
      const double* x = xs.data() + static_cast<std::size_t>(column) * subsamples;
      // Subsample (i, j) of the pixel, and (i, 2−j) of its mirror to the right.
      double left[subsamples][subsamples];
      double right[subsamples][subsamples];
      bool inside[subsamples][subsamples];
      for (int i = 0; i < subsamples; ++i) {
        for (int j = 0; j < subsamples; ++j) {
          const double rho = x[j] * x[j] + y[i] * y[i];
          inside[i][j] = !(rho > outerSquare || rho < innerSquare);
          if (!inside[i][j]) continue;
          const double u = x[j] * (surface.nullReading(rho) - grating) / radius;
          left[i][j] = transmission(u, width, period);
          right[i][subsamples - 1 - j] = transmission(-u, width, period);
        }
      }
      // Row order i for this row, 2−i for its mirror below.
      const auto sum = [&](const double (&values)[subsamples][subsamples], bool mirroredColumn, bool mirroredRow) {
        double total = 0;
        for (int a = 0; a < subsamples; ++a) {
          const int i = mirroredRow ? subsamples - 1 - a : a;
          for (int b = 0; b < subsamples; ++b) {
            const int j = mirroredColumn ? subsamples - 1 - b : b;
            if (inside[i][j]) total += values[i][b];
          }
        }
        return total;
      };
      put(column, row, sum(left, false, false));
      if (mirrorRow != row) put(column, mirrorRow, sum(left, false, true));
      if (mirrorColumn != column) {
        put(mirrorColumn, row, sum(right, true, false));
        if (mirrorRow != row) put(mirrorColumn, mirrorRow, sum(right, true, true));
      }
    }
  }
  return image;
}

}  // namespace lumaret
