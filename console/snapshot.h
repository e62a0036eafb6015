// The whole-screen snapshot and the cursor shape.
#pragma once

#include <cstdint>

void SaveScreen();
void RestoreScreen();
void InitCursorShape();
void SaveCursorShape();
void RestoreCursorShape();
void GetCursorShape(std::uint8_t& start, std::uint8_t& end);
void HideCursor();
void ShowCursor();
