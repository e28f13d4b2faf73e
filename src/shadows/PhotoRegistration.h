#pragma once

#include <optional>

#include "shadows/GreyPicture.h"
#include "shadows/ShadowImage.h"

namespace lumaret {

// The mirror's disc in a photo: its centre and radius in the photo's pixels
// (x to the right, y down, from the top left corner of the first pixel).
struct DiscFit {
  double x = 0;
  double y = 0;
  double radius = 0;
};

// Finds the bright disc of the mirror in a photo of it at the tester: the
// photo split into bright and dark by Otsu's threshold, the largest bright
// region's middle as a first guess, then along 180 rays from there the
// outermost step from dark to bright; the circle through three of them that
// most others lie on (part of the rim may be in shadow), refitted to those by
// least squares.
// Nothing when no disc stands out clearly: too few edge points on the circle
// or too few directions covered, edge points scattered off it, a disc too
// small or not brighter than what lies around it.
std::optional<DiscFit> findDisc(const GreyPicture& photo);

// The disc cut out of the photo and scaled so that it lies where a simulation
// of `size` pixels shows the mirror (discFraction of the width, centred), as
// intensities 0 … 1 (255 is 1); each pixel the mean of the photo's pixels it
// covers.
ShadowImage cutOutDisc(const GreyPicture& photo, const DiscFit& disc, int size);

// Photo, simulation and their difference side by side (3 size × size): the
// photo's brightness scaled so that within 90 % of the radius its mean is the
// simulation's; the difference photo − simulation as mid grey ± the change.
GreyPicture photoBesideSimulation(const ShadowImage& photo, const ShadowImage& simulation);

// The mean of |photo − simulation| within 90 % of the radius, with the photo
// scaled as for photoBesideSimulation: 0 for a perfect match.
double meanDifference(const ShadowImage& photo, const ShadowImage& simulation);

}  // namespace lumaret
