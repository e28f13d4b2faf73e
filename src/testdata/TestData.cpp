#include "testdata/TestData.h"

namespace lumaret {

// FIXME: placeholders that return at once until the dialogs and the file are written.
void enterTestData(Session&) {}
void enterMeasurements(Session&) {}
void loadTestData(Session&) {}
void saveTestData(Session&) {}

}  // namespace lumaret
