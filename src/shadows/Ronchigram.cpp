#include "shadows/Ronchigram.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "base/Messages.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

// The transmissions of `count` ray offsets, into `shares`.
void scalarTransmissions(const double* offsets, double* shares, std::size_t count, double width, double period) {
  for (std::size_t k = 0; k < count; ++k) shares[k] = transmission(offsets[k], width, period);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four at a time with 256-bit vectors: the same operations in the same order
// (std::min(x, y) is min_pd(y, x)), so the same numbers.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256d wideClearLength(__m256d v, __m256d stripe,
                                                                          __m256d halfStripe, __m256d half) {
  const __m256d periods = _mm256_floor_pd(_mm256_div_pd(v, stripe));
  const __m256d whole = _mm256_mul_pd(periods, stripe);
  return _mm256_add_pd(_mm256_mul_pd(whole, half), _mm256_min_pd(halfStripe, _mm256_sub_pd(v, whole)));
}

[[gnu::target("avx2")]] void wideTransmissions(const double* offsets, double* shares, std::size_t count, double width,
                                               double period) {
  const __m256d quarter = _mm256_set1_pd(period / 4);
  const __m256d halfWidth = _mm256_set1_pd(width / 2);
  const __m256d wide = _mm256_set1_pd(width);
  const __m256d stripe = _mm256_set1_pd(period);
  const __m256d halfStripe = _mm256_set1_pd(period / 2);
  const __m256d half = _mm256_set1_pd(0.5);
  std::size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    const __m256d shifted = _mm256_add_pd(_mm256_loadu_pd(offsets + k), quarter);
    const __m256d open = _mm256_sub_pd(wideClearLength(_mm256_add_pd(shifted, halfWidth), stripe, halfStripe, half),
                                       wideClearLength(_mm256_sub_pd(shifted, halfWidth), stripe, halfStripe, half));
    _mm256_storeu_pd(shares + k, _mm256_div_pd(open, wide));
  }
  scalarTransmissions(offsets + k, shares + k, count - k, width, period);
}

void transmissions(const double* offsets, double* shares, std::size_t count, double width, double period) {
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide && width > 0) {
    wideTransmissions(offsets, shares, count, width, period);
  } else {
    scalarTransmissions(offsets, shares, count, width, period);
  }
}
#else
void transmissions(const double* offsets, double* shares, std::size_t count, double width, double period) {
  scalarTransmissions(offsets, shares, count, width, period);
}
#endif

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

  ShadowImage image{size, std::vector<float>(static_cast<std::size_t>(size) * size, 0.0f)};
  const auto put = [&](int column, int row, double sum) {
    image.values[static_cast<std::size_t>(row) * size + column] = static_cast<float>(sum / (subsamples * subsamples));
  };
  // A row's ray offsets u and −u at the inside subsamples, in order, then
  // their transmissions.
  const int columns = (size + 1) / 2;
  std::vector<double> offsets(static_cast<std::size_t>(columns) * subsamples * subsamples * 2);
  std::vector<double> shares(offsets.size());
  std::vector<unsigned char> inside(static_cast<std::size_t>(columns) * subsamples * subsamples);
  for (int row = 0; row <= size - 1 - row; ++row) {
    const int mirrorRow = size - 1 - row;
    const double* y = ys.data() + static_cast<std::size_t>(row) * subsamples;
    std::size_t count = 0;
    int segments[subsamples] = {-1, -1, -1};  // along each subsample row
    for (int column = 0; column < columns; ++column) {
      const double* x = xs.data() + static_cast<std::size_t>(column) * subsamples;
      unsigned char* in = inside.data() + static_cast<std::size_t>(column) * subsamples * subsamples;
      for (int i = 0; i < subsamples; ++i) {
        for (int j = 0; j < subsamples; ++j) {
          const double rho = x[j] * x[j] + y[i] * y[i];
          in[i * subsamples + j] = !(rho > outerSquare || rho < innerSquare);
          if (!in[i * subsamples + j]) continue;
          const double u = x[j] * (surface.nullReading(rho, segments[i]) - grating) / radius;
          offsets[count++] = u;
          offsets[count++] = -u;
        }
      }
    }
    transmissions(offsets.data(), shares.data(), count, settings.sourceWidth, period);
    std::size_t next = 0;
    for (int column = 0; column < columns; ++column) {
      const int mirrorColumn = size - 1 - column;
      const unsigned char* in = inside.data() + static_cast<std::size_t>(column) * subsamples * subsamples;
      // Subsample (i, j) of the pixel, and (i, 2−j) of its mirror to the
      // right; 0 outside the mirror, which adds nothing to a sum begun at +0.
      double left[subsamples][subsamples] = {};
      double right[subsamples][subsamples] = {};
      for (int i = 0; i < subsamples; ++i) {
        for (int j = 0; j < subsamples; ++j) {
          if (!in[i * subsamples + j]) continue;
          left[i][j] = shares[next++];
          right[i][subsamples - 1 - j] = shares[next++];
        }
      }
      // Row order i for this row, 2−i for its mirror below.
      const auto sum = [](const double (&values)[subsamples][subsamples], bool mirroredRow) {
        double total = 0;
        for (int a = 0; a < subsamples; ++a) {
          const int i = mirroredRow ? subsamples - 1 - a : a;
          for (int j = 0; j < subsamples; ++j) total += values[i][j];
        }
        return total;
      };
      put(column, row, sum(left, false));
      if (mirrorRow != row) put(column, mirrorRow, sum(left, true));
      if (mirrorColumn != column) {
        put(mirrorColumn, row, sum(right, false));
        if (mirrorRow != row) put(mirrorColumn, mirrorRow, sum(right, true));
      }
    }
  }
  return image;
}

}  // namespace lumaret
