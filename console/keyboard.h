// The key reader: every key the editor reads comes through NextKey, which
// turns the PC's cursor and editing keys into the editor's control codes.
#pragma once

#include <cstdint>

#include "console/shortstring.h"

// Codes waiting to be delivered before the keyboard is read again (at most
// 80); the first character is delivered first.
extern ShortString PendingKeys;
// The code NextKey delivered last.
extern std::uint8_t ExitKey;

void InitKeyboard();
std::uint8_t NextKey();
