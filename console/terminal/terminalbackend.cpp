// The pc::Backend on a terminal: presents display memory as the changed
// cells, one write per frame, waits for the terminal in poll(2) (never
// spinning), decodes what it sends into key words and mouse events, and
// acts on signals.
#include <curses.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "console/terminal/capability.h"
#include "console/terminal/colours.h"
#include "console/terminal/cursorstyle.h"
#include "console/terminal/framewriter.h"
#include "console/terminal/keydecoder.h"
#include "console/terminal/screendiff.h"
#include "console/terminal/terminal.h"
#include "console/terminal/terminalcontrols.h"
#include "console/terminal/viewport.h"

namespace vt {
namespace {

// How long the rest of an escape sequence may take to arrive before a
// lone ESC counts as the Esc key.
constexpr int EscapeWaitMs = 25;
// Long work peeks at the keyboard at every step (a global replace at every
// match), and each look at the terminal costs system calls that can double
// the work. A look closer than this to the one before answers "nothing
// new" without asking: input typed meanwhile is found by the next look
// after the gap, or by any wait, a millisecond late at most.
constexpr std::uint64_t PeekGapUs = 1000;

TerminationHook terminationHook = nullptr;

std::uint64_t MonotonicUs() {
  struct timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

std::uint64_t MonotonicMs() { return MonotonicUs() / 1000u; }

class TerminalBackend final : public pc::Backend {
 public:
  explicit TerminalBackend(std::unique_ptr<TerminalSession> session)
      : session_(std::move(session)),
        depth_(DepthForColours(session_->Colours())),
        mouse_(session_->Mouse()),
        controls_(ControlsFromTerminfo(depth_, LINES, COLS)),
        bell_(Capability("bel")) {
    if (bell_.empty()) bell_ = Capability("flash");
  }

  pc::ScreenSize DisplaySize() const override { return ScreenSizeForTerminal(LINES, COLS); }
  bool Monochrome() const override { return depth_ == ColourDepth::Monochrome; }
  bool HasMouse() const override { return mouse_; }
  void Present() override;
  bool WaitInput(int timeoutMs) override;
  std::uint64_t NowMs() override { return MonotonicMs(); }
  void Sleep(int ms) override;
  void Bell() override {
    if (session_) session_->Write(bell_);
  }
  bool TerminationPending() const override { return NotedTermination() != 0; }

 private:
  // Termination is acted on only where the editor waits (`atWait`), never
  // in the middle of its work, so the hook sees a consistent text.
  void ActOnSignals(bool atWait);
  [[noreturn]] void Terminate(int signal);
  void Redraw();
  // Reads what the terminal has sent; false when it hung up.
  bool ReadTerminal(std::vector<InputEvent>& events);
  bool Deliver(const std::vector<InputEvent>& events);
  void SetCursorStyle(CursorStyle style);

  // Null once the terminal was given back for the program's end: the
  // termination hook may still run editor code that presents or waits.
  std::unique_ptr<TerminalSession> session_;
  ColourDepth depth_;
  bool mouse_;
  DecoderState decoder_;
  std::uint64_t lastInputMs_ = 0;   // when the held bytes last grew
  std::uint64_t lastPeekUs_ = 0;    // when a zero wait last looked at the terminal
  std::optional<Frame> shown_;      // what the terminal shows
  ScreenView view_;                 // the part of the screen it shows
  std::vector<std::uint8_t> cells_; // that part, as the terminal lays it out
  TerminalControls controls_;
  TerminalOutputState output_;      // what the terminal was last told
  std::string frame_;               // the bytes of the frame being sent
  std::string bell_;
  CursorStyle cursorStyle_ = CursorStyle::Default;
};

void TerminalBackend::Present() {
  if (!session_) return;
  ActOnSignals(false);
  const std::span<const std::uint8_t> memory = pc::ScreenMemory();
  const pc::ScreenSize screen{pc::ScreenRows(), pc::ScreenColumns()};
  const pc::CursorState pcCursor = pc::VideoGetCursor();
  const ScreenView view = PlaceView(screen, LINES, COLS, pcCursor, view_);
  if (shown_ && (view.rows != view_.rows || view.columns != view_.columns)) {
    // The terminal shows a part of another shape: what lay outside the new
    // one must go.
    shown_.reset();
    output_ = {};
    frame_ = NormalAttributes() + Capability("clear");
  }
  view_ = view;
  ComposeView(view, memory, screen, cells_);
  // The cursor as the terminal places it; off the view it is hidden.
  int row = 0, column = 0;
  const bool onView = TerminalCell(view, pcCursor.row, pcCursor.col, row, column);
  pc::CursorState cursor = pcCursor;
  cursor.row = static_cast<std::uint8_t>(onView ? row : 0);
  cursor.col = static_cast<std::uint8_t>(onView ? column : 0);
  const FrameUpdate update =
      DiffFrames(shown_ ? &*shown_ : nullptr, cells_, cursor, {view.rows, view.columns, view.columns});
  const CursorStyle style = StyleOfShape(cursor.startLine, cursor.endLine, Monochrome());
  const bool visible = style != CursorStyle::Hidden && onView;
  EncodeFrame(update, cells_, cursor, visible, controls_, output_, frame_);
  // Nothing changed, nothing sent: an idle editor is silent.
  if (frame_.empty()) return;
  session_->Write(frame_);
  frame_.clear();
  if (visible) SetCursorStyle(style);
  if (shown_) {
    shown_->memory.assign(cells_.begin(), cells_.end());
    shown_->cursor = cursor;
    shown_->columns = view.columns;
  } else {
    shown_ = Frame{cells_, cursor, view.columns};
  }
}

void TerminalBackend::SetCursorStyle(CursorStyle style) {
  if (style != cursorStyle_ && session_->CursorStyles()) {
    session_->SetCursorStyle(DecscusrOfStyle(style));
    cursorStyle_ = style;
  }
}

void TerminalBackend::Redraw() {
  session_->UpdateSize();
  controls_.screenRows = LINES;
  controls_.screenColumns = COLS;
  shown_.reset();
  output_ = {};
  frame_ = NormalAttributes() + Capability("clear");
  // A terminal of a new size gets its first frame once the machine has
  // switched to that size (at its next wait for input, or the next frame
  // of long work), not a frame of the old layout first.
  if (DisplaySize() == pc::ScreenSize{pc::ScreenRows(), pc::ScreenColumns()}) Present();
}

void TerminalBackend::ActOnSignals(bool atWait) {
  const PendingSignals pending = TakePendingSignals();
  if (atWait && pending.termination != 0) Terminate(pending.termination);
  if (pending.suspend) {
    session_->Leave();
    StopForJobControl();
    session_->Reenter();
    cursorStyle_ = CursorStyle::Default;
    Redraw();
  } else if (pending.resumed) {
    // Stopped by someone else: whatever ran meanwhile may have changed
    // the terminal's modes and screen.
    session_->Reenter();
    cursorStyle_ = CursorStyle::Default;
    Redraw();
  } else if (pending.resize) {
    Redraw();
  }
}

void TerminalBackend::Terminate(int signal) {
  HoldTerminationSignals();
  session_.reset();  // the terminal as it was, before anything is said
  // Once only: a hook that waits for input must not end up here again.
  const TerminationHook hook = std::exchange(terminationHook, nullptr);
  if (hook != nullptr) hook(signal);
  std::fflush(nullptr);
  std::_Exit(128 + signal);
}

bool TerminalBackend::ReadTerminal(std::vector<InputEvent>& events) {
  char buffer[4096];
  const ssize_t n = ::read(session_->InputFd(), buffer, sizeof buffer);
  if (n > 0) {
    DecodeInput(decoder_, std::string_view(buffer, static_cast<std::size_t>(n)), events);
    lastInputMs_ = MonotonicMs();
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

bool TerminalBackend::Deliver(const std::vector<InputEvent>& events) {
  bool delivered = false;
  for (const InputEvent& e : events) {
    switch (e.kind) {
      case InputEvent::Kind::Key:
        pc::PushKey(e.keyWord);
        delivered = true;
        break;
      case InputEvent::Kind::Mouse:
        pc::FeedMouse(e.mouse.buttons, e.mouse.dx, e.mouse.dy);
        delivered = true;
        break;
      case InputEvent::Kind::Refused:
        // A character the text cannot hold: heard, not entered.
        Bell();
        break;
      case InputEvent::Kind::Paste:
        pc::PushPaste(e.text);
        delivered = true;
        break;
    }
  }
  return delivered;
}

bool TerminalBackend::WaitInput(int timeoutMs) {
  if (!session_) return false;
  if (timeoutMs == 0) {
    const std::uint64_t now = MonotonicUs();
    if (now - lastPeekUs_ < PeekGapUs) return false;
    lastPeekUs_ = now;
  }
  const std::uint64_t deadline = MonotonicMs() + static_cast<std::uint64_t>(std::max(timeoutMs, 0));
  std::vector<InputEvent> events;
  for (;;) {
    ActOnSignals(true);
    // A terminal of a new size is news for the machine, which takes it up
    // at its wait.
    if (DisplaySize() != pc::ScreenSize{pc::ScreenRows(), pc::ScreenColumns()}) return true;
    const std::uint64_t now = MonotonicMs();
    // How long to block: until the deadline (for ever when negative),
    // but no longer than the rest of an escape sequence may take.
    int wait = timeoutMs < 0 ? -1 : static_cast<int>(deadline > now ? deadline - now : 0);
    if (InputHeld(decoder_)) {
      const std::uint64_t escapeEnd = lastInputMs_ + EscapeWaitMs;
      const int escapeWait = static_cast<int>(escapeEnd > now ? escapeEnd - now : 0);
      if (wait < 0 || escapeWait < wait) wait = escapeWait;
    }
    std::array<struct pollfd, 2> fds{
        {{session_->InputFd(), POLLIN, 0}, {session_->WakeFd(), POLLIN, 0}}};
    const int ready = ::poll(fds.data(), fds.size(), wait);
    // poll fails only when the terminal's descriptor is unusable.
    if (ready < 0 && errno != EINTR) Terminate(SIGHUP);
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // A terminal that reports an end or an error is gone: as a hang-up.
      if ((fds[0].revents & POLLIN) == 0 || !ReadTerminal(events)) Terminate(SIGHUP);
    }
    if (InputHeld(decoder_) && MonotonicMs() >= lastInputMs_ + EscapeWaitMs) {
      FlushInput(decoder_, events);
    }
    if (Deliver(events)) return true;
    events.clear();  // refused characters only: they have rung
    if (timeoutMs >= 0 && MonotonicMs() >= deadline) return false;
  }
}

void TerminalBackend::Sleep(int ms) {
  if (!session_) {
    const struct timespec pause { ms / 1000, static_cast<long>(ms % 1000) * 1000000 };
    ::nanosleep(&pause, nullptr);
    return;
  }
  const std::uint64_t deadline = MonotonicMs() + static_cast<std::uint64_t>(std::max(ms, 0));
  for (std::uint64_t now = MonotonicMs(); now < deadline; now = MonotonicMs()) {
    // Only the signal pipe is watched: a sleep takes no input, but a
    // signal must not wait for it to end.
    struct pollfd wake {
      session_->WakeFd(), POLLIN, 0
    };
    ::poll(&wake, 1, static_cast<int>(deadline - now));
    ActOnSignals(true);
  }
}

}  // namespace

std::unique_ptr<pc::Backend> OpenTerminal(const TerminalSettings& settings) {
  return std::make_unique<TerminalBackend>(std::make_unique<TerminalSession>(settings));
}

void SetTerminationHook(TerminationHook hook) { terminationHook = hook; }

}  // namespace vt
