// Placeholder until this area is written.
#include "engine/editstate.h"
#include "engine/movement.h"
void LineUp(EditState&) {}
void LineDown(EditState&) {}
void PageUp(EditState&) {}
void PageDown(EditState&) {}
void ScrollTextUp(EditState&) {}
void ScrollTextDown(EditState&) {}
void WordLeft(EditState&) {}
void WordRight(EditState&) {}
