// The whole filter over memory: the first line end picks the rules (a lone LF
// Unix text, a CR or no line end at all PC text), Unix text keeps its LF line
// ends, long lines and Ctrl-Z, and a first line of any length is held until
// its end decides. Each case is fed whole and in blocks of many sizes, so that
// the first line spans blocks and a CR and its LF fall into different blocks;
// random texts of both kinds are compared with the word-for-word models.
#include "filter/filter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "filter/reference.h"

namespace {

using spavlen::FilterAll;
using spavlen_test::RandomText;
using spavlen_test::RandomUnixText;
using spavlen_test::ReferenceExpand;
using spavlen_test::ReferenceFilter;

std::string X(std::size_t n) { return std::string(n, 'x'); }
std::string B(std::size_t n) { return std::string(n, ' '); }

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& Cases() {
  static const std::vector<Case> t = {
      // Unix text: the first line end is a lone LF.
      {"UnixTabStops", "a\tb\n\tc\n1234567\td\n12345678\te\n",
       "a" + B(7) + "b\n" + B(8) + "c\n1234567" + B(1) + "d\n12345678" + B(8) + "e\n"},
      {"UnixSourceFile", "#include <x.h>\n\nint f(void)\n{\n\treturn 0;\t/* zero */\n}\n",
       "#include <x.h>\n\nint f(void)\n{\n" + B(8) + "return 0;" + B(7) + "/* zero */\n}\n"},
      {"UnixOnlyLf", "\n", "\n"},
      {"UnixEmptyLines", "\n\n\t\n", "\n\n" + B(8) + "\n"},
      {"UnixLastLineWithoutLf", "a\n\tb", "a\n" + B(8) + "b"},
      {"UnixTrailingTabWithoutLf", "a\nb\t", "a\nb" + B(7)},
      {"UnixLongLineNotCut", X(300) + "\tY\n" + X(1000) + "\n",
       X(300) + B(4) + "Y\n" + X(1000) + "\n"},
      {"UnixTabsFarBeyond255", std::string(100, '\t') + "Z\n", B(800) + "Z\n"},
      {"UnixLongFirstLine", X(1000) + "\t\nz", X(1000) + B(8) + "\nz"},
      {"UnixCtrlZIsACharacter",
       "a\n\x1a\tb\x1a\n\x1a",
       "a\n\x1a" + B(7) + "b\x1a\n\x1a"},
      {"UnixCtrlZInTheFirstLine", "ab\x1a\tc\nd\n", "ab\x1a" + B(5) + "c\nd\n"},
      {"UnixCtrlZFirst", "\x1a\n", "\x1a\n"},
      {"UnixLaterCrLfKeepsItsCr", "a\n\tb\r\nc\r\n", "a\n" + B(8) + "b\r\nc\r\n"},
      {"UnixLoneCrIsACharacter", "x\n\r\tz\rw\n", "x\n\r" + B(7) + "z\rw\n"},
      {"UnixHighBytes", "\n\x80\xff\tz\n", "\n\x80\xff" + B(6) + "z\n"},
      // PC text: the first line end is a CR; the rules of PC text hold.
      {"PcCrLfFirst", "a\tb\r\nc\nd\r\n", "a" + B(7) + "b\r\nc\nd\r\n"},
      {"PcLoneCrFirst", "ab\rcd\n\tx", "ab\r\ncd\n" + B(5) + "x\r\n"},
      {"PcLfLaterIsACharacter", "\r\n\n\tx\r\n", "\r\n\n" + B(7) + "x\r\n"},
      {"PcCtrlZBeforeTheFirstCr", "ab\x1a" "cd\r\nef\n", "ab\r\n"},
      {"PcCtrlZAfterTheFirstCr", "ab\r\ncd\x1a\nef\n", "ab\r\ncd\r\n"},
      {"PcLongFirstLineCut", X(300) + "\t\rb\n", X(255) + "\r\nb\n\r\n"},
      {"PcLongFirstLineCtrlZ", X(300) + "\x1a" + X(300) + "\r\nb\r\n", X(255) + "\r\n"},
      {"PcCrLfSplitLater", "abc\r\n\tx", "abc\r\n" + B(8) + "x\r\n"},
      // No line end at all: the rules of PC text.
      {"NoLineEnd", "a\tb", "a" + B(7) + "b\r\n"},
      {"NoLineEndLong", X(1000), X(255) + "\r\n"},
      {"NoLineEndCtrlZ", "ab\x1a" "cd", "ab\r\n"},
      {"OnlyCtrlZ", "\x1a", ""},
      {"EmptyInput", "", ""},
  };
  return t;
}

const std::size_t kBlockSizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33,
                                   63, 64, 65, 100, 254, 255, 256, 257, 999, 1000, 1001, 4096};

class SpavlenFilterCase : public testing::TestWithParam<Case> {};

TEST_P(SpavlenFilterCase, WholeAndInBlocks) {
  const Case& c = GetParam();
  for (std::size_t bs : kBlockSizes) {
    EXPECT_EQ(FilterAll(c.input, bs), c.expected) << "in blocks of " << bs;
  }
}

// The table agrees with the models, which keeps them honest for the random
// comparisons below.
TEST_P(SpavlenFilterCase, MatchesReference) {
  EXPECT_EQ(ReferenceFilter(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SpavlenFilterCase, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(SpavlenFilter, RandomUnixTextMatchesReference) {
  std::mt19937 rng(1414);
  std::uniform_int_distribution<int> len(0, 3000);
  std::uniform_int_distribution<int> block(1, 600);
  for (int round = 0; round < 2000; ++round) {
    // Every fourth text has a first line far beyond any block size used.
    std::size_t firstLineMax = round % 4 == 0 ? 5000 : 300;
    std::string in = RandomUnixText(rng, static_cast<std::size_t>(len(rng)), firstLineMax);
    std::string want = ReferenceFilter(in);
    ASSERT_EQ(FilterAll(in), want) << "round " << round;
    std::size_t bs = static_cast<std::size_t>(block(rng));
    ASSERT_EQ(FilterAll(in, bs), want) << "round " << round << " in blocks of " << bs;
  }
}

// Random texts of either kind (RandomText has CR, LF and CR LF line ends and
// Ctrl-Z in any order), behind a first line of random length.
TEST(SpavlenFilter, RandomMixedTextMatchesReference) {
  std::mt19937 rng(2718);
  std::uniform_int_distribution<int> len(0, 3000);
  std::uniform_int_distribution<int> firstLine(0, 2000);
  std::uniform_int_distribution<int> block(1, 600);
  int unixTexts = 0;
  for (int round = 0; round < 2000; ++round) {
    std::string in = round % 2 ? std::string() : X(static_cast<std::size_t>(firstLine(rng)));
    in += RandomText(rng, static_cast<std::size_t>(len(rng)), round % 3 == 0);
    std::string want = ReferenceFilter(in);
    if (want != ReferenceExpand(in)) ++unixTexts;
    ASSERT_EQ(FilterAll(in), want) << "round " << round;
    std::size_t bs = static_cast<std::size_t>(block(rng));
    ASSERT_EQ(FilterAll(in, bs), want) << "round " << round << " in blocks of " << bs;
  }
  EXPECT_GT(unixTexts, 100) << "too few texts of the Unix kind to compare on";
}

}  // namespace
