// Mouse-to-keyboard emulation: a hook in front of the keyboard service that,
// when no real key is waiting, asks the mouse driver and turns a button
// press into Enter, Esc or F1 and movement into cursor keys (word moves
// with the right button held). Everything that reads keys through the
// keyboard service sees the mouse as keystrokes.
#include "console/mousekeys.h"

#include <array>
#include <cstdlib>

#include "console/cleanup.h"
#include "console/platform.h"

namespace {

// Rows of the key table: the event.
enum MouseEvent { ButtonRow, LeftRow, RightRow, UpRow, DownRow };

// Key words by event and by the buttons held (bit 0 left, 1 right,
// 2 middle); 0 is no key.
constexpr std::array<std::array<std::uint16_t, 8>, 5> KeyTable{{
    {0, 0x000D, 0x001B, 0, 0x3B00, 0, 0, 0},       // a button change: Enter, Esc, F1
    {0x4B00, 0x4B00, 0x7300, 0, 0, 0, 0, 0},       // left: Left arrow, Ctrl+Left
    {0x4D00, 0x4D00, 0x7400, 0, 0, 0, 0, 0},       // right: Right arrow, Ctrl+Right
    {0x4800, 0x4800, 0, 0, 0, 0, 0, 0},            // up: Up arrow
    {0x5000, 0x5000, 0, 0, 0, 0, 0, 0},            // down: Down arrow
}};

constexpr bool HorizontalOn = true;
constexpr bool VerticalOn = true;
constexpr int ThresholdX = 25;  // mickeys for one key
constexpr int ThresholdY = 25;
constexpr int ButtonDelay = 2;  // ticks to let a button change settle

pc::KeyboardHandler PreviousKeyboardHandler = nullptr;
bool HookInstalled = false;
bool MousePresent = false;
bool ExtendedCalls = false;
std::uint8_t LastButtons = 0;
bool PendingButton = false;
// Plain ints: a 16-bit sum could wrap and turn a long move into the
// opposite direction.
int AccX = 0, AccY = 0;

void CallPrevious(pc::KeyboardRegs& regs) {
  (PreviousKeyboardHandler ? PreviousKeyboardHandler : &pc::BiosKeyboardHandler)(regs);
}

std::uint8_t ReadRequest() { return ExtendedCalls ? 0x10 : 0x00; }
std::uint8_t PeekRequest() { return ExtendedCalls ? 0x11 : 0x01; }

pc::KeyboardRegs AskPrevious(std::uint8_t request) {
  pc::KeyboardRegs regs;
  regs.ax = static_cast<std::uint16_t>(request << 8);
  CallPrevious(regs);
  return regs;
}

std::uint8_t ReadButtons() {
  pc::MouseRegs regs;
  regs.ax = 0x0003;
  pc::CallMouseDriver(regs);
  return static_cast<std::uint8_t>(regs.bx & 0x07);
}

void WaitTicks(int n) {
  for (int i = 0; i < n; ++i) pc::WaitForNextTick();
}

std::uint16_t ButtonKey(std::uint8_t buttons) { return KeyTable[ButtonRow][buttons & 0x07]; }

// One key word from the mouse, or 0 for none.
std::uint16_t PollMouse() {
  std::uint8_t buttons = ReadButtons();
  if (buttons != LastButtons) {
    // Let a press of several buttons settle into its final combination.
    WaitTicks(ButtonDelay);
    buttons = ReadButtons();
    if (LastButtons == 0 || buttons == 0) {
      LastButtons = buttons;
      return ButtonKey(buttons);
    }
    // One held combination changed into another: no button key, and the
    // motion below is read in the new state.
  }

  pc::MouseRegs motion;
  motion.ax = 0x000B;
  pc::CallMouseDriver(motion);
  AccX += static_cast<std::int16_t>(motion.cx);
  AccY += static_cast<std::int16_t>(motion.dx);

  // One key a poll: motion past the threshold is dropped with the key, and
  // the horizontal axis goes first.
  if (HorizontalOn && std::abs(AccX) >= ThresholdX) {
    const std::uint16_t word = KeyTable[AccX >= 0 ? RightRow : LeftRow][buttons];
    AccX = 0;
    return word;
  }
  if (VerticalOn && std::abs(AccY) >= ThresholdY) {
    const std::uint16_t word = KeyTable[AccY >= 0 ? DownRow : UpRow][buttons];
    AccY = 0;
    return word;
  }
  return 0;
}

void ReadKey(pc::KeyboardRegs& regs) {
  for (;;) {
    const pc::KeyboardRegs peek = AskPrevious(PeekRequest());
    if (!peek.zeroFlag || !MousePresent) {
      regs = AskPrevious(ReadRequest());
      return;
    }
    if (PendingButton) {
      PendingButton = false;
      regs.ax = ButtonKey(LastButtons);
      regs.zeroFlag = false;
      return;
    }
    if (const std::uint16_t word = PollMouse(); word != 0) {
      regs.ax = word;
      regs.zeroFlag = false;
      return;
    }
    // Neither keyboard nor mouse has a key: sleep until the next event of
    // either instead of asking them in turn.
    pc::WaitForInputEvent();
  }
}

void PeekKey(pc::KeyboardRegs& regs) {
  const pc::KeyboardRegs peek = AskPrevious(PeekRequest());
  if (!peek.zeroFlag || !MousePresent) {
    regs = peek;
    return;
  }
  const std::uint16_t word = PollMouse();
  // Only a button held announces a key; motion seen by a peek is dropped.
  if (word == 0 || LastButtons == 0 || ButtonKey(LastButtons) == 0) {
    regs.ax = 0;
    regs.zeroFlag = true;
    return;
  }
  PendingButton = true;
  regs.ax = ButtonKey(LastButtons);
  regs.zeroFlag = false;
}

void KeyboardHook(pc::KeyboardRegs& regs) {
  const std::uint8_t request = static_cast<std::uint8_t>(regs.ax >> 8);
  if (request >= 0x10 && request <= 0x1F) ExtendedCalls = true;
  switch (request) {
    case 0x00:
    case 0x10:
      ReadKey(regs);
      break;
    case 0x01:
    case 0x11:
      PeekKey(regs);
      break;
    default:
      CallPrevious(regs);
      break;
  }
}

}  // namespace

void InitMouseKeys() {
  RegisterCleanup(&RestoreKeyboardHook);
  // Hooking twice would make the hook its own predecessor.
  if (pc::GetKeyboardVector() != &KeyboardHook) PreviousKeyboardHandler = pc::GetKeyboardVector();
  pc::SetKeyboardVector(&KeyboardHook);
  HookInstalled = true;

  MousePresent = false;
  ExtendedCalls = false;
  LastButtons = 0;
  PendingButton = false;
  AccX = AccY = 0;
  if (pc::GetMouseVector() != nullptr) {
    pc::MouseRegs reset;
    reset.ax = 0x0000;
    pc::CallMouseDriver(reset);
    MousePresent = reset.ax == 0xFFFF;
  }
}

void RestoreKeyboardHook() {
  if (!HookInstalled) return;
  pc::SetKeyboardVector(PreviousKeyboardHandler);
  HookInstalled = false;
}
