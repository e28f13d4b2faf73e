#include "shadows/KnifeEdgeImage.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "base/Messages.h"
#include "base/Units.h"

namespace lumaret {

namespace {

constexpr int minimumPixels = 16;
constexpr int maximumPixels = 4096;
constexpr int maximumSourcePoints = 256;

struct FftwFree {
  void operator()(void* memory) const { fftw_free(memory); }
};
using FftwBuffer = std::unique_ptr<std::complex<double>[], FftwFree>;

FftwBuffer allocate(std::size_t count) {
  auto* memory = static_cast<std::complex<double>*>(fftw_malloc(sizeof(std::complex<double>) * count));
  if (!memory) throw std::bad_alloc();
  return FftwBuffer(memory);
}

// One FFTW plan over `rows` rows of `length` points each, in place.
class RowTransform {
 public:
  RowTransform(std::complex<double>* data, int rows, int length, int sign) {
    plan_ = fftw_plan_many_dft(1, &length, rows, reinterpret_cast<fftw_complex*>(data), nullptr, 1,
                               length, reinterpret_cast<fftw_complex*>(data), nullptr, 1, length,
                               sign, FFTW_ESTIMATE);
    if (!plan_) throw std::runtime_error("no FFT plan");
  }
  ~RowTransform() { fftw_destroy_plan(plan_); }
  RowTransform(const RowTransform&) = delete;
  RowTransform& operator=(const RowTransform&) = delete;
  void run() const { fftw_execute(plan_); }

 private:
  fftw_plan plan_ = nullptr;
};

// The points across the source and their weights (summing to 1).
struct SourcePoint {
  double offset;  // mm across the knife
  double weight;
};

std::vector<SourcePoint> sourcePoints(const KnifeSettings& settings, double du) {
  int count = settings.sourcePoints;
  if (settings.sourceWidth == 0) {
    count = 1;
  } else if (count == automaticSourcePoints) {
    count = std::clamp(static_cast<int>(std::ceil(settings.sourceWidth / (2 * du))), 8, 64);
  }
  std::vector<SourcePoint> points;
  double total = 0;
  for (int j = 0; j < count; ++j) {
    const double t = (j + 0.5) / count * 2 - 1;  // −1 … 1
    const double weight =
        settings.sourceShape == SourceShape::pinhole ? std::sqrt(std::max(0.0, 1 - t * t)) : 1.0;
    points.push_back({t * settings.sourceWidth / 2, weight});
    total += weight;
  }
  for (SourcePoint& point : points) point.weight /= total;
  return points;
}

// The share of a pupil pixel at radius r inside the annulus, with the rims
// smoothed over one pixel so that the disc is not stair-stepped.
double coverage(double r, double inner, double outer, double pixel) {
  const double outside = std::clamp((outer - r) / pixel + 0.5, 0.0, 1.0);
  const double hole = inner > 0 ? std::clamp((r - inner) / pixel + 0.5, 0.0, 1.0) : 1.0;
  return outside * hole;
}

// What the knife lets through in the knife's plane of `length` points (index
// j stands for u = j·du, j above half the length for negative u): the
// half-plane u > edge as at most two ranges of whole points, and the point the
// edge falls in, let through by the share of it that lies open.
struct KnifeOpening {
  std::vector<std::pair<int, int>> open;  // [from, to)
  int partial = -1;
  double partialShare = 0;
};

KnifeOpening knifeOpening(double edge, double du, int length) {
  // Point j covers u from (f − ½)·du to (f + ½)·du, f its signed frequency.
  const int half = length / 2;
  const double e = edge / du;
  KnifeOpening opening;
  // The signed frequency of the point the edge falls in.
  const long long f = std::llround(e);
  opening.partialShare = std::clamp(f + 0.5 - e, 0.0, 1.0);
  if (f >= half) return opening;  // the whole plane covered
  if (f < -half) {
    opening.open = {{0, length}};
    return opening;
  }
  opening.partial = static_cast<int>(f < 0 ? f + length : f);
  if (f >= 0) {
    opening.open = {{static_cast<int>(f) + 1, half}};
  } else {
    opening.open = {{0, half}, {static_cast<int>(f + length) + 1, length}};
  }
  return opening;
}

}  // namespace

ShadowImage knifeEdgeImage(const MeasuredSurface& surface, const KnifeSettings& settings) {
  if (settings.pixels < minimumPixels || settings.pixels > maximumPixels) {
    throw std::invalid_argument(trLater("picture size out of range"));
  }
  if (!(settings.sourceWidth >= 0) || settings.sourcePoints < 0 ||
      settings.sourcePoints > maximumSourcePoints || !std::isfinite(settings.knife) ||
      !std::isfinite(settings.lateral)) {
    throw std::invalid_argument(trLater("source or knife out of range"));
  }
  const int size = settings.pixels;
  const PupilGrid grid(size, surface.aperture());
  // Twice the picture across the knife, so that the light the knife bends
  // outside the mirror has room and does not wrap over it.
  const int length = 2 * size;
  const double outer = surface.aperture() / 2;
  const double inner = surface.innerRadius();
  const double waveNumber = 2 * std::numbers::pi / testWavelength;

  // The rows that meet the mirror.
  int firstRow = size;
  int lastRow = -1;
  for (int row = 0; row < size; ++row) {
    if (std::abs(grid.y(row)) < outer + grid.pixel) {
      firstRow = std::min(firstRow, row);
      lastRow = std::max(lastRow, row);
    }
  }
  ShadowImage image{size, std::vector<float>(static_cast<std::size_t>(size) * size, 0.0f)};
  if (lastRow < firstRow) return image;
  const int rows = lastRow - firstRow + 1;
  const std::size_t points = static_cast<std::size_t>(rows) * length;

  FftwBuffer spectrum = allocate(points);
  FftwBuffer field = allocate(points);
  const RowTransform forward(spectrum.get(), rows, length, FFTW_FORWARD);
  const RowTransform inverse(field.get(), rows, length, FFTW_BACKWARD);

  // The pupil function at the knife's position.
  std::fill(spectrum.get(), spectrum.get() + points, std::complex<double>(0));
  for (int row = 0; row < rows; ++row) {
    const double y = grid.y(firstRow + row);
    std::complex<double>* line = spectrum.get() + static_cast<std::size_t>(row) * length;
    for (int column = 0; column < size; ++column) {
      const double x = grid.x(column);
      const double rho = x * x + y * y;
      const double amplitude = coverage(std::sqrt(rho), inner, outer, grid.pixel);
      if (amplitude <= 0) continue;
      line[column] = std::polar(amplitude, waveNumber * surface.wavefront(rho, settings.knife));
    }
  }
  forward.run();

  // The knife's plane: point j is the field at u = j·du (j above half the
  // length for negative u); the knife keeps what lies left of its edge.
  const double du = testWavelength * surface.radiusOfCurvature() / (length * grid.pixel);
  const double normalisation = 1.0 / (static_cast<double>(length) * length);
  for (const SourcePoint& point : sourcePoints(settings, du)) {
    const KnifeOpening opening = knifeOpening(settings.lateral + point.offset, du, length);
    // Each row written once: the open ranges copied (they come in order), the
    // covered points between them zero.
    for (int row = 0; row < rows; ++row) {
      const std::complex<double>* source = spectrum.get() + static_cast<std::size_t>(row) * length;
      std::complex<double>* target = field.get() + static_cast<std::size_t>(row) * length;
      int covered = 0;
      for (const auto& [from, to] : opening.open) {
        std::fill(target + covered, target + from, std::complex<double>(0));
        std::copy(source + from, source + to, target + from);
        covered = to;
      }
      std::fill(target + covered, target + length, std::complex<double>(0));
      if (opening.partial >= 0) target[opening.partial] = source[opening.partial] * opening.partialShare;
    }
    inverse.run();
    const double scale = point.weight * normalisation;
    for (int row = 0; row < rows; ++row) {
      const std::complex<double>* line = field.get() + static_cast<std::size_t>(row) * length;
      float* out = image.values.data() + static_cast<std::size_t>(firstRow + row) * size;
      for (int column = 0; column < size; ++column) {
        out[column] += static_cast<float>(std::norm(line[column]) * scale);
      }
    }
  }
  return image;
}

}  // namespace lumaret
