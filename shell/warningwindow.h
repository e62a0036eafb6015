// The red " Warning " window in which the shell asks its questions: its
// frame, its colours and the layout of the menu items it offers.
#pragma once

#include <array>
#include <cstdint>

#include "console/windows.h"

// The menu items as the menu reads them: a length byte, then up to 11
// characters, 12 bytes from one item to the next.
constexpr int WarningChoiceSize = 12;
using WarningChoice = std::array<std::uint8_t, WarningChoiceSize>;

// Single-line box characters of code page 437.
constexpr FrameSet WarningFrame{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xC4, 0xB3, 0xB3};
constexpr std::uint8_t WarningAttr = 0x4F;    // bright white on red
constexpr std::uint8_t HighlightAttr = 0x70;  // black on light grey
