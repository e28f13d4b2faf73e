#include "evaluation/Evaluation.h"

namespace lumaret {

// FIXME: placeholder until the reduction is written.
void evaluate(TestRecord& record) { record.c1Balanced = true; }
void recomputeZones(TestRecord&) {}

}  // namespace lumaret
