// The command line: each row a command line and what it asks for.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "shell/options.h"

namespace {

// Feeds command lines to ParseCommandLine and compares the result with a table. A row holds the
// arguments after the program name; the test puts a program name in front, parses, and checks the
// action first, since that decides what else is compared. Error rows compare the message, Edit
// rows the file name and options, and the remaining rows just an empty error. Two plain tests
// follow: one parses twice in a row to catch state left over in getopt, the other calls
// ParseMemorySize directly for suffixes and limits.
struct Case {
  const char* name;
  std::vector<std::string> args;  // after the program name
  CommandAction action;
  // Compared for Error and Edit rows only; Usage, Help and Version rows leave it empty.
  std::string fileOrError;  // the file for Edit, the error for Error
  // The rows fill these fields by position and drop trailing ones, so reordering them changes what
  // rows mean. The defaults are also what an Edit must report when the option was not given.
  std::int32_t startLine = 1;
  bool mouse = false;
  bool dos = false;
  // nullopt means no --memory was given; a size of zero is an error, not a way to say this.
  std::optional<std::size_t> memory = std::nullopt;
};

// A start line too large for the type is cut to this value instead of being refused:
// +99999999999999999999 is expected as 2147483647.
constexpr std::int32_t MaxLine = std::numeric_limits<std::int32_t>::max();

// The names become gtest test names, so they must be unique and made of letters, digits or
// underscores. Several rows differ by order or spelling alone: --bogus before --help is an error,
// --m fits both --mouse and --memory and is refused, and -mq is reported by its bad letter as
// '-q'.
const Case Cases[] = {
    {"NoArgument", {}, CommandAction::Usage, ""},
    {"File", {"a.txt"}, CommandAction::Edit, "a.txt"},
    {"Help", {"--help"}, CommandAction::Help, ""},
    {"HelpShort", {"-h"}, CommandAction::Help, ""},
    {"HelpAbbreviated", {"--he"}, CommandAction::Help, ""},
    {"HelpBeforeAFile", {"a.txt", "-h"}, CommandAction::Help, ""},
    {"Version", {"--version"}, CommandAction::Version, ""},
    {"VersionShort", {"-V"}, CommandAction::Version, ""},
    {"ErrorBeforeHelpWins", {"--bogus", "--help"}, CommandAction::Error, "unknown option '--bogus'"},
    {"DashDashEndsOptions", {"--", "--help"}, CommandAction::Edit, "--help"},
    {"DashDashKeepsPlusAsAName", {"--", "+5"}, CommandAction::Edit, "+5"},
    {"OptionAfterTheFile", {"a.txt", "-m"}, CommandAction::Edit, "a.txt", 1, true},
    {"Mouse", {"-m", "a.txt"}, CommandAction::Edit, "a.txt", 1, true},
    {"MouseLong", {"--mouse", "a.txt"}, CommandAction::Edit, "a.txt", 1, true},
    {"Dos", {"--dos", "a.txt"}, CommandAction::Edit, "a.txt", 1, false, true},
    {"StartLine", {"+12", "a.txt"}, CommandAction::Edit, "a.txt", 12},
    {"StartLineAfterOptions", {"-m", "+3", "--", "-x"}, CommandAction::Edit, "-x", 3, true},
    {"StartLineHugeIsTheLast", {"+99999999999999999999", "a"}, CommandAction::Edit, "a", MaxLine},
    {"StartLineZero", {"+0", "a"}, CommandAction::Error, "invalid line number '+0'"},
    {"StartLineNotANumber", {"+x", "a"}, CommandAction::Error, "invalid line number '+x'"},
    {"StartLineAlone", {"+", "a"}, CommandAction::Error, "invalid line number '+'"},
    {"StartLineTwice", {"+1", "+2", "a"}, CommandAction::Error, "more than one +LINE"},
    {"StartLineWithoutFile", {"+4"}, CommandAction::Error, "no file to edit"},
    {"Memory", {"--memory", "64M", "a"}, CommandAction::Edit, "a", 1, false, false, 64u << 20},
    {"MemoryJoined", {"--memory=4096", "a"}, CommandAction::Edit, "a", 1, false, false, 4096},
    {"MemoryKiB", {"--memory=8KiB", "a"}, CommandAction::Edit, "a", 1, false, false, 8192},
    {"MemoryGiga", {"--memory=8G", "a"}, CommandAction::Edit, "a", 1, false, false,
     std::size_t{8} << 30},
    {"MemoryMissing", {"a", "--memory"}, CommandAction::Error, "option '--memory' needs a SIZE"},
    {"MemoryBadSuffix", {"--memory=12X", "a"}, CommandAction::Error, "invalid memory size '12X'"},
    {"MemoryZero", {"--memory=0", "a"}, CommandAction::Error, "invalid memory size '0'"},
    {"MemoryNegative", {"--memory=-1", "a"}, CommandAction::Error, "invalid memory size '-1'"},
    {"MemoryEmpty", {"--memory=", "a"}, CommandAction::Error, "invalid memory size ''"},
    {"MemoryOverflow", {"--memory=99999999999G", "a"}, CommandAction::Error,
     "invalid memory size '99999999999G'"},
    {"UnknownLong", {"--frobnicate", "a"}, CommandAction::Error, "unknown option '--frobnicate'"},
    {"UnknownShort", {"-x", "a"}, CommandAction::Error, "unknown option '-x'"},
    {"UnknownInACluster", {"-mq", "a"}, CommandAction::Error, "unknown option '-q'"},
    {"Ambiguous", {"--m", "a"}, CommandAction::Error, "ambiguous option '--m'"},
    {"ValueForAFlag", {"--mouse=yes", "a"}, CommandAction::Error, "option '--mouse' takes no value"},
    {"TwoFiles", {"a.txt", "b.txt"}, CommandAction::Error,
     "only one file can be edited, not 'a.txt' and 'b.txt'"},
    {"ThreeFiles", {"a", "--", "b", "c"}, CommandAction::Error,
     "only one file can be edited, not 'a' and 'b' and more"},
    {"OptionsWithoutFile", {"-m"}, CommandAction::Error, "no file to edit"},
    {"EmptyName", {""}, CommandAction::Error, "empty file name"},
    {"EmptyNameAfterDashDash", {"--", ""}, CommandAction::Error, "empty file name"},
    {"DashIsAName", {"-"}, CommandAction::Edit, "-"},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class CommandLineTest : public testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, Parses) {
  const Case& c = GetParam();
  std::vector<std::string> args{"velm"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const CommandLine got = ParseCommandLine(args);
  // Stops here on a mismatch, because the checks below are chosen by the expected action; the
  // parser's message shows why a good line was refused.
  ASSERT_EQ(got.action, c.action) << got.error;
  if (c.action == CommandAction::Error) {
    EXPECT_EQ(got.error, c.fileOrError);
    return;
  }
  EXPECT_EQ(got.error, "");
  if (c.action != CommandAction::Edit) return;
  EXPECT_EQ(got.options.fileName, c.fileOrError);
  EXPECT_EQ(got.options.startLine, c.startLine);
  EXPECT_EQ(got.options.mouse, c.mouse);
  EXPECT_EQ(got.options.dos, c.dos);
  // Compares optionals, so a row without a size fails if the parser fills in a budget of its own.
  EXPECT_EQ(got.options.memoryBudget, c.memory);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineTest, testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The first line fails on the q inside a cluster, with the scan in the middle of an argument. The
// tests from the table run as Table/CommandLineTest, so this one forms a separate suite despite
// the shared name.
TEST(CommandLineTest, ParsesAgainFromAFreshStart) {
  // getopt keeps its place between calls; each parse must start over.
  EXPECT_EQ(ParseCommandLine({"velm", "-mq", "a"}).action, CommandAction::Error);
  const CommandLine again = ParseCommandLine({"velm", "-m", "b"});
  EXPECT_EQ(again.action, CommandAction::Edit);
  EXPECT_EQ(again.options.fileName, "b");
}

// Units are powers of 1024: 3k is 3072 and 5MiB is 5242880.
TEST(MemorySizeTest, Suffixes) {
  EXPECT_EQ(ParseMemorySize("1"), 1u);
  EXPECT_EQ(ParseMemorySize("3k"), 3u << 10);
  EXPECT_EQ(ParseMemorySize("3K"), 3u << 10);
  EXPECT_EQ(ParseMemorySize("5MiB"), 5u << 20);
  EXPECT_EQ(ParseMemorySize("2g"), std::size_t{2} << 30);
  // Signs, spaces, fractions, hex, half suffixes and the decimal-style KB are all refused, and so
  // is zero even with a unit.
  for (const char* bad : {"", "K", "+5", " 5", "5 ", "5KB", "5Ki", "5iB", "1.5M", "0x10", "0K"}) {
    EXPECT_EQ(ParseMemorySize(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(ParseMemorySize("18446744073709551615"), std::numeric_limits<std::size_t>::max());
  // One above the largest 64-bit size gives no value; unlike a start line, a size is not cut to
  // the maximum.
  EXPECT_EQ(ParseMemorySize("18446744073709551616"), std::nullopt);
  // The digits fit by themselves, but 17179869184 is 2^34 and G multiplies by 2^30. The product
  // 2^64 would wrap to 0, so the overflow check must cover the scaling too.
  EXPECT_EQ(ParseMemorySize("17179869184G"), std::nullopt);
}

}  // namespace
