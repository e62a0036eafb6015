// The ^Q prefix: jumps to the start and end of the text, the window and the
// line, restoring and cutting the current line, the indent toggle, and the
// entry to find, replace and their repetition (^L).
#include "engine/quick.h"

#include <algorithm>
#include <cstdint>

#include "console/keyboard.h"
#include "engine/commandloop.h"
#include "engine/paste.h"
#include "engine/prefixkey.h"
#include "engine/render.h"
#include "engine/search.h"

namespace {

// The cursor goes after the last character of the line that is not a
// blank. A DOS text drops the blanks after it from the LineBuffer at once;
// a Unix text keeps them, so that a line the user leaves unchanged is
// stored back as it was.
void GoAfterLastCharacter(EditState& s) {
  if (!s.Format.KeepsUnchangedLine()) TrimLineBuffer(s);
  s.CursorCol = TrimmedLength(s) + 1;
}

}  // namespace

void GoTextStart(EditState& s) {
  if (!CommitLine(s)) return;
  s.CurNode = s.Text.Head();
  FetchLine(s);
  s.CursorCol = 1;
  s.CursorRow = 1;
  s.LineNo = 1;
  s.LeftOffset = 0;
  RedrawFrom(s, s.Text.Head(), 1);
}

void GoTextEnd(EditState& s) {
  if (!CommitLine(s)) return;
  // The end is remembered while no node has moved, so a long text is not
  // walked again; the cursor row goes down one row for each line after the
  // cursor until it reaches the lowest cursor row.
  const ListEnd end = s.Text.FindEnd(s.CurNode, s.LineNo);
  const std::int32_t after = end.Lines - s.LineNo;
  if (s.CursorRow < s.PageRows) {
    s.CursorRow = static_cast<int>(
        std::min<std::int64_t>(s.PageRows, std::int64_t{s.CursorRow} + std::max(after, 0)));
  }
  s.CurNode = end.Last;
  s.LineNo = end.Lines;
  FetchLine(s);
  GoAfterLastCharacter(s);
  if (s.CursorCol > s.LeftOffset + s.TextWidth) s.LeftOffset = s.CursorCol - s.TextWidth;
  RedrawFrom(s, TopNode(s), 1);
}

void GoWindowTop(EditState& s) {
  // The window shows the same lines, so nothing is repainted.
  if (!CommitLine(s)) return;
  s.CurNode = TopNode(s);
  FetchLine(s);
  s.LineNo -= s.CursorRow - 1;
  s.CursorRow = 1;
}

void GoWindowBottom(EditState& s) {
  if (!CommitLine(s)) return;
  while (s.CurNode->Next != nullptr && s.CursorRow < s.PageRows) {
    s.CurNode = s.CurNode->Next;
    ++s.CursorRow;
    ++s.LineNo;
  }
  FetchLine(s);
}

void RestoreLine(EditState& s) {
  // The stored text is the line as it was when the cursor came to it or
  // when it was last committed.
  FetchLine(s);
  DrawLine(s, s.LineBuffer, s.LeftOffset + 1, s.CursorRow, s.LineNo);
  if (s.CursorCol > s.LineBuffer.Len()) s.CursorCol = s.LineBuffer.Len() + 1;
}

void DeleteToLineEnd(EditState& s) {
  const int n = s.LineBuffer.Len() + 1 - s.CursorCol;
  if (n <= 0) return;
  s.LineBuffer.Truncate(s.CursorCol - 1);
  AdjustMarks(s, -n, 0);
  s.Text.ModifiedFlag = true;
  DrawLine(s, s.LineBuffer, s.CursorCol, s.CursorRow, s.LineNo);
}

namespace {

void GoLineStart(EditState& s) { s.CursorCol = 1; }

void GoLineEnd(EditState& s) { GoAfterLastCharacter(s); }

// The edits of ^Q stay off while a block command picks positions.
void QuickRestoreLine(EditState& s) {
  if (s.Session.QuickEditAllowed) RestoreLine(s);
}

void QuickDeleteToLineEnd(EditState& s) {
  if (s.Session.QuickEditAllowed) DeleteToLineEnd(s);
}

void QuickFind(EditState& s) {
  if (!s.Session.QuickEditAllowed) return;
  Find(s, true);
  s.Session.LastWasReplace = false;
}

void QuickReplace(EditState& s) {
  if (!s.Session.QuickEditAllowed) return;
  Replace(s, true);
  s.Session.LastWasReplace = true;
}

// The second keys of ^Q; any other key does nothing.
constexpr PrefixBinding QuickBindings[] = {
    {'R', GoTextStart},  {'C', GoTextEnd},        {'E', GoWindowTop},
    {'X', GoWindowBottom}, {'S', GoLineStart},    {'D', GoLineEnd},
    {'L', QuickRestoreLine}, {'Y', QuickDeleteToLineEnd}, {'F', QuickFind},
    {'A', QuickReplace}, {'I', ToggleIndent},
};

}  // namespace

void QuickCommand(EditState& s, bool repeatLast) {
  if (repeatLast) {
    RepeatSearch(s);
    return;
  }
  ShowPrefixIndicator(s, "^Q");
  s.LastKey = NextKey();
  if (s.LastKey == 0 && PasteIsNext()) {
    ShowPrefixIndicator(s, "  ");
    // Where the text may not be edited (picking a block position) the
    // paste goes nowhere.
    if (s.Session.QuickEditAllowed) {
      PasteInsteadOfKey(s);
    } else {
      TakePastedText();
      Bell();
    }
    s.LastKey = 0;
    return;
  }
  if (const Command command = BoundCommand(QuickBindings, s.LastKey)) command(s);
  ShowPrefixIndicator(s, "  ");
}
