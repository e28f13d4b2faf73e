#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/ControlFlow.h"
#include "console/Clock.h"
#include "console/ConsoleSettings.h"
#include "console/Device.h"
#include "console/DirectoryListing.h"
#include "console/DosPaths.h"
#include "console/FileChannels.h"
#include "console/KeyScript.h"
#include "console/Printer.h"
#include "console/RecordItem.h"
#include "console/Surface.h"
#include "console/SystemCalls.h"

namespace lumaret {

enum class LineEnd { no, yes };

// The output channels of the line model. Numbered files are not channels of
// text output here; they are written with writeRecord.
enum class Channel { screen, printer };

// The one service layer through which the program uses the screen, the keyboard,
// the printer, the clock and the file system. Rows and columns count from 1.
// Texts are code page 437 bytes. Failing operations throw ConsoleError.
class Console {
 public:
  // `system` may be null: the real operating system is used. Throws
  // std::invalid_argument for a fixed clock that is not "YYYY-MM-DD hh:mm:ss".
  Console(std::unique_ptr<Device> device, ConsoleSettings settings,
          std::unique_ptr<SystemCalls> system = nullptr);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // ---- Screen (Console.cpp) ----------------------------------------------
  void setScreenMode();
  void clearScreen();
  void setColour(int colour);
  int colour() const { return colour_; }
  void locate(int row, int column);
  void locate(Cell cell) { locate(cell.row, cell.column); }
  Cell cursor() const { return cursor_; }
  int cursorRow() const { return cursor_.row; }
  int cursorColumn() const { return cursor_.column; }
  const Surface& surface() const { return surface_; }

  // ---- Line model (ConsoleText.cpp) --------------------------------------
  void printText(Channel channel, std::string_view text, LineEnd lineEnd = LineEnd::no);
  void printNumber(Channel channel, double value, LineEnd lineEnd = LineEnd::no);
  void printUsing(Channel channel, std::string_view mask, double value,
                  LineEnd lineEnd = LineEnd::no);
  void tabTo(Channel channel, int column);
  // The column the next character of the channel goes to (81 on a screen row
  // whose column 80 is written).
  int channelColumn(Channel channel) const;

  // ---- Keys (Console.cpp) --------------------------------------------------
  void beep();
  // Never waits: no key (Key::none) when none is waiting.
  Key pollKey();
  // One input request: writes the screen dump, presents the surface and blocks
  // until a key arrives (script keys first, then the device). `offered`: the
  // keys the screen takes, for a device that shows keys of its own
  // (Device::expectInput); it takes any key all the same.
  Key waitKey(std::span<const Key> offered = {});

  // ---- Questions over a screen (Console.cpp) --------------------------------
  // What the screen shows and where the cursor stands, to be put back after a
  // question asked over it.
  struct ScreenState {
    Surface surface;
    Cell cursor;
    int colour = 15;
    bool column80Written = false;
  };
  ScreenState saveScreen() const;
  void restoreScreen(const ScreenState& state);
  // Called when the user closes the window: true lets the program end, false
  // goes on waiting where it was. Without it a close ends the program.
  void onCloseRequest(std::function<bool()> confirm) { closeConfirmation_ = std::move(confirm); }
  // False for a device without a keyboard (headless).
  bool takesKeys() const;
  // Called each time the program is about to sleep until the user presses a
  // key (not for keys of the key script).
  void onWaitForUser(std::function<void()> hook) { waitForUserHook_ = std::move(hook); }
  // Device::recoveryCopyPath and Device::unsavedInput.
  std::string recoveryCopyPath() const;
  void noteUnsavedInput(bool unsaved);

  // ---- Line entry (LineEntry.cpp) -------------------------------------------
  double inputNumber(std::string_view prompt);
  std::string inputText(std::string_view prompt);
  // Called for F1 in a line entry, and for "?" in a number entry (no number
  // holds it; in a text entry it is a character): it shows the help of the
  // entry kind and puts the screen back as it was (saveScreen/restoreScreen).
  // The entry then goes on with its line and cursor as they were. Without it
  // these keys are what they always were: F1 ignored, "?" typed.
  void onLineEntryHelp(std::function<void(InputKind)> show) { lineEntryHelp_ = std::move(show); }

  // ---- Graphics (ConsoleGraphics.cpp) ---------------------------------------
  void drawLine(float x1, float y1, float x2, float y2);
  // A block of width × height pixels with its top left corner at (x, y), one
  // colour 0 … 15 per pixel, row-major (a colour above 15 keeps its low four
  // bits). What lies off the surface is cut away. Throws std::invalid_argument
  // when `colours` does not hold width × height entries.
  void putImage(int x, int y, int width, int height, std::span<const std::uint8_t> colours);

  // ---- Text helpers (ConsoleText.cpp) ---------------------------------------
  static double parseNumber(std::string_view text);
  static std::string upperCase(std::string_view text);
  // The part from `start` (counted from 1) on; `length` < 0: to the end.
  static std::string substring(std::string_view text, int start, int length = -1);
  static std::string charText(int code);

  // ---- Files, directories, printer, clock (ConsoleFiles.cpp) ---------------
  std::string dateText() const;
  std::string timeText() const;
  // Ends one printout: a "|COMMAND" printer gets the end of its input and is
  // waited for, so each printout is one job; a command that fails raises 57.
  void endPrintout();
  // The listing of `pattern` on the screen (console/DirectoryListing.h).
  void listFiles(std::string_view pattern, EmptyListing empty = EmptyListing::error);
  void changeDirectory(std::string_view path);
  void openRead(std::string_view name, int channel);
  // Whether `name` names something that is there, a file or not (names
  // matched as DOS matched them); raises nothing. For a file that is read
  // only when it is there, without the cost of a refused open.
  bool fileExists(std::string_view name) const;
  void openWrite(std::string_view name, int channel);
  // Closes a file channel; a channel that is not open is left alone. A file
  // opened for writing is put in place of its target here.
  void close(int channel);
  // Closes two channels open for writing as one pair, a .dat and its .ein:
  // a reader holding the pair lock sees both old or both new
  // (FileChannels::closePair).
  void closePair(int first, int second);
  // The pair lock of the directory of `name`, shared, for reading a pair;
  // released by releasePairLock.
  void holdPairLock(std::string_view name) { channels_.holdPairLock(name, false); }
  void releasePairLock() noexcept { channels_.releasePairLock(); }
  bool isOpen(int channel) const;
  // Closes a file channel without putting an unfinished save in place: the
  // error exit uses it, so a save broken off half way leaves the earlier file.
  void discard(int channel) noexcept;
  void writeRecord(int channel, std::span<const RecordItem> items);
  // A line of text written as it stands, ended by 13 10 (no quotes, no number
  // format): for files that other programs read.
  void writeLine(int channel, std::string_view text);
  void readItem(int channel, double& value);
  void readItem(int channel, std::string& value);

  // ---- Errors and the end --------------------------------------------------
  // Installs the program's error handler: from now on the shell takes the error
  // exit instead of the fatal error report.
  void onError() { errorHandlerInstalled_ = true; }
  bool errorHandlerInstalled() const { return errorHandlerInstalled_; }
  // Ends the program (throws ProgramEnd).
  [[noreturn]] void terminate();
  // The fatal error report: the message and its number on the screen, the last
  // screen dump, and the same line on standard error.
  // `advice` (UTF-8) says what to do about it, on the screen and standard
  // error; the screen waits for a key where the device has keys.
  void fatalErrorReport(const ConsoleError& error, const std::string& advice = {});
  // The end of the run: the last screen dump, files and printer closed, the
  // terminal given back, the lines of reportAtEnd written to standard error,
  // the device shut down. Never throws.
  void finish() noexcept;
  // A line (UTF-8) for standard error now, unless standard error is the
  // terminal the screen is drawn on, where it would break into the picture.
  void reportOnStandardError(const std::string& line);
  // A line (UTF-8) for standard error when the program ends, after the
  // terminal has been given back.
  void reportAtEnd(std::string line) { endLines_.push_back(std::move(line)); }

 private:
  // ---- Private: screen, keys, dumps (Console.cpp, ConsoleGraphics.cpp) ------
  void inputRequest();      // writes the screen dump of one input request
  // Presents the surface, then the next key (script first); `offered` goes to
  // Device::expectInput with inputKind_.
  Key nextKey(std::span<const Key> offered = {});
  // The window's close button: asks through closeConfirmation_; throws
  // ProgramEnd when the program is to end, else returns.
  void closeRequested();
  // An ending signal has arrived (console/EndSignals.h): the program leaves
  // at this key, as after Q.
  void leaveOnEndSignal() const;
  // The next key of the key script, if it has one left.
  std::optional<Key> scriptKey();
  void writeScreenDump();

  std::unique_ptr<Device> device_;
  ConsoleSettings settings_;
  Surface surface_;
  Cell cursor_;  // where the next character goes
  int colour_ = 15;
  bool errorHandlerInstalled_ = false;
  int screenDumpCount_ = 0;
  bool finalDumpWritten_ = false;     // the fatal error report wrote the last dump
  bool dumpFailureReported_ = false;  // a dump that could not be written was reported
  int lostDumps_ = 0;                 // dumps that could not be written, counted at the end
  bool finished_ = false;
  std::string fatalErrorLine_;  // the fatal error report, for standard error at the end
  std::string numberText_;      // printNumber's and printUsing's text, its storage kept
  std::vector<std::string> endLines_;  // reportAtEnd
  std::function<bool()> closeConfirmation_;
  std::function<void()> waitForUserHook_;
  std::function<void(InputKind)> lineEntryHelp_;
  InputKind inputKind_ = InputKind::key;  // what nextKey reads for
  bool askingToClose_ = false;  // a close while the close is being asked ends at once

  // ---- Private: line model and line entry (ConsoleText.cpp, LineEntry.cpp) --
  void putScreenCharacter(std::uint8_t character);
  void screenLineEnd();
  void writeChannel(Channel channel, std::string_view bytes);
  void lineEnd(Channel channel);
  // The fit rule: a line end first when `length` characters do not fit.
  void fitToLine(Channel channel, std::size_t length);
  // A line end unless the screen cursor stands at column 1.
  void startScreenLine();
  // One line typed at the cursor, echoed and edited in place, ended by Enter.
  std::string readLine();
  // The line being typed and the cells its characters stand in (LineEntry.cpp).
  class LineEditor;

  bool column80Written_ = false;  // the screen row's column 80 is written
  int printerColumn_ = 1;
  std::uint64_t scrollCount_ = 0;  // scrolls of rows 1 to 29 so far

  // ---- Private: files, printer, clock (ConsoleFiles.cpp) ---------------------
  // Sends bytes to the printer unchanged, opening it on first use.
  void writePrinter(std::string_view bytes);
  // Closes every channel and the printer quietly; a file still open for
  // writing is discarded, its target left as it was.
  void closeFiles() noexcept;

  // The parts the file operations stand on, one per concern, all on one
  // system-call seam. Relative drive directories and a relative printer path
  // are taken from the start directory, so a later changeDirectory does not
  // move them.
  std::unique_ptr<SystemCalls> system_;
  std::string startDirectory_;
  Clock clock_;
  DosPaths paths_;
  FileChannels channels_;
  Printer printer_;
  // The name each file channel was last opened with, for the errors it raises.
  std::map<int, std::string> channelNames_;
};

}  // namespace lumaret
