// Button state and motion from xterm mouse reports.
#include "console/terminal/mousereport.h"

namespace vt {
namespace {

constexpr int MotionFlag = 32, WheelFlag = 64, ExtraButtonFlag = 128;

std::uint8_t ButtonBit(int code) {
  switch (code & 3) {
    case 0:
      return LeftButton;
    case 1:
      return MiddleButton;
    case 2:
      return RightButton;
    default:
      return 0;
  }
}

}  // namespace

WheelTurn WheelOf(const MouseReport& report) {
  if ((report.code & (WheelFlag | ExtraButtonFlag)) != WheelFlag || report.release) {
    return WheelTurn::None;
  }
  switch (report.code & 3) {
    case 0:
      return WheelTurn::Up;
    case 1:
      return WheelTurn::Down;
    default:
      return WheelTurn::None;
  }
}

MouseMotion TrackMouse(MouseTracker& tracker, const MouseReport& report) {
  const bool extra = (report.code & (WheelFlag | ExtraButtonFlag)) != 0;
  const std::uint8_t bit = ButtonBit(report.code);
  if (extra) {
    // Buttons beyond the third: only their position counts.
  } else if ((report.code & MotionFlag) != 0) {
    // Motion says which button is held, or none: a release the terminal
    // never reported (outside the window) is corrected here.
    if (bit == 0) {
      tracker.buttons = 0;
    } else {
      tracker.buttons |= bit;
    }
  } else if (report.release) {
    // The old X10 form does not say which button went up: all did.
    tracker.buttons = bit == 0 ? 0 : static_cast<std::uint8_t>(tracker.buttons & ~bit);
  } else {
    tracker.buttons |= bit;
  }
  MouseMotion motion{.buttons = tracker.buttons};
  if (tracker.column > 0) {
    motion.dx = (report.column - tracker.column) * MickeysPerColumn;
    motion.dy = (report.row - tracker.row) * MickeysPerRow;
  }
  tracker.column = report.column;
  tracker.row = report.row;
  return motion;
}

}  // namespace vt
