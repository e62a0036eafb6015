// A signal that ends velm with unsaved changes leaves the text, exactly as
// edited (the line being edited included), in "<file>.save" next to the
// file, or the next free "<file>.save.N"; the edited file is not touched,
// the terminal is given back before velm says where the text went, and the
// exit status is 128 + the signal. This holds while velm waits for an
// editing key, inside a prompt and inside the quit dialog.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {

constexpr std::string_view Original = "first line\r\nsecond line";
// "XY" typed on line 1, Down (which stores line 1) to column 3 of line 2,
// "Z" typed there:
// the second line lives only in the command loop's working line.
constexpr std::string_view Edits = "XY\x1b[BZ";
constexpr std::string_view Edited = "XYfirst line\r\nseZcond line";

// Where velm waits when the signal comes.
enum class Place { EditingKey, SearchPrompt, QuitDialog };

struct SignalCase {
  int signal;
  const char* signalName;
  const char* words;  // how velm names the signal on standard error
  Place place;
  const char* placeName;
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.signalName << " " << c.placeName; }

std::string ScreenText(const PtySession& velm) {
  // Rows joined without breaks: a message wrapped at the right edge reads
  // on as one text.
  std::string all;
  for (int row = 1; row <= 25; ++row) all += velm.RowText(row);
  return all;
}

class RecoveryTest : public VelmTest {
 protected:
  std::string file = Notes();

  SpawnOptions Options() const {
    SpawnOptions o = OnNotes(Original);
    o.workDir = dir.Path();
    return o;
  }
  static void Start(PtySession& velm) { WaitForStart(velm); }
  static void Edit(PtySession& velm) {
    velm.Send(Edits);
    ASSERT_TRUE(velm.WaitForRow(3, "seZcond line")) << velm.Dump();
  }
  static void GoTo(PtySession& velm, Place place) {
    switch (place) {
      case Place::EditingKey:
        break;
      case Place::SearchPrompt:
        velm.Send(
            "\x11"
            "f");  // ^Q F
        ASSERT_TRUE(velm.WaitUntil([&] {
          return velm.RowText(1).find("Suchen: ") != std::string::npos;
        })) << velm.Dump();
        velm.Send("sec");  // half an answer typed
        ASSERT_TRUE(velm.WaitUntil([&] {
          return velm.RowText(1).find("Suchen: sec") != std::string::npos;
        })) << velm.Dump();
        break;
      case Place::QuitDialog:
        velm.Send("\x1b");
        ASSERT_TRUE(velm.WaitUntil([&] {
          return ScreenText(velm).find("File not saved. Do it now?") != std::string::npos;
        })) << velm.Dump();
        break;
    }
  }
  static ExitStatus EndBy(PtySession& velm, int signal) {
    EXPECT_EQ(::kill(velm.Pid(), signal), 0);
    const auto status = velm.WaitForExit();
    EXPECT_TRUE(status) << "velm did not end\n" << velm.Dump();
    return status.value_or(ExitStatus{});
  }
};

class RecoverySignalTest : public RecoveryTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(RecoverySignalTest, WritesTheExactTextThenReportsOnTheRestoredTerminal) {
  const SignalCase& c = GetParam();
  PtySession velm(Options());
  Start(velm);
  Edit(velm);
  GoTo(velm, c.place);

  const ExitStatus status = EndBy(velm, c.signal);
  EXPECT_TRUE(status.exited) << "died of signal " << status.signal;
  EXPECT_EQ(status.code, 128 + c.signal);
  EXPECT_EQ(dir.Read("notes.txt.save"), std::string(Edited));
  EXPECT_EQ(dir.Read("notes.txt"), std::string(Original)) << "the edited file was changed";
  EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
  // Written after the alternate screen was left: it is on the user's
  // screen, not on the editor's screen that went away.
  const std::string message =
      std::string("velm: ") + c.words + ": unsaved text written to " + file + ".save";
  EXPECT_NE(ScreenText(velm).find(message), std::string::npos) << message << "\n" << velm.Dump();
  struct stat st {};
  ASSERT_EQ(::stat((file + ".save").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u)
      << "the text may be private: only its owner reads the recovery file";
}

std::vector<SignalCase> SignalCases() {
  std::vector<SignalCase> cases;
  const struct {
    int signal;
    const char* name;
    const char* words;
  } signals[] = {{SIGTERM, "SIGTERM", "terminated"},
                 {SIGHUP, "SIGHUP", "hang-up"},
                 {SIGQUIT, "SIGQUIT", "quit signal"}};
  const struct {
    Place place;
    const char* name;
  } places[] = {{Place::EditingKey, "Editing"},
                {Place::SearchPrompt, "InPrompt"},
                {Place::QuitDialog, "InQuitDialog"}};
  for (const auto& s : signals) {
    for (const auto& p : places) cases.push_back({s.signal, s.name, s.words, p.place, p.name});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Signals, RecoverySignalTest, ::testing::ValuesIn(SignalCases()),
                         [](const auto& info) {
                           return std::string(info.param.signalName) + info.param.placeName;
                         });

TEST_F(RecoveryTest, NeverReplacesAFile) {
  // A recovery file of an earlier run, and a link planted where the next
  // one would go: both stay as they are.
  dir.Write("notes.txt.save", "an earlier recovery");
  dir.Write("victim", "not to be overwritten");
  ASSERT_EQ(::symlink(dir.File("victim").c_str(), (file + ".save.1").c_str()), 0);
  PtySession velm(Options());
  Start(velm);
  Edit(velm);

  const ExitStatus status = EndBy(velm, SIGTERM);
  EXPECT_EQ(status.code, 128 + SIGTERM);
  EXPECT_EQ(dir.Read("notes.txt.save"), "an earlier recovery");
  EXPECT_EQ(dir.Read("victim"), "not to be overwritten");
  EXPECT_EQ(dir.Read("notes.txt.save.2"), std::string(Edited));
  EXPECT_NE(ScreenText(velm).find(file + ".save.2"), std::string::npos) << velm.Dump();
}

TEST_F(RecoveryTest, UnchangedTextWritesNothing) {
  PtySession velm(Options());
  Start(velm);
  velm.Send("\x1b[B\x1b[C");  // moves only
  ASSERT_TRUE(velm.WaitUntil([&] { return velm.Cursor().row == 2 && velm.Cursor().col == 1; }))
      << velm.Dump();

  const ExitStatus status = EndBy(velm, SIGTERM);
  EXPECT_EQ(status.code, 128 + SIGTERM);
  EXPECT_FALSE(dir.Read("notes.txt.save").has_value());
  EXPECT_EQ(ScreenText(velm).find("velm: "), std::string::npos) << "nothing to report\n"
                                                                << velm.Dump();
  EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
}

TEST_F(RecoveryTest, TerminalHangingUpKeepsTheText) {
  PtySession velm(Options());
  Start(velm);
  Edit(velm);
  velm.HangUp();
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << "velm kept running without a terminal";
  EXPECT_EQ(status->code, 128 + SIGHUP);
  EXPECT_EQ(dir.Read("notes.txt.save"), std::string(Edited));
  EXPECT_EQ(dir.Read("notes.txt"), std::string(Original));
}

TEST_F(RecoveryTest, DirectoryGoneFallsBackToHome) {
  // The edited file's directory disappears while velm runs: the text goes
  // to the home directory under the file's name.
  TempDir home;
  const std::string work = dir.File("work");
  ASSERT_EQ(::mkdir(work.c_str(), 0755), 0);
  dir.Write("work/notes.txt", Original);
  SpawnOptions o = Options();
  o.args = {work + "/notes.txt"};
  o.env.push_back({"HOME", home.Path()});
  PtySession velm(o);
  Start(velm);
  Edit(velm);
  std::filesystem::remove_all(work);

  const ExitStatus status = EndBy(velm, SIGTERM);
  EXPECT_EQ(status.code, 128 + SIGTERM);
  EXPECT_EQ(home.Read("notes.txt.save"), std::string(Edited));
  EXPECT_NE(ScreenText(velm).find(home.File("notes.txt.save")), std::string::npos) << velm.Dump();
}

struct CrashCase {
  int signal;
  const char* name;
  const char* words;
};
void PrintTo(const CrashCase& c, std::ostream* os) { *os << c.name; }

class CrashRecoveryTest : public RecoveryTest, public ::testing::WithParamInterface<CrashCase> {};

TEST_P(CrashRecoveryTest, WritesTheTextRestoresTheTerminalAndDiesOfTheSignal) {
  PtySession velm(Options());
  Start(velm);
  Edit(velm);
  const ExitStatus status = EndBy(velm, GetParam().signal);
  EXPECT_FALSE(status.exited);
  EXPECT_EQ(status.signal, GetParam().signal);
  EXPECT_EQ(dir.Read("notes.txt.save"), std::string(Edited));
  EXPECT_EQ(dir.Read("notes.txt"), std::string(Original));
  EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
  const std::string message =
      std::string("velm: ") + GetParam().words + ": unsaved text written to " + file + ".save";
  EXPECT_NE(ScreenText(velm).find(message), std::string::npos) << message << "\n" << velm.Dump();
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashRecoveryTest,
                         ::testing::Values(CrashCase{SIGSEGV, "SIGSEGV", "segmentation fault"},
                                           CrashCase{SIGBUS, "SIGBUS", "bus error"},
                                           CrashCase{SIGFPE, "SIGFPE", "arithmetic fault"},
                                           CrashCase{SIGABRT, "SIGABRT", "aborted"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
