// The ^Q prefix: long jumps, restoring and cutting the line, the indent
// toggle, and the entry to find and replace.
#pragma once

#include "engine/editstate.h"

void QuickCommand(EditState& s, bool repeatLast);
void GoTextStart(EditState& s);
void GoTextEnd(EditState& s);
void GoWindowTop(EditState& s);
void GoWindowBottom(EditState& s);
void RestoreLine(EditState& s);
void DeleteToLineEnd(EditState& s);
