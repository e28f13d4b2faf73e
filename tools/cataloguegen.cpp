// Compiles the screen texts of the catalogues po/LANG.po into the program, and
// checks them against the texts the program marks.
//
//   cataloguegen [--messages] OUT.cpp CATALOGUE.po...
//     writes the table of every catalogue's screen entries (context "screen"
//     or "screen:WHERE") in code page 437, and of its document entries
//     ("document", "document:WHERE") in UTF-8; with --messages also its
//     messages (no context, the English key, UTF-8), for a build that has
//     no gettext catalogue files beside it (the web page); refuses a text code page 437 cannot
//     spell and one longer than its German text, unless flagged
//     "lumaret-longer"; one flagged "lumaret-same-width" (a number follows it)
//     must be exactly as wide as its German text; a document entry flagged
//     "lumaret-column" (a table's column heading) no wider than its German.
//   cataloguegen --check SCREENS.pot DOCUMENTS.pot CATALOGUE.po...
//     the templates hold the screen and the document texts the program marks
//     (xgettext); names every
//     one a catalogue lacks or leaves untranslated, and every screen entry no
//     text of the program uses.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Cp437.h"

namespace {

struct Entry {
  std::string context;  // as written, without the "screen" prefix rule applied
  bool hasContext = false;
  std::string id;
  std::string text;
  std::set<std::string> flags;
  int line = 0;
};

std::string unquote(const std::string& quoted, const std::string& where) {
  const std::size_t open = quoted.find('"');
  const std::size_t close = quoted.rfind('"');
  if (open == std::string::npos || close == open) throw std::runtime_error(where + ": a string without quotes");
  std::string text;
  for (std::size_t at = open + 1; at < close; ++at) {
    if (quoted[at] != '\\') {
      text += quoted[at];
      continue;
    }
    if (++at >= close) throw std::runtime_error(where + ": a string ending in \\");
    switch (quoted[at]) {
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      case '"': text += '"'; break;
      case '\\': text += '\\'; break;
      default: throw std::runtime_error(where + ": an unknown escape \\" + quoted[at]);
    }
  }
  return text;
}

// The entries of a PO file or template, obsolete ones left out.
std::vector<Entry> readCatalogue(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::vector<Entry> entries;
  Entry entry;
  std::string* field = nullptr;
  bool started = false;
  auto finish = [&] {
    if (started) entries.push_back(entry);
    entry = Entry{};
    field = nullptr;
    started = false;
  };
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string where = file.string() + ":" + std::to_string(number);
    if (line.empty()) {
      finish();
    } else if (line.starts_with("#,")) {
      if (started && field != nullptr) finish();
      std::istringstream flags(line.substr(2));
      std::string flag;
      while (std::getline(flags, flag, ',')) {
        flag.erase(0, flag.find_first_not_of(' '));
        flag.erase(flag.find_last_not_of(' ') + 1);
        entry.flags.insert(flag);
      }
    } else if (line.starts_with("#")) {
      if (started && field != nullptr) finish();
    } else if (line.starts_with("msgctxt ")) {
      if (started) finish();
      started = true;
      entry.line = number;
      entry.hasContext = true;
      entry.context = unquote(line, where);
      field = &entry.context;
    } else if (line.starts_with("msgid ")) {
      if (started && field != &entry.context) finish();
      if (!started) entry.line = number;
      started = true;
      entry.id = unquote(line, where);
      field = &entry.id;
    } else if (line.starts_with("msgstr ")) {
      entry.text = unquote(line, where);
      field = &entry.text;
    } else if (line.starts_with("msgid_plural") || line.starts_with("msgstr[")) {
      throw std::runtime_error(where + ": plural forms are not used for screen texts");
    } else if (line.starts_with("\"") && field != nullptr) {
      *field += unquote(line, where);
    } else {
      throw std::runtime_error(where + ": cannot read \"" + line + "\"");
    }
  }
  finish();
  return entries;
}

// The place of a screen entry ("" for plain "screen"), or false for an entry
// that is not a screen text (a message of the command line).
// A document entry ("document" or "document:WHERE", a text of the PDFs and the
// batch commands' text output, kept in UTF-8) has its place marked by a
// leading "#".
bool screenPlace(const Entry& entry, std::string& place) {
  if (!entry.hasContext) return false;
  for (const auto& [context, mark] : {std::pair<std::string, std::string>{"screen", ""}, {"document", "#"}}) {
    if (entry.context == context) {
      place = mark;
      return true;
    }
    if (entry.context.starts_with(context + ":")) {
      place = mark + entry.context.substr(context.size() + 1);
      return true;
    }
  }
  return false;
}

bool isDocumentPlace(const std::string& place) { return place.starts_with('#'); }

// The place of the messages in the table: they are kept as they are, UTF-8.
constexpr const char* messagePlace = "%";

// A C++ string literal of `bytes`: every byte outside printable ASCII as an
// octal escape, which cannot run into the next character.
std::string literal(const std::string& bytes) {
  std::string out = "\"";
  for (const unsigned char byte : bytes) {
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte >= 32 && byte < 127 && byte != '?') {
      out += static_cast<char>(byte);
    } else {
      const char digits[] = {'\\', static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
                             static_cast<char>('0' + (byte & 7)), 0};
      out += digits;
    }
  }
  return out + "\"";
}

// The characters of a UTF-8 text: the width it takes in a batch table.
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

std::string languageOf(const std::filesystem::path& catalogue) { return catalogue.stem().string(); }

// The texts of one catalogue's entries as one array, each ended by a zero
// byte and written once: an entry holds their offsets.
class TextPool {
 public:
  std::size_t add(const std::string& text) {
    const auto [found, added] = offsets_.emplace(text, size_);
    if (added) {
      pieces_ << "    " << literal(text + '\0') << "\n";
      size_ += text.size() + 1;
    }
    return found->second;
  }
  // The pool as the initialiser of a char array.
  std::string initialiser() const { return size_ == 0 ? "    \"\"\n" : pieces_.str(); }

 private:
  std::map<std::string, std::size_t> offsets_;
  std::ostringstream pieces_;
  std::size_t size_ = 0;
};

int generateTable(const std::filesystem::path& output, const std::vector<std::filesystem::path>& catalogues,
             bool withMessages) {
  std::ostringstream code;
  code << "// Generated by tools/cataloguegen.cpp from the catalogues of po/; do not edit.\n"
          "#include \"base/ScreenCatalogue.h\"\n\nnamespace lumaret {\nnamespace {\n\n";
  std::vector<std::pair<std::string, std::size_t>> languages;
  int failures = 0;
  for (const std::filesystem::path& file : catalogues) {
    const std::string language = languageOf(file);
    std::size_t count = 0;
    std::ostringstream rows;
    TextPool pool;
    const auto row = [&](const std::string& place, const std::string& german, const std::string& text) {
      rows << "    {" << pool.add(place) << ", " << pool.add(german) << ", " << pool.add(text) << "},\n";
      ++count;
    };
    for (const Entry& entry : readCatalogue(file)) {
      if (entry.text.empty() || entry.flags.contains("fuzzy")) continue;
      std::string place;
      if (!screenPlace(entry, place)) {
        // The catalogue's header is the entry of the empty key.
        if (withMessages && !entry.hasContext && !entry.id.empty()) {
          row(messagePlace, entry.id, entry.text);
        }
        continue;
      }
      const std::string where = file.string() + ":" + std::to_string(entry.line);
      std::string german;
      std::string text;
      if (isDocumentPlace(place)) {
        if (entry.flags.contains("lumaret-column") && characters(entry.text) > characters(entry.id)) {
          std::cerr << where << ": \"" << entry.text << "\" is wider than \"" << entry.id
                    << "\" (a column heading: the numbers under it would move)\n";
          ++failures;
          continue;
        }
        row(place, entry.id, entry.text);
        continue;
      }
      try {
        german = lumaret::cp437(entry.id);
        text = lumaret::cp437(entry.text);
      } catch (const std::invalid_argument&) {
        std::cerr << where << ": a text code page 437 cannot spell\n";
        ++failures;
        continue;
      }
      if (text.size() > german.size() && !entry.flags.contains("lumaret-longer")) {
        std::cerr << where << ": \"" << entry.text << "\" is longer than \"" << entry.id
                  << "\" (shorten it, or flag it lumaret-longer where the screen has room)\n";
        ++failures;
        continue;
      }
      if (text.size() != german.size() && entry.flags.contains("lumaret-same-width")) {
        std::cerr << where << ": \"" << entry.text << "\" must be exactly as wide as \"" << entry.id
                  << "\": a number follows it on the screen\n";
        ++failures;
        continue;
      }
      row(place, entry.id, text);
    }
    if (count == 0) continue;
    code << "const char texts" << languages.size() << "[] =\n" << pool.initialiser() << ";\n";
    code << "const ScreenCatalogueEntry entries" << languages.size() << "[] = {\n" << rows.str() << "};\n\n";
    languages.emplace_back(language, count);
  }
  if (failures > 0) return 1;
  code << "}  // namespace\n\nconst ScreenCatalogue screenCatalogues[] = {\n";
  for (std::size_t index = 0; index < languages.size(); ++index) {
    code << "    {" << literal(languages[index].first) << ", texts" << index << ", entries" << index << ", "
         << languages[index].second << "},\n";
  }
  if (languages.empty()) code << "    {\"de\", \"\", nullptr, 0},\n";
  code << "};\nconst std::size_t screenCatalogueCount = " << std::max<std::size_t>(languages.size(), 1)
       << ";\n\n}  // namespace lumaret\n";
  const std::filesystem::path partial = output.string() + ".partial";
  {
    std::ofstream out(partial, std::ios::binary);
    out << code.str();
    if (!out.flush()) throw std::runtime_error("cannot write " + partial.string());
  }
  std::filesystem::rename(partial, output);
  return 0;
}

int check(const std::filesystem::path& screensTemplate, const std::filesystem::path& documentsTemplate,
          const std::vector<std::filesystem::path>& catalogues) {
  std::set<std::pair<std::string, std::string>> used;
  for (const Entry& entry : readCatalogue(screensTemplate)) {
    if (!entry.id.empty()) used.emplace(entry.context, entry.id);
  }
  for (const Entry& entry : readCatalogue(documentsTemplate)) {
    if (!entry.id.empty()) used.emplace("#" + entry.context, entry.id);
  }
  int failures = 0;
  for (const std::filesystem::path& file : catalogues) {
    std::map<std::pair<std::string, std::string>, const Entry*> present;
    const std::vector<Entry> entries = readCatalogue(file);
    for (const Entry& entry : entries) {
      std::string place;
      if (screenPlace(entry, place)) present.emplace(std::make_pair(place, entry.id), &entry);
    }
    // A catalogue with no screen texts holds messages only.
    if (present.empty()) continue;
    for (const auto& [place, id] : used) {
      const auto found = present.find({place, id});
      const std::string name = (place.empty() ? "" : "[" + place + "] ") + "\"" + id + "\"";
      if (found == present.end()) {
        std::cout << file.filename().string() << ": missing " << name << '\n';
        ++failures;
      } else if (found->second->text.empty() || found->second->flags.contains("fuzzy")) {
        std::cout << file.filename().string() << ":" << found->second->line << ": untranslated " << name << '\n';
        ++failures;
      }
    }
    for (const auto& [key, entry] : present) {
      if (!used.contains(key)) {
        std::cout << file.filename().string() << ":" << entry->line << ": left over \"" << key.second << "\"\n";
        ++failures;
      }
    }
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() >= 3 && arguments[0] == "--check") {
      return check(arguments[1], arguments[2], {arguments.begin() + 3, arguments.end()});
    }
    const bool withMessages = !arguments.empty() && arguments[0] == "--messages";
    if (arguments.size() < (withMessages ? 2U : 1U)) {
      std::cerr << "usage: cataloguegen [--messages] OUT.cpp CATALOGUE.po... | "
                   "--check SCREENS.pot DOCUMENTS.pot CATALOGUE.po...\n";
      return 2;
    }
    const auto output = arguments.begin() + (withMessages ? 1 : 0);
    return generateTable(*output, {output + 1, arguments.end()}, withMessages);
  } catch (const std::exception& failure) {
    std::cerr << "cataloguegen: " << failure.what() << '\n';
    return 1;
  }
}
