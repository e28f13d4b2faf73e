#pragma once

#include <string>
#include <string_view>

namespace lumaret {

// What the web page's buttons do with files, kept apart from the page so it
// can be tested without a browser.

// Why the page refuses a file given to it (opened or dropped) as a data file,
// as a sentence in the messages' language; "" when the name is good. A good name is
// NAME.dat or NAME.ein (the extension in any case), NAME being what the program's load
// prompt can take: characters of code page 437 that can be typed, no
// blank at either end, none of / \ : * ? " and at most 64 characters.
std::string uploadNameProblem(std::string_view utf8Name);

// The printer's bytes as UTF-8 text for reading and printing in the browser:
// each code page 437 character as its Unicode character, except byte 243, which
// the printed report sends for µ and which is read as "µ" ("≤" is never
// printed); the line ends (13 10), a lone 13 or 10, form feed and tab kept as
// they are.
std::string printerTextUtf8(std::string_view printerBytes);

}  // namespace lumaret
