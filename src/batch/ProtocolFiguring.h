#pragma once

#include <optional>
#include <string>
#include <vector>

#include "batch/ProtocolPage.h"

namespace lumaret {

// The figuring pages of the test record: per test the conic constant, the
// correction, the glass to remove and the residual; after several tests of a
// mirror, their surfaces compared and the trend of 1/F and K.

// The page of one test's figuring (none when no conic can be fitted: the
// summary says why the test has no K).
void addFiguringPages(const ProtocolSubject& subject, ProtocolPages& pages);

// What the closing pages keep of each test.
struct MirrorHistoryPoint {
  std::string name;  // UTF-8
  std::string date;  // see testDate
  double aperture = 0;
  std::vector<double> radius;   // mm, the zone edges
  std::vector<double> surface;  // mm against the report's reference paraboloid
  std::optional<double> figure;  // F: the P-V error is 1 / F waves
  std::optional<double> conicConstant;
};
MirrorHistoryPoint mirrorHistoryPoint(const ProtocolSubject& subject);

// With two tests or more: the page of their comparison (in date order) and the
// trend of 1/F and K.
void addMirrorHistoryPages(std::vector<MirrorHistoryPoint> points, ProtocolPages& pages);

}  // namespace lumaret
