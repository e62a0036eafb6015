// Cursor movement by column, line, page, scroll step and word.
#pragma once

#include "engine/editstate.h"

// One column left or right within columns 1 to 255; the view follows
// before the next key is read.
void CursorLeft(EditState& s);
void CursorRight(EditState& s);
void LineUp(EditState& s);
void LineDown(EditState& s);
void PageUp(EditState& s);
void PageDown(EditState& s);
void ScrollTextUp(EditState& s);
void ScrollTextDown(EditState& s);
void WordLeft(EditState& s);
void WordRight(EditState& s);
