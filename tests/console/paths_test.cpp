// DOS paths on Linux: separators, drive letters, names matched without regard
// to case, the change of directory and the directory listing.


#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/Console.h"
#include "base/Cp437.h"
#include "support/files_support.h"

namespace lumaret {
namespace {

using testing::errorOf;
using testing::FileParts;
using testing::fileBytes;
using testing::InjectedFiles;
using testing::putFile;
using testing::ScratchDirectory;

// The directory is stored as given, relative or absolute; the tests use both forms.
ConsoleSettings withDrive(char letter, const std::filesystem::path& directory) {
  ConsoleSettings settings;
  settings.drives.letters[letter] = directory;
  return settings;
}

// Returns only the first text read from channel 1 and closes the channel again, so that the next
// call can open it. If the open raises, the error passes straight to the test.
std::string readAll(FileParts& files, std::string_view name) {
  files.channels.openRead(name, 1);
  std::string first = files.channels.readText(1);
  files.channels.close(1);
  return first;
}

TEST(Paths, NamesAreMatchedWithoutRegardToCaseComponentByComponent) {
  // The relative names in these tests depend on the scratch directory being the working directory
  // while this object lives, so it has to be created before any file is put in place.
  ScratchDirectory scratch;
  std::filesystem::create_directories("Daten/Spiegel");
  putFile("Daten/Spiegel/Test.DAT", "found");
  FileParts files({}, nullptr);
  EXPECT_EQ(readAll(files, "DATEN\\SPIEGEL\\TEST.DAT"), "found");
  EXPECT_EQ(readAll(files, "daten/spiegel/test.dat"), "found");
  // The prefix is a Linux path and the rest has backslashes, so both separators must work within
  // one name.
  EXPECT_EQ(readAll(files, (scratch.path() / "DATEN\\Spiegel\\test.dat").string()), "found");
}

TEST(Paths, ExactNameWinsOverOtherCases) {
  ScratchDirectory scratch;
  putFile("test.dat", "lower");
  putFile("TEST.DAT", "upper");
  FileParts files({}, nullptr);
  EXPECT_EQ(readAll(files, "TEST.DAT"), "upper");
  EXPECT_EQ(readAll(files, "test.dat"), "lower");
  // Neither file is spelled this way, so the order decides: "TEST.DAT" comes before "test.dat"
  // because capitals have the lower byte values.
  EXPECT_EQ(readAll(files, "Test.dat"), "upper") << "the first in byte order";
}

TEST(Paths, UmlautsInNamesAreMatchedAsTheSystemSpellsThem) {
  ScratchDirectory scratch;
  putFile("M\xc3\xbcller.dat", "utf8");  // "Müller.dat" as Linux names it
  FileParts files({}, nullptr);
  // The name arrives in code page 437 and in capitals, while the file name is UTF-8. It has to be
  // converted, and "Ü" has to match "ü".
  EXPECT_EQ(readAll(files, cp437("MÜLLER.DAT")), "utf8");
  files.channels.openWrite(cp437("Größe.dat"), 2);
  files.channels.close(2);
  // The literal is split after \x9f because the following "e" is a hexadecimal digit and would
  // otherwise be read as part of the escape.
  EXPECT_TRUE(std::filesystem::exists("Gr\xc3\xb6\xc3\x9f" "e.dat"));
}

void setDirectoryTime(const std::filesystem::path& directory, std::filesystem::file_time_type time) {
  std::filesystem::last_write_time(directory, time);
}

// A name looked up in another case reads the directory; the names read are
// kept while the directory stays unchanged, and a change to it is seen at
// once, also one within the same tick of the file times.
TEST(Paths, ANameLookedUpAgainSeesEveryChangeOfItsDirectory) {
  ScratchDirectory scratch;
  std::filesystem::create_directories("old");
  putFile("old/a.dat", "a");
  // An old time puts the directory well outside the current tick of the file clock, so that its
  // names may be kept after the first look-up and only the changed time of the directory reveals
  // b.dat.
  const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  setDirectoryTime("old", hourAgo);
  FileParts files({}, nullptr);
  EXPECT_EQ(errorOf([&] { files.channels.openRead("old/B.DAT", 1); }), 53);
  EXPECT_EQ(readAll(files, "old/A.DAT"), "a");
  putFile("old/b.dat", "b");
  EXPECT_EQ(readAll(files, "old/B.DAT"), "b") << "a new file changes the directory's time";

  // A directory changed just now: a file added in the same tick leaves its
  // time as it was, so its names are read again each time.
  std::filesystem::create_directories("new");
  // The time is noted before the file is added and put back afterwards, which imitates a file
  // created within the same tick. The failed open in between makes sure the names have been read
  // once without c.dat.
  const auto now = std::filesystem::last_write_time("new");
  EXPECT_EQ(errorOf([&] { files.channels.openRead("new/C.DAT", 1); }), 53);
  putFile("new/c.dat", "c");
  setDirectoryTime("new", now);
  EXPECT_EQ(readAll(files, "new/C.DAT"), "c");
}

TEST(Paths, FileExistsFindsWhatAnOpenWouldFindAndRaisesNothing) {
  ScratchDirectory scratch;
  std::filesystem::create_directories("Daten");
  putFile("Daten/Test.DAT", "x");
  FileParts files({}, nullptr);
  // A directory counts as existing. An unmapped drive, a missing directory, a wildcard and an
  // empty name all answer false, where opening a file on an unmapped drive raises an error.
  const struct {
    const char* name;
    bool exists;
  } cases[] = {
      {"daten\\test.dat", true}, {"DATEN/TEST.DAT", true}, {"daten", true},
      {"daten/fehlt.dat", false}, {"fehlt/test.dat", false}, {"Q:test.dat", false},
      {"daten/*.dat", false},     {"", false},
  };
  for (const auto& [name, exists] : cases) EXPECT_EQ(files.paths.exists(name), exists) << name;
}

// A batch command keeps the names of a directory for its run: the companion
// file of each test is looked up among them, without asking the system for
// a name they lack; a file the console itself puts in place is seen.
TEST(Paths, KeptNamesAnswerForAMissingFileUntilTheConsoleSavesOne) {
  ScratchDirectory scratch;
  std::filesystem::create_directories("daten");
  putFile("daten/T1.dat", "x");
  putFile("daten/t2.EIN", "x");
  ConsoleSettings settings;
  settings.drives.unchanging = true;
  FileParts files(settings, nullptr);
  // This first question reads the names of "daten", and the answers below come from that reading.
  EXPECT_FALSE(files.paths.exists("daten/T1.ein"));
  EXPECT_TRUE(files.paths.exists("daten/T2.ein")) << "in any case";
  putFile("daten/T3.ein", "x");
  // The file was put there behind the console's back, so the kept names do not have it. Code that
  // relies on exists() with this setting must expect such an answer.
  EXPECT_FALSE(files.paths.exists("daten/T3.ein")) << "names kept from the start of the run";
  EXPECT_EQ(readAll(files, "daten/T3.ein"), "x") << "an open still finds it";
  // Saving T4.ein through the console makes the kept names out of date, so the next question reads
  // the directory afresh and also finds T3.ein.
  files.channels.openWrite("daten/T4.ein", 2);
  files.channels.close(2);
  EXPECT_TRUE(files.paths.exists("daten/t4.ein"));
  EXPECT_TRUE(files.paths.exists("daten/T3.ein")) << "read again after the save";
}

// A name of few letters is matched by looking up each of its spellings, as
// long as that costs less than reading the directory; the match is the one
// the listing gives (the first in byte order, a link that leads nowhere
// included). A directory that cannot be read shows which way was taken.
TEST(Paths, FewLettersAreMatchedBySpellingManyByTheListing) {
  ScratchDirectory scratch;
  std::filesystem::create_directories("d");
  putFile("d/aB1", "mixed");
  putFile("d/AB1", "upper");
  putFile("d/Kurz.ein", "kurz");
  putFile("d/ABC", "abc");
  std::filesystem::create_symlink("nirgends", "d/Xy");
  InjectedFiles unreadable;
  // With the listing made to fail, a match can only have come from trying spellings, and an empty
  // answer for a file that is there shows that the listing was needed.
  unreadable.system->readDirectoryError = EACCES;
  DosPaths& paths = unreadable.files->paths;
  // A directory of one block: sixteen look-ups cost what reading it does.
  EXPECT_EQ(paths.matchEntry("d", "ab1"), "AB1");
  // "ab1", "XY" and "ab2" have two letters and so four spellings each, twelve together. The eight
  // spellings of "abc" would make twenty, which is more than the sixteen allowed.
  EXPECT_EQ(paths.matchEntry("d", "XY"), "Xy");
  EXPECT_EQ(paths.matchEntry("d", "ab2"), "");
  EXPECT_EQ(paths.matchEntry("d", "abc"), "") << "past the sixteen: the listing, which fails here";
  EXPECT_EQ(paths.matchEntry("d", "KURZ.EIN"), "") << "seven letters: the listing";
  // The same names with a readable directory: the long one is now found, and "ab1" gives the same
  // match as it did by spelling.
  FileParts readable;
  EXPECT_EQ(readable.paths.matchEntry("d", "KURZ.EIN"), "Kurz.ein");
  EXPECT_EQ(readable.paths.matchEntry("d", "ab1"), "AB1");
}

TEST(Paths, DriveLettersStandForTheirMappedDirectories) {
  ScratchDirectory scratch;
  std::filesystem::create_directories("dos/DATEN");
  std::filesystem::create_directory("elsewhere");
  putFile("dos/DATEN/a.dat", "on c");
  // A relative drive directory is taken from the start directory.
  FileParts files(withDrive('C', "dos"), nullptr);
  // Leaving the start directory shows that "dos" was fixed when the parts were built; resolved
  // only now, it would be looked for under "elsewhere".
  std::filesystem::current_path("elsewhere");
  EXPECT_EQ(readAll(files, "C:\\DATEN\\A.DAT"), "on c");
  EXPECT_EQ(readAll(files, "c:/daten/a.dat"), "on c");
  // Without a separator the path goes on from the drive's current directory.
  files.paths.changeDirectory("C:\\DATEN");
  EXPECT_EQ(std::filesystem::current_path(), scratch.path() / "dos/DATEN");
  // "C:A.DAT" has no separator after the colon, so it is looked for in DATEN, where the change of
  // directory left the drive, and not in the drive's root.
  EXPECT_EQ(readAll(files, "C:A.DAT"), "on c");
  EXPECT_EQ(readAll(files, "a.dat"), "on c");
  files.paths.changeDirectory("C:\\");
  EXPECT_EQ(std::filesystem::current_path(), scratch.path() / "dos");
}

TEST(Paths, DotDotNeverLeavesAMappedDrive) {
  ScratchDirectory scratch;
  std::filesystem::create_directories("dos/DATEN");
  putFile("dos/oben.dat", "c root");
  putFile("draussen.dat", "outside the drive");
  FileParts files(withDrive('C', "dos"), nullptr);
  // Typed with the drive, or relative while the working directory is on it;
  // loads, saves and changes of directory alike.
  EXPECT_EQ(readAll(files, "C:\\..\\..\\OBEN.DAT"), "c root");
  // The file does exist one level above "dos", but ".." at the root stays at the root, so the name
  // is looked for in "dos" and is not found.
  EXPECT_EQ(errorOf([&] { files.channels.openRead("C:\\..\\draussen.dat", 1); }), 53);
  files.paths.changeDirectory("C:\\DATEN");
  // From DATEN the first ".." reaches the root of the drive and the other two have no effect.
  EXPECT_EQ(readAll(files, "..\\..\\..\\oben.dat"), "c root");
  EXPECT_EQ(errorOf([&] { files.channels.openRead("..\\..\\draussen.dat", 1); }), 53);
  files.channels.openWrite("..\\..\\neu.dat", 2);
  files.channels.close(2);
  // Both places are checked: the new file must be in the drive's root and must not be beside the
  // drive's directory.
  EXPECT_TRUE(std::filesystem::exists(scratch.path() / "dos/neu.dat"));
  EXPECT_FALSE(std::filesystem::exists(scratch.path() / "neu.dat"));
  for (const char* path : {"..\\..", "C:\\..\\..\\.", "C:..\\..\\"}) {
    // Going back to DATEN before each path gives the relative forms the same starting point;
    // otherwise the second and third would begin at the root and prove less.
    files.paths.changeDirectory("C:\\DATEN");
    files.paths.changeDirectory(path);
    EXPECT_EQ(std::filesystem::current_path(), scratch.path() / "dos") << path;
  }
  // Outside every drive ".." is the system's.
  std::filesystem::current_path(scratch.path());
  EXPECT_EQ(readAll(files, "dos/../draussen.dat"), "outside the drive");
}

TEST(Paths, UnmappedDriveIsNotFound) {
  ScratchDirectory scratch;
  FileParts files(withDrive('C', scratch.path()), nullptr);
  // An unknown drive gives 76 for reading, saving, changing directory and listing alike, unlike
  // the 53 for a file missing from a directory that is there.
  EXPECT_EQ(errorOf([&] { files.channels.openRead("D:\\TEST.DAT", 1); }), 76);
  EXPECT_EQ(errorOf([&] { files.channels.openWrite("D:TEST.DAT", 2); }), 76);
  EXPECT_EQ(errorOf([&] { files.paths.changeDirectory("D:\\"); }), 76);
  EXPECT_EQ(errorOf([&] { files.list("D:\\*.dat"); }), 76);
  // The letter is mapped here but its directory does not exist, which must look the same to the
  // caller as a letter without a mapping.
  FileParts mapped(withDrive('D', scratch.path() / "missing"), nullptr);
  EXPECT_EQ(errorOf([&] { mapped.channels.openRead("D:\\TEST.DAT", 1); }), 76) << "drive directory missing";
}

TEST(Paths, SaveReplacesAFileOfTheSameNameInAnyCase) {
  ScratchDirectory scratch;
  std::filesystem::create_directory("Daten");
  putFile("Daten/Spiegel.DAT", "old");
  FileParts files({}, nullptr);
  files.channels.openWrite("DATEN\\spiegel.dat", 2);
  files.channels.close(2);
  // Nothing was written between open and close, so the old content is gone, and the file is still
  // found under its old spelling.
  EXPECT_EQ(fileBytes("Daten/Spiegel.DAT"), "");
  // The whole set of names is compared, because a second file "spiegel.dat" beside the old one
  // would go unnoticed otherwise.
  EXPECT_EQ(testing::namesIn("Daten"), std::set<std::string>{"Spiegel.DAT"});
  // A new file takes the name as typed.
  files.channels.openWrite("daten\\Neu.dat", 2);
  files.channels.close(2);
  EXPECT_TRUE(std::filesystem::exists("Daten/Neu.dat"));
}

TEST(ChangeDirectory, ChangesTheWorkingDirectoryOrRaises) {
  ScratchDirectory scratch;
  std::filesystem::create_directories("Daten/Sub");
  putFile("file.txt", "");
  FileParts files({}, nullptr);
  files.paths.changeDirectory("DATEN\\sub\\");
  EXPECT_EQ(std::filesystem::current_path(), scratch.path() / "Daten/Sub");
  files.paths.changeDirectory("..\\..");
  EXPECT_EQ(std::filesystem::current_path(), scratch.path());

  EXPECT_EQ(errorOf([&] { files.paths.changeDirectory(""); }), 76);
  EXPECT_EQ(errorOf([&] { files.paths.changeDirectory("missing"); }), 76);
  EXPECT_EQ(errorOf([&] { files.paths.changeDirectory("missing\\deeper"); }), 76);
  // A name that exists but is no directory gives 75, a missing one 76.
  EXPECT_EQ(errorOf([&] { files.paths.changeDirectory("file.txt"); }), 75);
  // None of the failed changes may have moved the working directory, not even part of the way.
  EXPECT_EQ(std::filesystem::current_path(), scratch.path());

  InjectedFiles refused;
  // The system call itself is made to fail here, so the directory is there and the refusal must
  // come out as 75.
  refused.system->changeDirectoryError = EACCES;
  EXPECT_EQ(errorOf([&] { refused.files->paths.changeDirectory("Daten"); }), 75);
  EXPECT_EQ(std::filesystem::current_path(), scratch.path());
}

TEST(Wildcards, MatchNameAndExtensionWithoutRegardToCase) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  // Name and extension are compared apart, split at the last dot: "*.dat" takes "a.b.dat" but not
  // "dat". "*.*" also takes a name without an extension, whereas "*" alone takes only such names.
  // The last case pairs "ä" (\x84) with "Ä" (\x8e).
  const std::vector<Case> cases = {
      {"*.dat", "test.dat", true},  {"*.dat", "X.DAT", true},     {"*.DAT", "x.Dat", true},
      {"*.dat", "test.txt", false}, {"*.dat", "test.data", false}, {"*.dat", "dat", false},
      {"*.dat", "a.b.dat", true},   {"t?st.dat", "TEST.DAT", true}, {"t?st.dat", "tst.dat", false},
      {"*.*", "README", true},      {"*", "README", true},        {"*", "a.dat", false},
      {"test.dat", "TEST.DAT", true}, {"\x84*.dat", "\x8e" "rger.dat", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesWildcard(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
  }
}

TEST(Listing, CellsArePaddedAndWidenedToMultiplesOf18) {
  // A cell is the name padded to 8, a dot, the extension padded to 3, five places for "<DIR>" and
  // a blank, 18 in all. "measurement.dat" needs 15 + 6 = 21 and is widened to 36 by 15 more
  // blanks.
  const std::vector<std::pair<ListedFile, std::string>> cases = {
      {{"TEST.DAT", false}, "TEST    .DAT      "},
      {{"OLD.DAT", true}, "OLD     .DAT<DIR> "},
      {{"ABCDEFGH.DAT", false}, "ABCDEFGH.DAT      "},
      {{"README", false}, "README  .         "},
      {{"x.d", false}, "x       .d        "},
      {{"measurement.dat", false}, "measurement.dat      " + std::string(15, ' ')},
      {{"a.longext", false}, "a       .longext      " + std::string(14, ' ')},
  };
  for (const auto& [entry, cell] : cases) {
    EXPECT_EQ(listingCell(entry), cell) << entry.name;
    EXPECT_EQ(listingCell(entry).size() % 18, 0u);
  }
}

TEST(Listing, LinesHoldWhatFitsInto80Columns) {
  const std::vector<ListedFile> five = {
      {"A.DAT", false}, {"B.DAT", false}, {"C.DAT", false}, {"D.DAT", false}, {"E.DAT", false}};
  // Four cells take 72 columns and a fifth would need 90, so it starts a new line.
  const std::vector<std::string> lines = listingLines(five);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), 72u);
  EXPECT_EQ(lines[1], "E       .DAT      ");

  // The long name takes 36 columns, so with B and C the line is already at 72 and D moves to the
  // next.
  const std::vector<ListedFile> withLong = {
      {"measurement.dat", false}, {"B.DAT", false}, {"C.DAT", false}, {"D.DAT", false}};
  const std::vector<std::string> longLines = listingLines(withLong);
  ASSERT_EQ(longLines.size(), 2u);
  EXPECT_EQ(longLines[0].size(), 72u);
  EXPECT_EQ(longLines[1], "D       .DAT      ");
  EXPECT_TRUE(listingLines({}).empty());
}

TEST(Listing, ListsMatchingEntriesSortedByName) {
  ScratchDirectory scratch;
  std::filesystem::create_directories("Daten/old.dat");
  for (const char* name : {"zeta.dat", "X.DAT", "alpha.Dat", "other.txt", ".hidden.dat"}) {
    putFile(std::string("Daten/") + name, "");
  }
  FileParts files({}, nullptr);
  const DirectoryListing listing = files.list("DATEN\\*.dat");
  std::vector<std::string> names;
  for (const ListedFile& entry : listing.entries) names.push_back(entry.name);
  // "X.DAT" stands between "old.dat" and "zeta.dat", so the order ignores case; by bytes it would
  // come first. ".hidden.dat" is left out although its ending fits, and a directory with a
  // matching name is listed.
  EXPECT_EQ(names, (std::vector<std::string>{"alpha.Dat", "old.dat", "X.DAT", "zeta.dat"}));
  EXPECT_TRUE(listing.entries[1].isDirectory);
  EXPECT_FALSE(listing.entries[0].isDirectory);
  EXPECT_GT(listing.freeBytes, 0u);
  EXPECT_EQ(listing.currentDirectory, scratch.path().string()) << "no drive holds it";
}

TEST(Listing, CurrentDirectoryIsShownInDosFormOnAMappedDrive) {
  ScratchDirectory scratch;
  std::filesystem::create_directories("dos/DATEN/SPIEGEL");
  putFile("dos/DATEN/SPIEGEL/A.DAT", "");
  FileParts files(withDrive('C', scratch.path() / "dos"), nullptr);
  files.paths.changeDirectory("C:\\DATEN\\SPIEGEL");
  EXPECT_EQ(files.list("C:\\DATEN\\SPIEGEL\\*.dat").currentDirectory,
            "C:\\DATEN\\SPIEGEL");
  EXPECT_EQ(files.list("*.dat").currentDirectory, "C:\\DATEN\\SPIEGEL");
  files.paths.changeDirectory("C:\\");
  // The directory shown is the working one, not the one being listed. The root keeps its final
  // backslash, while deeper directories are shown without one.
  EXPECT_EQ(files.list("C:\\DATEN\\SPIEGEL\\*.DAT").currentDirectory, "C:\\");
}

TEST(Listing, Errors) {
  ScratchDirectory scratch;
  std::filesystem::create_directory("empty");
  putFile("empty/notes.txt", "");
  FileParts files({}, nullptr);
  // A directory that is there but holds no match gives 53. A missing directory gives 76, as does a
  // path that leads through a plain file.
  EXPECT_EQ(errorOf([&] { files.list("empty\\*.dat"); }), 53);
  EXPECT_EQ(errorOf([&] { files.list("missing\\*.dat"); }), 76);
  EXPECT_EQ(errorOf([&] { files.list("empty\\notes.txt\\*.dat"); }), 76);
  InjectedFiles refused;
  refused.system->readDirectoryError = EACCES;
  // notes.txt would match this pattern, so the 75 can only come from the refused reading and not
  // from an empty result.
  EXPECT_EQ(errorOf([&] { refused.files->list("empty\\*.txt"); }), 75);
}

}  // namespace
}  // namespace lumaret
