#include "batch/ShadowCommands.h"

#include <stdexcept>

#include "base/Messages.h"
#include "shadows/MeasuredSurface.h"
#include "shadows/ShadowTestOf.h"

namespace lumaret {

GreyPicture shadowPicture(const BatchTest& test, const ShadowRequest& request, bool ronchi) {
  ShadowImage simulation;
  try {
    const MeasuredSurface surface(shadowTestOf(test.record()));
    simulation = ronchi ? ronchigram(surface, request.ronchi) : knifeEdgeImage(surface, request.knife);
  } catch (const std::invalid_argument& error) {
    throw BatchFileError(substitute(tr("no shadow picture: %s"), {error.what()}));
  }
  return greyPicture(simulation);
}

}  // namespace lumaret
