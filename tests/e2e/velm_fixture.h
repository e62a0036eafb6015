// The set-up the end-to-end tests share: a directory of the test's own,
// the edited file "notes.txt" in it, and velm run on it in an xterm with
// 256 colours.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/pty_harness.h"

namespace e2e {

// The bottom row of a started velm.
inline constexpr std::string_view HelpLine = "F2: SAVE  F10, ESC: QUIT   VELM V1.0";
// What notes.txt holds in most tests.
inline constexpr std::string_view TwoLines = "first line\r\nsecond line";

// velm in an xterm with 256 colours, with `args` after the program name.
inline SpawnOptions InXterm(std::vector<std::string> args) {
  SpawnOptions o;
  o.args = std::move(args);
  o.env = {{"TERM", "xterm-256color"}};
  return o;
}

// Lines "line 1" to "line <count>", with CR LF between them.
inline std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    if (i > 1) text += "\r\n";
    text += "line " + std::to_string(i);
  }
  return text;
}

class VelmTest : public ::testing::Test {
 protected:
  TempDir dir;

  std::string Notes() const { return dir.File("notes.txt"); }

  // velm in an xterm on notes.txt, which holds `text`; `options` go before
  // the file's name.
  SpawnOptions OnNotes(std::string_view text, std::vector<std::string> options = {}) const {
    dir.Write("notes.txt", text);
    options.push_back(Notes());
    return InXterm(std::move(options));
  }

  // Up and showing the text: the help line in the bottom row and
  // `firstLine` in row 2.
  static void WaitForStart(PtySession& velm, std::string_view firstLine = "first line") {
    ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
    ASSERT_TRUE(velm.WaitForRow(2, firstLine)) << velm.Dump();
  }
};

}  // namespace e2e
