// Turns the terminal's mouse reports (a cell position with the button that
// changed) into what a PC mouse driver counts: the buttons now held and the
// motion in mickeys.
#pragma once

#include <cstdint>

namespace vt {

constexpr int MickeysPerColumn = 8;
constexpr int MickeysPerRow = 16;

// PC button bits.
constexpr std::uint8_t LeftButton = 1, RightButton = 2, MiddleButton = 4;

// One report as xterm sends it: the button code (low two bits 0 left,
// 1 middle, 2 right, 3 none; +32 motion; +64 wheel), the 1-based cell, and
// whether it is a release (SGR reports end in 'm').
struct MouseReport {
  int code = 0;
  int column = 1, row = 1;
  bool release = false;
};

struct MouseTracker {
  std::uint8_t buttons = 0;
  int column = 0, row = 0;  // last cell, 0 before the first report
};

struct MouseMotion {
  std::uint8_t buttons = 0;
  int dx = 0, dy = 0;  // mickeys, positive right and down
  friend bool operator==(const MouseMotion&, const MouseMotion&) = default;
};

enum class WheelTurn { None, Up, Down };

// The wheel turn a report stands for (a wheel is not part of the PC mouse;
// the terminal's own behaviour without mouse reports is a cursor key).
WheelTurn WheelOf(const MouseReport& report);
// The driver's view after a report that is not a wheel turn.
MouseMotion TrackMouse(MouseTracker& tracker, const MouseReport& report);

}  // namespace vt
