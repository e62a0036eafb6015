// Block copy, move and delete (^KC, ^KV, ^KY) and the three building blocks
// they share with ^KR: taking the block's text out, copying it into a list
// of its own, and putting such a list into the text at the cursor.
//
// No characters are ever lost to the 255-character line limit: a join that
// would pass it keeps the characters beyond as a line of their own, and a
// column insertion that would push characters out is refused. A change
// makes the allocations it needs before it touches the text (or frees first
// what covers them), so an edit the heap cannot hold is refused whole.
#include <algorithm>
#include <string>
#include <string_view>

#include "console/textheap.h"
#include "engine/blocks.h"
#include "engine/commandloop.h"
#include "engine/render.h"
#include "engine/textformat.h"

namespace {

constexpr int MaxLine = ShortString::MaxLength;
constexpr long long NodeBytes = sizeof(LineNode);
constexpr long long TextBytes = MaxLine + 1;  // the largest line text
// What a stream insertion allocates besides the lines it moves: the new
// cursor line, the new last line and the line of what does not fit there.
constexpr long long StreamInsertBytes = 3 * TextBytes + NodeBytes;

// `head` followed by `tail`: one line when it fits, otherwise its first 255
// characters and the rest, which becomes a line of its own.
struct JoinedText {
  std::string line;
  std::string overflow;
};
JoinedText Join(std::string_view head, std::string_view tail) {
  std::string all;
  all.reserve(head.size() + tail.size());
  all.append(head);
  all.append(tail);
  if (all.size() <= static_cast<std::size_t>(MaxLine)) return {std::move(all), {}};
  return {all.substr(0, MaxLine), all.substr(MaxLine)};
}

// Columns a column removal takes out of lines `firstLine` to `lastLine`
// (none by default).
struct ColumnCut {
  std::int32_t firstLine = 1;
  std::int32_t lastLine = 0;
  int col = 1;
  int width = 0;
};

// Whether a rectangle `width` columns wide, `lines` lines high, fits in at
// column `col` from the cursor line down: no line may pass 255 characters,
// and the heap must hold the longer lines (each new text is made while the
// old one is still held) and the lines appended below the end of the text.
// `cut` describes a removal that will have happened by then.
bool ColumnInsertFits(const EditState& s, std::int32_t lines, int width, int col,
                      const ColumnCut& cut) {
  width = std::max(width, 0);
  long long held = 0;  // growth of the heap use so far
  long long peak = 0;
  const LineNode* node = s.CurNode;
  std::int32_t lineNo = s.LineNo;
  for (std::int32_t i = 0; i < lines; ++i, ++lineNo) {
    int length = 0;
    if (node != nullptr) {
      length = node == s.CurNode ? s.LineBuffer.Len() : HeapLength(node->Text);
      if (cut.width > 0 && cut.firstLine <= lineNo && lineNo <= cut.lastLine && cut.col <= length) {
        length -= std::min(cut.width, length - cut.col + 1);
      }
      node = node->Next;
    } else {
      held += NodeBytes + 1;  // a new empty line
    }
    const int newLength = std::max(length, col - 1) + width;
    if (newLength > MaxLine) return false;
    peak = std::max(peak, held + newLength + 1);
    held += newLength - length;
  }
  // One line's slack: the working line may hold more than its stored text.
  // What the undo history keeps goes first.
  const auto needed = static_cast<std::size_t>(peak + TextBytes);
  return s.Text.History().MakeRoom(needed);
}

InsertOutcome Refuse(BlockList& list) {
  Bell();
  FreeBlockList(list);
  return InsertOutcome::Refused;
}

InsertOutcome InsertColumns(EditState& s, BlockList& list) {
  const int from = s.BlockBegin.Col;
  const int width = std::max(0, s.BlockEnd.Col - s.BlockBegin.Col);
  if (!ColumnInsertFits(s, list.Lines, width, s.CursorCol, ColumnCut{})) return Refuse(list);
  s.Text.ModifiedFlag = true;
  int advanced = 0;
  for (const LineNode* source = list.Head; source != nullptr; source = source->Next) {
    s.LineBuffer.PadTo(s.CursorCol - 1);
    ShortString piece(LinePiece(HeapView(source->Text), from, width));
    piece.PadTo(width);
    s.LineBuffer.Insert(s.CursorCol, piece.View());
    // Checked above, so neither the commit nor a new line should fail; if
    // one does, the rows done so far stay and nothing else changes.
    if (!CommitLine(s) || source->Next == nullptr) break;
    if (s.CurNode->Next == nullptr) {
      HeapString empty = nullptr;
      LineNode* last = s.CurNode;
      if (!NewHeapString("", empty)) break;
      if (!s.Text.InsertAfter(last, empty)) {
        FreeHeapString(empty);
        break;
      }
    }
    s.CurNode = s.CurNode->Next;
    FetchLine(s);
    ++advanced;
  }
  for (; advanced > 0; --advanced) s.CurNode = s.CurNode->Prev;
  FetchLine(s);
  FreeBlockList(list);
  return InsertOutcome::Joined;
}

void DropTrailingBlanks(std::string& text) { text.resize(WithoutTrailingBlanks(text).size()); }

InsertOutcome InsertStream(EditState& s, BlockList& list) {
  const std::string head(s.LineBuffer.Copy(1, s.CursorCol - 1));
  const std::string tail(s.LineBuffer.Copy(s.CursorCol, MaxLine));

  // The rest of the cursor line goes to the end of the last inserted line,
  // what does not fit there to a line of its own.
  LineNode* last = list.Tail;
  JoinedText end;
  if (!tail.empty()) end = Join(HeapView(last->Text), tail);
  const std::string_view firstText =
      list.Head == last && !tail.empty() ? std::string_view(end.line) : HeapView(list.Head->Text);
  // The first inserted line continues the cursor line when the two make at
  // most 254 characters; otherwise it stays a line of its own.
  const bool join = head.size() + firstText.size() < static_cast<std::size_t>(MaxLine);
  std::string curLine = head;
  if (join) curLine.append(firstText);
  DropTrailingBlanks(curLine);

  // Every new text is made before the text changes.
  HeapString curText = nullptr;
  HeapString lastText = nullptr;
  LineNode* overflow = nullptr;
  bool made = NewHeapString(curLine, curText);
  if (made && !tail.empty()) made = NewHeapString(end.line, lastText);
  if (made && !end.overflow.empty()) made = (overflow = NewTextNode(end.overflow)) != nullptr;
  if (!made) {
    FreeHeapString(curText);
    FreeHeapString(lastText);
    return Refuse(list);
  }

  s.Text.ModifiedFlag = true;
  if (lastText != nullptr) {
    FreeHeapString(last->Text);
    last->Text = lastText;
  }
  if (overflow != nullptr) {
    last->Next = overflow;
    overflow->Prev = last;
    last = overflow;
  }
  LineNode* cur = s.CurNode;
  LineNode* first = list.Head;
  s.Text.SpliceAfter(cur, first, last);
  list = BlockList{};
  if (join) s.Text.RemoveAfter(cur, first);
  s.Text.ReplaceText(cur, curText);
  FetchLine(s);
  if (!join || overflow != nullptr) Bell();
  return join ? InsertOutcome::Joined : InsertOutcome::OwnLine;
}

// The column of the end mark once the block stands at the cursor: a
// one-line block and a rectangle keep their width, a stream block over
// several lines ends in the column it ended in, also where that lay beyond
// the end of its line.
int CopiedEndCol(const EditState& s, const BlockMark& b, const BlockMark& e, bool columnForm) {
  return b.Line == e.Line || columnForm ? s.CursorCol + (e.Col - b.Col) : e.Col;
}

}  // namespace

void FreeBlockList(BlockList& list) {
  FreeText(list.Head);
  list = BlockList{};
}

void RemoveBlockText(EditState& s, bool& overflowLine) {
  overflowLine = false;
  BlockMark& b = s.BlockBegin;
  BlockMark& e = s.BlockEnd;
  const int width = e.Col - b.Col;
  s.Text.ModifiedFlag = true;

  if (b.Line == e.Line || s.Session.ColumnMode) {
    if (width <= 0) return;  // a column block of no width holds nothing
    LineNode* node = b.Node;
    for (std::int32_t line = b.Line;; ++line, node = node->Next) {
      if (line == s.LineNo) {
        s.LineBuffer.Delete(b.Col, width);
      } else if (b.Col <= HeapLength(node->Text)) {
        ShortString text = HeapText(node->Text);
        text.Delete(b.Col, width);
        s.Text.SetText(node, text.View(), true);  // shorter: always fits
      }
      if (line == e.Line || node->Next == nullptr) break;
    }
    return;
  }

  // Stream block over several lines: the head of its first line and the
  // tail of its last line make one line. The removed nodes are released
  // first; they give back more than the new text needs.
  const ShortString head(LinePiece(HeapView(b.Node->Text), 1, b.Col - 1));
  const ShortString tail(LinePiece(HeapView(e.Node->Text), e.Col, MaxLine));
  const JoinedText joined = Join(head.View(), tail.View());
  s.Text.RemoveAfter(b.Node, e.Node);
  e.Node = b.Node;
  s.Text.SetText(b.Node, joined.line, true);
  if (!joined.overflow.empty()) {
    LineNode* node = b.Node;
    HeapString rest = nullptr;
    if (NewHeapString(joined.overflow, rest) && !s.Text.InsertAfter(node, rest)) FreeHeapString(rest);
    overflowLine = true;
    Bell();  // the joined line had to be broken in two
  }
  if (b.Line <= s.LineNo && s.LineNo <= e.Line) {
    s.CurNode = b.Node;
    FetchLine(s);
  }
}

bool CopyBlockToList(const EditState& s, BlockList& list) {
  list = BlockList{};
  const BlockMark& b = s.BlockBegin;
  const BlockMark& e = s.BlockEnd;
  bool ok;
  if (b.Line == e.Line) {
    ok = AppendLine(list, LinePiece(HeapView(b.Node->Text), b.Col, e.Col - b.Col));
  } else {
    // A column block keeps whole lines here; InsertLines cuts its columns.
    const std::string_view first = HeapView(b.Node->Text);
    ok = AppendLine(list, s.Session.ColumnMode ? first : LinePiece(first, b.Col, MaxLine));
    for (const LineNode* node = b.Node->Next; ok && node != e.Node; node = node->Next) {
      if (FreeBlockSize() <= HeapGuard) {
        list.Complete = false;  // the middle lines from here on are left out
        break;
      }
      ok = AppendLine(list, HeapView(node->Text));
    }
    ok = ok && AppendLine(list, LinePiece(HeapView(e.Node->Text), 1, e.Col - 1));
  }
  if (!ok) FreeBlockList(list);
  return ok;
}

InsertOutcome InsertLines(EditState& s, BlockList& list, bool columnForm) {
  if (list.Head == nullptr) return InsertOutcome::Refused;
  return columnForm ? InsertColumns(s, list) : InsertStream(s, list);
}

void MarkInsertedText(EditState& s, std::int32_t lines, int endCol) {
  BlockMark& b = s.BlockBegin;
  BlockMark& e = s.BlockEnd;
  b.Set = e.Set = true;
  b.Line = s.LineNo;
  b.Col = s.CursorCol;
  e.Line = s.LineNo + lines - 1;
  e.Col = endCol;
}

void DeleteBlock(EditState& s) {
  PickBlock(s, 2);
  if (s.PickCancelled || !BlockValid(s) || !CommitLine(s)) {
    RestoreTopRow(s);
    return;
  }
  LocateMarkNodes(s);
  BlockMark& b = s.BlockBegin;
  BlockMark& e = s.BlockEnd;
  const std::int32_t h = e.Line - b.Line;
  // Where the cursor goes is judged with the old marks.
  const bool toStart = CursorInBlock(s) || (!s.Session.ColumnMode && CursorAtMark(s, e));
  const bool afterBlock = !s.Session.ColumnMode && s.LineNo > b.Line;

  bool overflow = false;
  RemoveBlockText(s, overflow);
  if (s.Session.ColumnMode || h == 0) CommitLine(s);

  if (toStart) {
    s.CursorRow = static_cast<int>(std::max<std::int32_t>(1, s.CursorRow - (s.LineNo - b.Line)));
    s.LineNo = b.Line;
    s.CursorCol = b.Col;
  } else if (afterBlock) {
    // A line kept for what did not fit after the join is one line fewer
    // removed for the lines below it.
    const std::int32_t shift = overflow && s.LineNo > e.Line ? h - 1 : h;
    if (s.CursorRow > s.LineNo - e.Line) {
      s.CursorRow -= static_cast<int>(shift);
      if (s.CursorRow < 1) {
        s.CursorRow = static_cast<int>(std::min<std::int32_t>(s.LineNo - shift, s.PageRows));
      }
    }
    s.LineNo -= shift;
  }
  b.Set = false;
  e.Set = false;
  s.Text.ModifiedFlag = true;
  SetupView(s);
  RestoreTopRow(s);
}

void CopyBlock(EditState& s) {
  PickBlock(s, 3);
  if (s.PickCancelled || !BlockValid(s) || CursorInBlock(s) || CursorAtMark(s, s.BlockBegin) ||
      !CommitLine(s)) {
    RestoreTopRow(s);
    return;
  }
  LocateMarkNodes(s);
  s.LineBuffer.PadTo(s.CursorCol - 1);
  BlockList list;
  if (!CopyBlockToList(s, list)) {
    Bell();
    RestoreTopRow(s);
    return;
  }
  const bool columnForm = s.Session.ColumnMode && s.BlockBegin.Line != s.BlockEnd.Line;
  // A copy that had to leave out lines for lack of memory is marked as
  // short as it is.
  const std::int32_t lines = list.Lines;
  if (InsertLines(s, list, columnForm) != InsertOutcome::Refused) {
    MarkInsertedText(s, lines, CopiedEndCol(s, s.BlockBegin, s.BlockEnd, columnForm));
  }
  RedrawFrom(s, TopNode(s), 1);
  RestoreTopRow(s);
}

void MoveBlock(EditState& s) {
  PickBlock(s, 3);
  BlockMark& b = s.BlockBegin;
  BlockMark& e = s.BlockEnd;
  bool refused = s.PickCancelled || !BlockValid(s);
  // Inside the block only a column block's left column is a target: the
  // rectangle then moves up or down within its own lines.
  if (!refused && CursorInBlock(s)) refused = !s.Session.ColumnMode || s.CursorCol != b.Col;
  if (!refused) refused = CursorAtMark(s, e);
  if (refused || !CommitLine(s)) {
    RestoreTopRow(s);
    return;
  }
  LocateMarkNodes(s);
  const int width = e.Col - b.Col;
  const std::int32_t h = e.Line - b.Line;
  const bool columnForm = s.Session.ColumnMode && h != 0;

  BlockList list;
  if (!CopyBlockToList(s, list)) {
    Bell();
    RestoreTopRow(s);
    return;
  }
  // The block is taken out only when all of it can be put back: a copy
  // without its middle lines, or an insertion the lines or the heap could
  // not hold, is refused before anything changes.
  int col = s.CursorCol;  // the cursor column once the block is out
  if ((s.Session.ColumnMode || h == 0) && b.Line <= s.LineNo && s.LineNo <= e.Line && col > b.Col) {
    col -= std::max(width, 0);
  }
  const bool fits = columnForm ? ColumnInsertFits(s, list.Lines, width, col,
                                                  ColumnCut{b.Line, e.Line, b.Col, width})
                               : s.Text.History().MakeRoom(StreamInsertBytes);
  if (!list.Complete || !fits) {
    FreeBlockList(list);
    Bell();
    RestoreTopRow(s);
    return;
  }

  // The head length of the joined line, for the cursor on the block's last line.
  const int headLength = std::min(b.Col - 1, HeapLength(b.Node->Text));
  const bool onLastLine = h != 0 && !s.Session.ColumnMode && s.LineNo == e.Line;
  bool overflow = false;
  RemoveBlockText(s, overflow);

  std::int32_t shift = h;  // lines the cursor's text moved up
  if (s.Session.ColumnMode || h == 0) {
    s.CursorCol = col;
  } else if (onLastLine) {
    // The cursor keeps its character, which now follows the head of the
    // block's first line, or stands in the line of what did not fit.
    int pos = headLength + 1 + (s.CursorCol - e.Col);
    if (pos > MaxLine && overflow) {
      s.CurNode = s.CurNode->Next;
      FetchLine(s);
      pos -= MaxLine;
      shift = h - 1;
    }
    s.CursorCol = std::min(pos, MaxLine + 1);
  } else if (overflow && s.LineNo > e.Line) {
    shift = h - 1;
  }
  s.LineBuffer.PadTo(s.CursorCol - 1);

  const std::int32_t lines = list.Lines;
  const InsertOutcome outcome = InsertLines(s, list, columnForm);

  if (!s.Session.ColumnMode && h != 0 && s.LineNo >= e.Line) {
    if (s.CursorRow > s.LineNo - e.Line) {
      if (s.CursorRow > s.LineNo - b.Line) {
        s.CursorRow -= static_cast<int>(shift);
      } else if (s.CursorRow > s.LineNo - shift) {
        s.CursorRow = static_cast<int>(s.LineNo - shift);
      }
    }
    s.LineNo -= shift;
  }
  if (outcome != InsertOutcome::Refused) {
    MarkInsertedText(s, lines, CopiedEndCol(s, b, e, columnForm));
  } else {
    b.Set = e.Set = false;
  }
  SetupView(s);
}
