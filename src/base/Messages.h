#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace lumaret {

// Messages outside the screens and printouts (the command line's help and
// errors, the batch commands, notes on standard error) follow the locale:
// German where LC_ALL, LC_MESSAGES or LANG names a German locale ("de*"),
// English otherwise. The English text is the key; the German catalogue
// po/de.po is built by msgfmt into the lumaret.mo the program finds beside
// itself (build tree) or under the install prefix. The web build has no such
// files: the build compiles the catalogues' messages into it, and its
// messages are German unless --language chooses another. Screens, printouts
// and the .dat files never pass through here.
//
// To add a message: write it in English as tr("...") in the code and give its
// German form in po/de.po (the messages test lists any that are missing).

// Reads the locale's language; call once at start-up (the catalogue is bound
// at the first message). Before it (and in tests that skip it) tr gives the
// English text.
void initialiseMessages();

// Gives the messages in `language` ("en", "de", ...) whatever the locale says:
// the choice of --language. A language without a catalogue gives English.
void chooseMessagesLanguage(std::string_view language);

// The text of `english` in the language of the locale, or the one chosen (UTF-8).
const char* tr(const char* english);

// Marks `english` for the catalogue where it is stored (a table) and passed to
// tr later.
constexpr const char* trLater(const char* english) { return english; }

// `text` with each "%s" replaced by the next of `values` in turn.
std::string substitute(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace lumaret
