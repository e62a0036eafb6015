// The command loop: one run of the editor over the shell's list, the key
// dispatch, the commands the loop carries out itself (column moves, Tab,
// the literal-character prefix, the end of a run), and the working-line
// operations that every command uses.
#include "engine/commandloop.h"

#include <algorithm>
#include <array>
#include <exception>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/keycodes.h"
#include "engine/blocks.h"
#include "engine/editing.h"
#include "engine/movement.h"
#include "engine/paste.h"
#include "engine/quick.h"
#include "engine/render.h"
#include "engine/textformat.h"
#include "engine/undo.h"

namespace {

using namespace keycode;
constexpr int NoticeColumn = 40;  // right of "Indent", clear of every label

int NoticeStart(const Session& session) { return NoticeColumn + StatusShift(session); }

// Where the pending notice begins: right of the labels, or, when it is
// longer than the room there (a reason with a path, say), at the start of
// the row, in place of the labels until the next key.
int NoticeColumnOf(const EditState& s) {
  const int start = NoticeStart(s.Session);
  const int room = s.TextWidth - start + 1;
  return static_cast<int>(s.Session.PendingNotice.View().size()) <= room ? start : 1;
}

void ShowNotice(EditState& s) {
  const ShortString& notice = s.Session.PendingNotice;
  if (notice.Empty() || !s.ShowStatus) return;
  const int col = NoticeColumnOf(s);
  UseStatusColor(s.Session);
  MoveCursor(col, 1);
  ClearToLineEnd();
  // Cut to the row: the console would wrap onto the text.
  ConsoleWrite(
      notice.View().substr(0, static_cast<std::size_t>(std::max(0, s.TextWidth - col + 1))));
}

// The notice is read once the user presses a key: blank its place again
// (and paint the labels and the position again where it covered them),
// leaving the attribute and the cursor as they were.
void DropNotice(EditState& s) {
  if (s.Session.PendingNotice.Empty() || !s.ShowStatus) return;
  const bool overLabels = NoticeColumnOf(s) < NoticeStart(s.Session);
  s.Session.PendingNotice = ShortString();
  const std::uint8_t savedCurrent = s.Session.CurrentAttr;
  const std::uint8_t savedConsole = ConsoleAttr;
  if (overLabels) {
    DrawStatusRow(s);
    ShowPosition(s);
  } else {
    UseStatusColor(s.Session);
    MoveCursor(NoticeStart(s.Session), 1);
    ClearToLineEnd();
  }
  s.Session.CurrentAttr = savedCurrent;
  ConsoleAttr = savedConsole;
  PlaceCursor(s);
}

// However the loop is left, also by an exception out of a key read, the
// working line goes back into the list: the text in memory is then always
// the text as edited.
class WorkingLineKeeper {
 public:
  explicit WorkingLineKeeper(EditState& s) : s_(s), exceptions_(std::uncaught_exceptions()) {}
  ~WorkingLineKeeper() {
    if (std::uncaught_exceptions() <= exceptions_) return;
    try {
      CommitLine(s_);
    } catch (...) {  // NOLINT(bugprone-empty-catch): already unwinding
    }
  }
  WorkingLineKeeper(const WorkingLineKeeper&) = delete;
  WorkingLineKeeper& operator=(const WorkingLineKeeper&) = delete;

 private:
  EditState& s_;
  int exceptions_;
};

// Tab stops are the multiples of 8; Tab only moves the cursor.
void TabRight(EditState& s) {
  if (s.CursorCol < 246) s.CursorCol = (s.CursorCol / 8 + 1) * 8;
}

void LiteralChar(EditState& s) {
  if (s.ShowStatus) {
    UseStatusColor(s.Session);
    WriteAt(s.Session, "^P", 1, 1);
  }
  s.LastKey = NextKey() & 31;
  if (s.ShowStatus) {
    UseStatusColor(s.Session);
    WriteAt(s.Session, "  ", 1, 1);
    PlaceCursor(s);
  }
  if (PasteInsteadOfKey(s)) return;
  if (!IsNonTextChar(s.LastKey)) TypeChar(s);
  s.LastKey = 0;  // a literal Esc must not end the loop
}

// A key without character code that the key reader did not translate: its
// scan code ends the run, and the shell acts on it. A paste comes the
// same way and is text, whatever it holds.
void EndOnUntranslatedKey(EditState& s) {
  if (PasteInsteadOfKey(s)) return;
  s.LastKey = NextKey();
  s.LastKey = Esc;
}

void Nothing(EditState&) {}

void InsertLineBreak(EditState& s) {
  s.Session.RepeatKey = CtrlN;
  SplitLine(s, true);
}

void Quick(EditState& s) { QuickCommand(s, false); }
void RepeatLast(EditState& s) { QuickCommand(s, true); }

// The commands of the control codes 0 to 31; 32 to 255 are typed, and
// the codes bound to nothing do nothing (Esc ends the loop).
constexpr std::array<Command, 32> ControlCommands = [] {
  std::array<Command, 32> table{};
  table.fill(Nothing);
  table[Untranslated] = EndOnUntranslatedKey;
  table[CtrlA] = WordLeft;        // Ctrl+Left
  table[CtrlC] = PageDown;        // PgDn
  table[CtrlD] = CursorRight;     // Right
  table[CtrlE] = LineUp;          // Up
  table[CtrlF] = WordRight;       // Ctrl+Right
  table[CtrlG] = DeleteChar;      // Del
  table[CtrlH] = Backspace;       // Backspace
  table[CtrlI] = TabRight;        // Tab
  table[CtrlK] = BlockCommand;
  table[CtrlL] = RepeatLast;
  table[CtrlM] = NewLine;         // Enter
  table[CtrlN] = InsertLineBreak;
  table[CtrlP] = LiteralChar;
  table[CtrlQ] = Quick;
  table[CtrlR] = PageUp;          // PgUp
  table[CtrlS] = CursorLeft;      // Left
  table[CtrlT] = DeleteWord;
  table[CtrlU] = UndoChange;
  table[CtrlV] = ToggleInsert;    // Ins
  table[CtrlW] = ScrollTextDown;
  table[CtrlX] = LineDown;        // Down
  table[CtrlY] = DeleteLine;
  table[CtrlZ] = ScrollTextUp;
  table[CtrlCaret] = RedoChange;
  return table;
}();

void Dispatch(EditState& s) {
  const std::uint8_t key = s.LastKey;
  // Undo and redo move through the history; every other key may add to it.
  if (key == CtrlU || key == CtrlCaret) {
    ControlCommands[key](s);
    return;
  }
  if (KeyOnlyMoves(key)) {
    EndTypingRun(s);
    ControlCommands[key](s);
    return;
  }
  BeginKeyStep(s);
  if (key >= 32) {
    TypeChar(s);
  } else {
    ControlCommands[key](s);
  }
  EndKeyStep(s, key);
}

}  // namespace

// The `lineNo`-th node of the list at `head`, or its last node when the
// list is shorter (`lineNo` is then set to the last line's number). With
// the end of the list known, a line past it costs nothing and a line in
// the second half is reached from the end.
LineNode* NodeAtLine(const Text& text, std::int32_t& lineNo) {
  ListEnd end;
  if (text.KnownEnd(end)) {
    if (lineNo >= end.Lines) {
      lineNo = end.Lines;
      return end.Last;
    }
    if (end.Lines - lineNo < lineNo - 1) {
      LineNode* node = end.Last;
      for (std::int32_t n = end.Lines; n > lineNo; --n) node = node->Prev;
      return node;
    }
  }
  LineNode* node = text.Head();
  std::int32_t n = 1;
  while (n < lineNo && node->Next != nullptr) {
    node = node->Next;
    ++n;
  }
  // A walk that ran off the end has seen the whole list.
  if (node->Next == nullptr) text.RememberEnd(node, n);
  lineNo = n;
  return node;
}

void PostNotice(Session& session, std::string_view text) { session.PendingNotice.Assign(text); }

void Bell() { ConsoleWriteChar(7); }

int TrimmedLength(const EditState& s) {
  return static_cast<int>(WithoutTrailingBlanks(s.LineBuffer.View()).size());
}

void TrimLineBuffer(EditState& s) { s.LineBuffer.Truncate(TrimmedLength(s)); }

bool CommitLine(EditState& s) {
  if (s.CurNode == nullptr) {
    TrimLineBuffer(s);
    return true;
  }
  const std::string_view stored = HeapView(s.CurNode->Text);
  s.LineBuffer.Truncate(static_cast<int>(
      StoredForm(s.LineBuffer.View(), stored, s.Format.KeepsUnchangedLine()).size()));
  if (s.LineBuffer.View() == stored) return true;
  // A heap that cannot hold the new text costs nothing but this edit.
  if (!s.Text.SetText(s.CurNode, s.LineBuffer.View())) {
    Bell();
    return false;
  }
  return true;
}

void FetchLine(EditState& s) { s.LineBuffer = HeapText(s.CurNode->Text); }

// Every key that paints asks for the top: one read of each link, with the
// heap's places held in registers.
LineNode* TopNode(const EditState& s) {
  LineNode* node = s.CurNode;
  if (node == nullptr) return node;
  const NodeWalker walk;
  for (int i = 1; i < s.CursorRow; ++i) {
    LineNode* const prev = walk.Prev(node);
    if (prev == nullptr) break;
    node = prev;
  }
  return node;
}

void AdjustMarks(EditState& s, int colDelta, int lineDelta) {
  const int ref = s.CursorCol;
  for (BlockMark* mark : {&s.BlockBegin, &s.BlockEnd}) {
    if (!mark->Set) continue;
    if (mark->Line > s.LineNo) {
      mark->Line += lineDelta;
    } else if (mark->Line == s.LineNo) {
      if (lineDelta < 0) {
        mark->Col = 1;
      } else if (mark->Col + colDelta < ref && ref <= mark->Col) {
        mark->Col = ref;  // a removal that reached over the mark
      } else if (mark->Col > ref) {
        mark->Col += colDelta;
      }
    }
  }
  if (!BlockValid(s)) {
    s.BlockBegin.Set = false;
    s.BlockEnd.Set = false;
  }
}

void SetupView(EditState& s) {
  s.LeftOffset = 0;
  s.WindowRows = WindowHeight();
  s.TextWidth = WindowWidth();
  s.RowOffset = s.ShowStatus ? 1 : 0;
  s.PageRows = s.WindowRows - (s.ShowStatus ? 2 : 1);

  if (s.Text.Empty()) {
    LineNode* node = NewTextNode("");
    if (node == nullptr) return;  // RunEditor sees the list still empty
    s.Text.Adopt(node);
    s.CurNode = node;
    UseTextColor(s.Session);
    s.CursorCol = s.CursorRow = 1;
    s.LineNo = 1;
    ClearTextWindow();
  } else {
    if (s.CursorCol >= s.TextWidth) s.LeftOffset = s.CursorCol - s.TextWidth + 1;
    s.LineNo = std::max<std::int32_t>(s.LineNo, 1);
    s.CurNode = NodeAtLine(s.Text, s.LineNo);
    if (s.LineNo < s.CursorRow) s.CursorRow = s.LineNo;
    s.CursorRow = std::clamp(s.CursorRow, 1, std::max(1, s.PageRows));
    RedrawFrom(s, TopNode(s), 1);
  }
  FetchLine(s);
  if (s.ShowStatus) DrawStatusRow(s);
}

bool ScrollToCursorColumn(EditState& s) {
  if (s.CursorCol > s.LeftOffset + s.TextWidth) {
    s.LeftOffset = s.CursorCol - s.TextWidth;
  } else if (s.CursorCol <= s.LeftOffset) {
    s.LeftOffset = s.CursorCol - 1;
  } else {
    return false;
  }
  return true;
}

void KeepCursorColumnVisible(EditState& s) {
  if (ScrollToCursorColumn(s)) RepaintWindow(s);
}

void RepaintWindow(EditState& s) {
  const bool stored = CommitLine(s);
  RedrawFrom(s, TopNode(s), 1);
  // The rows show the list; if the edit could not be stored the cursor row
  // must still show what the user sees in the working line.
  if (!stored) DrawLine(s, s.LineBuffer, s.LeftOffset + 1, s.CursorRow, s.LineNo);
}

void PlaceCursor(const EditState& s) {
  MoveCursor(s.CursorCol - s.LeftOffset, s.CursorRow + s.RowOffset);
}

std::uint8_t RunEditor(Session& session, bool showStatus, const TextFormat& format) {
  EditState s(session, showStatus, format);
  LiveEditState = &s;
  const struct LiveRunReset {
    ~LiveRunReset() { LiveEditState = nullptr; }
  } liveRunReset;
  UseTextColor(s.Session);
  s.BlockBegin.Set = false;
  s.BlockEnd.Set = false;
  SetupView(s);
  if (s.Text.Empty()) {
    // Not even an empty line fits: there is no text to lose, so the run
    // ends as if Esc had been pressed.
    Bell();
    return Esc;
  }
  WorkingLineKeeper keeper(s);
  s.Text.History().BeginRun();
  do {
    if (s.ShowStatus) ShowPosition(s);
    // What the history keeps goes, the oldest first, before the memory
    // counts as full.
    s.Text.History().MakeRoom(HeapGuard);
    if (FreeBlockSize() < HeapGuard) {
      MoveCursor(1, 1);
      ConsoleWrite("\aSpeicherVoll!");
    }
    ShowNotice(s);
    KeepCursorColumnVisible(s);
    PlaceCursor(s);
    s.LastKey = NextKey();
    DropNotice(s);
    Dispatch(s);
  } while (s.LastKey != Esc);
  CommitLine(s);
  return LastDeliveredKey();
}
