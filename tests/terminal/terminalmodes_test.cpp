// The bytes that switch the terminal's modes on and off, and the title made
// safe to send.
#include <gtest/gtest.h>

#include "console/terminal/terminalmodes.h"

namespace vt {
namespace {

TEST(SafeTitleTest, KeepsUtf8AndReplacesControls) {
  EXPECT_EQ(SafeTitle("velm Grüße.txt"), "velm Grüße.txt");
  EXPECT_EQ(SafeTitle("a\x1b]0;x\x07" "b"), "a?]0;x?b");
  EXPECT_EQ(SafeTitle("\x7f\t\n"), "???");
  // The two bytes are one character, so one question mark replaces both. In the overlong case
  // below each byte is invalid by itself and gets its own.
  EXPECT_EQ(SafeTitle("c1 \xc2\x9b here"), "c1 ? here");  // U+009B, the 8-bit CSI
  EXPECT_EQ(SafeTitle("bad \xff \xc3"), "bad ? ?");
  EXPECT_EQ(SafeTitle("overlong \xc0\xaf"), "overlong ??");
  EXPECT_EQ(SafeTitle("\xf0\x9f\x98\x80"), "\xf0\x9f\x98\x80");
}

TEST(ModesForTest, EachModeIsSwitchedOffInReverseOrder) {
  const ModeSupport all{.mouse = true, .pasteOn = "P+", .pasteOff = "P-", .title = true};
  const TerminalModes m = ModesFor({.mouse = true, .title = "velm x"}, all);
  // The old title is pushed before the new one is set, so that the pop at the very end of the off
  // string can bring it back.
  EXPECT_EQ(m.on, std::string(PushTitle) + "\x1b]2;velm x\a" + std::string(MouseOn) + "P+");
  EXPECT_EQ(m.off, "P-" + std::string(MouseOff) + std::string(PopTitle));
}

TEST(ModesForTest, OnlyWhatIsAskedForAndSupported) {
  const ModeSupport all{.mouse = true, .pasteOn = "P+", .pasteOff = "P-", .title = true};
  // An empty title leaves out the push and the pop as well, not just the title text.
  const TerminalModes noMouse = ModesFor({.mouse = false, .title = ""}, all);
  EXPECT_EQ(noMouse.on, "P+");
  EXPECT_EQ(noMouse.off, "P-");
  // Support decides over the request: a default ModeSupport gives two empty strings although mouse
  // and title are asked for.
  const TerminalModes none = ModesFor({.mouse = true, .title = "velm x"}, ModeSupport{});
  EXPECT_EQ(none.on, "");
  EXPECT_EQ(none.off, "");
}

}  // namespace
}  // namespace vt
