// Pop-up windows: a stack of framed, titled rectangles in the first 80 x 25
// cells of the screen. Each window keeps a copy of the screen area it covers, so closing
// it (or bringing another one forward) gives back exactly what was there.
// Frames, titles and saved areas go straight to and from display memory;
// only the inside of the active window is the console window.
#include "console/windows.h"

#include <algorithm>
#include <memory>
#include <string>
#include <span>
#include <vector>

#include "console/cleanup.h"
#include "console/console.h"
#include "console/platform.h"
#include "console/shortstring.h"

const FrameSet DoubleFrame{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xCD, 0xBA, 0xBA};

namespace {

constexpr int WindowColumns = 80;
constexpr int WindowRows = 25;
// The indexes are bytes: the base plus at most 255 windows.
constexpr int MaxWindows = 255;

// Indexes into FrameSet.
enum FramePart { TopLeft, TopRight, BottomLeft, BottomRight, TopEdge, BottomEdge, LeftEdge, RightEdge };

struct WindowRecord {
  int Left = 1, Top = 1, Right = WindowColumns, Bottom = WindowRows;
  int CursorX = 1, CursorY = 1;
  std::uint8_t Attr = 0x07;
  std::uint8_t FrameAttr = 0;  // 0: no frame
  FrameSet Frame{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  ShortString Title;
  std::vector<std::uint8_t> Saved;  // the screen area under the window
};

std::array<std::unique_ptr<WindowRecord>, MaxWindows + 1> WindowStack;
int TopWindow = 0;
int ActiveWindow = 0;
std::uint16_t ScreenBase = pc::ColourSegment;

// The display memory the windows live in. On a screen of fewer than 25
// rows the windows keep to the rows it has.
std::span<std::uint8_t> Display() { return pc::VideoMemory(ScreenBase); }
int DisplayRows() { return std::min(WindowRows, pc::ScreenRows()); }

std::size_t CellOffset(int x, int y) {
  return static_cast<std::size_t>(y - 1) * pc::BytesPerRow() + static_cast<std::size_t>(x - 1) * 2;
}

std::size_t AreaBytes(const WindowRecord& w) {
  return static_cast<std::size_t>(w.Bottom - w.Top + 1) * static_cast<std::size_t>(w.Right - w.Left + 1) * 2;
}

// Copies the rectangle of `w` from a screen image into `buffer`, row after row.
// A screen image too small for the rectangle (a machine already stopped
// when the clean-ups run) is left alone rather than overrun.
bool Fits(const WindowRecord& w, std::size_t imageBytes) {
  return CellOffset(w.Right, w.Bottom) + 2 <= imageBytes;
}

void SaveArea(const WindowRecord& w, std::span<const std::uint8_t> image, std::span<std::uint8_t> buffer) {
  if (!Fits(w, image.size())) return;
  const std::size_t rowBytes = static_cast<std::size_t>(w.Right - w.Left + 1) * 2;
  for (int y = w.Top; y <= w.Bottom; ++y) {
    const std::size_t from = CellOffset(w.Left, y);
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(from), rowBytes,
                buffer.begin() + static_cast<std::ptrdiff_t>((y - w.Top) * rowBytes));
  }
}

void RestoreArea(const WindowRecord& w, std::span<std::uint8_t> image, std::span<const std::uint8_t> buffer) {
  if (!Fits(w, image.size())) return;
  const std::size_t rowBytes = static_cast<std::size_t>(w.Right - w.Left + 1) * 2;
  for (int y = w.Top; y <= w.Bottom; ++y) {
    std::copy_n(buffer.begin() + static_cast<std::ptrdiff_t>((y - w.Top) * rowBytes), rowBytes,
                image.begin() + static_cast<std::ptrdiff_t>(CellOffset(w.Left, y)));
  }
}

// Exchanges window k's area in `image` with its saved copy: a window on the
// image comes off it (its buffer then holds its own look), a window off the
// image goes back on (its buffer then holds what lies under it).
void SwapArea(int k, std::span<std::uint8_t> image) {
  WindowRecord& w = *WindowStack[k];
  std::vector<std::uint8_t> temporary(w.Saved.size());
  SaveArea(w, image, temporary);
  RestoreArea(w, image, w.Saved);
  w.Saved.swap(temporary);
}

void PutCell(int x, int y, std::uint8_t ch, std::uint8_t attr) {
  const std::span<std::uint8_t> display = Display();
  if (CellOffset(x, y) + 2 > display.size()) return;
  std::uint8_t* cell = display.data() + CellOffset(x, y);
  cell[0] = ch;
  cell[1] = attr;
}

int VisibleLength(const ShortString& title) {
  return static_cast<int>(std::count_if(title.View().begin(), title.View().end(),
                                        [](char c) { return static_cast<std::uint8_t>(c) >= 32; }));
}

void DrawFrame(int k) {
  const WindowRecord& w = *WindowStack[k];
  if (w.FrameAttr == 0) return;
  std::uint8_t attr = w.FrameAttr;
  const int v = VisibleLength(w.Title);
  const int s = w.Left + (w.Right - w.Left - v) / 2;

  PutCell(w.Left, w.Top, w.Frame[TopLeft], attr);
  for (int x = w.Left + 1; x <= s; ++x) PutCell(x, w.Top, w.Frame[TopEdge], attr);
  for (int x = s + v + 1; x <= w.Right - 1; ++x) PutCell(x, w.Top, w.Frame[TopEdge], attr);
  PutCell(w.Right, w.Top, w.Frame[TopRight], attr);
  for (int y = w.Top + 1; y <= w.Bottom - 1; ++y) {
    PutCell(w.Left, y, w.Frame[LeftEdge], attr);
    PutCell(w.Right, y, w.Frame[RightEdge], attr);
  }
  PutCell(w.Left, w.Bottom, w.Frame[BottomLeft], attr);
  for (int x = w.Left + 1; x <= w.Right - 1; ++x) PutCell(x, w.Bottom, w.Frame[BottomEdge], attr);
  PutCell(w.Right, w.Bottom, w.Frame[BottomRight], attr);

  // Codes below 32 in a title colour what follows: 0-15 a foreground on
  // black, 16-31 black on a background.
  int x = s + 1;
  for (char c : w.Title.View()) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (ch < 16) {
      attr = ch;
    } else if (ch < 32) {
      attr = static_cast<std::uint8_t>((ch - 16) * 16);
    } else {
      PutCell(x++, w.Top, ch, attr);
    }
  }
}

void RememberCursor(int k) {
  WindowRecord& w = *WindowStack[k];
  w.CursorX = ConsoleX();
  w.CursorY = ConsoleY();
  w.Attr = ConsoleAttr;
}

// The windows on the screen, lowest first: none while the base is in
// front, else all in order with the active one brought to the top.
std::vector<int> ShownWindows() {
  std::vector<int> order;
  if (ActiveWindow == 0) return order;
  for (int i = 1; i <= TopWindow; ++i) {
    if (i != ActiveWindow) order.push_back(i);
  }
  order.push_back(ActiveWindow);
  return order;
}

void ActivateWindow(int k) {
  const WindowRecord& w = *WindowStack[k];
  ConsoleAttr = w.Attr;
  if (w.FrameAttr != 0) {
    SetTextWindow(w.Left + 1, w.Top + 1, w.Right - 1, w.Bottom - 1);
  } else {
    SetTextWindow(w.Left, w.Top, w.Right, w.Bottom);
  }
  MoveCursor(w.CursorX, w.CursorY);
}

}  // namespace

void InitWindows() {
  ConsoleAttr = 0x07;
  ScreenBase = (pc::EquipmentWord() & 0x30) == 0x30 ? pc::MonoSegment : pc::ColourSegment;
  // A second start forgets the old stack without touching the screen.
  for (auto& entry : WindowStack) entry.reset();
  ActiveWindow = 0;
  TopWindow = 0;
  WindowStack[0] = std::make_unique<WindowRecord>();
  RegisterCleanup(&CloseAllWindows);
}

void OpenWindow(int left, int top, int right, int bottom, std::uint8_t textAttr,
                std::uint8_t frameAttr, const FrameSet& frame, std::string_view title) {
  // Without a started module there is no base to return to, and a full
  // stack has no index left for another window.
  if (!WindowStack[0] || TopWindow >= MaxWindows) return;

  const int b = frameAttr != 0 ? 2 : 0;
  const int columns = WindowColumns;
  const int rows = DisplayRows();
  left = std::max(left, 1);
  top = std::max(top, 1);
  left = std::min(left, columns - b);
  top = std::min(top, rows - b);
  right = std::min(right, columns);
  bottom = std::min(bottom, rows);
  right = std::max(right, left + b);
  bottom = std::max(bottom, top + b);

  auto w = std::make_unique<WindowRecord>();
  w->Left = left;
  w->Top = top;
  w->Right = right;
  w->Bottom = bottom;
  w->Attr = textAttr;
  w->FrameAttr = frameAttr;
  w->Frame = frame;
  if (frameAttr != 0) {
    w->Title.Assign(title);
    const int inner = right - left - 1;
    if (VisibleLength(w->Title) > inner) w->Title.Assign(std::string(static_cast<std::size_t>(inner), '*'));
  }
  w->Saved.resize(AreaBytes(*w));

  if (ActiveWindow != TopWindow) SelectWindow(TopWindow);
  RememberCursor(ActiveWindow);
  ++ActiveWindow;
  WindowStack[ActiveWindow] = std::move(w);
  WindowRecord& opened = *WindowStack[ActiveWindow];
  SaveArea(opened, Display(), opened.Saved);
  DrawFrame(ActiveWindow);
  ActivateWindow(ActiveWindow);
  ClearTextWindow();
  TopWindow = ActiveWindow;
}

void CloseWindow() {
  if (TopWindow == 0) return;
  if (ActiveWindow != TopWindow) SelectWindow(TopWindow);
  const WindowRecord& w = *WindowStack[TopWindow];
  RestoreArea(w, Display(), w.Saved);
  WindowStack[TopWindow].reset();
  --ActiveWindow;
  ActivateWindow(ActiveWindow);
  TopWindow = ActiveWindow;
}

void SelectWindow(int k) {
  if (k < 0 || k > TopWindow || !WindowStack[0]) return;
  RememberCursor(ActiveWindow);
  // All restacking happens on a private copy; the display is written once.
  const std::span<std::uint8_t> display = Display();
  const std::size_t imageBytes = static_cast<std::size_t>(DisplayRows()) * pc::BytesPerRow();
  std::vector<std::uint8_t> image(display.begin(), display.begin() + static_cast<std::ptrdiff_t>(imageBytes));

  // Back to the normal stacking.
  if (ActiveWindow == 0) {
    for (int i = 1; i <= TopWindow; ++i) SwapArea(i, image);
  } else if (ActiveWindow < TopWindow) {
    SwapArea(ActiveWindow, image);
    for (int i = TopWindow; i >= ActiveWindow + 1; --i) SwapArea(i, image);
    for (int i = ActiveWindow; i <= TopWindow; ++i) SwapArea(i, image);
  }

  // Window k in front of the others.
  if (k == 0) {
    for (int i = TopWindow; i >= 1; --i) SwapArea(i, image);
  } else if (k < TopWindow) {
    for (int i = TopWindow; i >= k; --i) SwapArea(i, image);
    for (int i = k + 1; i <= TopWindow; ++i) SwapArea(i, image);
    SwapArea(k, image);
  }

  ActiveWindow = k;
  std::copy(image.begin(), image.end(), display.begin());
  ActivateWindow(k);
}

void TakeWindowsOff() {
  if (!WindowStack[0] || ActiveWindow == 0) return;
  RememberCursor(ActiveWindow);
  const std::vector<int> order = ShownWindows();
  for (auto k = order.rbegin(); k != order.rend(); ++k) SwapArea(*k, Display());
}

bool PutWindowsBack() {
  if (!WindowStack[0] || ActiveWindow == 0) return false;
  for (int k : ShownWindows()) SwapArea(k, Display());
  ActivateWindow(ActiveWindow);
  return true;
}

void CloseAllWindows() {
  if (!WindowStack[0]) return;
  while (TopWindow > 0) CloseWindow();
  WindowStack[0].reset();
}
