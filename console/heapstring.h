// HeapString: a line text on the text heap in exactly length + 1 bytes, the
// length byte first; and the substring search the find commands build on.
#pragma once

#include <cstdint>

#include "console/shortstring.h"

// Points at the length byte; the characters follow it.
using HeapString = std::uint8_t*;

int HeapLength(const std::uint8_t* p);
// A ShortString view of the stored characters (copies them).
ShortString HeapText(const std::uint8_t* p);
std::string_view HeapView(const std::uint8_t* p);
// Allocates length + 1 bytes and copies `s` into them. Returns false (and
// leaves `p` untouched) when the heap cannot meet the request.
bool NewHeapString(std::string_view s, HeapString& p);
void FreeHeapString(HeapString& p);

// Position (1-based) of the first occurrence of `pattern` in `text` that
// begins at or after `start`, 0 when there is none. With ignoreCase only the
// letters a-z are folded to A-Z.
int FindFrom(std::string_view pattern, std::string_view text, int start, bool ignoreCase);
