// The line rules and tab stops of SPAVLEN over memory: a table of
// inputs and their exact outputs, each fed whole and in blocks of many sizes
// (so that lines, CR LF pairs and tab runs are split across blocks), and a
// comparison with a literal model of the filter's algorithm on random text.
#include "filter/expand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "filter/reference.h"

namespace {

using spavlen::ExpandAll;
using spavlen_test::RandomText;
using spavlen_test::ReferenceExpand;

std::string X(std::size_t n) { return std::string(n, 'x'); }
std::string B(std::size_t n) { return std::string(n, ' '); }

struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

std::string AllHighBytes() {
  std::string s;
  for (int c = 128; c <= 255; ++c) s += static_cast<char>(c);
  return s;
}

std::string OtherControls() {  // every byte below 32 without a rule, and 127
  std::string s;
  for (int c = 0; c < 32; ++c)
    if (c != 9 && c != 10 && c != 13 && c != 26) s += static_cast<char>(c);
  s += '\x7f';
  return s;
}

std::vector<Case> Cases() {
  std::vector<Case> t = {
      // Tab in every column from 1 to 9: 8 - ((p - 1) mod 8) blanks, the next
      // character lands on column 9 (17 for column 9).
      {"TabInColumn1", "\tZ\r\n", B(8) + "Z\r\n"},
      {"TabInColumn2", "a\tZ\r\n", "a" + B(7) + "Z\r\n"},
      {"TabInColumn3", "ab\tZ\r\n", "ab" + B(6) + "Z\r\n"},
      {"TabInColumn4", "abc\tZ\r\n", "abc" + B(5) + "Z\r\n"},
      {"TabInColumn5", "abcd\tZ\r\n", "abcd" + B(4) + "Z\r\n"},
      {"TabInColumn6", "abcde\tZ\r\n", "abcde" + B(3) + "Z\r\n"},
      {"TabInColumn7", "abcdef\tZ\r\n", "abcdef" + B(2) + "Z\r\n"},
      {"TabInColumn8", "abcdefg\tZ\r\n", "abcdefg" + B(1) + "Z\r\n"},
      {"TabInColumn9", "abcdefgh\tZ\r\n", "abcdefgh" + B(8) + "Z\r\n"},
      {"TabInColumn17", X(16) + "\tZ\r\n", X(16) + B(8) + "Z\r\n"},
      // Tabs near the end of the line: cut at 255.
      {"TabInColumn241", X(240) + "\tYZ\r\n", X(240) + B(8) + "YZ\r\n"},
      {"TabInColumn248", X(247) + "\tYZ\r\n", X(247) + B(1) + "YZ\r\n"},
      {"TabInColumn249", X(248) + "\tYZ\r\n", X(248) + B(7) + "\r\n"},
      {"TabInColumn250", X(249) + "\tYZ\r\n", X(249) + B(6) + "\r\n"},
      // The worked example: 250 characters and a tab give 255 characters.
      {"TabAfter250Characters", X(250) + "\tYZ\r\n", X(250) + B(5) + "\r\n"},
      {"TabInColumn254", X(253) + "\tY\r\n", X(253) + B(2) + "\r\n"},
      {"TabInColumn255", X(254) + "\tY\r\n", X(254) + B(1) + "\r\n"},
      {"TabInColumn256IsLost", X(255) + "\tY\r\n", X(255) + "\r\n"},
      {"TabFarBeyond255IsLost", X(300) + "\tY\r\n", X(255) + "\r\n"},
      {"TabEndingExactlyAt255", X(247) + "\t" + X(7) + "\r\n", X(247) + B(1) + X(7) + "\r\n"},
      {"TwoTabsCrossing255", X(247) + "\t\tY\r\n", X(247) + B(1) + B(7) + "\r\n"},
      // Several tabs in a row.
      {"TwoTabsAtStart", "\t\tX\r\n", B(16) + "X\r\n"},
      {"ThreeTabsAfterTwoLetters", "ab\t\t\tc\r\n", "ab" + B(6) + B(16) + "c\r\n"},
      {"TabsBetweenWords", "a\tbb\tccc\td\r\n", "a" + B(7) + "bb" + B(6) + "ccc" + B(5) + "d\r\n"},
      {"FortyTabsFillTheLine", std::string(40, '\t') + "X\r\n", B(255) + "\r\n"},
      {"ThirtyOneTabsAndText", std::string(31, '\t') + "abcdefgh\r\n", B(248) + "abcdefg\r\n"},
      // Trailing tabs become trailing blanks, which are written.
      {"TrailingTab", "abc\t\r\n", "abc" + B(5) + "\r\n"},
      {"TrailingTabs", "a\t\t\r\n", "a" + B(15) + "\r\n"},
      {"TrailingTabsWithoutLineEnd", "a\t\t", "a" + B(15) + "\r\n"},
      {"OnlyATab", "\t", B(8) + "\r\n"},
      // The cut at 255 characters.
      {"Line255Kept", X(255) + "\r\nnext\r\n", X(255) + "\r\nnext\r\n"},
      {"Line256Cut", X(256) + "\r\nnext\r\n", X(255) + "\r\nnext\r\n"},
      {"Line300Cut", X(300) + "\r\nnext\r\n", X(255) + "\r\nnext\r\n"},
      {"Line300CutWithoutLineEnd", X(300), X(255) + "\r\n"},
      {"LongRestWithTabsAndLfDropped", X(260) + "\t\n\tabc\rnext\r\n", X(255) + "\r\nnext\r\n"},
      {"Line1000Cut", X(1000) + "\r\n", X(255) + "\r\n"},
      {"CutLineThenLfSkipped", X(256) + "\r\n\nz\r\n", X(255) + "\r\n\nz\r\n"},
      // Empty input, empty lines, missing final line end.
      {"EmptyInput", "", ""},
      {"EmptyLine", "\r\n", "\r\n"},
      {"TwoEmptyLines", "\r\n\r\n", "\r\n\r\n"},
      {"OneLetterNoLineEnd", "a", "a\r\n"},
      {"SecondLineWithoutLineEnd", "one\r\ntwo", "one\r\ntwo\r\n"},
      // Ctrl-Z ends the input.
      {"CtrlZAfterTwoCharacters",
       "ab\x1a"
       "cd\r\nef\r\n",
       "ab\r\n"},
      {"CtrlZAtStart",
       "\x1a"
       "abc\r\n",
       ""},
      {"OnlyCtrlZ", "\x1a", ""},
      {"CtrlZAtStartOfSecondLine",
       "ab\r\n\x1a"
       "cd\r\n",
       "ab\r\n"},
      {"CtrlZBetweenCrAndLf", "ab\r\x1a\ncd\r\n", "ab\r\n"},
      {"CtrlZAfterTab", "a\t\x1a", "a" + B(7) + "\r\n"},
      {"CtrlZInTheCutRest",
       X(280) + "\x1a"
                "more\r\nlines\r\n",
       X(255) + "\r\n"},
      {"CtrlZRightAt256",
       X(255) + "\x1a"
                "z\r\n",
       X(255) + "\r\n"},
      // A LF that does not follow a CR is a character of its line.
      {"LfInsideLine", "ab\ncd\r\n", "ab\ncd\r\n"},
      {"LfCountsAsAColumn", "\n\tx\r\n", "\n" + B(7) + "x\r\n"},
      {"LoneLf", "\n", "\n\r\n"},
      {"CrLfLf", "a\r\n\nb\r\n", "a\r\n\nb\r\n"},
      {"LfCrLf", "a\n\r\nb", "a\n\r\nb\r\n"},
      // A lone CR ends a line.
      {"LoneCr", "ab\rcd\r", "ab\r\ncd\r\n"},
      {"TwoLoneCrs", "\r\r", "\r\n\r\n"},
      {"CrThenCrLf", "a\r\r\nb", "a\r\n\r\nb\r\n"},
      {"CrAtEnd", "abc\r", "abc\r\n"},
      // Every other byte is copied and takes one column.
      {"Bytes128To255", AllHighBytes() + "\r\n", AllHighBytes() + "\r\n"},
      {"HighByteThenTab", "\x80\xff\tz\r\n", "\x80\xff" + B(6) + "z\r\n"},
      {"OtherControlBytes", OtherControls() + "\r\n", OtherControls() + "\r\n"},
      {"NulBytes", std::string("a\0\0\tb\r\n", 7), std::string("a\0\0", 3) + B(5) + "b\r\n"},
      {"HighBytesCutAt255", AllHighBytes() + AllHighBytes() + AllHighBytes() + "\r\n",
       (AllHighBytes() + AllHighBytes()).substr(0, 255) + "\r\n"},
  };
  return t;
}

// Block sizes the table is fed in: whole, byte by byte, around the chunk
// width of the scanner, and around the line limit.
const std::size_t kBlockSizes[] = {0,  1,  2,  3,  4,  5,  7,   8,   9,   15,  16,  17,
                                   31, 32, 33, 63, 64, 65, 100, 254, 255, 256, 257, 4096};

TEST(SpavlenExpand, TableWhole) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(ExpandAll(c.input), c.expected) << c.name;
  }
}

TEST(SpavlenExpand, TableInBlocks) {
  for (const Case& c : Cases()) {
    for (std::size_t bs : kBlockSizes) {
      EXPECT_EQ(ExpandAll(c.input, bs), c.expected) << c.name << " in blocks of " << bs;
    }
  }
}

// The table agrees with the literal model, which keeps the model honest for
// the random comparison below.
TEST(SpavlenExpand, TableMatchesReference) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(ReferenceExpand(c.input), c.expected) << c.name;
  }
}

TEST(SpavlenExpand, TabStopsForEveryColumnUpTo255) {
  for (std::size_t before = 0; before < 300; ++before) {
    std::string in = X(before) + "\tQ\r\n";
    std::size_t blanks = 8 - before % 8;
    std::string line = X(before) + B(blanks) + "Q";
    if (line.size() > 255) line.resize(255);
    EXPECT_EQ(ExpandAll(in), line + "\r\n") << before << " characters before the tab";
  }
}

TEST(SpavlenExpand, StopsAtCtrlZAndConsumesNothingAfter) {
  std::vector<std::uint8_t> in(64 + spavlen::kInputSlack);
  std::vector<std::uint8_t> out(spavlen::MaxExpandOutput(64));
  const char text[] =
      "ab\x1a"
      "cd\r\n";
  std::memcpy(in.data(), text, 7);
  spavlen::ExpandState state;
  std::size_t m = spavlen::ExpandBlock(state, in.data(), 7, out.data());
  EXPECT_TRUE(state.ended);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.data()), m), "ab\r\n");
  std::memcpy(in.data(), "more\r\n", 6);
  EXPECT_EQ(spavlen::ExpandBlock(state, in.data(), 6, out.data()), 0u);
  EXPECT_EQ(spavlen::FinishExpand(state, out.data()), 0u);
}

TEST(SpavlenExpand, OutputStaysWithinTheStatedBound) {
  // The worst case for the output size: short runs of tabs.
  std::string in;
  for (int i = 0; i < 200; ++i) in += std::string(31, '\t') + "\r";
  for (std::size_t bs : {std::size_t{1}, std::size_t{32}, in.size()}) {
    std::vector<std::uint8_t> buf(bs + spavlen::kInputSlack);
    std::vector<std::uint8_t> out(spavlen::MaxExpandOutput(bs), 0xAA);
    std::string got;
    spavlen::ExpandState state;
    for (std::size_t pos = 0; pos < in.size(); pos += bs) {
      std::size_t n = std::min(bs, in.size() - pos);
      std::memcpy(buf.data(), in.data() + pos, n);
      std::size_t m = spavlen::ExpandBlock(state, buf.data(), n, out.data());
      ASSERT_LE(m + spavlen::kOutputSlack, out.size());
      got.append(reinterpret_cast<char*>(out.data()), m);
    }
    EXPECT_EQ(got, ReferenceExpand(in));
  }
}

TEST(SpavlenExpand, RandomTextMatchesReference) {
  std::mt19937 rng(4711);
  std::uniform_int_distribution<int> len(0, 3000);
  std::uniform_int_distribution<int> block(1, 600);
  for (int round = 0; round < 3000; ++round) {
    bool ctrlZ = round % 4 == 0;
    std::string in = RandomText(rng, static_cast<std::size_t>(len(rng)), ctrlZ);
    std::string want = ReferenceExpand(in);
    ASSERT_EQ(ExpandAll(in), want) << "round " << round;
    std::size_t bs = static_cast<std::size_t>(block(rng));
    ASSERT_EQ(ExpandAll(in, bs), want) << "round " << round << " in blocks of " << bs;
  }
}

}  // namespace
