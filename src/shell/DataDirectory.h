#pragma once

#include <string>
#include <string_view>

#include "procedures/Session.h"

namespace lumaret {

// Entry "(4)" of the main menu: the ".dat" files of the data directory, then
// the key wait. A directory without any takes the error exit (error 53).
void showFileList(Session& session);

// The data directory prompt: between two separator lines, "Eingestellter
// Pfad: ", the directory in force and `offer` ("- neuen Pfad eingeben,oder
// Return "), then the answer read in colour slot 1 ("" for Return alone).
std::string askForDataDirectory(Session& session, std::string_view offer);

// Entry "(5)" of the main menu: a new data directory for the rest of the run.
// An empty answer takes the error exit and changes nothing.
void changeDataDirectory(Session& session);

}  // namespace lumaret
