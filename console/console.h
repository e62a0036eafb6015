// The console: text output in a window of the screen with a current
// attribute, and keystroke reads. Output lands in display memory through the
// machine (console/platform.h); positions are 1-based, column first, and
// relative to the current window.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "console/shortstring.h"

// Attribute of all console output: bits 0-3 foreground, 4-6 background,
// bit 7 blink.
extern std::uint8_t ConsoleAttr;
// The display shows more than 25 rows.
extern bool TallScreen;

// Starts the console on the running machine: the whole screen is the window,
// ConsoleAttr is taken from the cell under the cursor (bit 7 cleared).
void InitConsole();

// Screen coordinates; ignored unless 1 <= left <= right <= screen columns
// and 1 <= top <= bottom <= screen rows. The cursor then goes to (1,1).
void SetTextWindow(int left, int top, int right, int bottom);
struct TextWindow {
  int left = 1, top = 1, right = 80, bottom = 25;
};
TextWindow CurrentTextWindow();
int WindowWidth();
int WindowHeight();

void MoveCursor(int x, int y);  // ignored outside the window
int ConsoleX();
int ConsoleY();
void ClearTextWindow();  // blanks in ConsoleAttr, cursor at (1,1)
void ClearToLineEnd();   // blanks from the cursor to the right edge

// Writes at the cursor in ConsoleAttr after blanks up to `minWidth`
// characters. Past the right edge output goes on at column 1 of the next
// row; below the bottom the window scrolls up. 7 beeps, 8 moves left (not
// past the left edge), 13 goes to column 1, 10 one row down.
void ConsoleWrite(std::string_view text, int minWidth = 0);
void ConsoleWrite(const ShortString& text, int minWidth = 0);
void ConsoleWriteChar(std::uint8_t ch, int minWidth = 0);
void ConsoleWriteNumber(long value, int minWidth = 0);

// The program's part in a change of the screen's size: called at a wait for
// a key, after the machine has switched to the new size and the console
// window has been brought inside it, to lay the screen out anew.
using ScreenResizeHandler = std::function<void()>;
void SetScreenResizeHandler(ScreenResizeHandler handler);

// True when a key byte can be read at once.
bool KeyWaiting();
// Waits for a key; returns its character code, or 0 and then the scan code
// on the next call.
std::uint8_t ReadKeyCode();
