#pragma once

#include <cstdint>
#include <vector>

#include "procedures/Session.h"
#include "shadows/ShadowImage.h"

namespace lumaret {

// The unlisted key S of the evaluation menu: the knife-edge view of the
// measured mirror on the screen, dithered in the four greys of the palette,
// the knife's position and the zone it nulls in the legend. ↑ and ↓ move the
// knife by 0.01 mm along the axis and draw anew, ← and → move it across by
// 0.002 mm; any other key returns.
void showKnifeEdgeScreen(Session& session);

// The picture in the palette's greys (0, 8, 7, 15), by a 4 × 4 ordered
// dither: colour numbers row-major, one per pixel.
std::vector<std::uint8_t> ditheredGreys(const ShadowImage& image);

}  // namespace lumaret
