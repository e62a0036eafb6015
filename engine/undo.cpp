// Undo and redo in the command loop: the step around each key, and the
// cursor, the working line, the marks and the window after a step has been
// taken back or done again.
#include "engine/undo.h"

#include <algorithm>

#include "console/keycodes.h"
#include "engine/commandloop.h"
#include "engine/render.h"

namespace {

using namespace keycode;

UndoMark MarkOf(const BlockMark& mark) {
  return UndoMark{mark.Line, static_cast<std::int16_t>(mark.Col), mark.Set};
}

UndoPlace PlaceOf(const EditState& s) {
  return UndoPlace{s.LineNo, static_cast<std::int16_t>(s.CursorCol),
                   static_cast<std::int16_t>(s.CursorRow), MarkOf(s.BlockBegin), MarkOf(s.BlockEnd)};
}

// The keys whose changes on one line join into one step while they follow
// each other.
UndoRun RunOf(std::uint8_t key) {
  if (key >= Space || key == CtrlP) return UndoRun::Typing;
  if (key == CtrlH) return UndoRun::Backspace;
  if (key == CtrlG) return UndoRun::Delete;
  return UndoRun::None;
}

// The cursor goes to the step's place as a jump goes: a line in the window
// keeps the view, a line below it is shown on the lowest cursor row, a
// line above it on the first.
void GoTo(EditState& s, const UndoTarget& target) {
  const std::int32_t top = s.LineNo - s.CursorRow + 1;
  std::int32_t line = std::max<std::int32_t>(target.Place.LineNo, 1);
  s.CurNode = NodeAtLine(s.Text, line);
  s.LineNo = line;
  std::int32_t row = 1;
  if (line >= top && line < top + s.PageRows) {
    row = line - top + 1;
  } else if (line >= top + s.PageRows) {
    row = std::min<std::int32_t>(s.PageRows, line);
  }
  s.CursorRow = static_cast<int>(std::max<std::int32_t>(row, 1));
  s.CursorCol = std::clamp<int>(target.Place.CursorCol, 1, ShortString::MaxLength + 1);
  s.LineBuffer = target.Line;
  // The list holds the line as it did then; outside a step, storing it
  // changes nothing the text says.
  if (target.HasStored && HeapView(s.CurNode->Text) != target.Stored.View()) s.Text.SetText(s.CurNode, target.Stored.View());
  // The marks of an earlier run are not brought back: each run forgets
  // its block.
  const UndoMark none;
  const UndoMark& begin = target.MarksBack ? target.Place.Begin : none;
  const UndoMark& end = target.MarksBack ? target.Place.End : none;
  s.BlockBegin = BlockMark{nullptr, begin.Col, begin.Line, begin.Set};
  s.BlockEnd = BlockMark{nullptr, end.Col, end.Line, end.Set};
  ScrollToCursorColumn(s);
  RedrawFrom(s, TopNode(s), 1);
  // The working line may say more than its stored text.
  DrawLine(s, s.LineBuffer, s.LeftOffset + 1, s.CursorRow, s.LineNo);
}

// The bell. A key that changed nothing may still have set the ModifiedFlag
// (a refused character, ^Y on an empty last line): where the history
// stands at the saved state, the text is as saved.
void NothingToMoveTo(EditState& s) {
  Bell();
  if (s.Text.History().AtSavedState()) s.Text.ModifiedFlag = false;
}

}  // namespace

std::size_t FreeBytesAfterReclaim() {
  if (LiveEditState != nullptr) LiveEditState->Text.History().MakeRoom(2 * HeapGuard);
  return HeapFreeBytes();
}

void BeginKeyStep(EditState& s) {
  s.Text.History().Open(PlaceOf(s), s.CurNode, s.LineBuffer);
}

void EndKeyStep(EditState& s, std::uint8_t key) {
  s.Text.History().Close(PlaceOf(s), s.CurNode, s.LineBuffer, RunOf(key),
                         s.Format.KeepsUnchangedLine());
}

bool KeyOnlyMoves(std::uint8_t key) {
  switch (key) {
    case CtrlA: case CtrlC: case CtrlD: case CtrlE: case CtrlF: case CtrlI:  // NOLINT
    case CtrlR: case CtrlS: case CtrlV: case CtrlW: case CtrlX: case CtrlZ:  // NOLINT
    case Esc:
      return true;
    default:
      return false;
  }
}

void EndTypingRun(EditState& s) { s.Text.History().EndTypingRun(); }

namespace {

// One step back (undo) or forth (redo) through the history.
void StepThroughHistory(EditState& s, bool back) {
  // The working line holds the text as it stands: stored now, it is what
  // the lines the step does not bring back keep.
  const bool possible = back ? s.Text.History().CanUndo() : s.Text.History().CanRedo();
  if (possible && !CommitLine(s)) return;
  UndoTarget target;
  if (!(back ? s.Text.Undo(target) : s.Text.Redo(target))) {
    NothingToMoveTo(s);
    return;
  }
  GoTo(s, target);
}

}  // namespace

void UndoChange(EditState& s) { StepThroughHistory(s, true); }

void RedoChange(EditState& s) { StepThroughHistory(s, false); }
