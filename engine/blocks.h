// The block: marks, the ^K prefix, copy, move, delete and block files.
#pragma once

#include <string>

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

// Block files.
void WriteBlock(EditState& s);
void ReadBlockFile(EditState& s);
std::string ReadFileName(EditState& s);
