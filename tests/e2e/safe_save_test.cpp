// Saving as root and as two ordinary users who share a group, with the
// real program: after F2 the file has its bytes, owner, group, mode, ACL
// (getfacl) and attributes (getfattr) as before, the other name of a hard
// link shows the new text, and nobody can read it who could not before.
// The users, the group and any mount are made here and removed again; not
// as root the tests are skipped.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view F2 = "\x1bOQ";
constexpr std::string_view Right = "\x1b[C";

// A command's standard output (and error), for getfacl and getfattr.
std::string Output(const std::string& command) {
  std::string out;
  FILE* p = ::popen((command + " 2>&1").c_str(), "r");
  if (p == nullptr) return "popen failed";
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0;) {
    out.append(buffer.data(), n);
  }
  ::pclose(p);
  return out;
}

std::string ReadBytes(const fs::path& p) {
  std::string out;
  FILE* f = std::fopen(p.c_str(), "rb");
  if (f == nullptr) return "(cannot be read)";
  std::array<char, 4096> buffer{};
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) {
    out.append(buffer.data(), n);
  }
  std::fclose(f);
  return out;
}

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Runs a command again while another one holds the user database's lock.
bool RunRetrying(const std::string& command) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (Shell(command) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Two users A and B in a group G of their own, for the life of the object.
class SharedGroupUsers {
 public:
  SharedGroupUsers() {
    const std::string tag = std::to_string(::getpid());
    group_ = "velmg" + tag;
    a_ = "velma" + tag;
    b_ = "velmb" + tag;
    if (!RunRetrying("groupadd " + group_)) {
      Fail("groupadd");
      return;
    }
    madeGroup_ = true;
    for (const std::string* name : {&a_, &b_}) {
      if (!RunRetrying("useradd -M -N -g " + group_ + " -s /usr/sbin/nologin " + *name)) {
        {
      Fail("useradd");
      return;
    }
      }
      made_.push_back(*name);
    }
    const group* g = ::getgrnam(group_.c_str());
    const passwd* pa = ::getpwnam(a_.c_str());
    if (g == nullptr || pa == nullptr) {
      Fail("lookup");
      return;
    }
    gid_ = g->gr_gid;
    a = {pa->pw_uid, gid_, {gid_}};
    const passwd* pb = ::getpwnam(b_.c_str());
    if (pb == nullptr) {
      Fail("lookup");
      return;
    }
    b = {pb->pw_uid, gid_, {gid_}};
  }
  ~SharedGroupUsers() {
    for (const std::string& name : made_) RunRetrying("userdel -f " + name);
    if (madeGroup_) RunRetrying("groupdel " + group_);
  }
  SharedGroupUsers(const SharedGroupUsers&) = delete;
  SharedGroupUsers& operator=(const SharedGroupUsers&) = delete;

  const std::string& Failure() const { return failure_; }
  gid_t Gid() const { return gid_; }
  const std::string& NameA() const { return a_; }
  SpawnOptions::User a, b;

 private:
  void Fail(const char* what) { failure_ = std::string("cannot create test users: ") + what; }
  std::string group_, a_, b_, failure_;
  std::vector<std::string> made_;
  bool madeGroup_ = false;
  gid_t gid_ = 0;
};

// Whether `user` can open `path` for reading.
bool CanRead(const SpawnOptions::User& user, const fs::path& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgroups(user.groups.size(), user.groups.data()) != 0 || ::setgid(user.gid) != 0 ||
        ::setuid(user.uid) != 0) {
      ::_exit(2);
    }
    ::_exit(::open(path.c_str(), O_RDONLY) >= 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Everything a save must keep, as the tools show it.
struct Kept {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  nlink_t links = 0;
  std::string acl, attributes;
};
Kept KeptOf(const fs::path& p) {
  Kept k;
  struct stat st {};
  if (::stat(p.c_str(), &st) == 0) {
    k.uid = st.st_uid;
    k.gid = st.st_gid;
    k.mode = st.st_mode & 07777;
    k.links = st.st_nlink;
  }
  k.acl = Output("getfacl -p " + Quoted(p.string()));
  k.attributes = Output("getfattr -d -m - -e hex " + Quoted(p.string()));
  return k;
}
void ExpectKept(const Kept& before, const Kept& after) {
  EXPECT_EQ(after.uid, before.uid);
  EXPECT_EQ(after.gid, before.gid);
  EXPECT_EQ(after.mode, before.mode) << std::oct << after.mode << " was " << before.mode;
  EXPECT_EQ(after.links, before.links);
  EXPECT_EQ(after.acl, before.acl);
  EXPECT_EQ(after.attributes, before.attributes);
}

// Opens `file` in velm as `user` (root when empty), types "X" at the start,
// saves with F2 and quits; returns the status row after the save.
std::string EditAndSave(const fs::path& file, std::optional<SpawnOptions::User> user,
                        const std::function<void()>& beforeSave = {}) {
  SpawnOptions o;
  o.args = {file.string()};
  o.env = {{"TERM", "xterm-256color"}, {"HOME", "/nonexistent"}};
  o.user = std::move(user);
  PtySession velm(o);
  if (!velm.WaitForRow(25, HelpLine)) {
    ADD_FAILURE() << velm.Dump();
    return {};
  }
  velm.Send("X");
  EXPECT_TRUE(velm.WaitUntil([&] { return velm.RowText(2)[0] == 'X'; })) << velm.Dump();
  if (beforeSave) beforeSave();
  velm.Send(F2);
  velm.Send(Right);
  EXPECT_TRUE(velm.WaitUntil([&] { return velm.Cursor().col == 2; })) << velm.Dump();
  const std::string status = velm.RowText(1);
  velm.Send("\x1b");
  // Asked about unsaved text when the save failed: leave without it.
  velm.Idle(std::chrono::milliseconds(100));
  if (!velm.WaitForExit(std::chrono::milliseconds(200))) velm.Send("n");
  const auto exit = velm.WaitForExit();
  EXPECT_TRUE(exit && exit->exited && exit->code == 0) << velm.Dump();
  return status;
}

class SafeSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to create users, groups and mounts";
    ::chmod(dir.Path().c_str(), 0755);
  }
  TempDir dir;
};

struct SaveCase {
  const char* name;
  // Makes the file(s) under `root` and returns the file to edit.
  std::function<fs::path(const fs::path& root, const SharedGroupUsers& u)> make;
  bool asB = false;            // saved by user B, else by root
  const char* otherName = "";  // a hard link's other name, to read back
};

void Write(const fs::path& p, std::string_view bytes, mode_t mode, uid_t uid, gid_t gid) {
  FILE* f = std::fopen(p.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  EXPECT_EQ(::chown(p.c_str(), uid, gid), 0);
  EXPECT_EQ(::chmod(p.c_str(), mode), 0);
}

fs::path Dir(const fs::path& p, mode_t mode, uid_t uid, gid_t gid) {
  fs::create_directory(p);
  EXPECT_EQ(::chown(p.c_str(), uid, gid), 0);
  EXPECT_EQ(::chmod(p.c_str(), mode), 0);
  return p;
}

// One table, one set of users: every save case of root and of B.
TEST_F(SafeSaveTest, SavesKeepOwnerGroupModeAclAttributesAndLinks) {
  const SharedGroupUsers users;
  if (!users.Failure().empty()) GTEST_SKIP() << users.Failure();
  if (Shell("setfacl --version") != 0 || Shell("getfattr --version") != 0) {
    GTEST_SKIP() << "setfacl or getfattr missing (apt-get install acl attr)";
  }
  const uid_t A = users.a.uid;
  const gid_t G = users.Gid();
  const std::vector<SaveCase> cases{
      {"AclAndAttributeOnAPrivateFile",
       [&](const fs::path& r, const SharedGroupUsers&) {
         const fs::path p = r / "secret.txt";
         Write(p, "secret", 0600, 0, G);
         EXPECT_EQ(Shell("setfacl -m u:" + users.NameA() + ":r " + Quoted(p)), 0);
         EXPECT_EQ(Shell("setfattr -n user.tag -v blue " + Quoted(p)), 0);
         return p;
       }},
      {"AclOnAGroupWritableFile",
       [&](const fs::path& r, const SharedGroupUsers&) {
         const fs::path p = r / "shared.txt";
         Write(p, "shared", 0664, 0, G);
         EXPECT_EQ(Shell("setfacl -m u:" + users.NameA() + ":rw,g::r " + Quoted(p)), 0);
         return p;
       }},
      {"SetgidDirectory",
       [&](const fs::path& r, const SharedGroupUsers&) {
         const fs::path p = Dir(r / "project", 02755, 0, G) / "secret.txt";
         Write(p, "root only", 0640, 0, 0);
         return p;
       }},
      {"SetuidAndSetgidFileOfAnotherUser",
       [&](const fs::path& r, const SharedGroupUsers&) {
         const fs::path p = r / "tool";
         Write(p, "#!/bin/sh", 0755, A, G);
         EXPECT_EQ(::chmod(p.c_str(), 06755), 0);
         return p;
       }},
      {"HardLink",
       [&](const fs::path& r, const SharedGroupUsers&) {
         const fs::path p = r / "a.txt";
         Write(p, "linked", 0644, 0, 0);
         EXPECT_EQ(::link(p.c_str(), (r / "b.txt").c_str()), 0);
         return p;
       },
       false, "b.txt"},
      {"LongName",
       [&](const fs::path& r, const SharedGroupUsers&) {
         const fs::path p = r / std::string(250, 'n');
         Write(p, "long", 0644, 0, 0);
         return p;
       }},
      {"OtherUsersFileInAnOpenDirectory",
       [&](const fs::path& r, const SharedGroupUsers&) {
         const fs::path p = Dir(r / "open", 0777, 0, 0) / "a.txt";
         Write(p, "A's text", 0666, A, G);
         return p;
       },
       true},
      {"OtherUsersFileInAGroupDirectory",
       [&](const fs::path& r, const SharedGroupUsers&) {
         const fs::path p = Dir(r / "team", 0775, 0, G) / "a.txt";
         Write(p, "A's text", 0664, A, G);
         return p;
       },
       true},
      {"OtherUsersFileInAStickyDirectory",
       [&](const fs::path& r, const SharedGroupUsers&) {
         const fs::path p = Dir(r / "sticky", 01777, 0, 0) / "a.txt";
         Write(p, "A's text", 0666, A, G);
         return p;
       },
       true},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = Dir(fs::path(dir.Path()) / c.name, 0755, 0, 0);
    const fs::path file = c.make(root, users);
    const std::string old = ReadBytes(file);
    const Kept before = KeptOf(file);
    const bool aCould = CanRead(users.a, file), bCould = CanRead(users.b, file);
    const std::string status =
        EditAndSave(file, c.asB ? std::optional(users.b) : std::nullopt);
    EXPECT_EQ(status.find("Not saved"), std::string::npos) << status;
    EXPECT_EQ(ReadBytes(file), "X" + old);
    ExpectKept(before, KeptOf(file));
    if (*c.otherName != '\0') {
      EXPECT_EQ(ReadBytes(root / c.otherName), "X" + old);
    }
    EXPECT_EQ(CanRead(users.a, file), aCould);
    EXPECT_EQ(CanRead(users.b, file), bCould);
    // Nothing else is left beside the file: no temporary file, no copy.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_directory()) continue;
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(entry.path() == file || name == c.otherName) << entry.path();
    }
  }
}

// A file mounted over its own name cannot be renamed over: it is written
// in place.
TEST_F(SafeSaveTest, BindMountedFileIsSaved) {
  const fs::path source = fs::path(dir.Path()) / "source.txt";
  const fs::path target = fs::path(dir.Path()) / "target.txt";
  Write(source, "mounted", 0644, 0, 0);
  Write(target, "hidden", 0644, 0, 0);
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "cannot bind-mount here";
  }
  const std::string status = EditAndSave(target, std::nullopt);
  ::umount2(target.c_str(), MNT_DETACH);
  EXPECT_EQ(status.find("Not saved"), std::string::npos) << status;
  EXPECT_EQ(dir.Read("source.txt"), "Xmounted");
  EXPECT_EQ(dir.Read("target.txt"), "hidden");
}

// Another program rewrites the file after it was loaded: F2 asks; NO
// keeps the other text and the editor's text modified, YES writes.
TEST_F(SafeSaveTest, FileChangedOnDiskIsWrittenOnlyAfterYes) {
  dir.Write("f.txt", "mine");
  SpawnOptions o;
  o.args = {dir.File("f.txt")};
  o.env = {{"TERM", "xterm-256color"}};
  PtySession velm(o);
  ASSERT_TRUE(velm.WaitForRow(2, "mine")) << velm.Dump();
  velm.Send("X");
  ASSERT_TRUE(velm.WaitForRow(2, "Xmine")) << velm.Dump();
  dir.Write("f.txt", "theirs");
  const auto asked = [&] {
    return velm.RowText(8).find("File changed on disk. Save anyway?") != std::string::npos;
  };
  velm.Send(F2);
  ASSERT_TRUE(velm.WaitUntil(asked)) << velm.Dump();
  velm.Send("n");
  ASSERT_TRUE(velm.WaitUntil([&] { return !asked(); })) << velm.Dump();
  EXPECT_EQ(dir.Read("f.txt"), "theirs");
  velm.Send(F2);
  ASSERT_TRUE(velm.WaitUntil(asked)) << velm.Dump();
  velm.Send("y");
  ASSERT_TRUE(velm.WaitUntil([&] { return !asked(); })) << velm.Dump();
  velm.Send("\x1b");  // saved: Esc ends at once
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_EQ(status->code, 0);
  EXPECT_EQ(dir.Read("f.txt"), "Xmine");
}

// A small tmpfs that cannot take the new text, for both ways of saving (a
// file of one name is replaced; a hard link, and a file in a directory
// that B may not write, are written in place): the old file stays byte
// for byte, and the status row says why.
TEST_F(SafeSaveTest, FullDiskLeavesTheOldFileWhole) {
  const SharedGroupUsers users;
  if (!users.Failure().empty()) GTEST_SKIP() << users.Failure();
  const fs::path small = fs::path(dir.Path()) / "small";
  fs::create_directory(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=156k,mode=0755") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  // Lines of 200 characters: about 40 KiB in 200 lines.
  std::string old;
  for (int i = 0; i < 200; ++i) old += std::string(200, static_cast<char>('a' + i % 26)) + "\r\n";
  Write(small / "single.txt", old, 0644, 0, 0);
  Write(small / "linked.txt", old, 0644, 0, 0);
  ASSERT_EQ(::link((small / "linked.txt").c_str(), (small / "other.txt").c_str()), 0);
  Write(small / "open.txt", old, 0666, 0, 0);
  struct Case {
    const char* name;
    bool asB;
  };
  for (const Case c : {Case{"single.txt", false}, Case{"linked.txt", false}, Case{"open.txt", true}}) {
    SCOPED_TRACE(c.name);
    SpawnOptions o;
    o.args = {(small / c.name).string()};
    o.env = {{"TERM", "xterm-256color"}, {"HOME", "/nonexistent"}};
    if (c.asB) o.user = users.b;
    PtySession velm(o);
    ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
    // ^K B at the top, ^Q C to the end, ^K K, ^K C: twice the text, more
    // than the 36 KiB left free.
    velm.Send("\x0b" "b" "\x11" "c" "\x0b" "k" "\x0b" "c");
    velm.Idle(std::chrono::milliseconds(200));
    velm.Send(F2);
    ASSERT_TRUE(velm.WaitUntil([&] {
      return velm.RowText(1).find("Not saved: No space left on device") != std::string::npos;
    })) << velm.Dump() << ReadBytes(small / c.name).size() << " bytes now";
    EXPECT_EQ(ReadBytes(small / c.name), old);
    velm.Send("\x1b");
    ASSERT_TRUE(velm.WaitUntil([&] {
      return velm.RowText(8).find("File not saved. Do it now?") != std::string::npos;
    })) << velm.Dump();
    velm.Send("n");
    ASSERT_TRUE(velm.WaitForExit()) << velm.Dump();
  }
  EXPECT_EQ(ReadBytes(small / "other.txt"), old);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(small)) ++entries;
  EXPECT_EQ(entries, 4u) << "a temporary file or a copy was left behind";
}

}  // namespace
}  // namespace e2e
