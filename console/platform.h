// The emulated PC that the editor runs on: text display memory, the BIOS
// data, the video, keyboard and mouse services with their replaceable
// vectors, the timer and DOS string output.
//
// Everything above this header (the console, the key reader, the engine)
// talks to the machine only through these operations, exactly as it would
// talk to a PC in text mode. A Backend supplies what a real PC's hardware
// would: it shows display memory, delivers keystrokes and mouse events, and
// keeps time. There is a terminal back end (console/terminal/) and a headless
// one for tests (console/headless.h).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pc {

// The text modes the machine can be in: the PC's own 80 x 25, and modes of
// any other size up to 255 x 255 (a text line is at most 255 characters).
constexpr int StandardColumns = 80;
constexpr int StandardRows = 25;
constexpr int StandardRowBytes = StandardColumns * 2;
constexpr int MaxScreenColumns = 255;
constexpr int MaxScreenRows = 255;

struct ScreenSize {
  int rows = StandardRows, columns = StandardColumns;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// Segments of the two text display memories.
constexpr std::uint16_t ColourSegment = 0xB800;
constexpr std::uint16_t MonoSegment = 0xB000;

// Registers of a keyboard-service request (interrupt 16h): AH holds the
// request number on entry; AX and the zero flag carry the answer.
struct KeyboardRegs {
  std::uint16_t ax = 0;
  bool zeroFlag = false;
};
using KeyboardHandler = void (*)(KeyboardRegs&);

// Registers of a mouse-driver request (interrupt 33h): AX is the function.
struct MouseRegs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
};
using MouseHandler = void (*)(MouseRegs&);

// What the hardware underneath the BIOS provides.
class Backend {
 public:
  virtual ~Backend() = default;
  // The text mode the display would show now (its rows and columns,
  // within the machine's limits). It may change at any time, as a display
  // that is resized does; the machine switches to it at its next wait for
  // input (pc::FollowDisplaySize).
  virtual ScreenSize DisplaySize() const = 0;
  // Whether the display is monochrome; fixed when the machine starts.
  virtual bool Monochrome() const = 0;
  // Whether a mouse driver is installed.
  virtual bool HasMouse() const = 0;
  // Make display memory and the hardware cursor visible to the user.
  virtual void Present() = 0;
  // Wait for input and hand it to the machine (pc::PushKey, pc::FeedMouse).
  // timeoutMs < 0 waits for ever, 0 only takes what is already there.
  // Returns true when at least one event was delivered; a display size
  // that now differs from the machine's counts as one.
  virtual bool WaitInput(int timeoutMs) = 0;
  // Milliseconds of a monotonic clock (the timer tick word derives from it).
  virtual std::uint64_t NowMs() = 0;
  // Pause without taking input (used for the mouse button delay).
  virtual void Sleep(int ms) = 0;
  virtual void Bell() = 0;
  // Whether a signal has asked the program to end: a file read or write
  // that a signal interrupted gives up then instead of going on, so that
  // the end is not held up by a slow or stuck file.
  virtual bool TerminationPending() const { return false; }
};

// Starts the machine on a back end: display memory blanked in 07h, cursor
// at the top left in the back end's start shape, empty key buffer, the
// standard BIOS keyboard handler in the vector, the mouse vector set when
// the back end has a mouse. Replaces any machine started before.
void StartMachine(std::unique_ptr<Backend> backend);
// Stops the machine and releases the back end (the terminal is given back).
void StopMachine();
bool MachineRunning();
Backend& TheBackend();

// --- Display memory -------------------------------------------------------
// The display memory at `segment`: the visible screen when it is the
// adapter's segment (B800h colour, B000h monochrome), otherwise memory that
// nothing shows. ScreenRows() rows of BytesPerRow() bytes: character byte,
// then attribute byte, ScreenColumns() cells a row.
std::span<std::uint8_t> VideoMemory(std::uint16_t segment);
// The visible display memory, whatever the adapter.
std::span<std::uint8_t> ScreenMemory();
// The text mode in force (the BIOS data area's rows and columns).
int ScreenRows();
int ScreenColumns();
int BytesPerRow();

// --- Display size changes --------------------------------------------------
// Called once the machine has switched to a new text mode because the
// display changed size; it runs at a wait for input (never in the middle of
// a program's work), so that the program can lay its screen out anew.
using DisplayChangeHandler = void (*)();
void SetDisplayChangeHandler(DisplayChangeHandler handler);
// Switches to the display's size if it differs from the mode in force:
// display memory keeps the cells that both sizes have (new cells are
// blanks in 07h), the cursor is brought inside the screen, and the handler
// runs. The machine's own waits for input call it; so may a program.
void FollowDisplaySize();

// --- BIOS data and equipment ---------------------------------------------
std::uint8_t VideoModeByte();     // 0040:0049, 3 colour or 7 monochrome
std::uint16_t TimerTicks();       // 0040:006C, about 18.2 ticks a second
std::uint16_t EquipmentWord();    // interrupt 11h; bits 4-5 set: monochrome

// --- Video service (interrupt 10h) -----------------------------------------
struct CursorState {
  std::uint8_t row = 0, col = 0;          // 0-based screen position
  std::uint8_t startLine = 6, endLine = 7;  // shape; start > end hides it
};
CursorState VideoGetCursor();                                  // function 3
void VideoSetCursorPosition(std::uint8_t row, std::uint8_t col);  // function 2
void VideoSetCursorShape(std::uint8_t startLine, std::uint8_t endLine);  // 1

// --- Keyboard service (interrupt 16h) --------------------------------------
// Requests 00h/10h wait for a key word (scan code high, character low);
// 01h/11h peek: zero flag set when no key is waiting, else AX holds it.
void CallKeyboardService(KeyboardRegs& regs);
KeyboardHandler GetKeyboardVector();
void SetKeyboardVector(KeyboardHandler handler);
// The handler the machine starts with (the BIOS's own).
void BiosKeyboardHandler(KeyboardRegs& regs);
// Blocks until the back end delivers input of any kind (a key, a mouse
// event or a new display size); for readers that wait on both without
// spinning.
void WaitForInputEvent();
// Shows the screen and waits up to `timeoutMs` for input, following the
// display's size; true when input arrived.
bool WaitForInputFor(int timeoutMs);
// Back-end side: a keystroke arrives in the BIOS key buffer.
void PushKey(std::uint16_t keyWord);

// --- Pasted text -----------------------------------------------------------
// A paste takes its place among the keys as a key word that no keyboard
// sends (scan code FFh, no character), its text kept beside the key buffer.
// Reading that key word makes the text the current paste, which TakePaste
// hands over once; a paste nobody takes is gone with the next one.
constexpr std::uint8_t PasteScanCode = 0xFF;
constexpr std::uint16_t PasteKeyWord = PasteScanCode << 8;
// Back-end side: a paste arrives, as the terminal sent it (UTF-8).
void PushPaste(std::string text);
// The text of the paste key word read last; empty once taken.
std::string TakePaste();

// --- Mouse driver (interrupt 33h) ------------------------------------------
// Null when no mouse driver is installed. Functions: 0 reset (AX 0FFFFh,
// BX buttons), 3 buttons held (BX bits 0 left, 1 right, 2 middle),
// 0Bh motion counters since the last call (CX horizontal, DX vertical,
// signed mickeys).
MouseHandler GetMouseVector();
void CallMouseDriver(MouseRegs& regs);
// Back-end side: the buttons now held and motion in mickeys.
void FeedMouse(std::uint8_t buttons, int dxMickeys, int dyMickeys);

// --- Timer -----------------------------------------------------------------
// Waits, without spinning, until the timer tick word changes.
void WaitForNextTick();

// --- Output ------------------------------------------------------------------
void Beep();
// DOS function 09h: writes `text` up to its first '$' to standard output.
void DosWriteString(const char* text);

// Shows display memory now if nothing was shown for a while; long work
// calls it so that the screen keeps up without being sent cell by cell.
void PresentIfDue();

// The back end's TerminationPending; false when no machine runs.
bool TerminationPending();

}  // namespace pc
