// The file channels: records written and read back, item rules, the atomic
// save and the errors of each operation.


#include <sys/stat.h>

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "base/Cp437.h"
#include "support/files_support.h"

namespace lumaret {
namespace {

using testing::errorOf;
using testing::FileParts;
using testing::fileBytes;
using testing::InjectedFiles;
using testing::namesIn;
using testing::putFile;
using testing::ScratchDirectory;

// Texts are quoted, so the comma inside the first one does not split it. Numbers lose the zero
// before the point, and their exponents are written with D: -0.05 becomes -.05 and 1e16 becomes
// 1D+16.
TEST(FileRecords, WriteRecordWritesQuotedTextsAndFreeFormatNumbers) {
  ScratchDirectory scratch;
  FileParts files({}, nullptr);
  files.channels.openWrite("TEST.DAT", 2);
  const std::vector<RecordItem> header = {cp437("Prüfung, 200 mm"), 200.0, -0.05, 0.5, 1e16,
                                          1.5e-17, std::string("bewegt")};
  files.channels.writeRecord(2, header);
  const std::vector<RecordItem> single = {-1234.5};
  files.channels.writeRecord(2, single);
  // A record without items still writes its line end.
  files.channels.writeRecord(2, {});
  files.channels.close(2);

  // The literal is split after \x81 because the f that follows would otherwise be read as another
  // hex digit.
  EXPECT_EQ(fileBytes("TEST.DAT"),
            "\"Pr\x81" "fung, 200 mm\",200,-.05,.5,1D+16,1.5D-17,\"bewegt\"\r\n"
            "-1234.5\r\n"
            "\r\n");
}

TEST(FileRecords, WrittenRecordsReadBackToTheSameItems) {
  ScratchDirectory scratch;
  FileParts files({}, nullptr);
  const std::string cleanRemark = cp437("Öffnung, Brennweite µ°");
  const std::vector<double> numbers = {0, -0.05, 0.5, 1e16, 1.5e-17, 1234.5678, -2.0 / 3.0};
  files.channels.openWrite("round.dat", 1);
  const std::vector<RecordItem> header = {cleanRemark, 150.0, std::string("fest")};
  files.channels.writeRecord(1, header);
  for (double number : numbers) {
    const std::vector<RecordItem> line = {number};
    files.channels.writeRecord(1, line);
  }
  files.channels.close(1);

  // Written as round.dat and opened as ROUND.DAT: names are matched to existing files without
  // regard to case.
  files.channels.openRead("ROUND.DAT", 3);
  EXPECT_EQ(files.channels.readText(3), cleanRemark);
  EXPECT_EQ(files.channels.readNumber(3), 150.0);
  EXPECT_EQ(files.channels.readText(3), "fest");
  for (double number : numbers) EXPECT_DOUBLE_EQ(files.channels.readNumber(3), number);
  // The numbers were written one to a line, and the line end after the last one does not count as
  // a further item.
  EXPECT_EQ(errorOf([&] { files.channels.readNumber(3); }), 62);
  files.channels.close(3);
}

// One read of the table: a number or a text, with its expected value.
struct Read {
  bool number;
  double value;
  std::string text;
};
Read number(double value) { return {true, value, {}}; }
Read text(std::string value) { return {false, 0, std::move(value)}; }

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<Read> reads;
};

// Each case lists the items in reading order, across commas and line ends alike. A comma followed
// directly by a line end closes one item only: "1,\r\n2" gives 1 and 2, whereas "1,,2" has an
// empty item that reads as 0.
TEST(FileRecords, ReadItemFollowsTheItemRules) {
  const std::vector<ReadCase> cases = {
      {"CR LF lines", "1\r\n2\r\n", {number(1), number(2)}},
      {"LF lines", "1\n2\n", {number(1), number(2)}},
      {"lone CR lines", "1\r2", {number(1), number(2)}},
      {"point without a leading digit", ".5,-.05\r\n", {number(0.5), number(-0.05)}},
      {"D and E exponents", "1.5D-03,1.5E-03,2d+2\r\n", {number(1.5e-3), number(1.5e-3), number(200)}},
      {"blanks around numbers", "  12.5  ,  -3 \r\n", {number(12.5), number(-3)}},
      {"tabs around numbers", "\t12.5\t ,\t-3\t\r\n", {number(12.5), number(-3)}},
      {"empty number item", "1,,2\r\n", {number(1), number(0), number(2)}},
      {"line end after a comma belongs to the item", "1,\r\n2\r\n", {number(1), number(2)}},
      {"empty lines are skipped", "1\r\n\r\n\n2", {number(1), number(2)}},
      {"quoted text holds commas", "\"a, b\",3\r\n", {text("a, b"), number(3)}},
      {"quoted text keeps its blanks", "\" a \"\r\nx", {text(" a "), text("x")}},
      {"missing closing quote ends at the line end", "\"abc,def\r\n5", {text("abc,def"), number(5)}},
      {"text after the closing quote is dropped", "\"a\" junk,b", {text("a"), text("b")}},
      {"unquoted text trimmed", "  hello world  ,x\r\n", {text("hello world"), text("x")}},
      {"code page 437 bytes kept", "\"\x81\x84\x94\xe6\",\xe1", {text("\x81\x84\x94\xe6"), text("\xe1")}},
      {"quoted number", "\"2.5\"\r\n", {number(2.5)}},
      {"Ctrl-Z ends the file", "5\r\n\x1a" "7\r\n", {number(5)}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    putFile("case.dat", c.bytes);
    FileParts files({}, nullptr);
    files.channels.openRead("case.dat", 1);
    for (const Read& read : c.reads) {
      if (read.number) {
        EXPECT_DOUBLE_EQ(files.channels.readNumber(1), read.value);
      } else {
        EXPECT_EQ(files.channels.readText(1), read.text);
      }
    }
    // One more read must fail, which shows that the bytes held no item beyond those listed. In the
    // Ctrl-Z case the 7 after the mark must not turn up.
    EXPECT_EQ(errorOf([&] { files.channels.readText(1); }), 62) << "past the end";
  }
}

// Three outcomes are told apart: 62 when no item is left, even after blank lines, 13 when the item
// is not a number or is too long, and 6 when it is a number too large for a double. The length
// limit holds for quoted and unquoted items alike, and one byte over it is enough.
TEST(FileRecords, BadItemsRaiseTheirErrors) {
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 62},
      {"\r\n  \r\n", 62},
      {"abc\r\n", 13},
      {"1 2\r\n", 13},
      {"1 \t2,3\r\n", 13},
      {"5x,3\r\n", 13},
      {"5e,3\r\n", 13},
      {"5\"x\",3\r\n", 13},
      {"1e999\r\n", 6},
      {std::string(FileChannels::maxItemBytes + 1, '7'), 13},
      {"\"" + std::string(FileChannels::maxItemBytes + 1, 'x') + "\"", 13},
  };
  for (const auto& [bytes, expected] : cases) {
    // Two of the cases are longer than the item limit, so only the start goes into the trace.
    SCOPED_TRACE(bytes.substr(0, 20));
    ScratchDirectory scratch;
    putFile("bad.dat", bytes);
    FileParts files({}, nullptr);
    files.channels.openRead("bad.dat", 1);
    EXPECT_EQ(errorOf([&] { files.channels.readNumber(1); }), expected);
  }
}

// Numbers are taken from the read buffer in place; one that the end of the
// buffer (16 KB) cuts, or whose line end it cuts, is read whole all the same.
TEST(FileRecords, NumbersCutByTheEndOfTheReadBufferReadWhole) {
  // Has to match the size of the channel's read buffer; with another size the numbers below would
  // no longer lie across its end.
  constexpr std::size_t bufferBytes = 16 * 1024;
  const std::vector<std::pair<std::string, double>> lines = {
      {"7.042702044444445D-02", 7.042702044444445e-02}, {"-1.072856364555935D-05", -1.072856364555935e-05},
      {".1442133333333334", .1442133333333334}, {"  72.09999999999999 ", 72.09999999999999}, {"41.6", 41.6}};
  // The quoted text with its quotes and line end fills exactly pad bytes, so the first number
  // starts at offset pad. As pad grows, the buffer end moves from within the second number back
  // through the first one to just before the text's own line end.
  for (std::size_t pad = bufferBytes - 40; pad <= bufferBytes + 2; ++pad) {
    SCOPED_TRACE(pad);
    ScratchDirectory scratch;
    std::string bytes = "\"" + std::string(pad - 4, 'x') + "\"\r\n";
    for (int round = 0; round < 2; ++round) {
      for (const auto& [text, value] : lines) bytes += text + "\r\n";
    }
    putFile("cut.dat", bytes);
    FileParts files({}, nullptr);
    files.channels.openRead("cut.dat", 1);
    files.channels.readText(1);
    for (int round = 0; round < 2; ++round) {
      // Compared exactly, because a digit lost at the cut could go unnoticed otherwise: without
      // its final 5, 7.042702044444445D-02 is off by less than the four units in the last place
      // that EXPECT_DOUBLE_EQ allows.
      for (const auto& [text, value] : lines) EXPECT_EQ(files.channels.readNumber(1), value) << text;
    }
    EXPECT_EQ(errorOf([&] { files.channels.readNumber(1); }), 62);
  }
}

// The limit is inclusive and does not count the quotes. Reading the 1 afterwards shows that the
// long item was consumed up to its comma and no further.
TEST(FileRecords, ItemOfExactlyTheLimitIsRead) {
  ScratchDirectory scratch;
  const std::string longText(FileChannels::maxItemBytes, 'x');
  putFile("long.dat", "\"" + longText + "\",1\r\n");
  FileParts files({}, nullptr);
  files.channels.openRead("long.dat", 1);
  EXPECT_EQ(files.channels.readText(1), longText);
  EXPECT_EQ(files.channels.readNumber(1), 1);
}

// Channels 1 to 3 exist. A number outside them raises 52 when opening or closing, but isOpen just
// answers false.
TEST(FileChannels, ChannelNumbersAndModesAreChecked) {
  ScratchDirectory scratch;
  putFile("a.dat", "1\r\n");
  FileParts files({}, nullptr);
  EXPECT_EQ(errorOf([&] { files.channels.openRead("a.dat", 0); }), 52);
  EXPECT_EQ(errorOf([&] { files.channels.openWrite("b.dat", 4); }), 52);
  EXPECT_EQ(errorOf([&] { files.channels.close(4); }), 52);
  EXPECT_EQ(errorOf([&] { files.channels.readNumber(1); }), 52) << "not open";
  EXPECT_FALSE(files.channels.isOpen(1));
  EXPECT_FALSE(files.channels.isOpen(9));
  EXPECT_EQ(errorOf([&] { files.channels.close(1); }), 0) << "closing a closed channel";

  files.channels.openRead("a.dat", 1);
  files.channels.openWrite("b.dat", 2);
  EXPECT_TRUE(files.channels.isOpen(1));
  // An open channel is not reopened silently, not even for the same file; it has to be closed
  // first.
  EXPECT_EQ(errorOf([&] { files.channels.openRead("a.dat", 1); }), 55);
  EXPECT_EQ(errorOf([&] { files.channels.openWrite("c.dat", 2); }), 55);
  const std::vector<RecordItem> item = {1.0};
  // A channel works in one direction only, and using it the wrong way raises the same error as a
  // channel that is not open.
  EXPECT_EQ(errorOf([&] { files.channels.writeRecord(1, item); }), 52) << "read channel";
  EXPECT_EQ(errorOf([&] { files.channels.readText(2); }), 52) << "write channel";
  files.channels.close(1);
  files.channels.close(2);
  EXPECT_FALSE(files.channels.isOpen(1));
  EXPECT_FALSE(files.channels.isOpen(2));
}

TEST(FileChannels, OpenReadErrors) {
  ScratchDirectory scratch;
  std::filesystem::create_directory("daten");
  std::filesystem::create_directory("folder.dat");
  putFile("daten/a.dat", "1\r\n");
  FileParts files({}, nullptr);
  EXPECT_EQ(errorOf([&] { files.channels.openRead("missing.dat", 1); }), 53);
  // The folder exists and only the file is missing, so this is 53. The next two fail on the way to
  // the file, one at a missing folder and one at a plain file used as a folder, and give 76.
  EXPECT_EQ(errorOf([&] { files.channels.openRead("daten\\missing.dat", 1); }), 53);
  EXPECT_EQ(errorOf([&] { files.channels.openRead("nowhere\\a.dat", 1); }), 76);
  EXPECT_EQ(errorOf([&] { files.channels.openRead("daten\\a.dat\\b.dat", 1); }), 76);
  EXPECT_EQ(errorOf([&] { files.channels.openRead("folder.dat", 1); }), 75);
  // A named pipe is refused at once instead of blocking until a writer comes.
  ASSERT_EQ(mkfifo("pipe.dat", 0600), 0);
  EXPECT_EQ(errorOf([&] { files.channels.openRead("pipe.dat", 1); }), 75);
  EXPECT_EQ(errorOf([&] { files.channels.openRead("", 1); }), 64);
  // A wildcard is refused as a bad name like the empty one; it is not matched against the folder.
  EXPECT_EQ(errorOf([&] { files.channels.openRead("*.dat", 1); }), 64);
  EXPECT_FALSE(files.channels.isOpen(1));

  InjectedFiles refused;
  // The file is there, so the 75 comes from the refused open and not from the search for the name.
  refused.system->openError = EACCES;
  EXPECT_EQ(errorOf([&] { refused.files->channels.openRead("daten\\a.dat", 1); }), 75);
  EXPECT_FALSE(refused.files->channels.isOpen(1));
}

TEST(FileChannels, OpenWriteErrors) {
  ScratchDirectory scratch;
  std::filesystem::create_directory("folder.dat");
  FileParts files({}, nullptr);
  EXPECT_EQ(errorOf([&] { files.channels.openWrite("nowhere\\a.dat", 2); }), 76);
  EXPECT_EQ(errorOf([&] { files.channels.openWrite("folder.dat", 2); }), 75);
  EXPECT_EQ(errorOf([&] { files.channels.openWrite("", 2); }), 64);

  // Pairs of the system's error and the number it has to become: no permission, read-only file
  // system, disk full, and an input/output error as the general device fault.
  const std::vector<std::pair<int, int>> openFailures = {
      {EACCES, 75}, {EROFS, 70}, {ENOSPC, 61}, {EIO, 57}};
  for (const auto& [error, expected] : openFailures) {
    InjectedFiles injected;
    injected.system->openError = error;
    EXPECT_EQ(errorOf([&] { injected.files->channels.openWrite("a.dat", 2); }), expected) << error;
    EXPECT_FALSE(injected.files->channels.isOpen(2));
  }
  EXPECT_EQ(namesIn(scratch.path()).size(), 1u) << "nothing but folder.dat";
}

TEST(AtomicSave, TargetChangesOnlyAtCloseAndNoTemporaryFileRemains) {
  ScratchDirectory scratch;
  putFile("TEST.DAT", "old\r\n");
  FileParts files({}, nullptr);
  // The name finds the existing TEST.DAT. Until close puts the new content in place, a reader of
  // that file still sees the old one.
  files.channels.openWrite("test.dat", 2);
  const std::vector<RecordItem> item = {std::string("new")};
  files.channels.writeRecord(2, item);
  EXPECT_EQ(fileBytes("TEST.DAT"), "old\r\n") << "untouched while the save runs";
  files.channels.close(2);
  EXPECT_EQ(fileBytes("TEST.DAT"), "\"new\"\r\n");
  EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"TEST.DAT"})
      << "replaced in its own case, no second file, no temporary file";
}

TEST(AtomicSave, ExistingPermissionsAreKept) {
  ScratchDirectory scratch;
  putFile("keep.dat", "old");
  ::chmod("keep.dat", 0640);
  FileParts files({}, nullptr);
  files.channels.openWrite("keep.dat", 2);
  files.channels.close(2);
  // The save puts a new file in place of the old one, and a new file would have default
  // permissions unless the old ones were carried over.
  struct stat info {};
  ASSERT_EQ(::stat("keep.dat", &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// Renaming the new file onto link.dat would turn the link into a plain file, so the save has to
// follow the link and replace real/data.dat.
TEST(AtomicSave, SymbolicLinkTargetIsReplacedBehindTheLink) {
  ScratchDirectory scratch;
  std::filesystem::create_directory("real");
  putFile("real/data.dat", "old");
  std::filesystem::create_symlink("real/data.dat", "link.dat");
  FileParts files({}, nullptr);
  files.channels.openWrite("LINK.DAT", 2);
  const std::vector<RecordItem> item = {1.0};
  files.channels.writeRecord(2, item);
  files.channels.close(2);
  EXPECT_TRUE(std::filesystem::is_symlink("link.dat"));
  EXPECT_EQ(fileBytes("real/data.dat"), "1\r\n");
}

// One fault to inject into a save and the error it must raise. A zero in an error member means
// that this operation does not fail. writeBudget belongs to writeError: 0 goes with a failure at
// the first record, 5 with one partway through a record.
struct SaveFailure {
  const char* name;
  int writeError = 0;
  std::size_t writeBudget = 0;
  int syncError = 0;
  int renameError = 0;
  int expected = 0;
  bool atClose = false;  // raised by close, not by writeRecord
};

TEST(AtomicSave, FailedSaveLeavesTheOldFileByteForByte) {
  const std::vector<SaveFailure> failures = {
      {"disk full at the first record", ENOSPC, 0, 0, 0, 61, false},
      {"disk full within a record", ENOSPC, 5, 0, 0, 61, false},
      {"quota exceeded", EDQUOT, 8, 0, 0, 61, false},
      {"write fault", EIO, 3, 0, 0, 57, false},
      {"sync fault", 0, 0, EIO, 0, 57, true},
      {"disk full at sync", 0, 0, ENOSPC, 0, 61, true},
      {"rename fault", 0, 0, 0, EIO, 57, true},
      {"disk full at rename", 0, 0, 0, ENOSPC, 61, true},
  };
  const std::string old = "\"old remark\",1,2\r\n3\r\n";
  for (const SaveFailure& failure : failures) {
    SCOPED_TRACE(failure.name);
    ScratchDirectory scratch;
    putFile("Spiegel.dat", old);
    InjectedFiles injected;
    injected.system->writeError = failure.writeError;
    injected.system->writeBudget = failure.writeBudget;
    injected.system->syncError = failure.syncError;
    injected.system->renameError = failure.renameError;

    injected.files->channels.openWrite("SPIEGEL.DAT", 2);
    const std::vector<RecordItem> record = {std::string("new remark"), 10.0, 20.0};
    // errorOf gives the first error of the two writes, or 0 when both succeed, so it does not
    // matter which of them meets the fault.
    const int writeNumber = errorOf([&] {
      injected.files->channels.writeRecord(2, record);
      injected.files->channels.writeRecord(2, record);
    });
    const int closeNumber = errorOf([&] { injected.files->channels.close(2); });
    EXPECT_EQ(failure.atClose ? closeNumber : writeNumber, failure.expected);
    // A fault is reported once. After a failed write, close has nothing more to raise, and a fault
    // at sync or rename must not show up before close.
    EXPECT_EQ(failure.atClose ? writeNumber : closeNumber, 0);
    // Whichever step failed, the channel is free again, the old file is unchanged under its own
    // spelling, and no temporary file is left behind.
    EXPECT_FALSE(injected.files->channels.isOpen(2));
    EXPECT_EQ(fileBytes("Spiegel.dat"), old);
    EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"Spiegel.dat"});
  }
}

TEST(AtomicSave, SaveLeftOpenAtTheEndIsDiscarded) {
  ScratchDirectory scratch;
  putFile("a.dat", "old");
  putFile("r.dat", "1");
  {
    // The inner block ends the life of files before the folder is checked, so the destructor's
    // work is covered as well.
    FileParts files({}, nullptr);
    files.channels.openWrite("a.dat", 2);
    files.channels.openRead("r.dat", 1);
    const std::vector<RecordItem> item = {1.0};
    files.channels.writeRecord(2, item);
    // Unlike close on a single channel, this does not complete a save: the record written to a.dat
    // is thrown away, and the read channel is simply freed.
    files.closeAll();
    EXPECT_FALSE(files.channels.isOpen(1));
    EXPECT_FALSE(files.channels.isOpen(2));
    files.channels.openWrite("b.dat", 3);  // the destructor discards this one
  }
  EXPECT_EQ(fileBytes("a.dat"), "old");
  // b.dat is missing from the list because its save never reached close.
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"a.dat", "r.dat"}));
}

// discard can be called in any state, for example while cleaning up. It raises nothing for a free
// channel or for the numbers 0 and 99, whereas close raises 52 for a channel number out of range.
TEST(AtomicSave, DiscardDropsAnUnfinishedSaveAndIgnoresFreeOrBadChannels) {
  ScratchDirectory scratch;
  putFile("a.dat", "old");
  FileParts files({}, nullptr);
  files.channels.openWrite("A.DAT", 2);
  const std::vector<RecordItem> item = {1.0};
  files.channels.writeRecord(2, item);
  files.channels.discard(2);
  files.channels.discard(1);
  files.channels.discard(0);
  files.channels.discard(99);
  // The channel is free at once, and the file found as A.DAT keeps both its content and its
  // lower-case name.
  EXPECT_FALSE(files.channels.isOpen(2));
  EXPECT_EQ(fileBytes("a.dat"), "old");
  EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"a.dat"});
}

}  // namespace
}  // namespace lumaret
