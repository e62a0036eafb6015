// The codes NextKey delivers, by name: the control codes the editor's keys
// come as (a PC cursor key arrives as the control code of its WordStar
// twin), and the scan codes that follow a 0 for a key without character
// code.
#pragma once

#include <cstdint>

namespace keycode {

constexpr std::uint8_t Ctrl(char letter) { return static_cast<std::uint8_t>(letter & 0x1F); }

constexpr std::uint8_t Untranslated = 0;  // a scan code follows
constexpr std::uint8_t CtrlA = Ctrl('A');  // Ctrl+Left
constexpr std::uint8_t CtrlC = Ctrl('C');  // PgDn
constexpr std::uint8_t CtrlD = Ctrl('D');  // Right
constexpr std::uint8_t CtrlE = Ctrl('E');  // Up
constexpr std::uint8_t CtrlF = Ctrl('F');  // Ctrl+Right
constexpr std::uint8_t CtrlG = Ctrl('G');  // Del
constexpr std::uint8_t CtrlH = Ctrl('H');  // Backspace
constexpr std::uint8_t CtrlI = Ctrl('I');  // Tab
constexpr std::uint8_t CtrlK = Ctrl('K');
constexpr std::uint8_t CtrlL = Ctrl('L');
constexpr std::uint8_t CtrlM = Ctrl('M');  // Enter
constexpr std::uint8_t CtrlN = Ctrl('N');
constexpr std::uint8_t CtrlP = Ctrl('P');
constexpr std::uint8_t CtrlQ = Ctrl('Q');
constexpr std::uint8_t CtrlR = Ctrl('R');  // PgUp
constexpr std::uint8_t CtrlS = Ctrl('S');  // Left
constexpr std::uint8_t CtrlT = Ctrl('T');
constexpr std::uint8_t CtrlU = Ctrl('U');
constexpr std::uint8_t CtrlV = Ctrl('V');  // Ins
constexpr std::uint8_t CtrlW = Ctrl('W');
constexpr std::uint8_t CtrlX = Ctrl('X');  // Down
constexpr std::uint8_t CtrlY = Ctrl('Y');
constexpr std::uint8_t CtrlZ = Ctrl('Z');
constexpr std::uint8_t Enter = CtrlM;
constexpr std::uint8_t Esc = 27;
constexpr std::uint8_t CtrlCaret = 30;  // ^^: Ctrl-6 on most keyboards
constexpr std::uint8_t Space = 32;

// Scan codes of keys without character code.
constexpr std::uint8_t ScanF1 = 59;
constexpr std::uint8_t ScanF2 = 60;
constexpr std::uint8_t ScanF10 = 68;
constexpr std::uint8_t ScanHome = 71;
constexpr std::uint8_t ScanUp = 72;
constexpr std::uint8_t ScanPgUp = 73;
constexpr std::uint8_t ScanLeft = 75;
constexpr std::uint8_t ScanRight = 77;
constexpr std::uint8_t ScanEnd = 79;
constexpr std::uint8_t ScanDown = 80;
constexpr std::uint8_t ScanPgDn = 81;
constexpr std::uint8_t ScanIns = 82;
constexpr std::uint8_t ScanDel = 83;
constexpr std::uint8_t ScanCtrlLeft = 115;
constexpr std::uint8_t ScanCtrlRight = 116;
constexpr std::uint8_t ScanCtrlEnd = 117;
constexpr std::uint8_t ScanCtrlPgDn = 118;
constexpr std::uint8_t ScanCtrlHome = 119;
constexpr std::uint8_t ScanCtrlPgUp = 132;

}  // namespace keycode
