#pragma once

#include "shadows/MeasuredSurface.h"
#include "shadows/ShadowImage.h"

namespace lumaret {

// How the light source's width is spread: a slit parallel to the knife (every
// point across it equally bright) or a round pinhole (points across it
// weighted by the chord through them).
enum class SourceShape { slit, pinhole };

// The default source: a slit 0.2 mm wide, as on many testers. Narrower slits
// show more of the diffraction at the rim (a bright ring, a darker middle);
// wider ones make the shadows fainter. Points along the slit change nothing,
// because the knife's edge runs along it, so only points across it are summed.
inline constexpr double defaultSourceWidth = 0.2;
// Source points 0: as many as keep them at most two steps of the knife plane's
// grid apart (at least 8, at most 64), so that the slit shows no stripes.
inline constexpr int automaticSourcePoints = 0;
inline constexpr int defaultPictureSize = 512;

struct KnifeSettings {
  // The knife's position along the axis, on the reading scale of the report's
  // row "Durchsch.Messung" (mm): zone k nulls at its mean reading.
  double knife = 0;
  // The knife's edge across the axis (mm, in its own plane). The knife comes
  // in from the left; at 0 it cuts the axis, larger values cut deeper.
  double lateral = 0;
  int pixels = defaultPictureSize;
  double sourceWidth = defaultSourceWidth;  // mm, across the knife
  int sourcePoints = automaticSourcePoints;
  SourceShape sourceShape = SourceShape::slit;
};

// The knife-edge (Foucault) picture of the surface, by physical optics: the
// pupil function at the knife's position, the field in the knife's plane by
// FFT, the half-plane of the knife, back to the mirror by FFT, summed
// incoherently over the points of the source.
//
// The knife depends on the coordinate across its edge only, so the 2D
// transform, mask and inverse transform equal, exactly, a 1D transform of
// each row, the mask, and its inverse; and a source point offset across the
// knife shifts the mask only, so all points share one forward transform. The
// points' openings differ step by step in a few points of the knife's plane,
// so each point's field is the previous one's updated by those few terms.
// Throws std::invalid_argument for settings out of range (fewer than 16 or
// more than 4096 pixels, a negative width, more than 256 source points).
ShadowImage knifeEdgeImage(const MeasuredSurface& surface, const KnifeSettings& settings);

}  // namespace lumaret
