#include "reports/Reports.h"

namespace lumaret {

// FIXME: placeholders that return at once until the reports are written.
void showTestReport(Session&) {}
void printTestReport(Session&) {}

}  // namespace lumaret
