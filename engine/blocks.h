// The block: marks, the ^K prefix, copy, move, delete and block files.
#pragma once

#include <string>
#include <string_view>

#include "engine/editstate.h"

// Marking and the prefix.
void BlockCommand(EditState& s);
void SetMark(EditState& s, BlockMark& mark, bool redraw);
void HideBlock(EditState& s);
void MarkWord(EditState& s);
void MarkLine(EditState& s);
bool BlockValid(const EditState& s);
bool CursorInBlock(const EditState& s);
bool CursorAtMark(const EditState& s, const BlockMark& mark);
void LocateMarkNodes(EditState& s);
void PickPosition(EditState& s, std::string_view prompt, BlockMark& mark);
void PickBlock(EditState& s, int positions);
void RestoreTopRow(EditState& s);

// Copy, move, delete.
void DeleteBlock(EditState& s);
void CopyBlock(EditState& s);
void MoveBlock(EditState& s);

// The building blocks of copy, move, delete and read. All need the working
// line stored (CommitLine) and, except InsertLines, LocateMarkNodes done.

// A separate list of lines, owned by the command that holds it.
struct BlockList : LineChain {
  bool Complete = true;  // false: middle lines were left out for lack of memory
};
void FreeBlockList(BlockList& list);

// Takes the block out of the text; it gives back at least the memory it
// needs, so it works on a full heap. When the line before a stream block
// and the line after it do not fit in one line, the characters past 255
// stay as a line of their own and `overflowLine` is set. A cursor on one of
// the lines of a stream block is left on B.Node, the LineBuffer its new
// text; LineNo is the caller's to correct.
void RemoveBlockText(EditState& s, bool& overflowLine);
// Copies the block into `list`. False (and an empty list) when the heap
// cannot hold even its first and last lines.
bool CopyBlockToList(const EditState& s, BlockList& list);

enum class InsertOutcome {
  Refused,  // the bell; nothing changed
  Joined,   // the first line of the list continues the cursor line
  OwnLine,  // the first line of the list stands on the line after the cursor line
};
// Puts the list into the text at the cursor and releases or takes over its
// nodes (the list is empty afterwards, whatever the outcome). The column
// form cuts columns BlockBegin.Col to BlockEnd.Col - 1 out of every list
// line; the stream form splices the lines in. The LineBuffer must hold at
// least CursorCol - 1 characters. The cursor does not move.
InsertOutcome InsertLines(EditState& s, BlockList& list, bool columnForm);
// Sets both marks on what InsertLines has just put in at the cursor: the
// begin at the cursor, the end at column `endCol` of the `lines`-th line
// from it. A first line that had to stay a line of its own is marked as
// though it had joined the cursor line.
void MarkInsertedText(EditState& s, std::int32_t lines, int endCol);

// The `count` characters of a line from column `col`: fewer or none where
// the line is shorter, none when count <= 0 (the rules of ShortString).
inline std::string_view LinePiece(std::string_view text, int col, int count) {
  // The empty answer points at real characters: copying from a null view
  // is undefined even for no bytes.
  if (col < 1 || count <= 0 || col > static_cast<int>(text.size())) return std::string_view("", 0);
  return text.substr(static_cast<std::size_t>(col - 1), static_cast<std::size_t>(count));
}

// Block files.
void WriteBlock(EditState& s);
void ReadBlockFile(EditState& s);
std::string ReadFileName(EditState& s);
