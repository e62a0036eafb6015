// The recovery file: the text exactly as edited, the working line of the
// command loop included, in the file format, under a name no file has yet;
// never through a link, never over a file; the home directory when the
// file's own directory is gone; and the crash handler that writes it from
// a child process before the process dies of its signal.
#include "shell/recovery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "console/textheap.h"
#include "engine/harness.h"
#include "engine/linelist.h"
#include "shell/shell.h"

namespace {

using namespace pc::keys;
namespace fs = std::filesystem;

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What WriteRecoveryFile said, taken while the editor waits for a key.
struct Taken {
  RecoveryResult::Outcome outcome = RecoveryResult::Outcome::Failed;
  int errorNumber = -1;
  std::string path;
};

void TakeRecovery(EditorHarness& h, Taken& taken) {
  h.Pause();
  h.machine().Call([&taken] {
    const RecoveryResult r = WriteRecoveryFile();
    taken = {r.outcome, r.error.number, r.path != nullptr ? r.path : ""};
  });
}

class Recovery : public ::testing::Test {
 protected:
  void SetUp() override { PrepareRecovery(); }
};

struct EditCase {
  const char* name;
  std::string file;
  std::vector<std::uint16_t> keys;
  std::string recovered;
};
void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class RecoveredText : public Recovery, public ::testing::WithParamInterface<EditCase> {};

TEST_P(RecoveredText, IsTheTextAsEdited) {
  const EditCase& c = GetParam();
  EditorHarness h(c.file);
  for (std::uint16_t key : c.keys) h.Key(key);
  Taken taken;
  TakeRecovery(h, taken);
  EXPECT_EQ(h.Run(), -1);
  ASSERT_EQ(taken.outcome, RecoveryResult::Outcome::Written) << "errno " << taken.errorNumber;
  EXPECT_EQ(taken.path, h.Path().string() + ".save");
  EXPECT_EQ(ReadFile(taken.path), c.recovered);
  EXPECT_EQ(h.FileBytes(), c.file) << "the edited file was touched";
  struct stat st {};
  ASSERT_EQ(::stat(taken.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

std::vector<std::uint16_t> Typed(std::string_view text, std::vector<std::uint16_t> before = {},
                                 std::vector<std::uint16_t> after = {}) {
  std::vector<std::uint16_t> keys = std::move(before);
  for (char c : text) keys.push_back(static_cast<std::uint8_t>(c));
  keys.insert(keys.end(), after.begin(), after.end());
  return keys;
}

INSTANTIATE_TEST_SUITE_P(
    Edits, RecoveredText,
    ::testing::Values(
        // Typed on the line the cursor is on: only the working line has it.
        EditCase{"WorkingLine", "one\r\ntwo", Typed("X"), "Xone\r\ntwo"},
        EditCase{"WorkingLineOnLastLine", "one\r\ntwo", Typed("Y", {Down}), "one\r\nYtwo"},
        // Stored by leaving the line, then more in the working line.
        EditCase{"StoredAndWorking", "one\r\ntwo\r\n", Typed("B", {}, {Down, 'C'}),
                 "Bone\r\ntCwo\r\n"},
        // A line made by Enter, and a line of the full 255 characters.
        EditCase{"NewLines", "a\r\n", Typed("b", {Down}, {Enter, 'c'}), "a\r\nb\r\nc"},
        EditCase{"LongLine", "v" + std::string(254, 'w'), Typed("x", {Del}),
                 "x" + std::string(254, 'w')},
        // Trailing blanks of the working line go, as when it is stored.
        EditCase{"TrailingBlanks", "one", Typed("ab   ", {End}), "oneab"},
        // Control characters entered with ^P are text like any other.
        EditCase{"ControlCharacter", "x", Typed("[", {Ctrl('p')}), "\x1bx"},
        // A Unix text in UTF-8 is recovered as one: LF and UTF-8, the
        // final LF kept.
        EditCase{"UnixUtf8", "K\xc3\xb6ln\nx\n", Typed("\x84"), "\xc3\xa4K\xc3\xb6ln\nx\n"},
        EditCase{"NewUnixLine", "", Typed("echo"), "echo\n"},
        // After undo and redo: the text as it stands then.
        EditCase{"Undone", "one\r\ntwo", Typed("A", {}, {Down, 'B', Ctrl('U')}), "Aone\r\ntwo"},
        EditCase{"Redone", "one\r\ntwo\r\nthree",
                 Typed("A", {}, {Down, Ctrl('Y'), Ctrl('U'), Ctrl('^')}), "Aone\r\nthree"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Recovery, UnchangedTextWritesNothing) {
  // Moves only, and a line whose trailing blanks go when the cursor
  // leaves it: no change to the text.
  EditorHarness h("one  \r\ntwo");
  h.Key(End).Key(Down).Key(Right);
  Taken taken;
  TakeRecovery(h, taken);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(taken.outcome, RecoveryResult::Outcome::NothingToSave);
  EXPECT_FALSE(fs::exists(h.Path().string() + ".save"));
}

TEST_F(Recovery, TextUndoneToTheFileWritesNothing) {
  EditorHarness h("one\r\ntwo");
  h.Text("ab").Key(Down).Key(Ctrl('Y')).Key(Ctrl('U')).Key(Ctrl('U'));
  Taken taken;
  TakeRecovery(h, taken);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(taken.outcome, RecoveryResult::Outcome::NothingToSave);
  EXPECT_FALSE(fs::exists(h.Path().string() + ".save"));
}

TEST_F(Recovery, InTheQuitDialogTheStoredTextIsWritten) {
  EditorHarness h("one\r\ntwo");
  h.Text("Z").Key(Esc);
  Taken taken;
  TakeRecovery(h, taken);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_NE(h.Dump().find("File not saved. Do it now?"), std::string::npos) << h.Dump();
  ASSERT_EQ(taken.outcome, RecoveryResult::Outcome::Written);
  EXPECT_EQ(ReadFile(taken.path), "Zone\r\ntwo");
}

TEST_F(Recovery, NamesCountUpAndNeverReplaceOrFollow) {
  EditorHarness h("text");
  const std::string base = h.Path().string();
  std::ofstream(base + ".save") << "earlier";
  // A link where the next name would be, to a file and to nowhere.
  const std::string victim = (h.Dir() / "victim").string();
  std::ofstream(victim) << "victim";
  fs::create_symlink(victim, base + ".save.1");
  fs::create_symlink(h.Dir() / "nowhere", base + ".save.2");
  h.Text("1");
  Taken first, second;
  TakeRecovery(h, first);
  h.Text("2");
  TakeRecovery(h, second);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(first.path, base + ".save.3");
  EXPECT_EQ(second.path, base + ".save.4");
  EXPECT_EQ(ReadFile(first.path), "1text");
  EXPECT_EQ(ReadFile(second.path), "12text");
  EXPECT_EQ(ReadFile(base + ".save"), "earlier");
  EXPECT_EQ(ReadFile(victim), "victim");
  EXPECT_FALSE(fs::exists(h.Dir() / "nowhere")) << "a dangling link was followed";
}

TEST_F(Recovery, LargeTextComesBackExactly) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  EditorHarness h(bytes);
  h.Key(CtrlPgDn).Text("end");
  Taken taken;
  TakeRecovery(h, taken);
  EXPECT_EQ(h.Run(), -1);
  ASSERT_EQ(taken.outcome, RecoveryResult::Outcome::Written);
  EXPECT_TRUE(ReadFile(taken.path) == bytes + "end") << "the recovery file differs from the text";
}

// Sets an environment variable for one test and puts it back.
class EnvVar {
 public:
  EnvVar(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
    PrepareRecovery();
  }
  ~EnvVar() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
    PrepareRecovery();
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class HomeDir : public EnvVar {
 public:
  explicit HomeDir(const std::string& value) : EnvVar("HOME", value) {}
};

// A directory of its own for one test.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "velm-home-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

TEST_F(Recovery, GoesHomeWhenTheDirectoryIsGone) {
  const ScratchDir home;
  const HomeDir homeDir(home.Path().string());
  EditorHarness h("text");
  h.Text("x");
  h.Pause();
  h.machine().Call([&] { fs::remove_all(h.Dir()); });
  Taken taken;
  TakeRecovery(h, taken);
  EXPECT_EQ(h.Run(), -1);
  ASSERT_EQ(taken.outcome, RecoveryResult::Outcome::Written) << "errno " << taken.errorNumber;
  EXPECT_EQ(taken.path, (home.Path() / "text.txt.save").string());
  EXPECT_EQ(ReadFile(taken.path), "xtext");
}

TEST_F(Recovery, NowhereToWriteIsAFailureWithItsReason) {
  const HomeDir noHome("relative/is/not/used");
  EditorHarness h("text");
  // Set once the harness has made its files there.
  const EnvVar noTemp("TMPDIR", "/nonexistent/velm-test");
  h.Text("x");
  h.Pause();
  h.machine().Call([&] { fs::remove_all(h.Dir()); });
  Taken taken;
  TakeRecovery(h, taken);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(taken.outcome, RecoveryResult::Outcome::Failed);
  EXPECT_EQ(taken.errorNumber, ENOENT);
}

// Standard error while `action` runs.
std::string StderrOf(const std::function<void()>& action) {
  std::fflush(stderr);
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return "(no pipe)";
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(pipeFds[1], STDERR_FILENO);
  ::close(pipeFds[1]);
  action();
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(n));
  ::close(pipeFds[0]);
  return out;
}

struct ReportCase {
  int signal;
  RecoveryResult result;
  const char* said;
};
void PrintTo(const ReportCase& c, std::ostream* os) {
  static constexpr const char* Outcomes[] = {"NothingToSave", "Written", "Failed"};
  *os << "SIG" << ::sigabbrev_np(c.signal) << Outcomes[static_cast<int>(c.result.outcome)];
}

class Report : public ::testing::TestWithParam<ReportCase> {};

TEST_P(Report, SaysWhereTheTextWentInOneLine) {
  EXPECT_EQ(StderrOf([] { ReportRecovery(GetParam().signal, GetParam().result); }),
            GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, Report,
    ::testing::Values(
        ReportCase{SIGTERM,
                   {RecoveryResult::Outcome::Written, {}, "/home/u/notes.txt.save"},
                   "velm: terminated: unsaved text written to /home/u/notes.txt.save\n"},
        ReportCase{SIGHUP,
                   {RecoveryResult::Outcome::Written, {}, "a.save.2"},
                   "velm: hang-up: unsaved text written to a.save.2\n"},
        ReportCase{
            SIGQUIT,
            {RecoveryResult::Outcome::Failed, {ENOSPC, FileStep::Write}, nullptr},
            "velm: quit signal: unsaved text could not be written: No space left on device\n"},
        ReportCase{SIGSEGV,
                   {RecoveryResult::Outcome::Failed, {EFAULT, FileStep::Write}, nullptr},
                   "velm: segmentation fault: unsaved text could not be written: Bad address\n"},
        ReportCase{SIGTERM, {RecoveryResult::Outcome::NothingToSave, {}, nullptr}, ""}),
    [](const ::testing::TestParamInfo<ReportCase>& info) {
      return ::testing::PrintToString(info.param);
    });

// The crash handler, in a process of its own that it lets die: a text of
// the shell's, unsaved, and a crash signal.
class CrashRecovery : public ::testing::Test {
 protected:
  fs::path dir = fs::temp_directory_path() / ("velm-crash-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::create_directories(dir);
    std::ofstream(dir / "notes.txt", std::ios::binary) << "first\r\nsecond";
  }
  void TearDown() override { fs::remove_all(dir); }
  // Runs in the death test's child.
  void LoadUnsaved() {
    ResetTextHeap();
    session.EditFile = (dir / "notes.txt").string();
    session.EditFormat = session.Text.Load(session.EditFile, FormatRule::Detect).format;
    session.Text.ModifiedFlag = true;
    SetRecoveredSession(&session);
    InstallRecovery(nullptr);
  }
  Session session;
};

TEST_F(CrashRecovery, WritesTheTextAndDiesOfTheSignal) {
  EXPECT_EXIT(
      {
        LoadUnsaved();
        ::raise(SIGSEGV);
      },
      ::testing::KilledBySignal(SIGSEGV),
      "velm: segmentation fault: unsaved text written to .*notes.txt.save");
  EXPECT_EQ(ReadFile(dir / "notes.txt.save"), "first\r\nsecond");
}

TEST_F(CrashRecovery, DamagedTextCostsOnlyTheRecovery) {
  // A list that runs in a circle, and one whose link points nowhere: the
  // writer gives up on the first, its child dies of the second; the
  // process still dies of its own signal and says so.
  EXPECT_EXIT(
      {
        LoadUnsaved();
        session.Text.Head()->Next->Next = session.Text.Head();
        ::raise(SIGABRT);
      },
      ::testing::KilledBySignal(SIGABRT), "velm: aborted: unsaved text could not be written");
  EXPECT_EXIT(
      {
        LoadUnsaved();
        session.Text.Head()->Next = reinterpret_cast<LineNode*>(std::uintptr_t{16});
        ::raise(SIGBUS);
      },
      ::testing::KilledBySignal(SIGBUS), "velm: bus error: unsaved text could not be written");
  EXPECT_FALSE(fs::exists(dir / "notes.txt.save")) << "a damaged text left a partial recovery file";
  EXPECT_EQ(ReadFile(dir / "notes.txt"), "first\r\nsecond");
}

// The last place: the directory for temporary files, with a file only its
// owner can read.
TEST_F(Recovery, TemporaryDirectoryTakesItWhenNeitherTheFilesNorHomeDo) {
  const ScratchDir temp;
  const HomeDir noHome("relative/is/not/used");
  const EnvVar tmpdir("TMPDIR", temp.Path().string());
  EditorHarness h("text");
  h.Text("x");
  h.Pause();
  h.machine().Call([&] { fs::remove_all(h.Dir()); });
  Taken taken;
  TakeRecovery(h, taken);
  EXPECT_EQ(h.Run(), -1);
  ASSERT_EQ(taken.outcome, RecoveryResult::Outcome::Written) << "errno " << taken.errorNumber;
  EXPECT_EQ(taken.path, (temp.Path() / "text.txt.save").string());
  EXPECT_EQ(ReadFile(taken.path), "xtext");
  struct stat st {};
  ASSERT_EQ(::stat(taken.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Names that make no recovery file of their own: the file is named after
// velm and its process id, in the place the name points to.
TEST_F(Recovery, UnusableNamesGiveVelmsOwnName) {
  const std::string own = "velm-" + std::to_string(::getpid()) + ".save";
  const ScratchDir cwd;
  const fs::path before = fs::current_path();
  fs::current_path(cwd.Path());
  struct Case {
    std::string name;
    fs::path expected;
  };
  for (const Case& c : {Case{"", cwd.Path() / own}, Case{cwd.Path().string() + "/", cwd.Path() / own},
                        Case{cwd.Path().string() + "/" + std::string(252, 'n'), cwd.Path() / own}}) {
    SCOPED_TRACE(c.name);
    EditorHarness h("text");
    h.Text("x");
    h.Pause();
    h.machine().Call([&] { h.EditSession().EditFile = c.name; });
    Taken taken;
    TakeRecovery(h, taken);
    EXPECT_EQ(h.Run(), -1);
    ASSERT_EQ(taken.outcome, RecoveryResult::Outcome::Written) << "errno " << taken.errorNumber;
    EXPECT_EQ(fs::path(taken.path).filename(), own);
    EXPECT_TRUE(fs::equivalent(fs::path(taken.path).parent_path().empty()
                                   ? fs::current_path()
                                   : fs::path(taken.path).parent_path(),
                               c.expected.parent_path()));
    EXPECT_EQ(ReadFile(c.expected), "xtext");
    fs::remove(c.expected);
  }
  fs::current_path(before);
}

}  // namespace
