// The headless machine for tests: a back end whose keys come from a script
// that the test writes, whose display memory the test reads, and whose clock
// is virtual.
//
// The script is a queue of key words with optional pauses. Keys before a
// pause are "already typed": a peek sees them (so they arrive during a
// repaint). A pause stands for the user waiting until the editor blocks: it
// is passed only when the editor waits for a key (or a timed wait runs out),
// which also shows the screen. When the script is exhausted and the editor
// waits for a key, the back end throws ScriptExhausted, which ends the run.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/platform.h"

namespace pc {

struct ScriptExhausted {};

// PC key words for tests.
namespace keys {
constexpr std::uint16_t Ctrl(char letter) {
  return static_cast<std::uint16_t>((letter & 0x1F));
}
constexpr std::uint16_t Scan(std::uint8_t scan) {
  return static_cast<std::uint16_t>(scan << 8);
}
constexpr std::uint16_t Enter = 0x1C0D, Esc = 0x011B, Tab = 0x0F09, Backspace = 0x0E08;
constexpr std::uint16_t Up = Scan(72), Down = Scan(80), Left = Scan(75), Right = Scan(77);
constexpr std::uint16_t PgUp = Scan(73), PgDn = Scan(81), Home = Scan(71), End = Scan(79);
constexpr std::uint16_t Ins = Scan(82), Del = Scan(83);
constexpr std::uint16_t CtrlLeft = Scan(115), CtrlRight = Scan(116);
constexpr std::uint16_t CtrlPgUp = Scan(132), CtrlPgDn = Scan(118);
constexpr std::uint16_t CtrlHome = Scan(119), CtrlEnd = Scan(117);
constexpr std::uint16_t F1 = Scan(59), F2 = Scan(60), F10 = Scan(68);
}  // namespace keys

class HeadlessBackend : public Backend {
 public:
  struct Options {
    int rows = 25;
    bool monochrome = false;
    bool mouse = false;
    int columns = 80;
  };
  HeadlessBackend() : HeadlessBackend(Options{}) {}
  explicit HeadlessBackend(Options options) : options_(options) {}

  // Script: key words, typed text (each byte its own key), pastes (the
  // bytes as a terminal's bracketed paste brings them), pauses, and mouse
  // events (buttons now held, motion in mickeys).
  void Key(std::uint16_t keyWord);
  void Text(std::string_view bytes);
  void Paste(std::string_view bytes);
  void Pause();
  void Mouse(std::uint8_t buttons, int dx, int dy);
  // Runs `action` when the script reaches this point (for a test that must
  // look at the screen or send a signal mid-run).
  void Call(std::function<void()> action);
  bool ScriptDone() const { return script_.empty(); }
  // The display changes size (a resized terminal); the machine takes the
  // new size up at its next wait for input.
  void Resize(int rows, int columns) {
    options_.rows = rows;
    options_.columns = columns;
  }

  int presentCount = 0;  // how often the screen was shown
  int bellCount = 0;
  std::uint64_t virtualMs = 0;

  ScreenSize DisplaySize() const override { return {options_.rows, options_.columns}; }
  bool Monochrome() const override { return options_.monochrome; }
  bool HasMouse() const override { return options_.mouse; }
  void Present() override { ++presentCount; }
  bool WaitInput(int timeoutMs) override;
  std::uint64_t NowMs() override { return virtualMs; }
  void Sleep(int ms) override { virtualMs += static_cast<std::uint64_t>(ms); }
  void Bell() override { ++bellCount; }

 private:
  struct Event {
    enum Kind { KeyEvent, PauseEvent, MouseEvent, CallEvent, PasteEvent } kind;
    std::uint16_t keyWord = 0;
    std::string text;
    std::uint8_t buttons = 0;
    int dx = 0, dy = 0;
    std::function<void()> action;
  };
  // Virtual time a timed wait may spend with nothing left in the script.
  static constexpr std::uint64_t MaxIdleWithEmptyScriptMs = 10 * 60 * 1000;
  Options options_;
  std::deque<Event> script_;
  std::uint64_t idleWithEmptyScriptMs_ = 0;
};

// Starts the machine on a headless back end and returns it (owned by the
// machine until StopMachine).
HeadlessBackend& StartHeadless(HeadlessBackend::Options options = {});

// Reading the screen: the characters of a 1-based row (all its columns), and the
// character and attribute of a cell.
std::string ScreenRowText(int row);
std::uint8_t ScreenChar(int col, int row);
std::uint8_t ScreenAttr(int col, int row);
// The whole screen as text, one line a row, for failure messages.
std::string ScreenDump();

}  // namespace pc
