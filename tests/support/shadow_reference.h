/*
 * Both picture functions lay a square pupil grid over the aperture and return row-major
 * intensities, where about 1 is a fully lit pixel. The knife picture follows diffraction: pupil
 * field, forward transform, cut at the edge, inverse transform, squared magnitude. The Ronchigram
 * instead traces rays geometrically to the grating and averages what passes. The comparison then
 * turns two pictures into grey levels and counts where they part.
 */
#pragma once

// The shadow pictures computed the straightforward way, as the program did
// before its faster forms: for the knife, one inverse transform of every row
// for every source point; for the Ronchigram, every subsample on its own. The
// tests compare the program's pictures with these, grey level by grey level.

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <numbers>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/Units.h"
#include "shadows/GreyPicture.h"
#include "shadows/KnifeEdgeImage.h"
#include "shadows/MeasuredSurface.h"
#include "shadows/Ronchigram.h"
#include "shadows/ShadowImage.h"

namespace lumaret::testing {

inline ShadowImage referenceKnifeEdgeImage(const MeasuredSurface& surface, const KnifeSettings& settings) {
  const int size = settings.pixels;
  const PupilGrid grid(size, surface.aperture());
  // Columns from size onwards stay zero in the input. The padding halves the frequency step and
  // keeps light diffracted at one rim from wrapping round onto the opposite one.
  const int length = 2 * size;
  const double outer = surface.aperture() / 2;
  const double inner = surface.innerRadius();
  const double waveNumber = 2 * std::numbers::pi / testWavelength;
  // Amplitude with a one-pixel linear ramp at each rim: 1 from half a pixel inside, 0.5 on the
  // rim, 0 from half a pixel outside. An inner radius of 0 means no central hole.
  const auto coverage = [&](double r) {
    const double outside = std::clamp((outer - r) / grid.pixel + 0.5, 0.0, 1.0);
    const double hole = inner > 0 ? std::clamp((r - inner) / grid.pixel + 0.5, 0.0, 1.0) : 1.0;
    return outside * hole;
  };
  int firstRow = size;
  int lastRow = -1;
  for (int row = 0; row < size; ++row) {
    // Coverage is already 0 half a pixel beyond the rim, so this margin loses no lit row.
    if (std::abs(grid.y(row)) < outer + grid.pixel) {
      firstRow = std::min(firstRow, row);
      lastRow = std::max(lastRow, row);
    }
  }
  ShadowImage image{size, std::vector<float>(static_cast<std::size_t>(size) * size, 0.0f)};
  // The start values survive when no row qualifies; the picture then stays black and no empty
  // transform is planned.
  if (lastRow < firstRow) return image;
  const int rows = lastRow - firstRow + 1;
  const std::size_t points = static_cast<std::size_t>(rows) * length;
  auto* spectrum = static_cast<std::complex<double>*>(fftw_malloc(sizeof(std::complex<double>) * points));
  auto* field = static_cast<std::complex<double>*>(fftw_malloc(sizeof(std::complex<double>) * points));
  // One in-place plan transforms all rows, stored end to end. It is tied to its buffer's address,
  // so both buffers must outlive their plans.
  const auto plan = [&](std::complex<double>* data, int sign) {
    return fftw_plan_many_dft(1, &length, rows, reinterpret_cast<fftw_complex*>(data), nullptr, 1, length,
                              reinterpret_cast<fftw_complex*>(data), nullptr, 1, length, sign, FFTW_ESTIMATE);
  };
  const fftw_plan forward = plan(spectrum, FFTW_FORWARD);
  const fftw_plan inverse = plan(field, FFTW_BACKWARD);

  std::fill(spectrum, spectrum + points, std::complex<double>(0));
  for (int row = 0; row < rows; ++row) {
    const double y = grid.y(firstRow + row);
    std::complex<double>* line = spectrum + static_cast<std::size_t>(row) * length;
    for (int column = 0; column < size; ++column) {
      const double x = grid.x(column);
      const double rho = x * x + y * y;
      const double amplitude = coverage(std::sqrt(rho));
      if (amplitude <= 0) continue;
      line[column] = std::polar(amplitude, waveNumber * surface.wavefront(rho, settings.knife));
    }
  }
  fftw_execute(forward);

  // Distance in the knife plane covered by one frequency step: wavelength times radius over the
  // padded width.
  const double du = testWavelength * surface.radiusOfCurvature() / (length * grid.pixel);
  int count = settings.sourcePoints;
  // A width of 0 gives the single point t = 0, whatever number was asked for.
  if (settings.sourceWidth == 0) {
    count = 1;
  } else if (count == automaticSourcePoints) {
    // One point for every two frequency steps, within 8 to 64: a source 40 steps wide gets 20
    // points, one 10 steps wide gets 8.
    count = std::clamp(static_cast<int>(std::ceil(settings.sourceWidth / (2 * du))), 8, 64);
  }
  std::vector<std::pair<double, double>> sources;  // offset, weight
  double total = 0;
  for (int j = 0; j < count; ++j) {
    // Midpoints of equal strips across -1 to 1; four points give -0.75, -0.25, 0.25 and 0.75.
    const double t = (j + 0.5) / count * 2 - 1;
    const double weight =
        settings.sourceShape == SourceShape::pinhole ? std::sqrt(std::max(0.0, 1 - t * t)) : 1.0;
    sources.emplace_back(t * settings.sourceWidth / 2, weight);
    total += weight;
  }
  // FFTW scales neither direction, so a round trip multiplies the field by length and the
  // intensity by its square.
  const double normalisation = 1.0 / (static_cast<double>(length) * length);
  for (const auto& [offset, weight] : sources) {
    // The knife keeps the points whose signed frequency lies above the one
    // the edge falls in, and that one by its open share.
    const double e = (settings.lateral + offset) / du;
    const long long f = std::llround(e);
    // With e = 2.3, f is 2; that step spans 1.5 to 2.5, so 0.2 of it stays open.
    const double share = std::clamp(f + 0.5 - e, 0.0, 1.0);
    for (int row = 0; row < rows; ++row) {
      const std::complex<double>* source = spectrum + static_cast<std::size_t>(row) * length;
      std::complex<double>* target = field + static_cast<std::size_t>(row) * length;
      for (int j = 0; j < length; ++j) {
        // The upper half of the transform holds the negative frequencies: for length 8, index 7
        // stands for -1.
        const long long signedFrequency = j < length / 2 ? j : j - length;
        target[j] = signedFrequency > f    ? source[j]
                    : signedFrequency == f ? source[j] * share
                                           : std::complex<double>(0);
      }
    }
    // Overwrites field, which is why each source point refills it from the untouched spectrum.
    fftw_execute(inverse);
    const double scale = weight / total * normalisation;
    for (int row = 0; row < rows; ++row) {
      const std::complex<double>* line = field + static_cast<std::size_t>(row) * length;
      float* out = image.values.data() + static_cast<std::size_t>(firstRow + row) * size;
      for (int column = 0; column < size; ++column) {
        // Source points are mutually incoherent, so their intensities add, not their fields.
        out[column] += static_cast<float>(std::norm(line[column]) * scale);
      }
    }
  }
  fftw_destroy_plan(forward);
  fftw_destroy_plan(inverse);
  fftw_free(spectrum);
  fftw_free(field);
  return image;
}

inline ShadowImage referenceRonchigram(const MeasuredSurface& surface, const RonchiSettings& settings) {
  constexpr int subsamples = 3;
  const int size = settings.pixels;
  const PupilGrid grid(size, surface.aperture());
  const double period = millimetresPerInch / settings.linesPerInch;
  const double grating = gratingReading(surface, settings.offset);
  const double outer = surface.aperture() / 2;
  const double inner = surface.innerRadius();
  const double radius = surface.radiusOfCurvature();
  // Open length between 0 and v when the first half of each period is clear. With period 2, v = 5
  // gives 2 + 1 = 3; floor keeps negative v consistent.
  const auto clearLength = [&](double v) {
    const double periods = std::floor(v / period);
    return periods * period / 2 + std::min(v - periods * period, period / 2);
  };
  const auto transmission = [&](double u) -> double {
    const double width = settings.sourceWidth;
    // The quarter period centres a clear strip on u = 0.
    const double shifted = u + period / 4;
    // The second fmod brings negative positions into 0 to period, since fmod keeps the sign of its
    // first argument.
    if (width <= 0) return std::fmod(std::fmod(shifted, period) + period, period) < period / 2 ? 1 : 0;
    // A source of finite width sees the mean openness over a window that wide.
    return (clearLength(shifted + width / 2) - clearLength(shifted - width / 2)) / width;
  };
  ShadowImage image{size, std::vector<float>(static_cast<std::size_t>(size) * size, 0.0f)};
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      double sum = 0;
      for (int i = 0; i < subsamples; ++i) {
        const double y = grid.y(row) + ((i + 0.5) / subsamples - 0.5) * grid.pixel;
        for (int j = 0; j < subsamples; ++j) {
          const double x = grid.x(column) + ((j + 0.5) / subsamples - 0.5) * grid.pixel;
          const double rho = x * x + y * y;
          // Subsamples off the mirror add nothing but still count in the divisor, so rim pixels
          // darken in ninths.
          if (rho > outer * outer || rho < inner * inner) continue;
          // Similar triangles: a ray from x = 100 whose reading lies 2 from the grating, at radius
          // 2000, crosses it 0.1 off the axis.
          const double u = x * (surface.nullReading(rho) - grating) / radius;
          sum += transmission(u);
        }
      }
      image.values[static_cast<std::size_t>(row) * size + column] =
          static_cast<float>(sum / (subsamples * subsamples));
    }
  }
  return image;
}

// How far two pictures' grey levels lie apart: the pixels that differ and the
// largest difference.
struct GreyDifference {
  std::size_t pixels = 0;
  std::size_t differing = 0;
  int largest = 0;
};

// Compares after rounding to grey levels, so intensities that differ within one level count as
// equal.
inline GreyDifference greyDifference(const ShadowImage& a, const ShadowImage& b) {
  GreyDifference difference;
  // Checked first because the loop indexes both pictures by the length of a.
  if (a.size != b.size || a.values.size() != b.values.size()) {
    throw std::invalid_argument("pictures of different sizes");
  }
  difference.pixels = a.values.size();
  for (std::size_t i = 0; i < a.values.size(); ++i) {
    const int apart = std::abs(greyLevel(a.values[i]) - greyLevel(b.values[i]));
    if (apart == 0) continue;
    ++difference.differing;
    difference.largest = std::max(difference.largest, apart);
  }
  return difference;
}

}  // namespace lumaret::testing
