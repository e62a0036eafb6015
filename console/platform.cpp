// The one emulated PC: display memory, cursor, BIOS key buffer, mouse
// driver state and the two replaceable service vectors, over the back end
// that supplies the hardware. All of it is module state because there is
// exactly one machine, as on a real PC.
#include "console/platform.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace pc {
namespace {

// A terminal often reports a click as a press and a release in the same
// instant, but a program that reads the buttons twice, some ticks apart (as
// the mouse-to-keyboard emulation does to let a chord settle), must see a
// press held on both reads. So the driver shows every change of a button
// for at least this long before it shows the next change of that button;
// changes that came sooner wait their turn.
constexpr std::uint64_t MinimumButtonStateMs = 165;  // three timer ticks
// Changes of one button that may wait; beyond that, the newest unseen click
// is dropped rather than replayed seconds late.
constexpr std::size_t MaxWaitingChanges = 4;

struct ButtonTimeline {
  bool shown = false;                 // what function 3 reports
  std::uint64_t nextChangeMs = 0;     // earliest time the next change may show
  std::deque<std::uint64_t> waiting;  // arrival times of changes not shown yet
};

struct MouseState {
  std::array<ButtonTimeline, 3> button;  // bit 0 left, 1 right, 2 middle
  int motionX = 0, motionY = 0;          // mickeys since the last 0Bh call
  bool unread = false;                   // a change nobody has asked about yet
};

struct Machine {
  std::unique_ptr<Backend> backend;
  int rows = StandardRows;
  int columns = StandardColumns;
  bool monochrome = false;
  std::vector<std::uint8_t> screen;   // the adapter's segment
  std::vector<std::uint8_t> scratch;  // the other segment, shown by nothing
  CursorState cursor;
  std::deque<std::uint16_t> keyBuffer;
  std::deque<std::string> pastes;  // one for every PasteKeyWord in keyBuffer
  std::string currentPaste;
  KeyboardHandler keyboardVector = nullptr;
  MouseHandler mouseVector = nullptr;
  MouseState mouse;
  std::uint64_t lastPresentMs = 0;
  DisplayChangeHandler displayChangeHandler = nullptr;
  bool followingSize = false;  // the handler is running
};

Machine machine;

Backend& Hardware() {
  if (!machine.backend) throw std::logic_error("the machine is not running");
  return *machine.backend;
}

void Show() {
  Backend& hw = Hardware();
  hw.Present();
  machine.lastPresentMs = hw.NowMs();
}

std::uint64_t TicksAt(std::uint64_t ms) { return ms * 1193182u / 65536u / 1000u; }

std::size_t RowBytes() { return static_cast<std::size_t>(machine.columns) * 2; }

void BlankDisplay(std::vector<std::uint8_t>& memory) {
  memory.assign(static_cast<std::size_t>(machine.rows) * RowBytes(), 0);
  for (std::size_t i = 0; i < memory.size(); i += 2) {
    memory[i] = 0x20;
    memory[i + 1] = 0x07;
  }
}

ScreenSize ClampedSize(ScreenSize size) {
  return {std::clamp(size.rows, 1, MaxScreenRows), std::clamp(size.columns, 1, MaxScreenColumns)};
}

// Display memory laid out for the mode in force, keeping the cells of
// `old` (laid out `oldColumns` to a row) that the new mode has too.
void Relayout(std::vector<std::uint8_t>& memory, int oldColumns) {
  std::vector<std::uint8_t> old;
  old.swap(memory);
  BlankDisplay(memory);
  const auto oldRowBytes = static_cast<std::size_t>(oldColumns) * 2;
  const std::size_t oldRows = oldRowBytes == 0 ? 0 : old.size() / oldRowBytes;
  const std::size_t rows = std::min(oldRows, static_cast<std::size_t>(machine.rows));
  const std::size_t bytes = std::min(oldRowBytes, RowBytes());
  for (std::size_t row = 0; row < rows; ++row) {
    std::copy_n(old.begin() + static_cast<std::ptrdiff_t>(row * oldRowBytes), bytes,
                memory.begin() + static_cast<std::ptrdiff_t>(row * RowBytes()));
  }
}

int ClampMickeys(long value) {
  return static_cast<int>(std::clamp<long>(value, std::numeric_limits<std::int16_t>::min(),
                                           std::numeric_limits<std::int16_t>::max()));
}

std::uint64_t MachineNowMs() { return machine.backend ? machine.backend->NowMs() : 0; }

// The state the button ends in once every waiting change has shown.
bool LatestState(const ButtonTimeline& b) { return b.shown != (b.waiting.size() % 2 == 1); }

// Shows the waiting changes whose turn has come; true when one did.
bool Advance(ButtonTimeline& b, std::uint64_t nowMs) {
  bool changed = false;
  while (!b.waiting.empty()) {
    const std::uint64_t due = std::max(b.waiting.front(), b.nextChangeMs);
    if (nowMs < due) break;
    b.shown = !b.shown;
    b.nextChangeMs = due + MinimumButtonStateMs;
    b.waiting.pop_front();
    changed = true;
  }
  return changed;
}

void AdvanceButtons(std::uint64_t nowMs) {
  for (ButtonTimeline& b : machine.mouse.button) {
    if (Advance(b, nowMs)) machine.mouse.unread = true;
  }
}

std::uint8_t ShownButtons() {
  std::uint8_t bits = 0;
  for (std::size_t i = 0; i < machine.mouse.button.size(); ++i) {
    if (machine.mouse.button[i].shown) bits = static_cast<std::uint8_t>(bits | 1u << i);
  }
  return bits;
}

// When the next waiting button change is due, if any.
std::optional<std::uint64_t> NextButtonChangeMs() {
  std::optional<std::uint64_t> next;
  for (const ButtonTimeline& b : machine.mouse.button) {
    if (b.waiting.empty()) continue;
    const std::uint64_t due = std::max(b.waiting.front(), b.nextChangeMs);
    if (!next || due < *next) next = due;
  }
  return next;
}

void StandardMouseDriver(MouseRegs& regs) {
  MouseState& m = machine.mouse;
  switch (regs.ax) {
    case 0x0000:
      // A reset forgets what was not shown yet; buttons held stay held.
      for (ButtonTimeline& b : m.button) {
        b = ButtonTimeline{.shown = LatestState(b), .nextChangeMs = 0, .waiting = {}};
      }
      regs.ax = 0xFFFF;
      regs.bx = 3;
      m.motionX = m.motionY = 0;
      m.unread = false;
      break;
    case 0x0003:
      AdvanceButtons(MachineNowMs());
      regs.bx = ShownButtons();
      m.unread = false;
      break;
    case 0x000B:
      regs.cx = static_cast<std::uint16_t>(static_cast<std::int16_t>(m.motionX));
      regs.dx = static_cast<std::uint16_t>(static_cast<std::int16_t>(m.motionY));
      m.motionX = m.motionY = 0;
      m.unread = false;
      break;
    default:
      break;
  }
}

}  // namespace

void StartMachine(std::unique_ptr<Backend> backend) {
  StopMachine();
  if (!backend) throw std::invalid_argument("StartMachine needs a back end");
  const ScreenSize size = ClampedSize(backend->DisplaySize());
  machine.rows = size.rows;
  machine.columns = size.columns;
  machine.monochrome = backend->Monochrome();
  BlankDisplay(machine.screen);
  BlankDisplay(machine.scratch);
  machine.cursor = CursorState{};
  if (machine.monochrome) {
    machine.cursor.startLine = 11;
    machine.cursor.endLine = 12;
  }
  machine.keyBuffer.clear();
  machine.pastes.clear();
  machine.currentPaste.clear();
  machine.keyboardVector = &BiosKeyboardHandler;
  machine.mouse = MouseState{};
  machine.mouseVector = backend->HasMouse() ? &StandardMouseDriver : nullptr;
  machine.lastPresentMs = backend->NowMs();
  machine.displayChangeHandler = nullptr;
  machine.followingSize = false;
  machine.backend = std::move(backend);
}

void StopMachine() {
  // Releasing the back end first gives the terminal back even if the
  // rest of the state is never looked at again.
  machine.backend.reset();
  machine.keyBuffer.clear();
  machine.pastes.clear();
  machine.currentPaste.clear();
  machine.keyboardVector = nullptr;
  machine.mouseVector = nullptr;
  machine.mouse = MouseState{};
  machine.displayChangeHandler = nullptr;
}

bool MachineRunning() { return machine.backend != nullptr; }
Backend& TheBackend() { return Hardware(); }

// --- Display memory -------------------------------------------------------

std::span<std::uint8_t> VideoMemory(std::uint16_t segment) {
  if (!MachineRunning()) return {};
  const std::uint16_t adapter = machine.monochrome ? MonoSegment : ColourSegment;
  return segment == adapter ? std::span<std::uint8_t>(machine.screen)
                            : std::span<std::uint8_t>(machine.scratch);
}

std::span<std::uint8_t> ScreenMemory() {
  if (!MachineRunning()) return {};
  return machine.screen;
}

int ScreenRows() { return machine.rows; }
int ScreenColumns() { return machine.columns; }
int BytesPerRow() { return machine.columns * 2; }

// --- Display size changes --------------------------------------------------

void SetDisplayChangeHandler(DisplayChangeHandler handler) {
  machine.displayChangeHandler = handler;
}

void FollowDisplaySize() {
  // A change while the handler lays the screen out is taken up once it is
  // done, by the loop below, never by a handler inside a handler.
  if (!machine.backend || machine.followingSize) return;
  machine.followingSize = true;
  struct Done {
    ~Done() { machine.followingSize = false; }
  } done;
  for (;;) {
    const ScreenSize size = ClampedSize(machine.backend->DisplaySize());
    if (size == ScreenSize{machine.rows, machine.columns}) return;
    const int oldColumns = machine.columns;
    machine.rows = size.rows;
    machine.columns = size.columns;
    Relayout(machine.screen, oldColumns);
    Relayout(machine.scratch, oldColumns);
    machine.cursor.row = static_cast<std::uint8_t>(std::min<int>(machine.cursor.row, size.rows - 1));
    machine.cursor.col =
        static_cast<std::uint8_t>(std::min<int>(machine.cursor.col, size.columns - 1));
    if (machine.displayChangeHandler) machine.displayChangeHandler();
  }
}

// --- BIOS data and equipment ---------------------------------------------

std::uint8_t VideoModeByte() { return machine.monochrome ? 7 : 3; }

std::uint16_t TimerTicks() {
  return static_cast<std::uint16_t>(TicksAt(Hardware().NowMs()));
}

std::uint16_t EquipmentWord() {
  // Bits 4-5: initial video mode, 11b monochrome 80x25, 10b colour 80x25.
  return machine.monochrome ? 0x0030 : 0x0020;
}

// --- Video service --------------------------------------------------------

CursorState VideoGetCursor() { return machine.cursor; }

void VideoSetCursorPosition(std::uint8_t row, std::uint8_t col) {
  machine.cursor.row = row;
  machine.cursor.col = col;
}

void VideoSetCursorShape(std::uint8_t startLine, std::uint8_t endLine) {
  machine.cursor.startLine = startLine;
  machine.cursor.endLine = endLine;
}

// --- Keyboard service -------------------------------------------------------

void BiosKeyboardHandler(KeyboardRegs& regs) {
  Backend& hw = Hardware();
  switch (regs.ax >> 8) {
    case 0x00:
    case 0x10:
      // The screen is shown before every wait for a key, so the user always
      // sees the state the editor waits in. A new display size is taken up
      // when the read has to wait: a key already typed is the program's
      // next step, which may be in the middle of its work (a repaint
      // that a held key cuts short).
      while (machine.keyBuffer.empty()) {
        FollowDisplaySize();
        if (!machine.keyBuffer.empty()) break;
        Show();
        hw.WaitInput(-1);
      }
      regs.ax = machine.keyBuffer.front();
      machine.keyBuffer.pop_front();
      regs.zeroFlag = false;
      if (regs.ax == PasteKeyWord && !machine.pastes.empty()) {
        machine.currentPaste = std::move(machine.pastes.front());
        machine.pastes.pop_front();
      }
      break;
    case 0x01:
    case 0x11:
      if (machine.keyBuffer.empty()) {
        PresentIfDue();
        hw.WaitInput(0);
      }
      if (machine.keyBuffer.empty()) {
        regs.ax = 0;
        regs.zeroFlag = true;
      } else {
        regs.ax = machine.keyBuffer.front();
        regs.zeroFlag = false;
      }
      break;
    default:
      regs.ax = 0;
      regs.zeroFlag = true;
      break;
  }
}

void CallKeyboardService(KeyboardRegs& regs) {
  KeyboardHandler handler = machine.keyboardVector ? machine.keyboardVector : &BiosKeyboardHandler;
  handler(regs);
}

KeyboardHandler GetKeyboardVector() { return machine.keyboardVector; }
void SetKeyboardVector(KeyboardHandler handler) { machine.keyboardVector = handler; }

void WaitForInputEvent() {
  Backend& hw = Hardware();
  FollowDisplaySize();
  AdvanceButtons(hw.NowMs());
  if (!machine.keyBuffer.empty() || machine.mouse.unread) return;
  Show();
  const std::optional<std::uint64_t> due = NextButtonChangeMs();
  if (!due) {
    hw.WaitInput(-1);
    FollowDisplaySize();
    return;
  }
  // A button change that waits for its turn is the next event. The pause
  // takes no input, like the emulation's own wait for the buttons to
  // settle: what is typed meanwhile is read after it, in order.
  const std::uint64_t now = hw.NowMs();
  hw.Sleep(static_cast<int>(
      std::clamp<std::uint64_t>(*due > now ? *due - now : 0, 1, MinimumButtonStateMs)));
  AdvanceButtons(hw.NowMs());
}

bool WaitForInputFor(int timeoutMs) {
  Backend& hw = Hardware();
  FollowDisplaySize();
  Show();
  const bool arrived = hw.WaitInput(timeoutMs);
  FollowDisplaySize();
  return arrived;
}

void PushKey(std::uint16_t keyWord) { machine.keyBuffer.push_back(keyWord); }

void PushPaste(std::string text) {
  machine.pastes.push_back(std::move(text));
  machine.keyBuffer.push_back(PasteKeyWord);
}

std::string TakePaste() { return std::exchange(machine.currentPaste, std::string()); }

// --- Mouse driver -----------------------------------------------------------

MouseHandler GetMouseVector() { return machine.mouseVector; }

void CallMouseDriver(MouseRegs& regs) {
  // Without a driver the vector points nowhere useful and the registers
  // come back unchanged (a reset then reads 0: not installed).
  if (machine.mouseVector) machine.mouseVector(regs);
}

void FeedMouse(std::uint8_t buttons, int dxMickeys, int dyMickeys) {
  MouseState& m = machine.mouse;
  const std::uint64_t now = MachineNowMs();
  for (std::size_t i = 0; i < m.button.size(); ++i) {
    ButtonTimeline& b = m.button[i];
    Advance(b, now);
    const bool held = (buttons >> i & 1u) != 0;
    if (held == LatestState(b)) continue;
    if (b.waiting.size() >= MaxWaitingChanges) {
      // This change undoes the last waiting one: both go.
      b.waiting.pop_back();
    } else {
      b.waiting.push_back(now);
    }
    Advance(b, now);
  }
  m.motionX = ClampMickeys(static_cast<long>(m.motionX) + dxMickeys);
  m.motionY = ClampMickeys(static_cast<long>(m.motionY) + dyMickeys);
  m.unread = true;
}

// --- Timer ------------------------------------------------------------------

void WaitForNextTick() {
  Backend& hw = Hardware();
  const std::uint64_t tick = TicksAt(hw.NowMs());
  // First millisecond at which the tick count exceeds `tick`.
  const std::uint64_t boundary = ((tick + 1) * 65536u * 1000u + 1193181u) / 1193182u;
  for (std::uint64_t now = hw.NowMs(); TicksAt(now) == tick; now = hw.NowMs()) {
    hw.Sleep(static_cast<int>(std::max<std::uint64_t>(1, boundary > now ? boundary - now : 1)));
  }
}

// --- Output -------------------------------------------------------------------

void Beep() { Hardware().Bell(); }

void DosWriteString(const char* text) {
  if (!text) return;
  const char* end = std::strchr(text, '$');
  std::size_t left = end ? static_cast<std::size_t>(end - text) : std::strlen(text);
  while (left > 0) {
    const ssize_t n = ::write(1, text, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // standard output is gone; DOS would not report it either
    }
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

bool TerminationPending() { return MachineRunning() && machine.backend->TerminationPending(); }

void PresentIfDue() {
  Backend& hw = Hardware();
  if (hw.NowMs() - machine.lastPresentMs >= 30) Show();
}

}  // namespace pc
