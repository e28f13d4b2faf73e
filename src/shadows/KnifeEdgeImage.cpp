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

// One FFTW plan over `rows` rows of `length` points each, from `in` to `out`
// (out of place: an in-place plan over many rows copies each row through a
// buffer).
class RowTransform {
 public:
  RowTransform(std::complex<double>* in, std::complex<double>* out, int rows, int length, int sign) {
    plan_ = fftw_plan_many_dft(1, &length, rows, reinterpret_cast<fftw_complex*>(in), nullptr, 1,
                               length, reinterpret_cast<fftw_complex*>(out), nullptr, 1, length,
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

// What the knife lets through in the knife's plane of `length` points, by
// signed frequency f (point f mod length stands for u = f·du, f from −length/2
// to length/2 − 1): the half-plane u > edge, that is every point above the one
// the edge falls in, and that point by the share of it that lies open.
struct KnifeOpening {
  long long edgePoint = 0;
  double partialShare = 0;

  double share(long long f) const { return f < edgePoint ? 0 : f == edgePoint ? partialShare : 1; }
};

KnifeOpening knifeOpening(double edge, double du, int length) {
  // Point f covers u from (f − ½)·du to (f + ½)·du. An edge beyond the plane
  // on either side is held just outside it (it covers or opens everything).
  const double e = std::clamp(edge / du, -1.0 - length, 1.0 + length);
  KnifeOpening opening;
  opening.edgePoint = std::llround(e);
  opening.partialShare = std::clamp(opening.edgePoint + 0.5 - e, 0.0, 1.0);
  return opening;
}

// The pupil function at the knife's position for the rows from `firstRow` to
// the middle, `length` points each (the picture's `size` columns, then zero).
// It depends on ρ = x² + y² only, and the grid's coordinates are the same
// numbers mirrored (x of column c is −x of column size−1−c, y of row r is −x of
// column r), so each value is computed once for the eighth of the grid with
// 0 ≤ |x| ≤ |y| and copied, bit for bit, to its mirror images.
void fillPupil(std::complex<double>* pupil, const MeasuredSurface& surface, const PupilGrid& grid,
               double knife, int firstRow, int rows, int length) {
  const int size = grid.size;
  const double outer = surface.aperture() / 2;
  const double inner = surface.innerRadius();
  const double waveNumber = 2 * std::numbers::pi / testWavelength;
  // Index m of |x| for m from 0 (the rim of the picture) to the middle.
  const int half = (size + 1) / 2;
  std::vector<double> squares(half);
  for (int m = 0; m < half; ++m) squares[m] = grid.x(m) * grid.x(m);
  std::vector<std::complex<double>> values(static_cast<std::size_t>(half) * half);
  for (int a = 0; a < half; ++a) {
    for (int b = a; b < half; ++b) {
      // x of column b, y of row a, in the order of x·x + y·y.
      const double rho = squares[b] + squares[a];
      const double amplitude = coverage(std::sqrt(rho), inner, outer, grid.pixel);
      const std::complex<double> value =
          amplitude <= 0 ? std::complex<double>(0)
                         : std::polar(amplitude, waveNumber * surface.wavefront(rho, knife));
      values[static_cast<std::size_t>(a) * half + b] = value;
      values[static_cast<std::size_t>(b) * half + a] = value;
    }
  }
  std::fill(pupil, pupil + static_cast<std::size_t>(rows) * length, std::complex<double>(0));
  for (int row = 0; row < rows; ++row) {
    const int a = firstRow + row;
    std::complex<double>* line = pupil + static_cast<std::size_t>(row) * length;
    for (int column = 0; column < size; ++column) {
      line[column] = values[static_cast<std::size_t>(a) * half + std::min(column, size - 1 - column)];
    }
  }
}

// The field back on the mirror for one row, G(x) = Σ_f share(f)·S_f·e^{2πifx/L}
// over the picture's columns x, held as real and imaginary parts.
struct RowField {
  std::vector<double> re;
  std::vector<double> im;
};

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
  const int halfLength = length / 2;
  const double outer = surface.aperture() / 2;

  // The rows that meet the mirror. The picture is symmetric top to bottom
  // (the pupil is, and the knife depends on x only), so only the rows down to
  // the middle are computed and the others copied.
  int firstRow = size;
  for (int row = 0; row < size; ++row) {
    if (std::abs(grid.y(row)) < outer + grid.pixel) {
      firstRow = row;
      break;
    }
  }
  ShadowImage image{size, std::vector<float>(static_cast<std::size_t>(size) * size, 0.0f)};
  const int middle = (size - 1) / 2;  // the last row computed
  if (firstRow > middle) return image;
  const int rows = middle - firstRow + 1;
  const std::size_t points = static_cast<std::size_t>(rows) * length;

  FftwBuffer pupil = allocate(points);
  FftwBuffer spectrum = allocate(points);
  FftwBuffer masked = allocate(points);
  FftwBuffer field = allocate(points);
  const RowTransform forward(pupil.get(), spectrum.get(), rows, length, FFTW_FORWARD);
  const RowTransform inverse(masked.get(), field.get(), rows, length, FFTW_BACKWARD);

  fillPupil(pupil.get(), surface, grid, settings.knife, firstRow, rows, length);
  forward.run();

  // e^{2πij/L}: the terms of the inverse transform.
  std::vector<double> turnRe(length), turnIm(length);
  for (int j = 0; j < length; ++j) {
    const std::complex<double> turn = std::polar(1.0, 2 * std::numbers::pi * j / length);
    turnRe[j] = turn.real();
    turnIm[j] = turn.imag();
  }
  std::vector<RowField> fields(rows, RowField{std::vector<double>(size), std::vector<double>(size)});
  std::vector<double> termRe(size), termIm(size);

  // The source points come in order across the knife, so each one's opening
  // differs from the previous one's in a few points of the knife's plane: the
  // field is updated by those terms alone. The first point, and one whose
  // opening changes in more points than a transform costs, take the whole
  // inverse transform.
  int log2Length = 0;
  while ((1 << log2Length) < length) ++log2Length;
  const long long mostChanged = std::max(2, log2Length);
  const double du = testWavelength * surface.radiusOfCurvature() / (length * grid.pixel);
  const double normalisation = 1.0 / (static_cast<double>(length) * length);
  bool first = true;
  KnifeOpening previous;
  for (const SourcePoint& point : sourcePoints(settings, du)) {
    const KnifeOpening opening = knifeOpening(settings.lateral + point.offset, du, length);
    // The signed frequencies whose share may differ from the previous point's.
    const long long from = std::max<long long>(std::min(previous.edgePoint, opening.edgePoint), -halfLength);
    const long long to = std::min<long long>(std::max(previous.edgePoint, opening.edgePoint), halfLength - 1);
    if (first || to - from + 1 > mostChanged) {
      for (int row = 0; row < rows; ++row) {
        const std::complex<double>* source = spectrum.get() + static_cast<std::size_t>(row) * length;
        std::complex<double>* target = masked.get() + static_cast<std::size_t>(row) * length;
        for (int j = 0; j < length; ++j) {
          const double share = opening.share(j < halfLength ? j : j - length);
          target[j] = share == 1 ? source[j] : share == 0 ? std::complex<double>(0) : source[j] * share;
        }
      }
      inverse.run();
      for (int row = 0; row < rows; ++row) {
        const std::complex<double>* line = field.get() + static_cast<std::size_t>(row) * length;
        for (int column = 0; column < size; ++column) {
          fields[row].re[column] = line[column].real();
          fields[row].im[column] = line[column].imag();
        }
      }
    } else {
      for (long long f = from; f <= to; ++f) {
        const double change = opening.share(f) - previous.share(f);
        if (change == 0) continue;
        const int j = static_cast<int>(f < 0 ? f + length : f);
        for (int column = 0, turn = 0; column < size; ++column) {
          termRe[column] = turnRe[turn];
          termIm[column] = turnIm[turn];
          turn += j;
          if (turn >= length) turn -= length;
        }
        for (int row = 0; row < rows; ++row) {
          const std::complex<double> s = spectrum[static_cast<std::size_t>(row) * length + j] * change;
          const double sRe = s.real();
          const double sIm = s.imag();
          double* re = fields[row].re.data();
          double* im = fields[row].im.data();
          for (int column = 0; column < size; ++column) {
            re[column] += sRe * termRe[column] - sIm * termIm[column];
            im[column] += sRe * termIm[column] + sIm * termRe[column];
          }
        }
      }
    }
    first = false;
    previous = opening;
    const double scale = point.weight * normalisation;
    for (int row = 0; row < rows; ++row) {
      const double* re = fields[row].re.data();
      const double* im = fields[row].im.data();
      float* out = image.values.data() + static_cast<std::size_t>(firstRow + row) * size;
      for (int column = 0; column < size; ++column) {
        out[column] += static_cast<float>((re[column] * re[column] + im[column] * im[column]) * scale);
      }
    }
  }
  for (int row = firstRow; row <= middle; ++row) {
    const float* top = image.values.data() + static_cast<std::size_t>(row) * size;
    std::copy(top, top + size, image.values.data() + static_cast<std::size_t>(size - 1 - row) * size);
  }
  return image;
}

}  // namespace lumaret
