// The rules of a save, on real files, links, pipes, sockets and device nodes
// made in a scratch directory: a save writes a regular file in the data
// directory or nothing; it keeps what the replaced file was; every name it
// takes can be listed again; and what killed runs left behind goes.


#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Cp437.h"
#include "support/files_support.h"

namespace lumaret {
namespace {

using testing::errorOf;
using testing::FileParts;
using testing::fileBytes;
using testing::namesIn;
using testing::putFile;
using testing::ScratchDirectory;

// What lstat and stat say about a name: enough to see that it was not touched.
struct Identity {
  bool exists = false;
  mode_t linkMode = 0;
  ino_t linkInode = 0;
  mode_t mode = 0;
  dev_t deviceNumber = 0;
  bool operator==(const Identity&) const = default;
};

Identity identityOf(const std::string& name) {
  Identity identity;
  struct stat info {};
  if (::lstat(name.c_str(), &info) != 0) return identity;
  identity.exists = true;
  identity.linkMode = info.st_mode;
  identity.linkInode = info.st_ino;
  if (::stat(name.c_str(), &info) == 0) {
    identity.mode = info.st_mode;
    identity.deviceNumber = info.st_rdev;
  }
  return identity;
}

void saveOneRecord(FileParts& files, const std::string& name) {
  files.channels.openWrite(name, 2);
  const std::vector<RecordItem> item = {std::string("neu")};
  files.channels.writeRecord(2, item);
  files.channels.close(2);
}

// A unix socket bound at `name`; the descriptor stays open for the test.
int boundSocket(const std::string& name) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, name.c_str(), sizeof address.sun_path - 1);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

TEST(SaveRules, aTargetThatIsNotARegularFileIsRefusedAndLeftAsItIs) {
  ScratchDirectory scratch;
  std::filesystem::create_directory("ordner.dat");
  ASSERT_EQ(::mkfifo("X.DAT", 0600), 0);
  const int socket = boundSocket("sock.dat");
  ASSERT_GE(socket, 0);
  std::filesystem::create_symlink("ordner.dat", "zumordner.dat");
  std::filesystem::create_symlink("X.DAT", "zumrohr.dat");
  std::filesystem::create_symlink("fehlt/nirgends.dat", "haengt.dat");
  std::vector<std::string> names = {"ordner.dat", "X.DAT", "sock.dat", "zumordner.dat",
                                    "zumrohr.dat", "haengt.dat"};
  // The null device's numbers on a node of our own: a save through a link to
  // it replaced the node with a file.
  if (::mknod("nullgeraet", S_IFCHR | 0666, makedev(1, 3)) == 0) {
    std::filesystem::create_symlink("nullgeraet", "NULL.dat");
    names.push_back("NULL.dat");
    names.push_back("nullgeraet");
  }
  FileParts files({}, nullptr);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const Identity before = identityOf(name);
    const auto entriesBefore = namesIn(scratch.path());
    EXPECT_EQ(errorOf([&] { saveOneRecord(files, name); }), 75) << "the load's error for it";
    EXPECT_EQ(identityOf(name), before) << "left as it was";
    EXPECT_EQ(namesIn(scratch.path()), entriesBefore) << "no temporary file, no new file";
    EXPECT_FALSE(files.channels.isOpen(2));
  }
  ::close(socket);
}

TEST(SaveRules, theReplacedFileKeepsItsPermissionBitsOwnerAndGroup) {
  ScratchDirectory scratch;
  const bool root = ::geteuid() == 0;
  // Owned by someone else where the test may arrange it (root), else by us.
  const uid_t owner = root ? 4321 : ::geteuid();
  const gid_t group = root ? 8765 : ::getegid();
  std::filesystem::create_directory("echt");
  putFile("echt/spiegel.dat", "alt");
  ASSERT_EQ(::chown("echt/spiegel.dat", owner, group), 0);
  ASSERT_EQ(::chmod("echt/spiegel.dat", 0604), 0);
  std::filesystem::create_symlink("echt/spiegel.dat", "verweis.dat");
  FileParts files({}, nullptr);
  for (const char* name : {"spiegel.dat", "verweis.dat"}) {
    SCOPED_TRACE(name);
    saveOneRecord(files, std::string(name) == "spiegel.dat" ? "echt/SPIEGEL.DAT" : name);
    struct stat info {};
    ASSERT_EQ(::stat("echt/spiegel.dat", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(info.st_uid, owner);
    EXPECT_EQ(info.st_gid, group);
    EXPECT_EQ(fileBytes("echt/spiegel.dat"), "\"neu\"\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink("verweis.dat")) << "the link stays a link";
  }
}

TEST(SaveRules, aWriteProtectedFileIsRefusedEvenForRoot) {
  ScratchDirectory scratch;
  putFile("fest.dat", "alt");
  ASSERT_EQ(::chmod("fest.dat", 0444), 0);
  FileParts files({}, nullptr);
  EXPECT_EQ(errorOf([&] { saveOneRecord(files, "FEST.DAT"); }), 75);
  EXPECT_EQ(fileBytes("fest.dat"), "alt");
  EXPECT_EQ(namesIn(scratch.path()), std::set<std::string>{"fest.dat"});
}

// The directory takes no new file: for a user a directory without write
// permission; root may write there anyway, so for root the system's answer is
// made so through the seam.
class DirectoryRefusingSystem : public PosixSystemCalls {
 public:
  std::string refused;
  int checkAccess(const std::string& path, int mode) override {
    if (path == refused) return EACCES;
    return PosixSystemCalls::checkAccess(path, mode);
  }
};

TEST(SaveRules, aWritableFileInADirectoryThatTakesNoNewFileHasItsOwnMessage) {
  ScratchDirectory scratch;
  std::filesystem::create_directory("nurlesen");
  putFile("nurlesen/spiegel.dat", "alt");
  auto system = std::make_unique<DirectoryRefusingSystem>();
  if (::geteuid() == 0) system->refused = (scratch.path() / "nurlesen").string();
  ASSERT_EQ(::chmod("nurlesen", 0555), 0);
  FileParts files({}, std::move(system));
  try {
    saveOneRecord(files, "nurlesen\\SPIEGEL.DAT");
    ADD_FAILURE() << "the save went through";
  } catch (const ConsoleError& error) {
    EXPECT_EQ(error.number(), 70);
    EXPECT_EQ(error.message(), cp437("Datei beschreibbar, Verzeichnis nicht"));
  }
  EXPECT_EQ(errorOf([&] { saveOneRecord(files, "nurlesen\\neu.dat"); }), 75)
      << "a new file there: the plain refusal";
  ::chmod("nurlesen", 0755);
  EXPECT_EQ(fileBytes("nurlesen/spiegel.dat"), "alt");
  EXPECT_EQ(namesIn(scratch.path() / "nurlesen"), std::set<std::string>{"spiegel.dat"});
}

TEST(SaveRules, everyNameASaveTakesIsListedAgain) {
  ScratchDirectory scratch;
  FileParts files({}, nullptr);
  // The longest names the system takes, in bytes: 255 with the extension.
  const std::string longest(251, 'A');
  const std::string umlauts = std::string(125, '\x84');  // ä, two bytes each on the disk
  for (const std::string& name : {longest, umlauts}) {
    saveOneRecord(files, name + ".DAT");
    EXPECT_TRUE(std::filesystem::exists(utf8FromCp437(name) + ".DAT"));
  }
  const DirectoryListing listing = files.list("*.DAT");
  ASSERT_EQ(listing.entries.size(), 2u);
  EXPECT_EQ(listing.entries[0].name, longest + ".DAT");
  EXPECT_EQ(listing.entries[1].name, umlauts + ".DAT");

  // One byte more, and names the listing would hide or could not show.
  for (const std::string& name : {std::string(252, 'B') + ".DAT", std::string(".versteckt.dat"),
                                  std::string("sub\\.x.dat"), std::string("a\x01" "b.dat"),
                                  std::string("tab\tname.dat")}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(errorOf([&] { saveOneRecord(files, name); }), 64);
  }
  EXPECT_EQ(namesIn(scratch.path()).size(), 2u) << "nothing else written";
}

// A save's temporary file, as a run of the program that was killed half way
// leaves it: created, locked, written, then SIGKILL.
std::string temporaryOfAKilledRun(int sequence) {
  const pid_t child = ::fork();
  if (child == 0) {
    const std::string name = ".lumaret-" + std::to_string(::getpid()) + "-" + std::to_string(sequence) + ".tmp";
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX) == 0 && ::write(fd, "\"halb", 5) == 5) ::raise(SIGKILL);
    ::_exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  return ".lumaret-" + std::to_string(child) + "-" + std::to_string(sequence) + ".tmp";
}

TEST(SaveRules, temporaryFilesOfKilledRunsAreRemovedAtTheNextSaveNeverListedNorLoaded) {
  ScratchDirectory scratch;
  const std::string stale = temporaryOfAKilledRun(1);
  ASSERT_TRUE(std::filesystem::exists(stale));
  // A save in progress in another run holds its lock: its file stays.
  const std::string busy = ".lumaret-99999999-7.tmp";  // no such process: its lock alone keeps it
  const int busyFd = ::open(busy.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(busyFd, 0);
  ASSERT_EQ(::flock(busyFd, LOCK_EX), 0);
  // One of a live run that has created it and not yet locked it stays too.
  const std::string unlocked = ".lumaret-" + std::to_string(::getpid()) + "-9.tmp";
  putFile(unlocked, "\"halb");
  putFile("alt.dat", "\"alt\"\r\n");

  FileParts files({}, nullptr);
  EXPECT_EQ(files.list("*.*").entries.size(), 1u) << "only alt.dat is listed";
  EXPECT_EQ(errorOf([&] { files.channels.openRead(stale.substr(0, stale.size() - 4), 1); }), 53);
  saveOneRecord(files, "neu.dat");
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"alt.dat", "neu.dat", busy, unlocked}));
  ::close(busyFd);
}

// Two runs save the same .dat and .ein over and over while a third reads
// the pair under its lock: it finds the pair of one save, never a .dat of one
// and a .ein of the other.
// A batch run keeps the directory of the pairs it reads open between its
// files, but unlocked: a save beside it may take the lock at once. While a
// pair is read, it may not.
TEST(SaveRules, aBatchRunHoldsThePairLockOnlyWhileItReadsAPair) {
  ScratchDirectory scratch;
  ConsoleSettings settings;
  settings.drives.unchanging = true;
  FileParts batch(settings, nullptr);
  const auto saveCouldLock = [] {
    const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return locked;
  };
  for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
    batch.channels.holdPairLock(name, false);
    EXPECT_FALSE(saveCouldLock()) << name;
    batch.channels.releasePairLock();
    EXPECT_TRUE(saveCouldLock()) << name;
  }
}

TEST(SaveRules, aPairOfFilesIsPutInPlaceAsOne) {
  ScratchDirectory scratch;
  constexpr int rounds = 200;
  const auto savePairs = [&](const std::string& mark) {
    FileParts files({}, nullptr);
    for (int round = 0; round < rounds; ++round) {
      const std::string text = mark + std::to_string(round);
      files.channels.openWrite("PAAR.DAT", 2);
      files.channels.writeLine(2, text);
      files.channels.openWrite("PAAR.EIN", 3);
      files.channels.writeLine(3, text);
      files.channels.closePair(2, 3);
    }
  };
  std::vector<pid_t> savers;
  for (const char* mark : {"a", "b"}) {
    const pid_t child = ::fork();
    if (child == 0) {
      try {
        savePairs(mark);
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    savers.push_back(child);
  }
  FileParts files({}, nullptr);
  int reads = 0;
  int mixed = 0;
  for (bool saving = true; saving;) {
    saving = false;
    for (const pid_t saver : savers) saving = saving || ::waitpid(saver, nullptr, WNOHANG) == 0;
    if (!std::filesystem::exists("PAAR.EIN")) continue;
    files.channels.holdPairLock("PAAR.DAT", false);
    const std::string data = testing::fileBytes("PAAR.DAT");
    const std::string readings = testing::fileBytes("PAAR.EIN");
    files.channels.releasePairLock();
    ++reads;
    if (data != readings) ++mixed;
  }
  int status = 0;
  for (const pid_t saver : savers) {
    ::waitpid(saver, &status, 0);
  }
  EXPECT_GT(reads, 0);
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
  EXPECT_EQ(namesIn(scratch.path()), (std::set<std::string>{"PAAR.DAT", "PAAR.EIN"}));
}

}  // namespace
}  // namespace lumaret
