/*
 * Finds the bright disc of a mirror in a grey photo, cuts it out at a simulation's scale and
 * compares the two. findDisc works on a reduced copy: a threshold and the largest bright region
 * give a first guess, rays from its middle give edge points, and a circle is fitted to those that
 * agree; a failed check returns no disc. cutOutDisc takes that circle in photo pixels and gives
 * values from 0 to 1. The comparisons loop over the simulation's size for both pictures, so the
 * sizes must match, and they first bring the photo to the simulation's brightness. Coordinates
 * count from the top left corner, with pixel middles at .5.
 */
#include "shadows/PhotoRegistration.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <numbers>
#include <vector>

namespace lumaret {

namespace {

// The photo is searched at no more than this many pixels on its longer side.
constexpr int searchSize = 480;
// One ray every 2°, so each of the 12 sectors holds 15 rays.
constexpr int rayCount = 180;
constexpr int sectorCount = 12;
constexpr int ransacTrials = 400;
constexpr double inlierDistance = 1.5;  // search pixels from the circle
constexpr double edgeSearch = 3;        // search pixels about a threshold's crossing
// What a disc must show to be taken.
constexpr double minimumInlierShare = 0.4;
constexpr int minimumSectors = 6;
// This matters mainly for small discs: the fitted points lie within about 1.5 pixels of the
// circle, which is 2 % of a radius of 75.
constexpr double maximumResidualShare = 0.02;  // RMS of the edge points, of the radius
constexpr double minimumRadiusShare = 0.05;    // of the shorter side
constexpr double minimumContrast = 20;         // grey levels between disc and surround

// A smaller copy of the photo, each pixel the mean of a factor × factor block.
struct SearchPicture {
  int width = 0;
  int height = 0;
  // Search coordinates times this factor are photo coordinates.
  int factor = 1;
  std::vector<float> grey;

  float at(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x]; }
  // Bilinear between pixel middles; −1 outside.
  double sample(double x, double y) const {
    const double fx = x - 0.5;
    const double fy = y - 0.5;
    // The outermost half pixel counts as outside too, since it has no pixel middle on its far
    // side.
    if (fx < 0 || fy < 0 || fx > width - 1 || fy > height - 1) return -1;
    // Stopping at width − 2 keeps a right neighbour: at fx = width − 1, x0 is width − 2 and tx is
    // 1. A picture one pixel wide uses pixel 0 twice.
    const int x0 = std::min(static_cast<int>(fx), width - 2 < 0 ? 0 : width - 2);
    const int y0 = std::min(static_cast<int>(fy), height - 2 < 0 ? 0 : height - 2);
    const double tx = fx - x0;
    const double ty = fy - y0;
    const int x1 = std::min(x0 + 1, width - 1);
    const int y1 = std::min(y0 + 1, height - 1);
    return (1 - ty) * ((1 - tx) * at(x0, y0) + tx * at(x1, y0)) +
           ty * ((1 - tx) * at(x0, y1) + tx * at(x1, y1));
  }
};

SearchPicture reduced(const GreyPicture& photo) {
  SearchPicture picture;
  const int longer = std::max(photo.width, photo.height);
  // Rounded up, so that the longer side never exceeds searchSize: 481 pixels give factor 2 and a
  // side of 240. Pixels at the right and bottom that do not fill a block are dropped.
  picture.factor = std::max(1, (longer + searchSize - 1) / searchSize);
  picture.width = photo.width / picture.factor;
  picture.height = photo.height / picture.factor;
  picture.grey.assign(static_cast<std::size_t>(picture.width) * picture.height, 0);
  const int f = picture.factor;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      int sum = 0;
      for (int j = 0; j < f; ++j) {
        for (int i = 0; i < f; ++i) sum += photo.at(x * f + i, y * f + j);
      }
      picture.grey[static_cast<std::size_t>(y) * picture.width + x] = static_cast<float>(sum) / (f * f);
    }
  }
  return picture;
}

// Otsu's threshold: the grey level that best splits the histogram in two.
double otsuThreshold(const SearchPicture& picture) {
  std::array<double, 256> histogram{};
  for (float value : picture.grey) histogram[std::clamp(static_cast<int>(value), 0, 255)] += 1;
  const double total = static_cast<double>(picture.grey.size());
  double sumAll = 0;
  for (int i = 0; i < 256; ++i) sumAll += i * histogram[i];
  double weightBelow = 0, sumBelow = 0, best = -1, threshold = 128;
  for (int i = 0; i < 256; ++i) {
    weightBelow += histogram[i];
    // With one side empty there is no mean to compare and the division would fail. Skipping the
    // sum is harmless, as nothing has been counted yet or nothing is left to count. A picture of
    // one grey level keeps the threshold 128.
    if (weightBelow == 0 || weightBelow == total) continue;
    sumBelow += i * histogram[i];
    const double meanBelow = sumBelow / weightBelow;
    const double meanAbove = (sumAll - sumBelow) / (total - weightBelow);
    const double between = weightBelow * (total - weightBelow) * (meanBelow - meanAbove) * (meanBelow - meanAbove);
    // Equal scores keep the lowest level: with only the greys 10 and 200 the threshold is 10.5,
    // not halfway. This is one reason why edgePoints does not take the crossing itself as the
    // edge.
    if (between > best) {
      best = between;
      threshold = i + 0.5;
    }
  }
  return threshold;
}

// The middle and the area of the largest 4-connected region above `threshold`.
struct Region {
  double x = 0;
  double y = 0;
  double area = 0;
};

// A flood fill with its own stack, so that a large region cannot exhaust the call stack. Without
// any pixel above the threshold the area stays 0.
Region largestBrightRegion(const SearchPicture& picture, double threshold) {
  std::vector<int> label(picture.grey.size(), 0);
  std::vector<int> stack;
  Region best;
  int next = 0;
  for (std::size_t start = 0; start < picture.grey.size(); ++start) {
    if (label[start] != 0 || picture.grey[start] <= threshold) continue;
    ++next;
    double sumX = 0, sumY = 0, area = 0;
    stack.assign(1, static_cast<int>(start));
    label[start] = next;
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int x = at % picture.width;
      const int y = at / picture.width;
      sumX += x + 0.5;
      sumY += y + 0.5;
      area += 1;
      const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : neighbours) {
        if (n[0] < 0 || n[1] < 0 || n[0] >= picture.width || n[1] >= picture.height) continue;
        const std::size_t index = static_cast<std::size_t>(n[1]) * picture.width + n[0];
        if (label[index] != 0 || picture.grey[index] <= threshold) continue;
        // Labelled when pushed, not when popped, so that a pixel reached from several neighbours
        // is stacked and counted once.
        label[index] = next;
        stack.push_back(static_cast<int>(index));
      }
    }
    if (area > best.area) best = {sumX / area, sumY / area, area};
  }
  return best;
}

// An edge point in search pixels, with the number of its ray, from which findDisc tells the
// sector.
struct Point {
  double x;
  double y;
  int ray;
};

// The circle through the points by least squares on x² + y² + D x + E y + F.
bool fitCircle(const std::vector<Point>& points, DiscFit& fit) {
  // The normal equations for D, E and F, with the right side in column 3. The points (0, 0), (2,
  // 0) and (0, 2) give D = E = −2 and F = 0, hence the middle (1, 1) and the radius √2.
  double m[3][4] = {};
  for (const Point& p : points) {
    const double row[4] = {p.x, p.y, 1, -(p.x * p.x + p.y * p.y)};
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 4; ++j) m[i][j] += row[i] * row[j];
    }
  }
  for (int i = 0; i < 3; ++i) {
    int pivot = i;
    for (int k = i + 1; k < 3; ++k) {
      if (std::abs(m[k][i]) > std::abs(m[pivot][i])) pivot = k;
    }
    // Points that coincide or lie on one line determine no circle and leave a pivot near zero.
    if (std::abs(m[pivot][i]) < 1e-12) return false;
    for (int j = 0; j < 4; ++j) std::swap(m[i][j], m[pivot][j]);
    // Clearing the column above the pivot as well leaves a diagonal matrix, so each unknown is a
    // single division.
    for (int k = 0; k < 3; ++k) {
      if (k == i) continue;
      const double factor = m[k][i] / m[i][i];
      for (int j = 0; j < 4; ++j) m[k][j] -= factor * m[i][j];
    }
  }
  const double d = m[0][3] / m[0][0];
  const double e = m[1][3] / m[1][1];
  const double f = m[2][3] / m[2][2];
  const double squared = (d * d + e * e) / 4 - f;
  // Also rejects NaN. The fit is written only on success, so a caller keeps its old circle
  // otherwise.
  if (!(squared > 0)) return false;
  fit = {-d / 2, -e / 2, std::sqrt(squared)};
  return true;
}

// Along each ray from the first guess, from far outside inwards, the first
// step from dark to bright.
std::vector<Point> edgePoints(const SearchPicture& picture, const Region& guess, double threshold) {
  // The radius of a circle of the region's area, too small if part of the disc is dark. A half lit
  // disc of radius 100 gives about 71, but the rays start at 1.8 times that, 127, still outside
  // the lit rim.
  const double radius = std::sqrt(guess.area / std::numbers::pi);
  constexpr double step = 0.25;
  std::vector<Point> points;
  for (int ray = 0; ray < rayCount; ++ray) {
    const double angle = 2 * std::numbers::pi * ray / rayCount;
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    // −1 until a sample falls inside the picture. Where the border cuts the disc, the first sample
    // is already bright and has no dark one before it, so the border is not taken for the rim.
    double previous = -1;
    for (double r = 1.8 * radius; r > 0.2 * radius; r -= step) {
      const double value = picture.sample(guess.x + r * dx, guess.y + r * dy);
      if (value < 0) continue;
      if (previous >= 0 && previous <= threshold && value > threshold) {
        // The threshold's crossing moves with the brightness inside the rim;
        // the steepest descent near it is the edge itself.
        const auto slope = [&](double at) {
          const double outside = picture.sample(guess.x + (at + 1) * dx, guess.y + (at + 1) * dy);
          const double inside = picture.sample(guess.x + (at - 1) * dx, guess.y + (at - 1) * dy);
          // Brightness gained over two pixels going inwards; 0 if either end is outside the
          // picture.
          return outside < 0 || inside < 0 ? 0.0 : inside - outside;
        };
        double best = r;
        double bestSlope = -1;
        for (double at = r - edgeSearch; at <= r + edgeSearch; at += step) {
          const double here = slope(at);
          if (here > bestSlope) {
            bestSlope = here;
            best = at;
          }
        }
        // A parabola through the steepest sample and its neighbours.
        const double before = slope(best - step);
        const double after = slope(best + step);
        const double curvature = before - 2 * bestSlope + after;
        // The peak's offset in steps, held to half a step. Slopes 8, 10, 9 have curvature −3 and
        // move the edge outwards by 1/6 step, 0.04 pixel. Without a true peak the sample stands.
        if (curvature < 0) best += std::clamp(0.5 * (before - after) / curvature, -0.5, 0.5) * step;
        points.push_back({guess.x + best * dx, guess.y + best * dy, ray});
        // At most one point per ray, which the share of rays in findDisc relies on.
        break;
      }
      previous = value;
    }
  }
  return points;
}

// The mean grey between two distances from the disc's middle, given as shares of its radius.
// Returns −1, which no mean can be, if no pixel lies there; the deviation is then left as it was.
double meanOver(const SearchPicture& picture, const DiscFit& disc, double from, double to, double* deviation) {
  double sum = 0, squares = 0;
  int count = 0;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      const double r = std::hypot(x + 0.5 - disc.x, y + 0.5 - disc.y) / disc.radius;
      if (r < from || r > to) continue;
      sum += picture.at(x, y);
      squares += picture.at(x, y) * picture.at(x, y);
      ++count;
    }
  }
  if (count == 0) return -1;
  const double mean = sum / count;
  // Rounding can make the variance of an even area slightly negative, hence the floor at 0.
  if (deviation) *deviation = std::sqrt(std::max(0.0, squares / count - mean * mean));
  return mean;
}

}  // namespace

std::optional<DiscFit> findDisc(const GreyPicture& photo) {
  if (photo.width < 16 || photo.height < 16) return std::nullopt;
  const SearchPicture picture = reduced(photo);
  const double threshold = otsuThreshold(picture);
  const Region guess = largestBrightRegion(picture, threshold);
  const double shorter = std::min(picture.width, picture.height);
  if (std::sqrt(guess.area / std::numbers::pi) < minimumRadiusShare * shorter) return std::nullopt;

  const std::vector<Point> found = edgePoints(picture, guess, threshold);
  // A circle needs three points, and draw divides by the number of points.
  if (found.size() < 3) return std::nullopt;
  // Part of the rim may lie in shadow, its rays finding edges further in: the
  // circle through three edge points that most others lie on (drawn by a fixed
  // sequence, so that a photo always gives the same fit), then refitted to
  // those points.
  DiscFit fit;
  std::vector<Point> points;
  std::uint32_t state = 12345;
  const auto draw = [&state](std::size_t count) {
    // The sequence relies on unsigned arithmetic wrapping at 2³². The lowest bits of such a
    // generator repeat after a few steps, so eight are dropped below.
    state = state * 1664525u + 1013904223u;
    return static_cast<std::size_t>(state >> 8) % count;
  };
  std::size_t bestCount = 0;
  for (int trial = 0; trial < ransacTrials; ++trial) {
    DiscFit candidate;
    // Inside braces the draws run from left to right; as plain function arguments their order
    // would be up to the compiler. One point may be drawn twice, and the trial is then normally
    // skipped as having no circle.
    if (!fitCircle({found[draw(found.size())], found[draw(found.size())], found[draw(found.size())]}, candidate)) {
      continue;
    }
    std::size_t count = 0;
    for (const Point& p : found) {
      if (std::abs(std::hypot(p.x - candidate.x, p.y - candidate.y) - candidate.radius) <= inlierDistance) ++count;
    }
    if (count > bestCount) {
      bestCount = count;
      fit = candidate;
    }
  }
  if (bestCount < 3) return std::nullopt;
  // Each round chooses the points anew by the latest circle, so points that a rough three-point
  // circle missed can join and others leave.
  for (int round = 0; round < 3; ++round) {
    points.clear();
    for (const Point& p : found) {
      if (std::abs(std::hypot(p.x - fit.x, p.y - fit.y) - fit.radius) <= inlierDistance) points.push_back(p);
    }
    if (points.size() < 3 || !fitCircle(points, fit)) return std::nullopt;
  }

  // The checks that it is a disc.
  if (points.size() < minimumInlierShare * rayCount) return std::nullopt;
  std::array<bool, sectorCount> covered{};
  double squares = 0;
  for (const Point& p : points) {
    // Rays 0 to 14 fall in sector 0 and ray 179 in sector 11.
    covered[p.ray * sectorCount / rayCount] = true;
    const double residual = std::hypot(p.x - fit.x, p.y - fit.y) - fit.radius;
    squares += residual * residual;
  }
  // Points crowded on a short arc fix the circle poorly, even if there are many and they fit well.
  if (std::count(covered.begin(), covered.end(), true) < minimumSectors) return std::nullopt;
  if (std::sqrt(squares / points.size()) > maximumResidualShare * fit.radius) return std::nullopt;
  // The middle must lie in the picture, but the rim may reach beyond it.
  if (fit.radius < minimumRadiusShare * shorter || fit.x < 0 || fit.y < 0 || fit.x > picture.width ||
      fit.y > picture.height) {
    return std::nullopt;
  }
  double surroundDeviation = 0;
  const double inside = meanOver(picture, fit, 0, 0.8, nullptr);
  const double surround = meanOver(picture, fit, 1.15, 1.4, &surroundDeviation);
  // The rings from 0.8 to 1.15 are left out because the rim is blurred there. A surround with
  // deviation 10 asks for a difference of 30 instead of 20. If the disc fills the picture, no
  // surround exists (−1) and the contrast is not checked.
  if (surround >= 0 && (inside - surround < minimumContrast || inside - surround < 3 * surroundDeviation)) {
    return std::nullopt;
  }
  const double f = picture.factor;
  return DiscFit{fit.x * f, fit.y * f, fit.radius * f};
}

// Resamples the photo so that the disc's middle falls on the picture's middle and its diameter
// takes up discFraction of the side.
ShadowImage cutOutDisc(const GreyPicture& photo, const DiscFit& disc, int size) {
  ShadowImage image{size, std::vector<float>(static_cast<std::size_t>(size) * size, 0.0f)};
  const double scale = disc.radius / (discFraction * size / 2);  // photo pixels per pixel
  // Sub-samples per side of a pixel, enough that no photo pixel is skipped up to a scale of 8: a
  // scale of 2.5 takes 3 × 3 samples. An enlarged disc takes one.
  const int samples = std::clamp(static_cast<int>(std::ceil(scale)), 1, 8);
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      double sum = 0;
      int count = 0;
      for (int j = 0; j < samples; ++j) {
        for (int i = 0; i < samples; ++i) {
          const double x = disc.x + (column + (i + 0.5) / samples - size / 2.0) * scale;
          const double y = disc.y + (row + (j + 0.5) / samples - size / 2.0) * scale;
          // Rounded down before the cast, which alone would turn −0.5 into 0 and take a point
          // outside the photo for one inside.
          const int px = static_cast<int>(std::floor(x));
          const int py = static_cast<int>(std::floor(y));
          // Points outside the photo are left out of the mean, not counted as black, so a cut disc
          // is not darkened along the cut. A pixel without any point becomes 0.
          if (px < 0 || py < 0 || px >= photo.width || py >= photo.height) continue;
          sum += photo.at(px, py);
          ++count;
        }
      }
      image.values[static_cast<std::size_t>(row) * size + column] =
          count ? static_cast<float>(sum / count / 255) : 0.0f;
    }
  }
  return image;
}

namespace {

// The factor that gives the photo the simulation's mean within 90 % of the radius.
double brightnessScale(const ShadowImage& photo, const ShadowImage& simulation) {
  const PupilGrid grid(simulation.size, 1);
  double photoSum = 0, simulationSum = 0;
  for (int row = 0; row < simulation.size; ++row) {
    for (int column = 0; column < simulation.size; ++column) {
      // The disc's radius is 0.5 on this grid. The outer tenth is left out, since a slightly
      // misplaced circle would bring the surround into the sums there.
      if (std::hypot(grid.x(column), grid.y(row)) > 0.9 * 0.5) continue;
      photoSum += photo.at(column, row);
      simulationSum += simulation.at(column, row);
    }
  }
  // A black photo keeps the factor 1 instead of dividing by zero.
  return photoSum > 0 ? simulationSum / photoSum : 1;
}

}  // namespace

GreyPicture photoBesideSimulation(const ShadowImage& photo, const ShadowImage& simulation) {
  const int size = simulation.size;
  const double scale = brightnessScale(photo, simulation);
  // Three square panels side by side: the scaled photo, the simulation and their difference.
  GreyPicture picture{3 * size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(3) * size * size)};
  for (int row = 0; row < size; ++row) {
    for (int column = 0; column < size; ++column) {
      const double seen = photo.at(column, row) * scale;
      const double simulated = simulation.at(column, row);
      std::uint8_t* line = picture.grey.data() + static_cast<std::size_t>(row) * 3 * size;
      line[column] = greyLevel(seen);
      line[size + column] = greyLevel(simulated);
      // Equal brightness gives middle grey, and lighter means that the photo is brighter: 0.8
      // against 0.4 gives 0.7.
      line[2 * size + column] = greyLevel(0.5 + 0.5 * std::clamp(seen - simulated, -1.0, 1.0));
    }
  }
  return picture;
}

// The mean absolute difference over the same pixels that set the brightness scale. Overall
// exposure drops out: a photo half as bright as the simulation everywhere gives 0.
double meanDifference(const ShadowImage& photo, const ShadowImage& simulation) {
  const PupilGrid grid(simulation.size, 1);
  const double scale = brightnessScale(photo, simulation);
  double sum = 0;
  int count = 0;
  for (int row = 0; row < simulation.size; ++row) {
    for (int column = 0; column < simulation.size; ++column) {
      if (std::hypot(grid.x(column), grid.y(row)) > 0.9 * 0.5) continue;
      sum += std::abs(photo.at(column, row) * scale - simulation.at(column, row));
      ++count;
    }
  }
  return count ? sum / count : 0;
}

}  // namespace lumaret
