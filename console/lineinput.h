// The console's line input: one line read from the keyboard with echo at
// the console cursor and its own editing keys (Backspace and ^S erase a
// character, Esc and ^A the whole line, ^D and ^F bring back characters of
// the previous line, Enter ends; at most 126 characters). The previous line
// is kept for the next call.
#pragma once

#include <string>

std::string ReadConsoleLine();
// Forgets the previous line (program start and tests).
void ResetConsoleLineHistory();
