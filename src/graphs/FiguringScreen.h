#pragma once

#include <optional>
#include <string>

#include "figuring/Figuring.h"
#include "procedures/Session.h"

namespace lumaret {

// The figuring screen (key K of the evaluation menu, unlisted): the conic
// constant that fits the readings best, the correction and its verdict, the
// high zones and the largest residual against the conic, and a diagram of the
// glass to remove over the radius with its values at the zone edges.

// The figures of the test and its evaluation, or the reason there are none (fewer than
// two zones, readings no conic fits), in code page 437.
struct FiguringResult {
  std::optional<Figuring> figuring;
  std::string reason;
};
FiguringResult figureRecord(const TestRecord& record, const Evaluation& evaluation,
                            const FiguringSettings& settings = {});

// The no-data guard, the evaluation, the screen; any key returns (Q ends the
// program, as at every key wait).
void showFiguringScreen(Session& session);

// The verdict in words, code page 437, in the screen language.
std::string verdictWords(Verdict verdict);

}  // namespace lumaret
