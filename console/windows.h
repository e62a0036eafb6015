// Pop-up windows over the text screen, restoring what they covered.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

using FrameSet = std::array<std::uint8_t, 8>;
extern const FrameSet DoubleFrame;

void InitWindows();
void OpenWindow(int left, int top, int right, int bottom, std::uint8_t textAttr,
                std::uint8_t frameAttr, const FrameSet& frame, std::string_view title);
void CloseWindow();
void SelectWindow(int k);
void CloseAllWindows();
// Around a new layout of the screen under the windows (after the screen
// changed size): the open windows come off the screen, giving back what
// they cover, and go back on, in the same places, over what was painted
// meanwhile. PutWindowsBack makes the active window the console window
// again and returns true when one is open.
void TakeWindowsOff();
bool PutWindowsBack();
