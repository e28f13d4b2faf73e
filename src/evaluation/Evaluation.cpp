#include "evaluation/Evaluation.h"

#include <utility>

#include "evaluation/Wavefront.h"
#include "evaluation/ZoneReduction.h"

namespace lumaret {

// Both operations work on a copy and put it in place only when a stage has
// succeeded, so an arithmetic error leaves no half-computed or non-finite
// result in the record.

void evaluate(TestRecord& record) {
  TestRecord work = record;
  computeAiryRadius(work);
  if (!work.c1Balanced) balanceC1(work);
  reduceZones(work, ZonePass::full);
  work.c1Balanced = true;
  // The balanced c1 and the zone results stand even if the fit then fails.
  record = work;
  fitReferenceParabola(work);
  record = std::move(work);
}

void recomputeZones(TestRecord& record) {
  TestRecord work = record;
  computeAiryRadius(work);
  reduceZones(work, ZonePass::recompute);
  record = std::move(work);
}

}  // namespace lumaret
