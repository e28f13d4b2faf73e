#pragma once

#include <array>
#include <string_view>

#include "console/Key.h"
#include "procedures/HelpScreen.h"
#include "procedures/Session.h"

namespace lumaret {

// What the help screen of a key wait says (German UTF-8 texts for
// screenText): the heading naming the screen ("Die Tasten des Titelbildes:")
// and what any key but Q does there ("weiter zum Datenpfad").
struct KeyWaitHelp {
  std::string_view heading;
  std::string_view onward;
};

// Waits for a key; Q or q ends the program (throws ProgramEnd). While the test
// holds unsaved input, Q asks first (unsavedInputMayGo) and any answer but J
// goes on waiting. F1 and "?" show the help (Q, then any other key: `onward`)
// and the wait goes on. The keys it offers a device with keys of its own are
// Enter, Q and F1.
void keyWait(Session& session, KeyWaitHelp help);

// Whether `key` answers a j/n question with yes: J in either case, and Y too
// on English screens.
bool answersYes(Key key);

// The keys a j/n question offers a device with keys of its own: the yes of
// the screen language (j, or y on English screens), n and F1.
std::array<Key, 3> yesNoKeys();

// What the help screen of a j/n question says (German UTF-8 texts for
// screenText): the heading naming the question and what its yes and its no
// (N, and every key but the yes keys) do.
struct YesNoHelp {
  std::string_view heading;
  std::string_view yes;
  std::string_view no;
};

// Waits for the answer to the j/n question on the screen: true for a yes key
// (answersYes), false for any other key. F1 and "?" show the help over the
// question, which is then as it was and still waits for its answer.
bool yesNoAnswer(Session& session, YesNoHelp help);

}  // namespace lumaret
