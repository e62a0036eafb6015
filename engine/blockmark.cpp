// The block and the ^K prefix: what the two marks describe in stream and
// column form, placing and forgetting marks (^KB, ^KK, ^KT, ^KL, ^KH, ^KN),
// the interactive picks with which a block command asks for positions, and
// the dispatch of every ^K command.
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/keycodes.h"
#include "engine/blocks.h"
#include "engine/commandloop.h"
#include "engine/movement.h"
#include "engine/paste.h"
#include "engine/prefixkey.h"
#include "engine/quick.h"
#include "engine/render.h"

namespace {

using namespace keycode;
constexpr std::uint8_t CancelKey = CtrlU;

void ToggleColumnMode(EditState& s) {
  s.Session.ColumnMode = !s.Session.ColumnMode;
  RepaintWindow(s);
}

// Quick edits (^Q L, ^Q Y, find, replace) stay off while positions are
// picked, also when a pick is left by an exception.
class QuickEditLock {
 public:
  explicit QuickEditLock(Session& session) : session_(session) { session_.QuickEditAllowed = false; }
  ~QuickEditLock() { session_.QuickEditAllowed = true; }
  QuickEditLock(const QuickEditLock&) = delete;
  QuickEditLock& operator=(const QuickEditLock&) = delete;

 private:
  Session& session_;
};

}  // namespace

bool BlockValid(const EditState& s) {
  const BlockMark& b = s.BlockBegin;
  const BlockMark& e = s.BlockEnd;
  // The same test holds for both forms: a column block over several lines
  // is valid whatever its columns (its width may be zero or negative).
  return b.Set && e.Set && (b.Line < e.Line || (b.Line == e.Line && b.Col < e.Col));
}

bool CursorInBlock(const EditState& s) {
  const BlockMark& b = s.BlockBegin;
  const BlockMark& e = s.BlockEnd;
  const std::int32_t line = s.LineNo;
  const int col = s.CursorCol;
  if (line < b.Line || line > e.Line) return false;
  if (s.Session.ColumnMode) return b.Col <= col && col < e.Col;
  if (line == b.Line && col < b.Col) return false;
  if (line == e.Line && col >= e.Col) return false;
  return true;
}

bool CursorAtMark(const EditState& s, const BlockMark& mark) {
  return s.LineNo == mark.Line && s.CursorCol == mark.Col;
}

void LocateMarkNodes(EditState& s) {
  // The marks always lie inside the text; the walk still stops at its last
  // line rather than run off the list.
  LineNode* node = s.Text.Head();
  for (std::int32_t i = 1; i < s.BlockBegin.Line && node->Next != nullptr; ++i) node = node->Next;
  s.BlockBegin.Node = node;
  for (std::int32_t i = s.BlockBegin.Line; i < s.BlockEnd.Line && node->Next != nullptr; ++i) {
    node = node->Next;
  }
  s.BlockEnd.Node = node;
}

void SetMark(EditState& s, BlockMark& mark, bool redraw) {
  mark.Col = s.CursorCol;
  mark.Line = s.LineNo;
  mark.Set = true;
  if (redraw && s.BlockBegin.Set && s.BlockEnd.Set) RepaintWindow(s);
}

void HideBlock(EditState& s) {
  // Forgotten, not only hidden: the next block command asks anew.
  s.BlockBegin.Set = false;
  s.BlockEnd.Set = false;
  RepaintWindow(s);
}

void MarkWord(EditState& s) {
  const int saved = s.CursorCol;
  const int length = s.LineBuffer.Len();
  if (length < s.CursorCol) s.CursorCol = length + 1;
  // The place just after the last character counts as part of a word, so
  // that ^KT right after a word (where typing it left the cursor) marks
  // that word.
  const auto wordAt = [&s, length](int col) {
    return col > length || IsWordChar(s.LineBuffer.At(col));
  };
  while (s.CursorCol > 0 && wordAt(s.CursorCol)) --s.CursorCol;
  ++s.CursorCol;
  SetMark(s, s.BlockBegin, false);
  while (s.CursorCol <= length && IsWordChar(s.LineBuffer.At(s.CursorCol))) ++s.CursorCol;
  SetMark(s, s.BlockEnd, false);
  s.CursorCol = saved;
  RepaintWindow(s);
}

void MarkLine(EditState& s) {
  s.Session.ColumnMode = false;
  s.CursorCol = 1;
  SetMark(s, s.BlockBegin, false);
  LineDown(s);
  SetMark(s, s.BlockEnd, true);
}

void PickPosition(EditState& s, std::string_view prompt, BlockMark& mark) {
  // The prompt stands on window row 1 whether or not it is the status row.
  UseStatusColor(s.Session);
  MoveCursor(1, 1);
  ConsoleWrite("  ");
  ConsoleWrite(prompt);
  ConsoleWrite(" <RETURN>");
  ClearToLineEnd();

  std::uint8_t key = 0;
  for (;;) {
    KeepCursorColumnVisible(s);
    PlaceCursor(s);
    key = NextKey();
    if (key == Enter || key == CancelKey) break;
    switch (key) {
      case CtrlS:  // Left
        CursorLeft(s);
        break;
      case CtrlD:  // Right
        CursorRight(s);
        break;
      case CtrlE:
        LineUp(s);
        break;
      case CtrlX:
        LineDown(s);
        break;
      case CtrlR:
        PageUp(s);
        break;
      case CtrlC:
        PageDown(s);
        break;
      case CtrlA:
        WordLeft(s);
        break;
      case CtrlF:
        WordRight(s);
        break;
      case CtrlW:
        ScrollTextDown(s);
        break;
      case CtrlZ:
        ScrollTextUp(s);
        break;
      case CtrlQ:
        // ^Q leaves its second key in LastKey: ^Q Esc ends the command loop
        // here too, once the block command is done, unless a repaint has
        // cleared LastKey by then.
        QuickCommand(s, false);
        break;
      default:
        break;  // Esc included: only ^U cancels a pick
    }
  }
  s.PickCancelled = key == CancelKey;
  if (!s.PickCancelled) SetMark(s, mark, true);
}

void PickBlock(EditState& s, int positions) {
  s.PickCancelled = false;
  QuickEditLock lock(s.Session);
  if (s.BlockBegin.Set && s.BlockEnd.Set) return;
  PickPosition(s, "Blockanfang", s.BlockBegin);
  if (s.PickCancelled) return;
  PickPosition(s, "Blockende", s.BlockEnd);
  if (s.PickCancelled) return;
  if (positions == 3) PickPosition(s, "Neue Position", s.TargetMark);
}

void RestoreTopRow(EditState& s) {
  if (s.ShowStatus) {
    DrawStatusRow(s);
    return;
  }
  // Without a status row the prompt stood over the first text row; the
  // working line is what that row shows when the cursor is on it.
  LineNode* top = TopNode(s);
  const std::int32_t topLine = s.LineNo - s.CursorRow + 1;
  if (top == s.CurNode) {
    DrawLine(s, s.LineBuffer, s.LeftOffset + 1, 1, topLine);
  } else {
    DrawLine(s, HeapText(top->Text), s.LeftOffset + 1, 1, topLine);
  }
}

namespace {

void SetBlockBegin(EditState& s) { SetMark(s, s.BlockBegin, true); }
void SetBlockEnd(EditState& s) { SetMark(s, s.BlockEnd, true); }

// The second keys of ^K; any other key ends the command loop.
constexpr PrefixBinding BlockBindings[] = {
    {'B', SetBlockBegin}, {'K', SetBlockEnd},      {'H', HideBlock},  {'T', MarkWord},
    {'L', MarkLine},      {'N', ToggleColumnMode}, {'Y', DeleteBlock}, {'C', CopyBlock},
    {'V', MoveBlock},     {'W', WriteBlock},       {'R', ReadBlockFile},
};

}  // namespace

void BlockCommand(EditState& s) {
  ShowPrefixIndicator(s, "^K");
  s.LastKey = NextKey();
  if (s.LastKey == 0 && PasteIsNext()) {
    ShowPrefixIndicator(s, "  ");
    PasteInsteadOfKey(s);
    return;
  }
  if (const Command command = BoundCommand(BlockBindings, s.LastKey)) {
    command(s);
  } else {
    // D, Q and every other key end the command loop; the key NextKey
    // delivered last is what the shell acts on (0 for a key without
    // character code, whose scan code is still pending).
    s.LastKey = keycode::Esc;
  }
  ShowPrefixIndicator(s, "  ");
}
