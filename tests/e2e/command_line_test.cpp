// The command line of the real program: each row a command line with its
// standard output, standard error, exit status and the files it leaves in
// its (empty) working directory; then the ones that edit, in a terminal.
#include <gtest/gtest.h>
#include <dirent.h>

#include <set>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {

// Follows the message of each usage error. The table test adds it when a row's status is 2, so the
// rows leave it out.
constexpr std::string_view Hint = "Try 'velm --help' for more information.\n";

// Collects the names in a set, so the order in which readdir returns them does not matter. A
// directory that cannot be opened gives the same empty set as an empty one.
std::set<std::string> Entries(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(d);
  }
  return names;
}

struct Row {
  const char* name;
  std::vector<std::string> args;
  int status;
  // Empty means that nothing at all may be printed, not that any output will do.
  std::string outStart;  // standard output begins with this
  // For status 2 this is the message line alone, without the hint.
  std::string err;       // standard error, exactly
};

const Row Rows[] = {
    {"Help", {"--help"}, 0, "Usage: velm [OPTIONS] [+LINE] FILE\n", ""},
    {"HelpShort", {"-h"}, 0, "Usage: velm [OPTIONS] [+LINE] FILE\n", ""},
    {"Version", {"--version"}, 0, "velm 1.0\n", ""},
    {"VersionShort", {"-V"}, 0, "velm 1.0\n", ""},
    {"UnknownOption", {"--bogus", "a.txt"}, 2, "", "velm: unknown option '--bogus'\n"},
    {"UnknownShortOption", {"-q", "a.txt"}, 2, "", "velm: unknown option '-q'\n"},
    {"TwoFiles", {"a.txt", "b.txt"}, 2, "",
     "velm: only one file can be edited, not 'a.txt' and 'b.txt'\n"},
    {"EmptyName", {""}, 2, "", "velm: empty file name\n"},
    {"NoFile", {"-m"}, 2, "", "velm: no file to edit\n"},
    {"BadMemorySize", {"--memory", "64X", "a.txt"}, 2, "", "velm: invalid memory size '64X'\n"},
    {"MissingMemorySize", {"a.txt", "--memory"}, 2, "", "velm: option '--memory' needs a SIZE\n"},
    {"BadStartLine", {"+x", "a.txt"}, 2, "", "velm: invalid line number '+x'\n"},
    // Parsed well, but there is no terminal to edit on.
    {"EditWithoutTerminal", {"-m", "--dos", "--memory=8M", "+3", "a.txt"}, 1, "",
     "velm: cannot open terminal: No such device or address\n"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Row. A
// failure then shows the row's name.
void PrintTo(const Row& c, std::ostream* out) { *out << c.name; }

class CommandLineTable : public testing::TestWithParam<Row> {};

TEST_P(CommandLineTable, OutputStatusAndFiles) {
  const Row& row = GetParam();
  TempDir dir;
  const DetachedResult r = RunDetached(row.args, dir.Path());
  EXPECT_TRUE(r.status.exited);
  EXPECT_EQ(r.status.code, row.status);
  // Needs its own branch because starts_with("") is true of any output.
  if (row.outStart.empty()) {
    EXPECT_EQ(r.out, "");
  } else {
    EXPECT_TRUE(r.out.starts_with(row.outStart)) << r.out;
  }
  // A usage error is one line and the hint.
  EXPECT_EQ(r.err, row.err + (row.status == 2 ? std::string(Hint) : ""));
  // The directory starts empty and a.txt is never created, so rows that name it must not bring it
  // into being either.
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{}) << "no file may be touched";
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, CommandLineTable, testing::ValuesIn(Rows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineHelp, NamesEveryOption) {
  const DetachedResult r = RunDetached({"--help"});
  // The two blanks after the last "--" keep it from matching the start of a longer option such as
  // "--help".
  for (const char* option : {"+LINE", "-m, --mouse", "--dos", "--memory SIZE", "-h, --help",
                             "-V, --version", "--  "}) {
    EXPECT_NE(r.out.find(option), std::string::npos) << option << "\n" << r.out;
  }
}

// Runs velm inside dir, so that tests can pass bare file names. Callers declare dir before the
// session: locals are destroyed in reverse order, so the directory outlives the session.
SpawnOptions InTerminal(const TempDir& dir, std::vector<std::string> args) {
  SpawnOptions o = InXterm(std::move(args));
  o.workDir = dir.Path();
  return o;
}

TEST(CommandLineEdit, DashDashEditsAFileNamedLikeAnOption) {
  TempDir dir;
  PtySession velm(InTerminal(dir, {"--", "--help"}));
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  // The hex escape stops at 1b because 'O' is not a hex digit.
  velm.Send("x\x1bOQ");  // x, F2
  // A new file is a Unix text: its last line ends with an LF.
  ASSERT_TRUE(velm.WaitUntil([&] { return dir.Read("--help") == "x\n"; })) << velm.Dump();
  // Sent only once the saved file has been read back: with an unsaved change, Esc would bring up
  // the quit prompt instead of ending velm.
  velm.Send("\x1b");
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_EQ(status->code, 0);
  // Exactly one entry: saving leaves no second file behind.
  EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"--help"});
}

// Unlike NumberedLines, every line ends with CR LF.
std::string EndedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

struct StartCase {
  const char* name;
  const char* plus;
  // Given without the blank that the test appends.
  const char* expectedLine;
};

void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }

class StartLineTest : public testing::TestWithParam<StartCase> {};

TEST_P(StartLineTest, CursorStartsOnTheLine) {
  TempDir dir;
  dir.Write("notes.txt", EndedLines(60));
  PtySession velm(InTerminal(dir, {GetParam().plus, "notes.txt"}));
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  const std::string expected = GetParam().expectedLine;
  ASSERT_TRUE(velm.WaitUntil([&] {
    return velm.RowText(velm.Cursor().row + 1).starts_with(expected + " ");
  })) << velm.Dump();
  EXPECT_EQ(velm.Cursor().col, 0);
  velm.Send("\x1b");
  ASSERT_TRUE(velm.WaitForExit());
  EXPECT_EQ(dir.Read("notes.txt"), EndedLines(60)) << "starting elsewhere changes nothing";
}

// The file ends in CR LF, so its last line is the empty line 61.
INSTANTIATE_TEST_SUITE_P(Lines, StartLineTest,
                         testing::Values(StartCase{"First", "+1", "line 1"},
                                         StartCase{"Fifth", "+5", "line 5"},
                                         StartCase{"FarDown", "+40", "line 40"},
                                         StartCase{"LastFullLine", "+60", "line 60"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StartLineBeyondTheEnd, IsTheLastLine) {
  TempDir dir;
  dir.Write("notes.txt", EndedLines(60) + "end");
  PtySession velm(InTerminal(dir, {"+1000", "notes.txt"}));
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  ASSERT_TRUE(velm.WaitUntil([&] { return velm.RowText(velm.Cursor().row + 1).starts_with("end "); }))
      << velm.Dump();
  velm.Send("\x1b");
  ASSERT_TRUE(velm.WaitForExit());
}

}  // namespace
}  // namespace e2e
