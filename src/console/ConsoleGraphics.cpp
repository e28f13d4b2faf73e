#include "console/ConsoleGraphics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "console/Console.h"

namespace lumaret {
namespace {

// 128-bit integers hold the products of the clipping arithmetic exactly.
__extension__ typedef __int128 Wide;

// Far outside the surface, yet small enough for exact integer arithmetic.
constexpr long double farAway = 0x1p40L;
// End points beyond this are cut to ±farAway before they are rounded.
constexpr long double exactLimit = 0x1p60L;

template <typename Int>
Int floorDiv(Int numerator, Int denominator) {  // denominator > 0
  Int quotient = numerator / denominator;
  if (numerator % denominator != 0 && numerator < 0) --quotient;
  return quotient;
}

template <typename Int>
Int ceilDiv(Int numerator, Int denominator) {  // denominator > 0
  return -floorDiv(-numerator, denominator);
}

struct Segment {
  long double x1, y1, x2, y2;
};

// Replaces infinite coordinates by far finite ones along the limit of the line.
// False when the line has no defined direction.
bool settleInfinities(Segment& s) {
  const bool infinite1 = std::isinf(s.x1) || std::isinf(s.y1);
  const bool infinite2 = std::isinf(s.x2) || std::isinf(s.y2);
  if (!infinite1 && !infinite2) return true;
  if ((std::isinf(s.x1) && std::isinf(s.y1)) || (std::isinf(s.x2) && std::isinf(s.y2))) return false;
  if (infinite1 && infinite2) {
    // Only a whole row or column is defined: opposite infinities in one axis.
    if (std::isinf(s.x1) && std::isinf(s.x2) && s.x1 != s.x2 && s.y1 == s.y2) {
      s.x1 = std::copysign(farAway, s.x1);
      s.x2 = std::copysign(farAway, s.x2);
      return true;
    }
    if (std::isinf(s.y1) && std::isinf(s.y2) && s.y1 != s.y2 && s.x1 == s.x2) {
      s.y1 = std::copysign(farAway, s.y1);
      s.y2 = std::copysign(farAway, s.y2);
      return true;
    }
    return false;
  }
  // One end point at infinity: the ray from the finite one along that axis.
  long double& finiteX = infinite1 ? s.x2 : s.x1;
  long double& finiteY = infinite1 ? s.y2 : s.y1;
  long double& farX = infinite1 ? s.x1 : s.x2;
  long double& farY = infinite1 ? s.y1 : s.y2;
  if (std::isinf(farX)) {
    farX = std::copysign(std::max(farAway, 2 * std::fabs(finiteX)), farX);
    farY = finiteY;
  } else {
    farY = std::copysign(std::max(farAway, 2 * std::fabs(finiteY)), farY);
    farX = finiteX;
  }
  return true;
}

// Liang–Barsky clipping of the segment to the square ±farAway. False when it
// misses the square.
bool cutToBox(Segment& s) {
  const long double dx = s.x2 - s.x1;
  const long double dy = s.y2 - s.y1;
  long double enter = 0;
  long double leave = 1;
  const std::pair<long double, long double> edges[] = {
      {-dx, s.x1 + farAway}, {dx, farAway - s.x1}, {-dy, s.y1 + farAway}, {dy, farAway - s.y1}};
  for (const auto& [p, q] : edges) {
    if (p == 0) {
      if (q < 0) return false;
      continue;
    }
    const long double r = q / p;
    if (p < 0) {
      enter = std::max(enter, r);
    } else {
      leave = std::min(leave, r);
    }
    if (enter > leave) return false;
  }
  const Segment whole = s;
  s.x1 = whole.x1 + enter * dx;
  s.y1 = whole.y1 + enter * dy;
  s.x2 = whole.x1 + leave * dx;
  s.y2 = whole.y1 + leave * dy;
  return true;
}

// The Bresenham line between whole-pixel end points, drawn only where it is
// visible. Step k (0 … n) along the major axis has the minor offset
// ceil((2km − n) / 2n), the ideal offset rounded with halves toward the start;
// the visible range of k is solved for instead of walked to.
template <typename Int>
void drawExactLineIn(Surface& surface, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                     std::uint8_t colour) {
  const bool xMajor = std::llabs(x2 - x1) >= std::llabs(y2 - y1);
  const Int a1 = xMajor ? x1 : y1;
  const Int b1 = xMajor ? y1 : x1;
  const Int da = xMajor ? x2 - x1 : y2 - y1;
  const Int db = xMajor ? y2 - y1 : x2 - x1;
  const Int aLast = xMajor ? Surface::width - 1 : Surface::height - 1;
  const Int bLast = xMajor ? Surface::height - 1 : Surface::width - 1;
  const int aStep = da < 0 ? -1 : 1;
  const int bStep = db < 0 ? -1 : 1;
  const Int n = da < 0 ? -da : da;
  const Int m = db < 0 ? -db : db;

  // Steps whose major coordinate is on the surface.
  Int kFirst = aStep > 0 ? -a1 : a1 - aLast;
  Int kLast = aStep > 0 ? aLast - a1 : a1;
  kFirst = std::max<Int>(kFirst, 0);
  kLast = std::min<Int>(kLast, n);

  // Steps whose minor coordinate is on the surface: lowOffset ≤ offset(k) ≤ highOffset.
  const Int lowOffset = bStep > 0 ? -b1 : b1 - bLast;
  const Int highOffset = bStep > 0 ? bLast - b1 : b1;
  if (m == 0) {
    if (lowOffset > 0 || highOffset < 0) return;
  } else {
    kFirst = std::max(kFirst, floorDiv(n * (2 * lowOffset - 1), 2 * m) + 1);
    kLast = std::min(kLast, floorDiv(n * (2 * highOffset + 1), 2 * m));
  }

  if (kFirst > kLast) return;

  // The offset is found once by division, at the first visible step, and then
  // carried along: offset(k) = ceil((2km − n) / 2n) with the remainder
  // r = offset · 2n − (2km − n) in [0, 2n); each step takes 2m from r and, when
  // r goes negative, adds 2n back and moves the offset on by one (m ≤ n).
  // Past that first division every quantity fits in 64 bits: end points lie
  // within ±2^60 (farther ones were cut to the box), so 2n and 2m stay below
  // 2^63, and the visible steps are fewer than the surface is wide.
  const Int start = 2 * kFirst * m - n;
  const Int firstOffset = n == 0 ? 0 : ceilDiv(start, 2 * n);
  const std::int64_t twoN = static_cast<std::int64_t>(2 * n);
  const std::int64_t twoM = static_cast<std::int64_t>(2 * m);
  std::int64_t remainder = n == 0 ? 0 : static_cast<std::int64_t>(firstOffset * 2 * n - start);
  const std::int64_t a = static_cast<std::int64_t>(a1 + aStep * kFirst);
  const std::int64_t b = static_cast<std::int64_t>(b1 + bStep * firstOffset);
  // Every visible step lies on the surface, so the pixels are walked by their
  // offsets: a step along the major axis and one along the minor axis each
  // move the offset by a fixed amount.
  const std::int64_t x = xMajor ? a : b;
  const std::int64_t y = xMajor ? b : a;
  const std::int64_t majorMove = xMajor ? aStep : aStep * Surface::width;
  const std::int64_t minorMove = xMajor ? bStep * Surface::width : bStep;
  std::int64_t offset = y * Surface::width + x;
  const std::int64_t visibleSteps = static_cast<std::int64_t>(kLast - kFirst) + 1;
  std::uint8_t* const pixels = surface.pixelsToDraw().data();
  if (m == 0) {
    if (majorMove == aStep) {
      // A row: one run of pixels.
      std::memset(pixels + (aStep > 0 ? offset : offset - (visibleSteps - 1)), colour,
                  static_cast<std::size_t>(visibleSteps));
    } else {
      for (std::int64_t k = 0; k < visibleSteps; ++k) pixels[offset + k * majorMove] = colour;
    }
    return;
  }
  // The minor step is chosen without a branch (along a slanted line it follows
  // no pattern a branch predictor could learn), and both remainders are worked
  // out from the last one at once, so a step waits for one subtraction and one
  // choice only.
  const std::int64_t turnedRemainder = twoN - twoM;
  const std::int64_t turnedMove = majorMove + minorMove;
  for (std::int64_t k = 0; k < visibleSteps; ++k) {
    pixels[offset] = colour;
    const std::int64_t straight = remainder - twoM;
    const std::int64_t turned = remainder + turnedRemainder;
    const bool turns = straight < 0;
    remainder = turns ? turned : straight;
    offset += turns ? turnedMove : majorMove;
  }
}

// The line drawn in 64-bit arithmetic where every product of the clipping
// fits it (end points within ±2^24), else in 128 bits.
void drawExactLine(Surface& surface, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                   std::uint8_t colour) {
  constexpr std::int64_t near = std::int64_t{1} << 24;
  const auto isNear = [](std::int64_t v) { return v > -near && v < near; };
  if (isNear(x1) && isNear(y1) && isNear(x2) && isNear(y2)) {
    drawExactLineIn<std::int64_t>(surface, x1, y1, x2, y2, colour);
  } else {
    drawExactLineIn<Wide>(surface, x1, y1, x2, y2, colour);
  }
}

// Below this magnitude a float coordinate is rounded in double arithmetic.
constexpr float quickLimit = 0x1p52f;

// The nearest whole number to |v| < 2^52, halves to even: adding 2^52 (or
// taking it away) leaves no bits for a fraction, and that addition rounds as
// the default rounding mode does, halves to even.
std::int64_t nearestWhole(double v) {
  constexpr double shift = 0x1p52;
  const double rounded = v >= 0 ? (v + shift) - shift : (v - shift) + shift;
  return static_cast<std::int64_t>(rounded);
}

}  // namespace

void drawLineOnSurface(Surface& surface, float x1, float y1, float x2, float y2,
                       std::uint8_t colour) {
  if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2)) return;
  // Every coordinate a diagram computes takes this way; the long double path
  // below is for infinities and end points far off the surface.
  const auto quick = [](float v) { return std::fabs(v) < quickLimit; };
  if (quick(x1) && quick(y1) && quick(x2) && quick(y2)) {
    drawExactLine(surface, nearestWhole(x1), nearestWhole(y1), nearestWhole(x2), nearestWhole(y2), colour);
    return;
  }
  Segment s{x1, y1, x2, y2};
  if (!settleInfinities(s)) return;
  const auto beyond = [](long double v) { return std::fabs(v) > exactLimit; };
  if (beyond(s.x1) || beyond(s.y1) || beyond(s.x2) || beyond(s.y2)) {
    if (!cutToBox(s)) return;
  }
  // Nearest whole pixel, halves to even. rint rounds as nearbyint does in the
  // default rounding mode; it only raises the inexact flag, which nothing
  // reads, and spares the save and restore of the floating-point state.
  const auto whole = [](long double v) { return static_cast<std::int64_t>(std::rint(v)); };
  drawExactLine(surface, whole(s.x1), whole(s.y1), whole(s.x2), whole(s.y2), colour);
}

void Console::drawLine(float x1, float y1, float x2, float y2) {
  drawLineOnSurface(surface_, x1, y1, x2, y2, static_cast<std::uint8_t>(colour_));
}

void Console::putImage(int x, int y, int width, int height, std::span<const std::uint8_t> colours) {
  if (width < 0 || height < 0 || colours.size() != static_cast<std::size_t>(width) * height) {
    throw std::invalid_argument("putImage: colours do not match the size");
  }
  const int left = std::max(x, 0);
  const int right = std::min(x + width, Surface::width);
  const int top = std::max(y, 0);
  const int bottom = std::min(y + height, Surface::height);
  for (int row = top; row < bottom; ++row) {
    for (int column = left; column < right; ++column) {
      surface_.setPixel(column, row,
                        colours[static_cast<std::size_t>(row - y) * width + (column - x)] & 0x0F);
    }
  }
}

}  // namespace lumaret
