// The printer sink: a file appended to, a pipe to a command, and the errors of
// a target that cannot be opened or stops taking bytes.


#include <csignal>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "support/files_support.h"

namespace lumaret {
namespace {

using testing::errorOf;
using testing::FileParts;
using testing::fileBytes;
using testing::InjectedFiles;
using testing::putFile;
using testing::ScratchDirectory;

ConsoleSettings printingTo(std::string target) {
  ConsoleSettings settings;
  settings.printer.target = std::move(target);
  return settings;
}

class Printer : public ::testing::Test {
 protected:
  // The program ignores SIGPIPE so that a dead printer command is an error.
  void SetUp() override { previous_ = std::signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { std::signal(SIGPIPE, previous_); }

 private:
  void (*previous_)(int) = SIG_DFL;
};

TEST_F(Printer, FileTargetIsAppendedToAndOpenedOnlyOnTheFirstPrintout) {
  ScratchDirectory scratch;
  putFile("drucker.txt", "earlier run\r\n");
  {
    FileParts files(printingTo("drucker.txt"), nullptr);
    // The target is relative to the start directory, wherever the run goes.
    std::filesystem::create_directory("daten");
    files.paths.changeDirectory("daten");
    files.printer.write("Testbericht\r\n");
    files.printer.write("zweite Zeile\r\n");
    files.closeAll();
    files.printer.write("\x81\xe6\xf3\r\n");  // reopened after closeAll
  }
  EXPECT_EQ(fileBytes(scratch.path() / "drucker.txt"),
            "earlier run\r\nTestbericht\r\nzweite Zeile\r\n\x81\xe6\xf3\r\n");
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "daten/drucker.txt"));

  FileParts unused(printingTo("never.txt"), nullptr);
  unused.printer.write("");
  unused.closeAll();
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "never.txt"));
}

TEST_F(Printer, MemoryTargetKeepsEveryByteAndOpensNothing) {
  ScratchDirectory scratch;
  ConsoleSettings settings = printingTo("drucker.txt");
  settings.printer.memory = std::make_shared<std::string>("earlier|");
  InjectedFiles injected(settings);
  injected.system->writeError = EIO;  // a write that reached the system would fail
  injected.system->writeBudget = 0;
  injected.files->printer.write("Testbericht\r\n");
  injected.files->printer.endPrintout();
  injected.files->printer.write("\x81\xe6\xf3\r\n");
  injected.files->closeAll();
  EXPECT_EQ(*settings.printer.memory, "earlier|Testbericht\r\n\x81\xe6\xf3\r\n");
  EXPECT_EQ(injected.system->opens, 0);
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "drucker.txt"));
}

TEST_F(Printer, PipeTargetFeedsTheCommandInTheStartDirectory) {
  ScratchDirectory scratch;
  {
    FileParts files(printingTo("|cat > piped.txt"), nullptr);
    std::filesystem::create_directory("daten");
    files.paths.changeDirectory("daten");
    files.printer.write("Zeile 1\r\n");
    files.printer.write("Zeile 2\r\n");
    files.closeAll();  // waits for the command
  }
  EXPECT_EQ(fileBytes(scratch.path() / "piped.txt"), "Zeile 1\r\nZeile 2\r\n");
}

TEST_F(Printer, TargetsThatCannotBeOpenedRaise68) {
  ScratchDirectory scratch;
  for (const char* target : {"missing/dir/printer.txt", "|", ""}) {
    FileParts files(printingTo(target), nullptr);
    EXPECT_EQ(errorOf([&] { files.printer.write("x\r\n"); }), 68) << target;
  }
}

TEST_F(Printer, FullDeviceRaisesOutOfPaperEachTime) {
  FileParts files(printingTo("/dev/full"), nullptr);
  EXPECT_EQ(errorOf([&] { files.printer.write("x\r\n"); }), 27);
  EXPECT_EQ(errorOf([&] { files.printer.write("x\r\n"); }), 27);
}

TEST_F(Printer, CommandThatFailsRaises57AtTheEndOfThePrintout) {
  FileParts files(printingTo("|false"), nullptr);
  // The bytes may still fit into the pipe before the command has gone; the end
  // of the printout waits for the command and sees it fail.
  const int error = errorOf([&] {
    files.printer.write("x\r\n");
    files.printer.endPrintout();
  });
  EXPECT_EQ(error, 57);
}

TEST_F(Printer, EachPrintoutIsOneJobOfThePipeCommand) {
  ScratchDirectory scratch;
  FileParts files(printingTo("|cat >> jobs.txt; echo job >> jobs.txt"), nullptr);
  files.printer.write("first\r\n");
  files.printer.endPrintout();
  EXPECT_EQ(fileBytes(scratch.path() / "jobs.txt"), "first\r\njob\n") << "printed at the end of the printout";
  files.printer.write("second\r\n");
  files.printer.endPrintout();
  files.printer.endPrintout();  // nothing open: nothing to do
  EXPECT_EQ(fileBytes(scratch.path() / "jobs.txt"), "first\r\njob\nsecond\r\njob\n");
}

TEST_F(Printer, PrinterThatStopsRaisesAndIsReopenedOnTheNextPrintout) {
  ScratchDirectory scratch;
  InjectedFiles injected(printingTo("drucker.txt"));
  injected.system->writeError = EIO;
  injected.system->writeBudget = 10;
  EXPECT_EQ(errorOf([&] { injected.files->printer.write("0123456789ABCDEF"); }), 57);
  EXPECT_EQ(injected.system->opens, 1);

  injected.system->writeError = 0;
  injected.files->printer.write("next\r\n");
  EXPECT_EQ(injected.system->opens, 2) << "opened anew after the error";
  injected.files->closeAll();
  EXPECT_EQ(fileBytes("drucker.txt"), "0123456789next\r\n");
}

TEST_F(Printer, SystemReasonsGiveTheirNumbers) {
  ScratchDirectory scratch;
  const std::vector<std::pair<int, int>> cases = {
      {EAGAIN, 24}, {ETIMEDOUT, 24}, {EPIPE, 57}, {EIO, 57}, {ENOSPC, 57}};
  for (const auto& [error, expected] : cases) {
    InjectedFiles injected(printingTo("drucker.txt"));
    injected.system->writeError = error;
    injected.system->writeBudget = 0;
    EXPECT_EQ(errorOf([&] { injected.files->printer.write("x"); }), expected) << error;
  }
}

}  // namespace
}  // namespace lumaret
