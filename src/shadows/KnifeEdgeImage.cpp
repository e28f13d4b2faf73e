#include "shadows/KnifeEdgeImage.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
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
  for (int row = 0; row < rows; ++row) {
    const int a = firstRow + row;
    std::complex<double>* line = pupil + static_cast<std::size_t>(row) * length;
    for (int column = 0; column < size; ++column) {
      line[column] = values[static_cast<std::size_t>(a) * half + std::min(column, size - 1 - column)];
    }
    std::fill(line + size, line + length, std::complex<double>(0));
  }
}


// Four columns at a time: the same operations as one at a time, in the same
// order, so the same numbers on every processor.
constexpr int columnsAtOnce = 4;
using Columns = double __attribute__((vector_size(8 * columnsAtOnce)));
using FloatColumns = float __attribute__((vector_size(4 * columnsAtOnce)));

struct FieldUpdate {
  double* re;
  double* im;
  int padded;  // columns of the field and the terms, a multiple of columnsAtOnce
  const double* termRe;
  const double* termIm;
  const double* coefficientRe;
  const double* coefficientIm;
  std::size_t terms;
  double scale;
  float* out;
  int size;
};

// Adds Σ_d (coefficient_d · term_d) to a row's field and scale · |field|² to
// the picture's `size` columns of the row; `fixedTerms` of them (the
// coefficients then held in registers), or as many as the update has (−1).
template <int fixedTerms>
[[gnu::always_inline]] inline void updateAndAddColumns(const FieldUpdate& update) {
  const std::size_t padded = static_cast<std::size_t>(update.padded);
  const std::size_t size = static_cast<std::size_t>(update.size);
  const std::size_t terms = fixedTerms >= 0 ? static_cast<std::size_t>(fixedTerms) : update.terms;
  double* const re = update.re;
  double* const im = update.im;
  const double* const termRe = update.termRe;
  const double* const termIm = update.termIm;
  float* const out = update.out;
  constexpr int held = fixedTerms > 0 ? fixedTerms : 1;
  Columns heldRe[held], heldIm[held];
#pragma GCC unroll 4
  for (int d = 0; d < held && fixedTerms > 0; ++d) {
    for (int lane = 0; lane < columnsAtOnce; ++lane) {
      heldRe[d][lane] = update.coefficientRe[d];
      heldIm[d][lane] = update.coefficientIm[d];
    }
  }
  const Columns scale = Columns{} + update.scale;
  for (std::size_t column = 0; column < padded; column += columnsAtOnce) {
    Columns fieldRe, fieldIm;
    std::memcpy(&fieldRe, re + column, sizeof fieldRe);
    std::memcpy(&fieldIm, im + column, sizeof fieldIm);
#pragma GCC unroll 4
    for (std::size_t d = 0; d < terms; ++d) {
      Columns turnRe, turnIm;
      std::memcpy(&turnRe, termRe + d * padded + column, sizeof turnRe);
      std::memcpy(&turnIm, termIm + d * padded + column, sizeof turnIm);
      if constexpr (fixedTerms > 0) {
        fieldRe += heldRe[d] * turnRe - heldIm[d] * turnIm;
        fieldIm += heldRe[d] * turnIm + heldIm[d] * turnRe;
      } else {
        fieldRe += update.coefficientRe[d] * turnRe - update.coefficientIm[d] * turnIm;
        fieldIm += update.coefficientRe[d] * turnIm + update.coefficientIm[d] * turnRe;
      }
    }
    std::memcpy(re + column, &fieldRe, sizeof fieldRe);
    std::memcpy(im + column, &fieldIm, sizeof fieldIm);
    const FloatColumns intensity = __builtin_convertvector((fieldRe * fieldRe + fieldIm * fieldIm) * scale, FloatColumns);
    if (column + columnsAtOnce <= size) {
      FloatColumns sum;
      std::memcpy(&sum, out + column, sizeof sum);
      sum += intensity;
      std::memcpy(out + column, &sum, sizeof sum);
    } else {
      for (std::size_t lane = 0; column + lane < size; ++lane) out[column + lane] += intensity[lane];
    }
  }
}

// A step changes three points of the knife's plane as a rule (the edge's
// point before and after, and the one between), the first point none.
[[gnu::always_inline]] inline void updateAndAddAny(const FieldUpdate& update) {
  switch (update.terms) {
    case 0: updateAndAddColumns<0>(update); break;
    case 1: updateAndAddColumns<1>(update); break;
    case 2: updateAndAddColumns<2>(update); break;
    case 3: updateAndAddColumns<3>(update); break;
    case 4: updateAndAddColumns<4>(update); break;
    default: updateAndAddColumns<-1>(update); break;
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same with 256-bit vectors where the processor has them.
[[gnu::target("avx2")]] void updateAndAddWide(const FieldUpdate& update) { updateAndAddAny(update); }

void updateAndAdd(const FieldUpdate& update) {
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) {
    updateAndAddWide(update);
  } else {
    updateAndAddAny(update);
  }
}
#else
void updateAndAdd(const FieldUpdate& update) { updateAndAddAny(update); }
#endif

// The transforms' buffers: the pupil (and, later, the masked spectrum), its
// spectrum and the field back on the mirror, `points` each. The test record's
// views come in series, and the memory allocator would hand their pages back
// and fault them in anew each time, so buffers up to keptPoints are kept for
// the next picture of the thread.
constexpr std::size_t keptPoints = std::size_t{1} << 16;  // 1 MiB a buffer

struct Buffers {
  std::size_t points = 0;
  FftwBuffer pupil;
  FftwBuffer spectrum;
  FftwBuffer field;
};

class BorrowedBuffers {
 public:
  explicit BorrowedBuffers(std::size_t points) {
    if (points <= keptPoints && kept().points >= points) {
      buffers_ = std::move(kept());
      kept().points = 0;
    } else {
      buffers_.points = points;
      buffers_.pupil = allocate(points);
      buffers_.spectrum = allocate(points);
      buffers_.field = allocate(points);
    }
  }
  ~BorrowedBuffers() {
    if (buffers_.points <= keptPoints && buffers_.points > kept().points) kept() = std::move(buffers_);
  }
  BorrowedBuffers(const BorrowedBuffers&) = delete;
  BorrowedBuffers& operator=(const BorrowedBuffers&) = delete;
  Buffers* operator->() { return &buffers_; }

 private:
  static Buffers& kept() {
    thread_local Buffers buffers;
    return buffers;
  }
  Buffers buffers_;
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

  BorrowedBuffers buffers(points);
  std::complex<double>* const pupil = buffers->pupil.get();
  std::complex<double>* const masked = pupil;  // the pupil is done with once transformed
  std::complex<double>* const spectrum = buffers->spectrum.get();
  std::complex<double>* const field = buffers->field.get();
  const RowTransform forward(pupil, spectrum, rows, length, FFTW_FORWARD);
  const RowTransform inverse(masked, field, rows, length, FFTW_BACKWARD);

  fillPupil(pupil, surface, grid, settings.knife, firstRow, rows, length);
  forward.run();

  // e^{2πij/L}: the terms of the inverse transform.
  std::vector<double> turnRe(length), turnIm(length);
  for (int j = 0; j < length; ++j) {
    const std::complex<double> turn = std::polar(1.0, 2 * std::numbers::pi * j / length);
    turnRe[j] = turn.real();
    turnIm[j] = turn.imag();
  }
  // The field of each row over the picture's columns (padded), and
  // the terms e^{2πijx/L} of the points that change in a step.
  const int padded = (size + columnsAtOnce - 1) / columnsAtOnce * columnsAtOnce;
  std::vector<double> fieldRe(static_cast<std::size_t>(rows) * padded);
  std::vector<double> fieldIm(fieldRe.size());
  std::vector<double> termRe, termIm;
  std::vector<int> changedPoint;
  std::vector<double> shares(length);  // of each point of the knife's plane, for a whole transform
  std::vector<double> change;

  // The source points come in order across the knife, so each one's opening
  // differs from the previous one's in a few points of the knife's plane: the
  // field is updated by those terms alone. The first point, and one whose
  // opening changes in more points than a transform costs, take the whole
  // inverse transform.
  int log2Length = 0;
  while ((1 << log2Length) < length) ++log2Length;
  const long long mostChanged = std::max(2, log2Length - 3);
  std::vector<double> coefficientRe(mostChanged), coefficientIm(mostChanged);
  const double du = testWavelength * surface.radiusOfCurvature() / (length * grid.pixel);
  const double normalisation = 1.0 / (static_cast<double>(length) * length);
  bool first = true;
  KnifeOpening previous;
  for (const SourcePoint& point : sourcePoints(settings, du)) {
    const KnifeOpening opening = knifeOpening(settings.lateral + point.offset, du, length);
    // The signed frequencies whose share may differ from the previous point's.
    const long long from = std::max<long long>(std::min(previous.edgePoint, opening.edgePoint), -halfLength);
    const long long to = std::min<long long>(std::max(previous.edgePoint, opening.edgePoint), halfLength - 1);
    changedPoint.clear();
    change.clear();
    if (first || to - from + 1 > mostChanged) {
      for (int j = 0; j < length; ++j) shares[j] = opening.share(j < halfLength ? j : j - length);
      for (int row = 0; row < rows; ++row) {
        const std::complex<double>* source = spectrum + static_cast<std::size_t>(row) * length;
        std::complex<double>* target = masked + static_cast<std::size_t>(row) * length;
        for (int j = 0; j < length; ++j) {
          const double share = shares[j];
          target[j] = share == 1 ? source[j] : share == 0 ? std::complex<double>(0) : source[j] * share;
        }
      }
      inverse.run();
      for (int row = 0; row < rows; ++row) {
        const std::complex<double>* line = field + static_cast<std::size_t>(row) * length;
        for (int column = 0; column < size; ++column) {
          fieldRe[static_cast<std::size_t>(row) * padded + column] = line[column].real();
          fieldIm[static_cast<std::size_t>(row) * padded + column] = line[column].imag();
        }
      }
    } else {
      for (long long f = from; f <= to; ++f) {
        const double by = opening.share(f) - previous.share(f);
        if (by == 0) continue;
        changedPoint.push_back(static_cast<int>(f < 0 ? f + length : f));
        change.push_back(by);
      }
      termRe.resize(changedPoint.size() * padded);
      termIm.resize(termRe.size());
      for (std::size_t d = 0; d < changedPoint.size(); ++d) {
        for (int column = 0, turn = 0; column < padded; ++column) {
          termRe[d * padded + column] = turnRe[turn];
          termIm[d * padded + column] = turnIm[turn];
          turn += changedPoint[d];
          if (turn >= length) turn -= length;
        }
      }
    }
    first = false;
    previous = opening;
    const double scale = point.weight * normalisation;
    for (int row = 0; row < rows; ++row) {
      for (std::size_t d = 0; d < changedPoint.size(); ++d) {
        const std::complex<double> s = spectrum[static_cast<std::size_t>(row) * length + changedPoint[d]] * change[d];
        coefficientRe[d] = s.real();
        coefficientIm[d] = s.imag();
      }
      updateAndAdd({fieldRe.data() + static_cast<std::size_t>(row) * padded,
                    fieldIm.data() + static_cast<std::size_t>(row) * padded, padded, termRe.data(), termIm.data(),
                    coefficientRe.data(), coefficientIm.data(), changedPoint.size(), scale,
                    image.values.data() + static_cast<std::size_t>(firstRow + row) * size, size});
    }
  }
  for (int row = firstRow; row <= middle; ++row) {
    const float* top = image.values.data() + static_cast<std::size_t>(row) * size;
    std::copy(top, top + size, image.values.data() + static_cast<std::size_t>(size - 1 - row) * size);
  }
  return image;
}

}  // namespace lumaret
