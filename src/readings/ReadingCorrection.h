#pragma once

#include "procedures/Session.h"

namespace lumaret {

// Key E of the evaluation menu (unlisted): the single readings of the test in
// force as a table, zones down and measurement sets across, in the unit they
// were typed in. One is chosen by diameter, measurement and zone (0 or an
// empty answer goes back to the menu) and typed again; the zone means, a
// freshly balanced c1 and the evaluation follow, as after the measurement
// entry, and the test counts as unsaved. The table is shown again for the
// next one. A test without its single readings (loaded without a fitting
// .ein) says so and waits for a key.
void correctReading(Session& session);

}  // namespace lumaret
