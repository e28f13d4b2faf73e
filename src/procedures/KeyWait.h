#pragma once

#include <span>
#include <string_view>

#include "console/Key.h"
#include "procedures/HelpScreen.h"
#include "procedures/Session.h"

namespace lumaret {

// Waits for a key; Q or q ends the program (throws ProgramEnd). While the test
// holds unsaved input, Q asks first (unsavedInputMayGo) and any answer but J
// goes on waiting. Given `help`, F1 and "?" show it (showHelp, under
// `heading`) and the wait goes on.
void keyWait(Session& session, std::string_view heading = {}, std::span<const HelpRow> help = {});

// Whether `key` answers a j/n question with yes: J in either case, and Y too
// on English screens.
bool answersYes(Key key);

}  // namespace lumaret
