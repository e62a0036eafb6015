// The commands that change the text from the keyboard: typing, deleting a
// character, a word or a line, splitting and joining lines, and Enter with
// its automatic indentation.
//
// Changes inside the current line are made in the LineBuffer and reach the
// list when the line is committed; lines are added and removed in the list
// directly. The block marks follow every change. An edit that needs memory
// the text heap cannot give is refused with the bell before anything has
// changed, so no text is ever lost to a failed allocation.
#include "engine/editing.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "engine/blocks.h"
#include "engine/commandloop.h"
#include "engine/movement.h"
#include "engine/render.h"

namespace {

constexpr int MaxLine = ShortString::MaxLength;
constexpr std::uint8_t CtrlY = 25;

// A block that the moved marks no longer describe loses both marks, as
// AdjustMarks does after the edits within a line.
void DropInvalidBlock(EditState& s) {
  if (!BlockValid(s)) {
    s.BlockBegin.Set = false;
    s.BlockEnd.Set = false;
  }
}

// The line was cut at CursorCol: what stood right of the cursor is now the
// next line.
void MarksAfterSplit(EditState& s) {
  for (BlockMark* mark : {&s.BlockBegin, &s.BlockEnd}) {
    if (!mark->Set) continue;
    if (mark->Line > s.LineNo) {
      ++mark->Line;
    } else if (mark->Line == s.LineNo && mark->Col > s.CursorCol) {
      ++mark->Line;
      mark->Col -= s.CursorCol - 1;
    }
  }
  DropInvalidBlock(s);
}

// The next line was appended to the current one, which held `headLength`
// characters before.
void MarksAfterJoin(EditState& s, int headLength) {
  for (BlockMark* mark : {&s.BlockBegin, &s.BlockEnd}) {
    if (!mark->Set) continue;
    if (mark->Line == s.LineNo + 1) {
      mark->Line = s.LineNo;
      mark->Col += headLength;
    } else if (mark->Line > s.LineNo + 1) {
      --mark->Line;
    }
  }
  DropInvalidBlock(s);
}

// `k` blanks were put in front of the current line.
void MarksAfterIndent(EditState& s, int k) {
  for (BlockMark* mark : {&s.BlockBegin, &s.BlockEnd}) {
    if (mark->Set && mark->Line == s.LineNo) mark->Col += k;
  }
  DropInvalidBlock(s);
}

// Appends the next line to the LineBuffer and removes its node. False when
// there is no next line or the result would be too long (the bell).
bool AppendNextLine(EditState& s) {
  LineNode* next = s.CurNode->Next;
  if (next == nullptr) return false;
  // A joined line holds at most 254 characters; 255 is refused as well.
  if (s.LineBuffer.Len() + HeapLength(next->Text) >= MaxLine) {
    Bell();
    return false;
  }
  const int headLength = s.LineBuffer.Len();
  s.LineBuffer.Append(HeapView(next->Text));
  // The joined text is stored before the next line goes, so that it never
  // lives in the LineBuffer alone.
  if (!CommitLine(s)) {
    s.LineBuffer.Truncate(headLength);
    return false;
  }
  DrawLine(s, s.LineBuffer, s.CursorCol, s.CursorRow, s.LineNo);
  s.Text.Delete(next);
  RedrawFrom(s, s.CurNode->Next, s.CursorRow + 1);
  return true;
}

// The join of Backspace, ^G and ^T: the marks on the appended line go with
// it, a refused join leaves them alone.
void JoinMovingMarks(EditState& s) {
  const int headLength = s.LineBuffer.Len();
  if (AppendNextLine(s)) MarksAfterJoin(s, headLength);
}

// Cuts the line at the cursor; the tail becomes a new next line. False
// (the bell, nothing changed) when the heap has no room for the new line.
bool SplitAtCursor(EditState& s) {
  const std::string_view line = s.LineBuffer.View();
  HeapString tail = nullptr;
  if (!NewHeapString(line.substr(std::min<std::size_t>(s.CursorCol - 1, line.size())), tail)) {
    Bell();
    return false;
  }
  const bool wasModified = s.Text.ModifiedFlag;
  LineNode* node = s.CurNode;
  if (!s.Text.InsertAfter(node, tail)) {
    FreeHeapString(tail);
    Bell();
    return false;
  }
  const ShortString whole = s.LineBuffer;
  s.LineBuffer.Truncate(s.CursorCol - 1);
  if (!CommitLine(s)) {
    // The head could not be stored: take the new line out again.
    s.Text.Delete(node);
    s.Text.ModifiedFlag = wasModified;
    s.LineBuffer = whole;
    return false;
  }
  MarksAfterSplit(s);
  return true;
}

int LeadingBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  return static_cast<int>(first == std::string_view::npos ? text.size() : first);
}

}  // namespace

void TypeChar(EditState& s) {
  const std::uint8_t ch = s.LastKey;
  // A character the text's character set cannot hold would make a file
  // of two encodings: refused, and nothing changes.
  if (!s.Format.HoldsTyped(ch)) {
    Bell();
    return;
  }
  // Even a character refused for want of room counts as a change (the
  // user meant one).
  s.Text.ModifiedFlag = true;
  if (s.LineBuffer.Len() == MaxLine || s.CursorCol >= MaxLine) {
    Bell();
    return;
  }
  s.LineBuffer.PadTo(s.CursorCol - 1);
  if (s.Session.InsertMode) {
    s.LineBuffer.Insert(s.CursorCol, std::string_view(reinterpret_cast<const char*>(&ch), 1));
  } else if (s.LineBuffer.Len() < s.CursorCol) {
    s.LineBuffer.Append(ch);
  } else {
    s.LineBuffer.At(s.CursorCol) = ch;
  }
  ++s.CursorCol;
  if (s.Session.InsertMode) AdjustMarks(s, +1, 0);
  DrawLine(s, s.LineBuffer, s.CursorCol - 1, s.CursorRow, s.LineNo);
}

void RemoveCharAtCursor(EditState& s) {
  s.Text.ModifiedFlag = true;
  s.LineBuffer.Delete(s.CursorCol, 1);
  AdjustMarks(s, -1, 0);
  DrawLine(s, s.LineBuffer, s.CursorCol, s.CursorRow, s.LineNo);
}

void JoinNextLine(EditState& s) { AppendNextLine(s); }

void Backspace(EditState& s) {
  if (s.CursorCol > 1) {
    // Beyond the end of the line Backspace only moves the cursor.
    --s.CursorCol;
    if (s.CursorCol <= s.LineBuffer.Len()) RemoveCharAtCursor(s);
    return;
  }
  const LineNode* from = s.CurNode;
  if (from->Prev == nullptr) return;
  LineUp(s);
  if (s.CurNode == from) return;  // the line could not be stored
  s.CursorCol = s.LineBuffer.Len() + 1;
  JoinMovingMarks(s);
  CommitLine(s);
  RedrawFrom(s, s.CurNode, s.CursorRow);
}

void DeleteChar(EditState& s) {
  if (s.CursorCol <= s.LineBuffer.Len()) {
    RemoveCharAtCursor(s);
    return;
  }
  // The blank under the cursor stays between the two texts; the commit
  // drops it again when nothing was joined.
  s.LineBuffer.PadTo(s.CursorCol);
  JoinMovingMarks(s);
  CommitLine(s);
  RedrawFrom(s, s.CurNode, s.CursorRow);
}

void DeleteWord(EditState& s) {
  const int len = s.LineBuffer.Len();
  if (s.CursorCol > len) {
    // The next line's text starts at the cursor column.
    s.LineBuffer.PadTo(s.CursorCol - 1);
    JoinMovingMarks(s);
    CommitLine(s);
    RedrawFrom(s, s.CurNode, s.CursorRow);
    return;
  }
  int i = s.CursorCol;
  if (IsWordChar(s.LineBuffer.At(i))) {
    while (i <= len && IsWordChar(s.LineBuffer.At(i))) ++i;
  } else {
    ++i;  // one separator
  }
  while (i <= len && s.LineBuffer.At(i) == ' ') ++i;
  s.LineBuffer.Delete(s.CursorCol, i - s.CursorCol);
  s.Text.ModifiedFlag = true;
  AdjustMarks(s, s.CursorCol - i, 0);
  DrawLine(s, s.LineBuffer, s.CursorCol, s.CursorRow, s.LineNo);
}

void DeleteLine(EditState& s) {
  if (s.CurNode->Next == nullptr) {
    // The text keeps at least one line: the last one is only emptied.
    const ShortString before = s.LineBuffer;
    s.LineBuffer = ShortString();
    if (!CommitLine(s)) {
      s.LineBuffer = before;
      return;
    }
    s.Text.ModifiedFlag = true;
    DrawLine(s, s.LineBuffer, s.LeftOffset + 1, s.CursorRow, s.LineNo);
    s.CursorCol = 1;
    return;
  }
  // While ^Y is held down, each repaint is cut short by the next ^Y, which
  // the repaint leaves in LastKey; a repaint that completes ends the run.
  s.Session.RepeatKey = CtrlY;
  do {
    LineNode* next = s.CurNode->Next;
    LineNode* removed = s.CurNode;
    s.Text.Delete(removed);
    s.CurNode = next;
    AdjustMarks(s, 0, -1);
    RedrawFrom(s, next, s.CursorRow);
  } while (s.LastKey == CtrlY && s.CurNode->Next != nullptr);
  s.Session.RepeatKey = 0;
  RedrawFrom(s, TopNode(s), 1);
  FetchLine(s);
  s.CursorCol = 1;
}

void SplitLine(EditState& s, bool repaint) {
  // A ^N arriving during the repaint leaves LastKey set and splits again;
  // the line now ends before the cursor, so each repeat adds an empty line.
  while (SplitAtCursor(s) && repaint) {
    RedrawFrom(s, s.CurNode, s.CursorRow);
    if (s.LastKey == 0) break;
  }
  s.Session.RepeatKey = 0;
}

void NewLine(EditState& s) {
  if (s.Session.InsertMode) {
    if (!SplitAtCursor(s)) return;
    DrawLine(s, s.LineBuffer, s.CursorCol, s.CursorRow, s.LineNo);
  }
  // In overwrite mode this only moves to the existing next line.
  const LineNode* from = s.CurNode;
  LineDown(s);
  if (s.CurNode == from && from->Next != nullptr) return;  // line not stored
  s.CursorCol = 1;
  if (s.Session.IndentMode && s.Session.InsertMode && s.CurNode->Prev != nullptr) {
    // Indent like the line above, but only as far as the line has room, so
    // that no character is pushed past 255. A tail split off here always
    // fits (the line above holds the k blanks and at least one character
    // more), but the rule keeps Enter from ever cutting a line.
    const int k = std::min(LeadingBlanks(HeapView(s.CurNode->Prev->Text)),
                           MaxLine - s.LineBuffer.Len());
    s.LineBuffer.Insert(1, std::string(static_cast<std::size_t>(k), ' '));
    // An empty line loses the blanks again; the cursor stays at k + 1.
    if (CommitLine(s)) {
      MarksAfterIndent(s, k);
      s.CursorCol = k + 1;
    } else {
      FetchLine(s);  // no room for the indentation: the line stays as split
    }
  }
  if (s.CurNode == from) {
    // Overwrite mode on the last line: the line was not left, so its row
    // shows the working copy, which may differ from the stored text.
    DrawLine(s, s.LineBuffer, s.LeftOffset + 1, s.CursorRow, s.LineNo);
    RedrawFrom(s, s.CurNode->Next, s.CursorRow + 1);
    return;
  }
  RedrawFrom(s, s.CurNode, s.CursorRow);
}
