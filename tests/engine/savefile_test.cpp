// Saving a file's new contents without losing what the old file carried:
// owner, group, mode bits, ACL and attributes, hard links, and the old text
// itself when a write fails. Run as root, the cases that need another owner
// give files to the nobody user; without root they are skipped.
#include "engine/savefile.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <filesystem>
#include <string>

#include "engine/filemeta.h"
#include "privileges.h"
#include "test_files.h"

namespace fs = std::filesystem;

namespace {

// The tests write a file into a temporary directory, save over it, and compare bytes, inode, mode,
// attributes and the number of directory entries. New contents come from a ByteSource, a callable
// that pushes text into a sink and reports failure by returning false with errno set, so a test
// can fail a save at a chosen point. SaveFileContents chooses between replacing the file and
// writing it in place, and the result's method tells which. An in-place save runs the source
// twice, first to count the bytes, so a source must be repeatable. FullDiskTest gets its failures
// from a small mounted file system instead.
constexpr uid_t Nobody = 65534;

ByteSource Bytes(std::string text) {
  // The text is captured by value, so the source stays valid after the argument is gone and can
  // run more than once.
  return [text](const ByteSink& sink) { return sink(text); };
}

// Gives the first `good` bytes, then fails as a disk would.
ByteSource FailingAfter(std::string text, std::size_t good, int error) {
  return [=](const ByteSink& sink) {
    // If the sink itself fails, its own errno is left standing. Otherwise errno is set after the
    // last sink call, so that no later call overwrites it.
    if (!sink(std::string_view(text).substr(0, good))) return false;
    errno = error;
    return false;
  };
}

// The same bytes, counted and then written by an in-place save; the
// second pass fails half way.
ByteSource FailingOnSecondPass(std::string text, int error) {
  // Copies of the lambda share this one count; an int captured by value would also be const inside
  // it.
  auto passes = std::make_shared<int>(0);
  return [=](const ByteSink& sink) {
    if (++*passes == 1) return sink(text);
    if (!sink(std::string_view(text).substr(0, text.size() / 2))) return false;
    errno = error;
    return false;
  };
}

struct stat StatOf(const fs::path& p) {
  struct stat st {};
  // An ASSERT cannot be used in a function that returns a value. After a failed stat the zeroed
  // struct is returned.
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return st;
}

Attributes AttributesOf(const fs::path& p) {
  Attributes a;
  EXPECT_TRUE(ReadAttributes(p.string(), a));
  return a;
}

std::size_t EntriesIn(const fs::path& dir) {
  // The iterator leaves out "." and ".." but counts hidden names, so leftover temporary files and
  // copies show up.
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class SaveFileTest : public ::testing::Test {
 protected:
  TempDir dir_{"velm-savefile"};
  fs::path Write(const std::string& name, std::string_view bytes, mode_t mode = 0644) {
    const fs::path p = dir_.Path() / name;
    WriteFileBytes(p, bytes);
    // chmod sets the exact mode, whatever the umask made of it at creation.
    EXPECT_EQ(::chmod(p.c_str(), mode), 0);
    return p;
  }
  static bool Root() { return ::geteuid() == 0; }
};

TEST_F(SaveFileTest, RegularFileIsReplacedAndKeepsItsModeWithNoFileLeftBehind) {
  const fs::path p = Write("a.txt", "old", 0640);
  const ino_t before = StatOf(p).st_ino;
  const FileSaveResult r = SaveFileContents(p.string(), Bytes("new"));
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.method, SaveMethod::Replaced);
  EXPECT_EQ(ReadFileBytes(p), "new");
  // Another inode shows that a new file took over the name. The mask 07777 below drops the file
  // type and keeps the set-ID and sticky bits.
  EXPECT_NE(StatOf(p).st_ino, before);
  EXPECT_EQ(StatOf(p).st_mode & 07777, 0640u);
  EXPECT_EQ(EntriesIn(dir_.Path()), 1u);
  EXPECT_TRUE(r.identity == IdentityOf(p.string()));
}

TEST_F(SaveFileTest, HardLinkIsWrittenInPlaceSoBothNamesShowTheNewText) {
  const fs::path a = Write("a.txt", "old text");
  const fs::path b = dir_.Path() / "b.txt";
  // Replacing a.txt would give that name a new inode and leave b.txt with the old text.
  ASSERT_EQ(::link(a.c_str(), b.c_str()), 0);
  const ino_t inode = StatOf(a).st_ino;
  const FileSaveResult r = SaveFileContents(a.string(), Bytes("new"));
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.method, SaveMethod::InPlace);
  EXPECT_EQ(ReadFileBytes(a), "new");
  EXPECT_EQ(ReadFileBytes(b), "new");
  EXPECT_EQ(StatOf(a).st_ino, inode);
  EXPECT_EQ(StatOf(a).st_nlink, 2u);
  EXPECT_EQ(EntriesIn(dir_.Path()), 2u) << "the copy of the old text is gone";
  EXPECT_TRUE(r.identity == IdentityOf(a.string()));
}

TEST_F(SaveFileTest, AttributesAndAclSurviveTheReplacement) {
  const fs::path p = Write("acl.txt", "secret", 0600);
  if (::setxattr(p.c_str(), "user.tag", "blue", 4, 0) != 0) {
    GTEST_SKIP() << "no user attributes on " << dir_.Path() << ": " << std::strerror(errno);
  }
  // The result is kept rather than skipped on, so the user attribute is still checked without
  // setfacl.
  const bool acl =
      std::system(("setfacl -m u:65534:r '" + p.string() + "' 2>/dev/null").c_str()) == 0;
  const Attributes before = AttributesOf(p);
  // Read after setfacl, because an ACL's mask appears as the group bits of the mode: 0600 with a
  // read entry for one user reads back as 0640.
  const mode_t mode = StatOf(p).st_mode & 07777;
  const FileSaveResult r = SaveFileContents(p.string(), Bytes("changed"));
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(ReadFileBytes(p), "changed");
  EXPECT_EQ(AttributesOf(p), before);
  EXPECT_EQ(StatOf(p).st_mode & 07777, mode);
  if (!acl) GTEST_SKIP() << "setfacl is missing (apt-get install acl): only the attribute checked";
}

TEST_F(SaveFileTest, DefaultAclOfTheDirectoryIsNotAddedToAFileWithoutOne) {
  const fs::path sub = dir_.Path() / "sub";
  fs::create_directory(sub);
  // Files created in this directory inherit the default ACL, and a temporary file made there for
  // the save would too.
  if (std::system(("setfacl -d -m u:65534:rw '" + sub.string() + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "setfacl is missing or the file system has no ACLs";
  }
  const fs::path p = sub / "plain.txt";
  WriteFileBytes(p, "old");
  // The test file has inherited the ACL as well, so it is taken off before the save; the call
  // would fail if there were none.
  ASSERT_EQ(::removexattr(p.c_str(), "system.posix_acl_access"), 0);
  ASSERT_EQ(::chmod(p.c_str(), 0600), 0);
  const FileSaveResult r = SaveFileContents(p.string(), Bytes("new"));
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(AttributesOf(p), Attributes{});
  EXPECT_EQ(StatOf(p).st_mode & 07777, 0600u);
}

TEST_F(SaveFileTest, RootKeepsOwnerGroupAndSetIdBits) {
  if (!Root()) GTEST_SKIP() << "needs root to give a file to another user";
  const fs::path p = Write("tool", "#!/bin/sh\n");
  ASSERT_EQ(::chown(p.c_str(), Nobody, Nobody), 0);
  // Must follow chown, which on Linux clears the set-ID bits of an executable. 06755 is both
  // set-ID bits plus 0755.
  ASSERT_EQ(::chmod(p.c_str(), 06755), 0);
  const FileSaveResult r = SaveFileContents(p.string(), Bytes("#!/bin/sh\necho\n"));
  ASSERT_TRUE(r.ok()) << r.message;
  const struct stat st = StatOf(p);
  EXPECT_EQ(st.st_uid, Nobody);
  EXPECT_EQ(st.st_gid, Nobody);
  EXPECT_EQ(st.st_mode & 07777, 06755u);
}

TEST_F(SaveFileTest, SetgidDirectoryDoesNotChangeTheFilesGroup) {
  if (!Root()) GTEST_SKIP() << "needs root to set a directory's group";
  const fs::path sub = dir_.Path() / "shared";
  fs::create_directory(sub);
  ASSERT_EQ(::chown(sub.c_str(), 0, Nobody), 0);
  // In a set-group-ID directory new files get the directory's group, here nobody. If a replacement
  // kept that group, mode 0640 would let it read the secret.
  ASSERT_EQ(::chmod(sub.c_str(), 02755), 0);
  const fs::path p = sub / "secret.txt";
  WriteFileBytes(p, "secret");
  ASSERT_EQ(::chown(p.c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
  const FileSaveResult r = SaveFileContents(p.string(), Bytes("still secret"));
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(StatOf(p).st_gid, 0u);
  EXPECT_EQ(StatOf(p).st_mode & 07777, 0640u);
}

// Another user's file that the saver may write: it stays that user's.
TEST_F(SaveFileTest, SaveByAnotherUserKeepsTheOwner) {
  if (!Root()) GTEST_SKIP() << "needs root to act as another user";
  // The sticky bit limits renaming and deleting to owners, but in both directories a file that
  // nobody creates could not be given back to root. Hence the in-place save. A failure's trace
  // shows these modes in decimal, 511 and 1023.
  for (const mode_t dirMode : {0777, 01777}) {
    SCOPED_TRACE(dirMode);
    const fs::path sub = dir_.Path() / (dirMode == 0777 ? "open" : "sticky");
    fs::create_directory(sub);
    ASSERT_EQ(::chmod(sub.c_str(), dirMode), 0);
    const fs::path p = sub / "shared.txt";
    WriteFileBytes(p, "root's text");
    ASSERT_EQ(::chmod(p.c_str(), 0666), 0);
    FileSaveResult r;
    {
      // The inner block ends the switch of user before the checks; `r` is declared outside so that
      // it outlives it.
      Unprivileged asNobody;
      r = SaveFileContents(p.string(), Bytes("nobody's text"));
    }
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.method, SaveMethod::InPlace);
    EXPECT_EQ(ReadFileBytes(p), "nobody's text");
    EXPECT_EQ(StatOf(p).st_uid, 0u);
    EXPECT_EQ(StatOf(p).st_mode & 07777, 0666u);
    EXPECT_EQ(EntriesIn(sub), 1u);
  }
}

TEST_F(SaveFileTest, LongestNamesStillGetATemporaryName) {
  // 255 bytes is the longest file name Linux allows, so a suffix cannot simply be appended.
  // Shortening must still keep the part that differs between numbers 1 and 2.
  const std::string name(255, 'n');
  EXPECT_LE(TemporaryName(dir_.Path().string(), name, 99).size(), 255u);
  EXPECT_NE(TemporaryName(dir_.Path().string(), name, 1),
            TemporaryName(dir_.Path().string(), name, 2));
  const fs::path p = Write(name, "old");
  const FileSaveResult r = SaveFileContents(p.string(), Bytes("new"));
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.method, SaveMethod::Replaced);
  EXPECT_EQ(ReadFileBytes(p), "new");
}

TEST_F(SaveFileTest, FailedWriteThroughTemporaryFileKeepsTheOldFile) {
  const fs::path p = Write("a.txt", "old contents");
  // Three bytes, "new", are delivered before the error, so a partly written temporary file has to
  // be removed.
  const FileSaveResult r = SaveFileContents(p.string(), FailingAfter("new contents", 3, EIO));
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(ReadFileBytes(p), "old contents");
  EXPECT_EQ(EntriesIn(dir_.Path()), 1u);
}

TEST_F(SaveFileTest, FailedWriteInPlacePutsTheOldContentsBack) {
  const std::string old(100000, 'o');
  const fs::path p = Write("a.txt", old);
  // Called directly, since a file with a single link would otherwise be replaced. The second pass
  // delivers 150000 bytes, more than the 100000 old ones, so the old text can come back only from
  // the copy, and the file must be cut to its old length.
  const FileSaveResult r =
      SaveFileInPlace(p.string(), FailingOnSecondPass(std::string(300000, 'n'), ENOSPC));
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.error.number, ENOSPC);
  EXPECT_EQ(r.message, "No space left on device, file unchanged");
  EXPECT_EQ(ReadFileBytes(p), old);
  EXPECT_EQ(EntriesIn(dir_.Path()), 1u);
}

// The copy cannot be put back (here: it vanished): the message names it
// and where it was, and nothing claims the file is unchanged.
TEST_F(SaveFileTest, FailedWriteInPlaceThatCannotBeUndoneSaysWhereTheOldTextIs) {
  const fs::path p = Write("a.txt", "old contents");
  const fs::path copy = dir_.Path() / "a.txt.velm-backup";
  auto passes = std::make_shared<int>(0);
  std::string keptCopy;
  const ByteSource source = [&, passes](const ByteSink& sink) {
    if (++*passes == 1) return sink("new contents");
    // Runs in the second pass, before any new byte is delivered, and must read the copy before the
    // rename takes it away.
    keptCopy = ReadFileBytes(copy);
    fs::rename(copy, dir_.Path() / "moved-away");
    if (!sink("new")) return false;
    // Set last, since the file calls above may change errno.
    errno = EIO;
    return false;
  };
  const FileSaveResult r = SaveFileInPlace(p.string(), source);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(keptCopy, "old contents") << "the copy was made before the file was touched";
  EXPECT_EQ(r.message, "Input/output error, old text kept in " + copy.string());
}

TEST_F(SaveFileTest, ShorterTextInPlaceCutsTheFileToItsLength) {
  const fs::path p = Write("a.txt", "a much longer old text");
  // Without the cut, the 17 bytes after "short" would remain: "shorth longer old text".
  const FileSaveResult r = SaveFileInPlace(p.string(), Bytes("short"));
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(ReadFileBytes(p), "short");
}

TEST_F(SaveFileTest, OnlyRegularFilesAndTheNullDeviceAreWritten) {
  const FileSaveResult null = SaveFileContents("/dev/null", Bytes("gone"));
  EXPECT_TRUE(null.ok()) << null.message;
  // Also a character device like /dev/null, so the exception cannot rest on the file type alone.
  const FileSaveResult zero = SaveFileContents("/dev/zero", Bytes("x"));
  EXPECT_EQ(zero.message, "Not a regular file");
  ASSERT_EQ(::mkfifo((dir_.Path() / "fifo").c_str(), 0600), 0);
  // Opening a FIFO for writing normally blocks until there is a reader, so the type has to be
  // checked before such an open.
  EXPECT_EQ(SaveFileContents((dir_.Path() / "fifo").string(), Bytes("x")).message,
            "Not a regular file");
  EXPECT_EQ(SaveFileContents(dir_.Path().string(), Bytes("x")).message, "Is a directory");
}

// A small memory file system that fills up: neither way of saving may cost
// the old file.
class FullDiskTest : public SaveFileTest {
 protected:
  void SetUp() override {
    if (!Root()) GTEST_SKIP() << "needs root to mount a small tmpfs";
    mount_ = dir_.Path() / "small";
    fs::create_directory(mount_);
    if (::mount("tmpfs", mount_.c_str(), "tmpfs", 0, "size=256k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    }
    // TearDown runs even when SetUp skips, and this flag keeps it from unmounting what was never
    // mounted.
    mounted_ = true;
  }
  void TearDown() override {
    // Comes before the destructor of `dir_`, since a mount point cannot be removed while in use.
    // MNT_DETACH works even if something still holds a file open there.
    if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
  }
  fs::path mount_;
  bool mounted_ = false;
};

TEST_F(FullDiskTest, NeitherWayOfSavingCutsTheOldFile) {
  // Two files of 100K leave at most 56K of the 256K. Neither a 200K temporary file for single.txt
  // nor a 100K copy of linked.txt fits.
  const std::string old(100 * 1024, 'o');
  const std::string bigger(200 * 1024, 'n');
  const fs::path single = mount_ / "single.txt";
  const fs::path linked = mount_ / "linked.txt";
  WriteFileBytes(single, old);
  WriteFileBytes(linked, old);
  // The second link makes linked.txt take the in-place way, and adds a name without using more
  // data space.
  ASSERT_EQ(::link(linked.c_str(), (mount_ / "other-name.txt").c_str()), 0);
  for (const fs::path& p : {single, linked}) {
    SCOPED_TRACE(p.filename());
    const FileSaveResult r = SaveFileContents(p.string(), Bytes(bigger));
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error.number, ENOSPC) << r.message;
    EXPECT_EQ(ReadFileBytes(p), old);
  }
  EXPECT_EQ(ReadFileBytes(mount_ / "other-name.txt"), old);
  EXPECT_EQ(EntriesIn(mount_), 3u) << "no temporary file or copy left";
}

}  // namespace
