// The walk of a search through the line list: from a position, line by
// line in one direction, to the first match of SearchText (with the
// IgnoreCase and WholeWords options) that the search accepts.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/linelist.h"

// A place in the walk: the line (null once the walk has run off the text),
// its number, the text row it would stand on, and the column.
struct ScanPosition {
  LineNode* Node = nullptr;
  std::int32_t Line = 0;
  std::int32_t Row = 0;
  int Pos = 0;
};

// The matches of `pattern`, without regard to case when `ignoreCase`, only
// as a whole word when `wholeWords`.
// Forwards, the first match at or after column `Pos` of the start line;
// backwards, the last one that ends at or before `Pos`. The rows count as
// the search counts them: up by one a line forwards, down to 1 at most
// backwards. Node is null when there is no match.
ScanPosition ScanForMatch(ScanPosition from, bool backwards, std::string_view pattern,
                          bool ignoreCase, bool wholeWords);

// How many bytes of a line the scan compares at a time: 32 where the
// processor has AVX2, 16 otherwise. Tests set each width they can run;
// false (and nothing changed) when this processor cannot.
enum class ScanWidth { Narrow, Wide };
bool UseScanWidth(ScanWidth width);
