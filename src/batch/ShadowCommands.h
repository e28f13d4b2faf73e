#pragma once

#include <optional>
#include <string>

#include "batch/BatchTest.h"
#include "shadows/GreyPicture.h"
#include "shadows/KnifeEdgeImage.h"
#include "shadows/Ronchigram.h"

namespace lumaret {

// What "schatten" and "ronchi" are asked for beside the test.
struct ShadowRequest {
  KnifeSettings knife;
  RonchiSettings ronchi;
  std::string photo;  // a JPEG or PNG photo to set beside the simulation, or empty
};

// The knife-edge picture (or the Ronchigram) of the test's measured surface;
// with a photo, the photo's disc beside it, and their difference. Throws
// BatchFileError for a test that cannot be pictured or a photo without a disc.
GreyPicture shadowPicture(const BatchTest& test, const ShadowRequest& request, bool ronchi);

}  // namespace lumaret
