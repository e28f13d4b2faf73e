#include "shadows/GreyPicture.h"

#include <algorithm>
#include <cmath>

namespace lumaret {

std::uint8_t greyLevel(double intensity) {
  if (!(intensity > 0)) return 0;
  // Rounded half away from zero, as lround, without its call: the level
  // lies in (0, 255], so its fraction is exact.
  const double level = std::min(intensity, 1.0) * 255;
  const int whole = static_cast<int>(level);
  return static_cast<std::uint8_t>(level - whole >= 0.5 ? whole + 1 : whole);
}

GreyPicture greyPicture(const ShadowImage& image) {
  GreyPicture picture{image.size, image.size, std::vector<std::uint8_t>(image.values.size())};
  std::transform(image.values.begin(), image.values.end(), picture.grey.begin(),
                 [](float value) { return greyLevel(value); });
  return picture;
}

}  // namespace lumaret
