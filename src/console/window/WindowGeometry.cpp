/*
 * Works out how large the surface is shown and where it stands in the output, and names screenshot
 * files. Both windowScale and surfaceRect take their whole-number scale from fittingScale; nothing
 * here keeps state.
 */
#include "console/window/WindowGeometry.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string>

#include "console/Surface.h"
#include "console/window/WindowDevice.h"

namespace lumaret {

std::string screenshotFileName(const std::tm& when, int attempt) {
  std::array<char, 32> stamp{};
  // A four-digit year makes 15 characters plus the terminator, well inside the 32 of the buffer.
  std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &when);
  std::string name = std::string("bildschirm-") + stamp.data();
  if (attempt > 1) name += "-" + std::to_string(attempt);
  return name + ".png";
}

int fittingScale(int width, int height) {
  // The tighter direction decides: 1920 × 1080 gives min(3, 2) = 2.
  return std::max(1, std::min(width / Surface::width, height / Surface::height));
}

int windowScale(int requested, int desktopWidth, int desktopHeight) {
  const int scale = std::max(1, requested);
  if (desktopWidth <= 0 || desktopHeight <= 0) return scale;
  return std::min(scale, fittingScale(desktopWidth, desktopHeight));
}

SurfaceRect surfaceRect(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  int surfaceWidth = 0;
  int surfaceHeight = 0;
  if (width >= Surface::width && height >= Surface::height) {
    const int scale = fittingScale(width, height);
    surfaceWidth = Surface::width * scale;
    surfaceHeight = Surface::height * scale;
  } else if (width * Surface::height <= height * Surface::width) {
    // Narrower than 4:3: the width decides.
    surfaceWidth = width;
    // Integer division rounds down, so the result stays within the output: 320 × 480 gives 320 ×
    // 240 at y = 120.
    surfaceHeight = width * Surface::height / Surface::width;
  } else {
    surfaceHeight = height;
    surfaceWidth = height * Surface::width / Surface::height;
  }
  // An odd remainder leaves the extra pixel at the right or bottom.
  return {(width - surfaceWidth) / 2, (height - surfaceHeight) / 2, surfaceWidth, surfaceHeight};
}

}  // namespace lumaret
