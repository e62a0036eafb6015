// Find, replace and repeat.
#pragma once

#include <string_view>

#include "engine/editstate.h"

int FindLast(std::string_view pattern, std::string_view text, int limit, bool ignoreCase);
// True when the match of length `m` at column `p` is a word of its own.
bool IsWholeWord(std::string_view text, int p, int m);
bool SearchNext(EditState& s);
void Find(EditState& s, bool ask);
void Replace(EditState& s, bool ask);
void RepeatSearch(EditState& s);
