// HeapString storage and FindFrom.
#include "console/heapstring.h"

#include <gtest/gtest.h>

#include "casename.h"
#include "console/textheap.h"

namespace {

// Positions count from 1, and an expected value of 0 means no match. "lo" in "hello world" is at
// 4, so a search from 1 gives 4 and a search from 5 gives 0.
struct FindCase {
  const char* pattern;
  const char* text;
  int start;
  bool ignoreCase;
  int expected;
};

// PrintToString puts the strings in quotes and escapes unprintable bytes, so a pattern such as
// "\x84" stays readable in a failure report.
void PrintTo(const FindCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.pattern) << " in " << ::testing::PrintToString(c.text)
       << " from " << c.start << (c.ignoreCase ? ", ignoring case" : "");
}

class FindFromTable : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindFromTable, GivesTheFirstMatchAtOrAfterStart) {
  const FindCase& c = GetParam();
  EXPECT_EQ(FindFrom(c.pattern, c.text, c.start, c.ignoreCase), c.expected)
      << "pattern '" << c.pattern << "' in '" << c.text << "' from " << c.start;
}

// An empty pattern matches at the start position itself, up to one past the end of the text: in
// "abc" a start of 4 gives 4, but 5 gives 0. "aab" in "aaab" needs the search to go back after a
// partial match: the attempt at 1 fails on its third character, and the match starts at 2, inside
// the part already compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindFromTable,
    ::testing::Values(
        FindCase{"lo", "hello world", 1, false, 4}, FindCase{"lo", "hello world", 5, false, 0},
        FindCase{"o w", "hello world", 1, false, 5}, FindCase{"o", "hello world", 6, false, 8},
        FindCase{"HeLLo", "say hello", 1, true, 5}, FindCase{"HeLLo", "say hello", 1, false, 0},
        FindCase{"hello", "say HELLO", 1, true, 5},
        FindCase{"\x84", "\x8E", 1, true, 0},  // umlaut does not fold
        FindCase{"\x8E", "x\x8E", 1, true, 2}, FindCase{"[", "{", 1, true, 0},  // only a-z fold
        FindCase{"@", "`", 1, true, 0}, FindCase{"", "abc", 1, false, 1},
        FindCase{"", "abc", 4, false, 4}, FindCase{"", "abc", 5, false, 0},
        FindCase{"", "", 1, true, 1}, FindCase{"abcd", "abc", 1, false, 0},
        FindCase{"abcd", "abc", 1, true, 0}, FindCase{"abc", "abc", 1, true, 1},
        FindCase{"abc", "abc", 2, true, 0}, FindCase{"aab", "aaab", 1, true, 2},
        FindCase{"aab", "aaab", 1, false, 2}, FindCase{"1.", "a1b1.", 1, true, 4},
        FindCase{"x", "axbxcx", 3, true, 4}, FindCase{"X", "axbxcx", 7, true, 0},
        FindCase{"ab", "AaAB", 1, true, 3}, FindCase{"Ab", "xaXAb", 3, true, 4},
        FindCase{"b", "ab", 0, true, 2},  // a start below 1 counts as 1
        FindCase{"zz", "azZ", 1, true, 2}, FindCase{"zz", "azZ", 3, true, 0}),
    ByPrintedCase{});

class HeapStringTest : public ::testing::Test {
 protected:
  // The text heap lives outside the fixture, so each test starts it afresh at a known size and can
  // check its use as a difference from 1000.
  void SetUp() override { ResetTextHeap(1000); }
  void TearDown() override { ResetTextHeap(); }
};

TEST_F(HeapStringTest, HoldsTheTextInLengthPlusOneBytes) {
  HeapString p = nullptr;
  ASSERT_TRUE(NewHeapString("hello", p));
  EXPECT_EQ(HeapLength(p), 5);
  EXPECT_EQ(HeapView(p), "hello");
  EXPECT_EQ(HeapText(p).View(), "hello");
  // "hello" takes 5 + 1 bytes, which leaves 994.
  EXPECT_EQ(HeapFreeBytes(), 1000u - 6);
  FreeHeapString(p);
  EXPECT_EQ(HeapFreeBytes(), 1000u);
}

TEST_F(HeapStringTest, EmptyStringUsesOneByte) {
  HeapString p = nullptr;
  ASSERT_TRUE(NewHeapString("", p));
  EXPECT_EQ(HeapLength(p), 0);
  EXPECT_EQ(HeapFreeBytes(), 999u);
  FreeHeapString(p);
  EXPECT_EQ(HeapFreeBytes(), 1000u);
}

TEST_F(HeapStringTest, LongerTextIsCutAt255) {
  ResetTextHeap(10000);
  HeapString p = nullptr;
  const std::string text(300, 'x');
  ASSERT_TRUE(NewHeapString(text, p));
  EXPECT_EQ(HeapLength(p), 255);
  // The 300 characters are cut to 255, and with the one extra byte the block takes 256, leaving
  // 9744. The cut still counts as success.
  EXPECT_EQ(HeapFreeBytes(), 10000u - 256);
  FreeHeapString(p);
}

TEST_F(HeapStringTest, RefusedAllocationLeavesThePointerAlone) {
  HeapString keep = nullptr;
  ASSERT_TRUE(NewHeapString(std::string(200, 'a'), keep));
  HeapString p = keep;
  // Each round overwrites p without freeing the block it held, so all of them stay allocated until
  // TearDown resets the heap. That is what fills it up.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(NewHeapString(std::string(200, 'b'), p));
  // 4 * 201 bytes are out; 196 are left, too few for another 201.
  HeapString before = p;
  // A text that does not fit is refused as a whole, not shortened to the 196 bytes left.
  EXPECT_FALSE(NewHeapString(std::string(200, 'c'), p));
  EXPECT_EQ(p, before);
  EXPECT_EQ(HeapView(keep), std::string(200, 'a'));
}

}  // namespace
