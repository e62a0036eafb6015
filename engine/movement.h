// Cursor movement by line, page, scroll step and word.
#pragma once

#include "engine/editstate.h"

void LineUp(EditState& s);
void LineDown(EditState& s);
void PageUp(EditState& s);
void PageDown(EditState& s);
void ScrollTextUp(EditState& s);
void ScrollTextDown(EditState& s);
void WordLeft(EditState& s);
void WordRight(EditState& s);
