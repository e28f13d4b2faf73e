#include "reports/PrintedReport.h"

#include <string>

#include "console/Console.h"
#include "reports/ReportLayout.h"
#include "procedures/NoDataGuard.h"
#include "procedures/SeparatorLine.h"

namespace lumaret {

namespace {

// The paper's separator: the screen's line of 76 "*", without colour.
void paperSeparator(Console& console) {
  console.printText(Channel::printer, separatorText, LineEnd::yes);
}

}  // namespace

// Nothing goes to the screen and no key is awaited; a printer that fails raises
// its console error part-way, and the lines sent before it stay sent.
void printTestReport(Session& session) {
  Console& console = session.console;
  const TestRecord& record = session.record;
  const ReportMedium& medium = paperMedium();

  evaluateGuarded(session);

  // Every printout ends its last line, so the next starts at column 1 below it;
  // only one cut short by a failing printer leaves a line open, and this one
  // must not run on inside it.
  if (console.channelColumn(Channel::printer) != 1) console.printText(Channel::printer, "", LineEnd::yes);
  writeTitleLine(console, Channel::printer);
  writeHeader(console, medium, record, session.fileName);
  writeParameterBlock(console, medium, record, session.evaluation);
  paperSeparator(console);

  const auto& rows = reportRows();
  for (int index = 0; index < reportRowCount; ++index) {
    writeTableRow(console, Channel::printer, rows[index].paper, rows[index], record, session.evaluation);
    if (index + 1 < reportRowCount) console.printText(Channel::printer, "", LineEnd::yes);
  }

  // As on the screen, the separator follows the fit rule behind the last row.
  paperSeparator(console);
  writeFigureLine(console, medium, session.evaluation);
  paperSeparator(console);
  console.endPrintout();
}

}  // namespace lumaret
