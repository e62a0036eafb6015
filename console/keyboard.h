// The key reader: every key the editor reads comes through NextKey, which
// turns the PC's cursor and editing keys into the editor's control codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

void InitKeyboard();
std::uint8_t NextKey();
// The code NextKey delivered last.
std::uint8_t LastDeliveredKey();

// Codes waiting to be delivered before the keyboard is read again (at most
// 80): the second code of a two-code key, the scan code after a 0. The
// first is delivered first.
std::string_view QueuedKeys();
// Puts `codes` in the queue in place of what it held.
void QueueKeys(std::string_view codes);
void DropQueuedKeys();
// A paste comes through NextKey as 0 with the paste scan code queued, like
// a key without character code that no keyboard has. Right after that 0:
// takes the queued code and returns the pasted text (UTF-8, as pasted);
// after any other key nothing, and nothing is taken.
std::optional<std::string> TakePastedText();
// True right after NextKey delivered the 0 of a paste.
bool PasteIsNext();
