// A started headless machine with a session and an EditState on it, for
// the tests that call the commands directly; and a way to leave the text
// heap all but full.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>

#include "console/textheap.h"
#include "editor_machine.h"
#include "engine/blocks.h"
#include "engine/commandloop.h"
#include "test_script.h"

class EditStateFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetTextHeap(std::size_t{1} << 20);
    machine_ = &StartEditorMachine();
  }
  void TearDown() override {
    ReleaseFiller();
    text_.Free();
    pc::StopMachine();
  }

  // A fresh list of `lines` and an EditState on it, set up as a run of the
  // command loop sets it up, the cursor at `cursor` on text row `row` (0:
  // the row of the line; SetupView keeps it inside the window).
  EditState& Start(const Lines& lines, Pos cursor, int row = 0) {
    state_.reset();
    text_.Free();
    EXPECT_TRUE(BuildList(text_, lines));
    lineNo_ = cursor.line;
    col_ = cursor.col;
    row_ = row != 0 ? row : static_cast<int>(cursor.line);
    state_.emplace(session_);
    SetupView(*state_);
    return *state_;
  }

  // Both marks set; their nodes are the command's to locate.
  static void Mark(EditState& s, Pos b, Pos e) {
    s.BlockBegin = BlockMark{nullptr, b.col, b.line, true};
    s.BlockEnd = BlockMark{nullptr, e.col, e.line, true};
  }

  Lines Text() const { return ListLines(text_.Head()); }

  // Leaves exactly `bytes` of the heap free until ReleaseFiller.
  void LeaveFree(std::size_t bytes) {
    ASSERT_GE(HeapFreeBytes(), bytes);
    fillerSize_ = HeapFreeBytes() - bytes;
    filler_ = HeapAllocate(fillerSize_);
    ASSERT_NE(filler_, nullptr);
  }
  void ReleaseFiller() {
    if (filler_ == nullptr) return;
    HeapRelease(filler_, fillerSize_);
    filler_ = nullptr;
  }

  pc::HeadlessBackend* machine_ = nullptr;
  // Each test's own session; the names below are its parts.
  Session session_;
  ::Text& text_ = session_.Text;
  int& col_ = session_.CursorCol;
  int& row_ = session_.CursorRow;
  std::int32_t& lineNo_ = session_.LineNo;
  std::optional<EditState> state_;
  void* filler_ = nullptr;
  std::size_t fillerSize_ = 0;
};
