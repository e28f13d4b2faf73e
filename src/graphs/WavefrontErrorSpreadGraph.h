#pragma once

#include <string_view>

#include "evaluation/ReadingSpread.h"
#include "procedures/Session.h"

namespace lumaret {

// The wavefront error with the spread of the single readings: the curve of
// the wavefront error graph, and at each zone edge a bar from the 5 % to the
// 95 % quantile of `method`'s draws; the scale is chosen so that the largest
// value fits the plot. `methodName` (UTF-8) names the method in the legend.
// Drawn once; Q ends the program, any other key returns.
void showWavefrontErrorSpreadGraph(Session& session, const SpreadMethod& method, std::string_view methodName);

}  // namespace lumaret
