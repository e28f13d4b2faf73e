#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumaret {

// The texts of the screens, the printouts and the paper documents, in the
// screen language the user chose. The German text, as the source writes it in
// UTF-8, is the key; German is the default and gives exactly the code page 437
// bytes of that text. Every other language is one catalogue file po/LANG.po,
// whose entries with the context "screen" (or "screen:WHERE", where one German
// text needs different words in different places) give the German text as
// msgid and the language's text as msgstr. The build compiles those entries
// into the program, so the web page has them as well.
//
// To add a screen text: write it in German as screenText("...") (or mark it
// with screenTextLater in a table) and give its English form in po/en.po; the
// screen-catalogue test lists any text that is missing there or left over. An
// English text must fit the field of its German one: the build refuses one
// that is longer unless its entry carries the flag "lumaret-longer", and one
// flagged "lumaret-same-width" (a text a number follows) that is not exactly
// as wide.
//
// The language "qps" is the test's pseudo-language: every text marked as
// "[[German]]", so that a screen shows at once any text that escapes the
// catalogue.

// The languages the program has: "de", then those of the catalogues.
std::vector<std::string> screenLanguages();

// Makes `language` the screen language; false (and no change) when the program
// has no such language. Call at start-up, before the first screen.
bool setScreenLanguage(std::string_view language);

// The screen language now in use ("de" until one is set).
const std::string& screenLanguage();

// True while the screen language is German, the language the program was
// written in.
bool screenLanguageIsGerman();

// The code page 437 text of `german` (UTF-8) in the screen language. A text
// the catalogue lacks is given in German.
std::string screenText(std::string_view german);

// The same for a text whose words depend on where it stands: `context` names
// the place, as the catalogue's "screen:WHERE" does.
std::string screenTextIn(std::string_view context, std::string_view german);

// True for the key or answer that says yes in the screen language: J in
// German; Y in English and every other language, and J there as well, so that
// key scripts run in every language. Either case.
bool isYesKey(std::string_view key);

// Marks `german` for the catalogue where it is stored (a table) and passed to
// screenText later.
constexpr const char* screenTextLater(const char* german) { return german; }

// The texts of the PDF documents and of the batch commands' text output: the
// same catalogue (context "document" or "document:WHERE"), but UTF-8 in and
// out and of any width, as paper and a terminal take them.
std::string documentText(std::string_view german);
std::string documentTextIn(std::string_view context, std::string_view german);
constexpr const char* documentTextLater(const char* german) { return german; }

}  // namespace lumaret
