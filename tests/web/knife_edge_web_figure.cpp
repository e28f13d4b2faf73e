// Prints the time of a 512 × 512 knife-edge picture (a 1024-point transform
// across the knife per row) with an 8-point source, and of the S screen's
// 416 × 416 picture with the default source, the median of 5 each, as the web
// build computes them. Figures, not tests.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "shadows/KnifeEdgeImage.h"

int main() {
  using namespace lumaret;
  ShadowTest test;
  test.aperture = 200;
  test.radiusOfCurvature = 2000;
  for (int k = 0; k <= 12; ++k) test.zoneEdges.push_back(100.0 * k / 12);
  for (int k = 0; k < 12; ++k) {
    const double h = (test.zoneEdges[k] + test.zoneEdges[k + 1]) / 2;
    test.meanReadings.push_back(0.85 * h * h / 2000 + 12.3);
  }
  const MeasuredSurface surface(test);
  const auto median = [&](const KnifeSettings& settings) {
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const ShadowImage image = knifeEdgeImage(surface, settings);
      times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
      if (image.values.empty()) return -1.0;
    }
    std::sort(times.begin(), times.end());
    return times[2];
  };
  KnifeSettings settings;
  settings.knife = surface.zoneReading(6);
  settings.pixels = 512;
  settings.sourcePoints = 8;
  std::printf("knife-edge picture 512 x 512, 8-point source (web build): %.0f ms (target: at most 1000 ms)\n",
              median(settings));
  settings.pixels = 416;
  settings.sourcePoints = automaticSourcePoints;
  std::printf("the S screen's picture 416 x 416, default source (web build): %.0f ms\n", median(settings));
  return 0;
}
