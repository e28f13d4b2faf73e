#include "reports/ScreenReport.h"

#include <string_view>

#include "base/ScreenText.h"
#include "console/Console.h"
#include "reports/ReportLayout.h"
#include "procedures/KeyWait.h"
#include "procedures/NoDataGuard.h"
#include "procedures/SeparatorLine.h"

namespace lumaret {

namespace {

constexpr int titleColour = 2;
constexpr std::string_view reportHelp = screenTextLater("Die Tasten des Berichts:");

// After the transverse aberration row: with more zones than fit on one line the
// first page is full, so the user reads it and the table goes on on a cleared
// screen. In every case one more line end follows, so the second page begins
// with an empty line and a short table simply closes the row.
void pageBreak(Session& session) {
  Console& console = session.console;
  if (session.record.zoneCount > zonesOnOneLine) {
    console.printText(Channel::screen, "", LineEnd::yes);
    keyWait(session, {reportHelp, screenTextLater("weiter zur zweiten Seite")});
    console.clearScreen();
  }
  console.printText(Channel::screen, "", LineEnd::yes);
}

}  // namespace

void showTestReport(Session& session) {
  Console& console = session.console;
  const TestRecord& record = session.record;
  const ReportMedium& medium = screenMedium();

  console.clearScreen();
  evaluateGuarded(session);

  console.setColour(titleColour);
  writeTitleLine(console, Channel::screen);
  console.setColour(session.colours[ColourSlot::text]);
  writeHeader(console, medium, record, session.fileName);
  writeParameterBlock(console, medium, record, session.evaluation);
  separatorLine(session);

  const auto& rows = reportRows();
  for (int index = 0; index < reportRowCount; ++index) {
    writeTableRow(console, Channel::screen, rows[index].screen, rows[index], record, session.evaluation);
    if (index == transverseRowIndex) {
      pageBreak(session);
    } else if (index + 1 < reportRowCount) {
      console.printText(Channel::screen, "", LineEnd::yes);
    }
  }

  // The last row has no line end of its own: the separator follows the fit rule
  // and stands behind the row when its 76 characters still fit there.
  separatorLine(session);
  writeFigureLine(console, medium, session.evaluation);
  separatorLine(session);
  keyWait(session, {reportHelp, screenTextLater("zurück zu Menü 2")});
}

}  // namespace lumaret
