/*
 * Frames the console's listing of the .dat files; an exception from the listing skips the closing
 * separator line and the last colour change.
 */
#include "procedures/DataFileList.h"

#include "procedures/SeparatorLine.h"

namespace lumaret {

void listDataFiles(Session& session, EmptyListing empty) {
  Console& console = session.console;
  const int listColour = session.colours[ColourSlot::accent];
  separatorLine(session);
  console.setColour(listColour);
  console.listFiles(session.dataDirectory + "\\*.dat", empty);
  separatorLine(session);
  console.setColour(listColour);
}

}  // namespace lumaret
