#include "shadows/GreyPicture.h"

#include <algorithm>
#include <cmath>

namespace lumaret {

std::uint8_t greyLevel(double intensity) {
  if (!(intensity > 0)) return 0;
  return static_cast<std::uint8_t>(std::lround(std::min(intensity, 1.0) * 255));
}

GreyPicture greyPicture(const ShadowImage& image) {
  GreyPicture picture{image.size, image.size, {}};
  picture.grey.reserve(image.values.size());
  for (float value : image.values) picture.grey.push_back(greyLevel(value));
  return picture;
}

}  // namespace lumaret
