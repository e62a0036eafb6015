// The console: the current text window, its cursor and attribute, output
// with wrap and scroll, and the keystroke reads over the keyboard service.
// The console cursor is the machine's hardware cursor seen relative to the
// window, so whoever moves one moves the other.
#include "console/console.h"

#include <algorithm>
#include <optional>
#include <string>

#include "console/platform.h"

std::uint8_t ConsoleAttr = 0x07;
bool TallScreen = false;

namespace {

TextWindow window;
ScreenResizeHandler resizeHandler;
// Scan code of the last key without character code, for the next read.
std::optional<std::uint8_t> keptScanCode;

struct Position {
  int x, y;  // 1-based, window-relative
};

int Width() { return window.right - window.left + 1; }
int Height() { return window.bottom - window.top + 1; }

// The hardware cursor relative to the window, brought inside it when it
// was put elsewhere.
Position Cursor() {
  const pc::CursorState c = pc::VideoGetCursor();
  return {std::clamp(c.col - window.left + 2, 1, Width()),
          std::clamp(c.row - window.top + 2, 1, Height())};
}

void SetCursor(Position p) {
  pc::VideoSetCursorPosition(static_cast<std::uint8_t>(window.top - 2 + p.y),
                             static_cast<std::uint8_t>(window.left - 2 + p.x));
}

std::uint8_t* Cell(int x, int y) {
  const auto screen = pc::ScreenMemory();
  const std::size_t offset = static_cast<std::size_t>(window.top - 2 + y) * pc::BytesPerRow() +
                             static_cast<std::size_t>(window.left - 2 + x) * 2;
  return screen.data() + offset;
}

void BlankRow(int y, int fromX) {
  for (int x = fromX; x <= Width(); ++x) {
    std::uint8_t* cell = Cell(x, y);
    cell[0] = ' ';
    cell[1] = ConsoleAttr;
  }
}

void ScrollUp() {
  const std::size_t bytes = static_cast<std::size_t>(Width()) * 2;
  for (int y = 1; y < Height(); ++y) std::copy_n(Cell(1, y + 1), bytes, Cell(1, y));
  BlankRow(Height(), 1);
}

void LineFeed(Position& p) {
  if (p.y < Height()) {
    ++p.y;
  } else {
    ScrollUp();
  }
}

void Put(Position& p, std::uint8_t ch) {
  switch (ch) {
    case 7:
      pc::Beep();
      return;
    case 8:
      if (p.x > 1) --p.x;
      return;
    case 13:
      p.x = 1;
      return;
    case 10:
      LineFeed(p);
      return;
    default:
      break;
  }
  std::uint8_t* cell = Cell(p.x, p.y);
  cell[0] = ch;
  cell[1] = ConsoleAttr;
  if (++p.x > Width()) {
    p.x = 1;
    LineFeed(p);
  }
}

// The machine has switched to a new screen size: the window shrinks with
// the screen where it no longer fits, so that no output lands outside it.
void FollowScreenSize() {
  const Position p = Cursor();
  window.right = std::min(window.right, pc::ScreenColumns());
  window.bottom = std::min(window.bottom, pc::ScreenRows());
  window.left = std::min(window.left, window.right);
  window.top = std::min(window.top, window.bottom);
  SetCursor({std::min(p.x, Width()), std::min(p.y, Height())});
  TallScreen = pc::ScreenRows() > 25;
  if (resizeHandler != nullptr) resizeHandler();
}

}  // namespace

void SetScreenResizeHandler(ScreenResizeHandler handler) { resizeHandler = std::move(handler); }

void InitConsole() {
  window = TextWindow{1, 1, pc::ScreenColumns(), pc::ScreenRows()};
  TallScreen = pc::ScreenRows() > 25;
  resizeHandler = nullptr;
  pc::SetDisplayChangeHandler(&FollowScreenSize);
  keptScanCode.reset();
  const Position p = Cursor();
  SetCursor(p);
  ConsoleAttr = Cell(p.x, p.y)[1] & 0x7F;
}

void SetTextWindow(int left, int top, int right, int bottom) {
  if (left < 1 || left > right || right > pc::ScreenColumns()) return;
  if (top < 1 || top > bottom || bottom > pc::ScreenRows()) return;
  window = TextWindow{left, top, right, bottom};
  SetCursor({1, 1});
}

TextWindow CurrentTextWindow() { return window; }
int WindowWidth() { return Width(); }
int WindowHeight() { return Height(); }

void MoveCursor(int x, int y) {
  if (x < 1 || x > Width() || y < 1 || y > Height()) return;
  SetCursor({x, y});
}

int ConsoleX() { return Cursor().x; }
int ConsoleY() { return Cursor().y; }

void ClearTextWindow() {
  for (int y = 1; y <= Height(); ++y) BlankRow(y, 1);
  SetCursor({1, 1});
}

void ClearToLineEnd() {
  const Position p = Cursor();
  BlankRow(p.y, p.x);
  SetCursor(p);
}

void ConsoleWrite(std::string_view text, int minWidth) {
  Position p = Cursor();
  for (int pad = minWidth - static_cast<int>(text.size()); pad > 0; --pad) Put(p, ' ');
  for (char ch : text) Put(p, static_cast<std::uint8_t>(ch));
  SetCursor(p);
}

void ConsoleWrite(const ShortString& text, int minWidth) { ConsoleWrite(text.View(), minWidth); }

void ConsoleWriteChar(std::uint8_t ch, int minWidth) {
  const char c = static_cast<char>(ch);
  ConsoleWrite(std::string_view(&c, 1), minWidth);
}

void ConsoleWriteNumber(long value, int minWidth) { ConsoleWrite(std::to_string(value), minWidth); }

bool KeyWaiting() {
  if (keptScanCode) return true;
  pc::KeyboardRegs regs;
  regs.ax = 0x0100;
  pc::CallKeyboardService(regs);
  return !regs.zeroFlag;
}

std::uint8_t ReadKeyCode() {
  if (keptScanCode) {
    const std::uint8_t scan = *keptScanCode;
    keptScanCode.reset();
    return scan;
  }
  pc::KeyboardRegs regs;
  regs.ax = 0x0000;
  pc::CallKeyboardService(regs);
  const auto ch = static_cast<std::uint8_t>(regs.ax & 0xFF);
  const auto scan = static_cast<std::uint8_t>(regs.ax >> 8);
  // A key without character code keeps its scan code for the next read;
  // grey cursor keys of the enhanced keyboard come as E0h with a scan code.
  // A word of 0 is no key at all and leaves nothing to read after it.
  if ((ch == 0 || ch == 0xE0) && scan != 0) {
    keptScanCode = scan;
    return 0;
  }
  return ch;
}
