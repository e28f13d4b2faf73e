#pragma once

#include "evaluation/Evaluation.h"
#include "evaluation/Wavefront.h"
#include "record/TestRecord.h"

namespace lumaret::testing {

// A test with an evaluation made up for it, for the parts of the evaluation
// that are tested alone.
struct EvaluatedTest {
  TestRecord test;
  Evaluation evaluation;
};

// The worked example of the wavefront: edges r = 0, 20, 40 mm, slope angles
// 1e-6 and -2e-6, so the wavefront is 0, 20, -20 nm at the edges.
inline EvaluatedTest wavefrontExample() {
  EvaluatedTest example;
  example.test.zoneCount = 2;
  example.test.zoneEdge[1] = 20;
  example.test.zoneEdge[2] = 40;
  example.evaluation.slopeAngle[1] = 1e-6;
  example.evaluation.slopeAngle[2] = -2e-6;
  integrateWavefront(example.test, example.evaluation, 1);
  integrateWavefront(example.test, example.evaluation, 2);
  return example;
}

}  // namespace lumaret::testing
