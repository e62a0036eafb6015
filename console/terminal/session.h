// The terminal session: the one guard that owns the user's terminal while
// the editor runs. Opening it takes /dev/tty (standard input and output
// stay free for redirection), puts it into raw mode, starts the screen
// library on it in the alternate screen and switches on the modes asked
// for (mouse reports, bracketed paste, the window title);
// destroying it undoes all of that in reverse, and a crash in between is
// covered by the last-resort reset prepared here.
#pragma once

#include <termios.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "console/terminal/signals.h"
#include "console/terminal/terminalmodes.h"
#include "console/terminal/uniquefd.h"

struct screen;

namespace vt {

// There is no terminal to run on; what() says why.
struct TerminalUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TerminalSession {
 public:
  // Throws TerminalUnavailable.
  explicit TerminalSession(const TerminalSettings& settings = {});
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  int InputFd() const { return tty_.Get(); }
  int WakeFd() const { return signals_.WakeFd(); }
  int Colours() const { return colours_; }
  bool Mouse() const { return mouse_; }
  bool CursorStyles() const { return !setCursorStyle_.empty(); }

  // Takes the terminal's size after a resize (the screen library's too).
  void UpdateSize();
  // Sends the DECSCUSR style `parameter` (0: the terminal's default).
  void SetCursorStyle(int parameter);
  // Gives the terminal back for a while (job control) and takes it again.
  void Leave();
  void Reenter();
  // Sends `bytes` to the terminal as they are.
  void Write(std::string_view bytes) const;

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  void Start(const char* type, const TerminalSettings& settings);
  std::string ResetSequence() const;
  // What blanks the screen at the end on a terminal without an alternate
  // screen (nothing on one that has it).
  std::string ClearWithoutAlternateScreen() const;

  UniqueFd tty_;
  struct termios saved_ {};
  SignalGuard signals_;
  std::unique_ptr<std::FILE, FileCloser> out_, in_;
  screen* screen_ = nullptr;
  int colours_ = 0;
  bool mouse_ = false;
  TerminalModes modes_;
  bool styleChanged_ = false;
  std::string setCursorStyle_;  // terminfo Ss, empty when there is none
};

}  // namespace vt
