// Cursor movement by column, line, page, scroll step and word.
//
// The view is not stored: the line on the top text row is always CurNode
// stepped back CursorRow - 1 lines (TopNode), so every command that moves
// the view changes CursorRow and CurNode together. Each command that leaves
// the line commits it first and fetches the new one last; every line move
// repaints the whole text area, also when the view stayed where it was.
// When the edited line cannot be stored (the text heap is full) the command
// does not move, so that the edit stays in the LineBuffer.
#include "engine/movement.h"

#include <algorithm>

#include "engine/commandloop.h"
#include "engine/render.h"

void CursorLeft(EditState& s) {
  if (s.CursorCol > 1) --s.CursorCol;
}

void CursorRight(EditState& s) {
  if (s.CursorCol < ShortString::MaxLength) ++s.CursorCol;
}

void LineDown(EditState& s) {
  LineNode* next = s.CurNode->Next;
  if (next == nullptr) return;
  if (!CommitLine(s)) return;
  LineNode* top = TopNode(s);
  if (s.CursorRow == s.PageRows) {
    // The rows from the cursor down change first, then the whole area
    // follows the view one line down.
    RedrawFrom(s, next, s.CursorRow);
    top = top->Next;
  } else {
    ++s.CursorRow;
  }
  s.CurNode = next;
  ++s.LineNo;
  FetchLine(s);
  RedrawFrom(s, top, 1);
}

void LineUp(EditState& s) {
  LineNode* prev = s.CurNode->Prev;
  if (prev == nullptr) return;
  if (!CommitLine(s)) return;
  LineNode* top = TopNode(s);
  if (s.CursorRow == 1) {
    top = top->Prev;
  } else {
    --s.CursorRow;
  }
  s.CurNode = prev;
  --s.LineNo;
  FetchLine(s);
  RedrawFrom(s, top, 1);
}

void ScrollTextUp(EditState& s) {
  if (!CommitLine(s)) return;
  LineNode* top = TopNode(s);
  // On the last line the view stays, even with the cursor on a lower row.
  if (s.CurNode->Next == nullptr) return;
  if (s.CursorRow > 1) {
    --s.CursorRow;
  } else {
    s.CurNode = s.CurNode->Next;
    ++s.LineNo;
  }
  RedrawFrom(s, top->Next, 1);
  FetchLine(s);
}

void ScrollTextDown(EditState& s) {
  if (!CommitLine(s)) return;
  LineNode* top = TopNode(s);
  if (top->Prev == nullptr) return;
  if (s.CursorRow < s.PageRows) {
    ++s.CursorRow;
  } else {
    s.CurNode = s.CurNode->Prev;
    --s.LineNo;
  }
  RedrawFrom(s, top->Prev, 1);
  FetchLine(s);
}

void PageUp(EditState& s) {
  if (s.LineNo == 1) return;
  if (!CommitLine(s)) return;
  // One line fewer than a page down, so that the old top line stays in
  // sight; from line PageRows or above this lands on line 1.
  const std::int32_t steps = std::min<std::int32_t>(s.LineNo, s.PageRows) - 1;
  for (std::int32_t i = 0; i < steps; ++i) s.CurNode = s.CurNode->Prev;
  s.LineNo -= steps;
  if (s.LineNo < s.CursorRow) s.CursorRow = static_cast<int>(s.LineNo);
  RedrawFrom(s, TopNode(s), 1);
  FetchLine(s);
}

void PageDown(EditState& s) {
  if (s.CurNode->Next == nullptr) {
    if (!CommitLine(s)) return;
    RedrawFrom(s, TopNode(s), 1);
    return;
  }
  if (!CommitLine(s)) return;
  for (int i = 0; i < s.PageRows && s.CurNode->Next != nullptr; ++i) {
    s.CurNode = s.CurNode->Next;
    ++s.LineNo;
  }
  // Arriving at the end shows the last line on the top row.
  if (s.CurNode->Next == nullptr) s.CursorRow = 1;
  RedrawFrom(s, TopNode(s), 1);
  FetchLine(s);
}

void WordRight(EditState& s) {
  int len = s.LineBuffer.Len();
  if (s.CursorCol > len) {
    if (s.CurNode->Next == nullptr) return;
    const LineNode* from = s.CurNode;
    LineDown(s);
    if (s.CurNode == from) return;  // the edited line could not be stored
    s.CursorCol = 1;
    len = s.LineBuffer.Len();
    if (len > 0 && IsWordChar(s.LineBuffer.At(1))) return;
  }
  while (s.CursorCol <= len && IsWordChar(s.LineBuffer.At(s.CursorCol))) ++s.CursorCol;
  while (s.CursorCol <= len && !IsWordChar(s.LineBuffer.At(s.CursorCol))) ++s.CursorCol;
}

void WordLeft(EditState& s) {
  const int len = s.LineBuffer.Len();
  if (s.CursorCol > len + 1) s.CursorCol = len + 1;
  // Column 0 stands for "no word character left of the cursor".
  do {
    --s.CursorCol;
  } while (s.CursorCol != 0 && !IsWordChar(s.LineBuffer.At(s.CursorCol)));
  if (s.CursorCol == 0) {
    const LineNode* from = s.CurNode;
    if (from->Prev != nullptr) LineUp(s);
    if (s.CurNode != from) s.CursorCol = s.LineBuffer.Len();
  } else {
    while (s.CursorCol > 0 && IsWordChar(s.LineBuffer.At(s.CursorCol))) --s.CursorCol;
  }
  ++s.CursorCol;
}
