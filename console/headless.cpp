// The headless back end: scripted input with pauses, a virtual clock, and
// the screen readers that tests use.
#include "console/headless.h"

#include <stdexcept>

namespace pc {

void HeadlessBackend::Key(std::uint16_t keyWord) {
  Event e{};
  e.kind = Event::KeyEvent;
  e.keyWord = keyWord;
  script_.push_back(std::move(e));
}

void HeadlessBackend::Text(std::string_view bytes) {
  for (char ch : bytes) Key(static_cast<std::uint8_t>(ch));
}

void HeadlessBackend::Paste(std::string_view bytes) {
  Event e{};
  e.kind = Event::PasteEvent;
  e.text = bytes;
  script_.push_back(std::move(e));
}

void HeadlessBackend::Pause() {
  Event e{};
  e.kind = Event::PauseEvent;
  script_.push_back(std::move(e));
}

void HeadlessBackend::Mouse(std::uint8_t buttons, int dx, int dy) {
  Event e{};
  e.kind = Event::MouseEvent;
  e.buttons = buttons;
  e.dx = dx;
  e.dy = dy;
  script_.push_back(std::move(e));
}

void HeadlessBackend::Call(std::function<void()> action) {
  Event e{};
  e.kind = Event::CallEvent;
  e.action = std::move(action);
  script_.push_back(std::move(e));
}

bool HeadlessBackend::WaitInput(int timeoutMs) {
  const auto atPause = [this] {
    return !script_.empty() && script_.front().kind == Event::PauseEvent;
  };
  // Everything up to the next pause has already been typed.
  const auto deliverUntilPause = [this] {
    bool delivered = false;
    while (!script_.empty() && script_.front().kind != Event::PauseEvent) {
      Event e = std::move(script_.front());
      script_.pop_front();
      switch (e.kind) {
        case Event::KeyEvent:
          PushKey(e.keyWord);
          delivered = true;
          break;
        case Event::MouseEvent:
          FeedMouse(e.buttons, e.dx, e.dy);
          delivered = true;
          break;
        case Event::PasteEvent:
          PushPaste(std::move(e.text));
          delivered = true;
          break;
        case Event::CallEvent:
          if (e.action) e.action();
          break;
        case Event::PauseEvent:
          break;
      }
    }
    return delivered;
  };

  // A resize in the script is an event as a key is.
  const auto resized = [this] {
    return DisplaySize() != ScreenSize{ScreenRows(), ScreenColumns()};
  };
  if (timeoutMs == 0) return deliverUntilPause() || resized();
  if (timeoutMs < 0) {
    if (script_.empty()) throw ScriptExhausted{};
    if (atPause()) script_.pop_front();
    return deliverUntilPause() || resized();
  }
  if (deliverUntilPause() || resized()) return true;
  // With nothing left to type, a timed wait (a blinking question) would go
  // on for ever: after a long stretch of virtual time the run ends as an
  // untimed wait does.
  if (script_.empty()) {
    idleWithEmptyScriptMs_ += static_cast<std::uint64_t>(timeoutMs);
    if (idleWithEmptyScriptMs_ > MaxIdleWithEmptyScriptMs) throw ScriptExhausted{};
  }
  // Nothing typed before the pause: the wait runs out, and the user's
  // pause ends with it.
  virtualMs += static_cast<std::uint64_t>(timeoutMs);
  if (atPause()) script_.pop_front();
  return false;
}

HeadlessBackend& StartHeadless(HeadlessBackend::Options options) {
  auto backend = std::make_unique<HeadlessBackend>(options);
  HeadlessBackend& ref = *backend;
  StartMachine(std::move(backend));
  return ref;
}

namespace {

const std::uint8_t* CellAt(int col, int row) {
  const auto screen = ScreenMemory();
  if (col < 1 || col > ScreenColumns() || row < 1 || row > ScreenRows() || screen.empty()) {
    throw std::out_of_range("screen cell (" + std::to_string(col) + "," + std::to_string(row) +
                            ") is off the screen");
  }
  return screen.data() + static_cast<std::size_t>(row - 1) * BytesPerRow() +
         static_cast<std::size_t>(col - 1) * 2;
}

}  // namespace

std::string ScreenRowText(int row) {
  std::string text;
  text.reserve(static_cast<std::size_t>(ScreenColumns()));
  for (int col = 1; col <= ScreenColumns(); ++col) text.push_back(static_cast<char>(*CellAt(col, row)));
  return text;
}

std::uint8_t ScreenChar(int col, int row) { return CellAt(col, row)[0]; }
std::uint8_t ScreenAttr(int col, int row) { return CellAt(col, row)[1]; }

std::string ScreenDump() {
  std::string dump;
  for (int row = 1; row <= ScreenRows(); ++row) {
    for (char ch : ScreenRowText(row)) {
      const auto c = static_cast<unsigned char>(ch);
      dump.push_back(c < 32 || c == 127 ? '?' : ch);
    }
    dump.push_back('\n');
  }
  return dump;
}

}  // namespace pc
