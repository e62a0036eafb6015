// Answers read on the status row, and the search options.
#pragma once

#include "engine/editstate.h"

void ReadAnswer(EditState& s, ShortString& answer);
void ReadOptions(EditState& s);
