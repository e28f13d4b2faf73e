// Line entry: one line typed at the cursor, then read as a number or a text.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "console/Console.h"
#include "base/Cp437.h"
#include "console/NumberFormat.h"
#include "base/Messages.h"
#include "base/Errors.h"
#include "base/ScreenText.h"

namespace lumaret {
namespace {

// The longest line the keyboard accepts; further characters are refused.
constexpr std::size_t maximumLineLength = 255;

constexpr char enterKey = 13;
constexpr char backspaceKey = 8;
constexpr char escapeKey = 27;


std::string_view trimBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

// The text item of a typed line, or nothing when the line holds more than one
// item (a comma outside double quotes, something behind the closing quote).
std::optional<std::string> textItem(std::string_view line) {
  const std::string_view item = trimBlanks(line);
  if (!item.empty() && item.front() == '"') {
    const std::size_t closing = item.find('"', 1);
    // Without a closing quote the text runs to the end of the line.
    if (closing == std::string_view::npos) return std::string(line.substr(line.find('"') + 1));
    if (closing + 1 != item.size()) return std::nullopt;
    return std::string(item.substr(1, closing - 1));
  }
  if (item.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(item);
}

// F1 in every line entry; "?" only where it cannot be part of the answer,
// in a number entry.
bool isLineEntryHelpKey(Key key, InputKind kind) {
  return key == Key::scan(ScanCode::f1) || (kind == InputKind::number && key == Key::typed('?'));
}

}  // namespace

// Where the typed characters stand on the screen. Characters already drawn are
// redrawn in their cells; only a character beyond the furthest one drawn goes
// through the line model, so the echo wraps at column 80 and scrolls like any
// text, and a redraw never scrolls again. A scroll moves the stored cells with
// the rows (rows 2 to 29 up; row 30 stays).
class Console::LineEditor {
 public:
  explicit LineEditor(Console& console)
      : console_(console),
        startRow_(console.cursor_.row),
        startColumn_(console.cursor_.column),
        startColumn80Written_(console.column80Written_) {}

  const std::string& line() const { return line_; }

  // Applies one key; returns false for Enter.
  bool handle(Key key) {
    if (key.types()) {
      const char code = key.character();
      if (code == enterKey) return false;
      if (code == backspaceKey) {
        if (cursor_ > 0) line_.erase(--cursor_, 1);
      } else if (code == escapeKey) {
        line_.clear();
        cursor_ = 0;
      } else if (static_cast<unsigned char>(code) >= 32) {
        insert(code);
      }
    } else if (key.is(ScanCode::left)) {
      if (cursor_ > 0) --cursor_;
    } else if (key.is(ScanCode::right)) {
      if (cursor_ < line_.size()) ++cursor_;
    } else if (key.is(ScanCode::home)) {
      cursor_ = 0;
    } else if (key.is(ScanCode::end)) {
      cursor_ = line_.size();
    } else if (key.is(ScanCode::del)) {
      if (cursor_ < line_.size()) line_.erase(cursor_, 1);
    }
    return true;
  }

  // Shows the line as it stands: every cell from the first changed one on is
  // drawn again, cells of a longer earlier line are blanked, and the cursor
  // underline marks the insertion point. The console cursor is left behind the
  // last character, where the line end of Enter belongs.
  void redraw() {
    hideCursor();
    std::size_t from = 0;
    while (from < line_.size() && from < shown_.size() && line_[from] == shown_[from]) ++from;
    for (std::size_t i = from; i < std::max(line_.size(), shown_.size()); ++i) {
      put(i, i < line_.size() ? static_cast<std::uint8_t>(line_[i]) : ' ');
    }
    shown_ = line_;
    placeConsoleCursor();
    showCursor();
  }

  // Removes the cursor underline before the line ends.
  void finish() {
    hideCursor();
    placeConsoleCursor();
  }

 private:
  struct Cell {
    int row;
    int column;
  };

  void insert(char code) {
    if (line_.size() >= maximumLineLength) {
      console_.beep();
      return;
    }
    line_.insert(cursor_++, 1, code);
  }

  // Draws character `index` of the line into its cell, extending the line
  // through the line model when it has never been drawn that far.
  void put(std::size_t index, std::uint8_t character) {
    if (index < cells_.size()) {
      const Cell cell = cells_[index];
      if (cell.row >= 1) {
        console_.surface_.putCharacter(cell.row, cell.column, character,
                                       static_cast<std::uint8_t>(console_.colour_));
      }
      return;
    }
    placeConsoleCursor();
    const std::uint64_t scrollsBefore = console_.scrollCount_;
    console_.putScreenCharacter(character);
    for (std::uint64_t i = scrollsBefore; i < console_.scrollCount_; ++i) followScroll();
    cells_.push_back(console_.column80Written_ ? Cell{console_.cursor_.row, Surface::columns}
                                               : Cell{console_.cursor_.row, console_.cursor_.column - 1});
  }

  void followScroll() {
    auto moveUp = [](int& row) {
      if (row <= Surface::rows - 1) --row;  // row 30 does not scroll
    };
    for (Cell& cell : cells_) moveUp(cell.row);
    moveUp(startRow_);
  }

  // The console cursor behind the last character shown (at the start when the
  // line is empty), as if the line had just been printed.
  void placeConsoleCursor() {
    const std::size_t drawn = std::min(line_.size(), cells_.size());
    if (drawn == 0) {
      console_.cursor_.row = std::max(startRow_, 1);
      console_.cursor_.column = startColumn_;
      console_.column80Written_ = startColumn80Written_;
      return;
    }
    const Cell last = cells_[drawn - 1];
    console_.cursor_.row = std::max(last.row, 1);
    console_.column80Written_ = last.column == Surface::columns;
    console_.cursor_.column = console_.column80Written_ ? Surface::columns : last.column + 1;
  }

  // The cell of the insertion point, when it is on the screen yet.
  std::optional<Cell> cursorCell() const {
    if (cursor_ < cells_.size()) return cells_[cursor_];
    if (cursor_ == 0) {
      if (!startColumn80Written_) return Cell{startRow_, startColumn_};
      return std::nullopt;
    }
    const Cell last = cells_[cursor_ - 1];
    if (last.column < Surface::columns) return Cell{last.row, last.column + 1};
    return std::nullopt;  // the next row appears with the next character
  }

  // The cursor is an underline over the bottom two pixel rows of its cell; the
  // pixels beneath are kept and put back, so text and graphics stay intact.
  void showCursor() {
    const std::optional<Cell> cell = cursorCell();
    if (!cell || cell->row < 1) return;
    cursorAt_ = *cell;
    Surface& surface = console_.surface_;
    const int x0 = (cell->column - 1) * Surface::cellWidth;
    const int y0 = cell->row * Surface::cellHeight - cursorHeight;
    for (int y = 0; y < cursorHeight; ++y) {
      for (int x = 0; x < Surface::cellWidth; ++x) {
        savedPixels_[y * Surface::cellWidth + x] = surface.pixel(x0 + x, y0 + y);
        surface.setPixel(x0 + x, y0 + y, static_cast<std::uint8_t>(console_.colour_));
      }
    }
  }

  void hideCursor() {
    if (!cursorAt_) return;
    Surface& surface = console_.surface_;
    const int x0 = (cursorAt_->column - 1) * Surface::cellWidth;
    const int y0 = cursorAt_->row * Surface::cellHeight - cursorHeight;
    for (int y = 0; y < cursorHeight; ++y) {
      for (int x = 0; x < Surface::cellWidth; ++x) {
        surface.setPixel(x0 + x, y0 + y, savedPixels_[y * Surface::cellWidth + x]);
      }
    }
    cursorAt_.reset();
  }

  static constexpr int cursorHeight = 2;

  Console& console_;
  int startRow_;
  int startColumn_;
  bool startColumn80Written_;
  std::string line_;           // the line as typed
  std::string shown_;          // the line as it stands on the screen
  std::size_t cursor_ = 0;     // insertion point, 0 … line length
  std::vector<Cell> cells_;    // cell of each character position ever drawn
  std::optional<Cell> cursorAt_;
  std::array<std::uint8_t, cursorHeight * Surface::cellWidth> savedPixels_{};
};

std::string Console::readLine() {
  inputRequest();
  LineEditor editor(*this);
  editor.redraw();
  const InputKind kind = inputKind_;
  for (;;) {
    const Key key = nextKey();
    if (lineEntryHelp_ && isLineEntryHelpKey(key, kind)) {
      // The help waits for keys of its own; the entry is an input request
      // again when it is back, with its line, cursor and underline as they
      // were.
      lineEntryHelp_(kind);
      inputKind_ = kind;
      inputRequest();
      continue;
    }
    if (!editor.handle(key)) break;
    editor.redraw();
  }
  editor.finish();
  screenLineEnd();
  return editor.line();
}

double Console::inputNumber(std::string_view prompt) {
  for (;;) {
    printText(Channel::screen, std::string(prompt) + "? ");
    inputKind_ = InputKind::number;
    const std::string line = readLine();
    double value = 0;
    const NumberParse result = parseDecimal(line, value);
    if (result == NumberParse::ok) return value;
    if (result == NumberParse::overflow) {
      startScreenLine();
      printText(Channel::screen, errorMessage(static_cast<int>(ErrorNumber::overflow)), LineEnd::yes);
    }
    startScreenLine();
    printText(Channel::screen, screenTextIn("number", "Korrigieren Sie die Eingabe"), LineEnd::yes);
  }
}

std::string Console::inputText(std::string_view prompt) {
  for (;;) {
    printText(Channel::screen, std::string(prompt) + "? ");
    inputKind_ = InputKind::text;
    std::optional<std::string> item = textItem(readLine());
    if (item) return std::move(*item);
    startScreenLine();
    printText(Channel::screen, screenTextIn("text", "Korrigieren Sie die Eingabe"), LineEnd::yes);
  }
}

}  // namespace lumaret
