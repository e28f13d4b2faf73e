/*
 * Simulates a knife-edge picture or Ronchigram from the surface built out of the test's record,
 * and returns it alone or joined with the disc found in a photo.
 */
#include "batch/ShadowCommands.h"

#include <stdexcept>

#include "base/Messages.h"
#include "batch/PhotoFile.h"
#include "shadows/PhotoRegistration.h"
#include "shadows/MeasuredSurface.h"
#include "shadows/ShadowTestOf.h"

namespace lumaret {

GreyPicture shadowPicture(const BatchTest& test, const ShadowRequest& request, bool ronchi) {
  ShadowImage simulation;
  // readPhoto stays outside this try, so an invalid_argument from it would not be reworded as a
  // missing shadow picture.
  try {
    const MeasuredSurface surface(shadowTestOf(test.record()));
    simulation = ronchi ? ronchigram(surface, request.ronchi) : knifeEdgeImage(surface, request.knife);
  } catch (const std::invalid_argument& error) {
    // The pictures' refusals are messages of the catalogue (marked where they are thrown).
    throw BatchFileError(substitute(tr("no shadow picture: %s"), {tr(error.what())}));
  }
  if (request.photo.empty()) return greyPicture(simulation);
  const GreyPicture photo = readPhoto(request.photo);
  const std::optional<DiscFit> disc = findDisc(photo);
  if (!disc) {
    throw BatchFileError(substitute(tr("no mirror disc found in the photo %s"), {request.photo}));
  }
  // The cut-out takes its size from the simulation.
  return photoBesideSimulation(cutOutDisc(photo, *disc, simulation.size), simulation);
}

}  // namespace lumaret
