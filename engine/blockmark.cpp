// Placeholder until this area is written.
#include "engine/editstate.h"
#include "engine/blocks.h"
void BlockCommand(EditState&) {}
void SetMark(EditState&, BlockMark&, bool) {}
void HideBlock(EditState&) {}
void MarkWord(EditState&) {}
void MarkLine(EditState&) {}
bool BlockValid(const EditState&) { return false; }
bool CursorInBlock(const EditState&) { return false; }
bool CursorAtMark(const EditState&, const BlockMark&) { return false; }
void LocateMarkNodes(EditState&) {}
void PickPosition(EditState&, std::string_view, BlockMark&) {}
void PickBlock(EditState&, int) {}
void RestoreTopRow(EditState&) {}
