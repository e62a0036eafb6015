// Taking over the terminal and giving it back.
#include "console/terminal/session.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "console/terminal/capability.h"

namespace vt {
namespace {

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The screen is code page 437 sent as UTF-8 glyphs, and typed text is read
// as UTF-8. The screen library, which still clears and restores the
// screen, is started in the same character type: a locale without UTF-8
// (often just an unset LANG) falls back to it, as terminals speak UTF-8.
void ChooseCharacterEncoding() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// What the terminal's description, or its type, says it can do. Types
// named after xterm speak its mouse, paste and title sequences.
ModeSupport SupportOf(const char* type) {
  const bool xtermLike = std::strstr(type, "xterm") != nullptr;
  ModeSupport support;
  support.mouse = xtermLike || !Capability("kmous").empty();
  support.pasteOn = Capability("BE");
  support.pasteOff = Capability("BD");
  if ((support.pasteOn.empty() || support.pasteOff.empty()) && xtermLike) {
    support.pasteOn = PasteOn;
    support.pasteOff = PasteOff;
  }
  support.title = xtermLike || HasFlag("XT");
  return support;
}

}  // namespace

TerminalSession::TerminalSession(const TerminalSettings& settings) {
  tty_ = UniqueFd(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!tty_) throw TerminalUnavailable(std::strerror(errno));
  if (::tcgetattr(tty_.Get(), &saved_) != 0) throw TerminalUnavailable(Reason("/dev/tty"));
  const char* type = std::getenv("TERM");
  if (type == nullptr || *type == '\0') throw TerminalUnavailable("TERM is not set");
  // The terminal's description is looked at first on its own: the screen
  // library, asked to start on a terminal it does not know, keeps memory
  // it never gives back.
  int found = 0;
  if (setupterm(type, tty_.Get(), &found) != OK) {
    throw TerminalUnavailable(found < 0 ? std::string("no terminal description database")
                                        : "unknown terminal type \"" + std::string(type) + "\"");
  }
  // Every frame is drawn by cursor addresses.
  const bool addressable = !Capability("cup").empty();
  del_curterm(cur_term);
  if (!addressable) {
    throw TerminalUnavailable("terminal type \"" + std::string(type) +
                              "\" cannot address the cursor");
  }
  ChooseCharacterEncoding();

  out_.reset(::fdopen(::fcntl(tty_.Get(), F_DUPFD_CLOEXEC, 0), "w"));
  in_.reset(::fdopen(::fcntl(tty_.Get(), F_DUPFD_CLOEXEC, 0), "r"));
  if (!out_ || !in_) throw TerminalUnavailable(Reason("/dev/tty"));
  // The size comes from the terminal itself, also after a resize.
  use_env(TRUE);
  use_tioctl(TRUE);
  screen_ = newterm(type, out_.get(), in_.get());
  if (screen_ == nullptr) {
    throw TerminalUnavailable("unknown terminal type \"" + std::string(type) + "\"");
  }
  try {
    Start(type, settings);
  } catch (...) {
    Leave();
    delscreen(screen_);
    ::tcsetattr(tty_.Get(), TCSANOW, &saved_);
    DisarmCrashReset();
    throw;
  }
}

void TerminalSession::Start(const char* type, const TerminalSettings& settings) {
  // From here on the terminal can be left changed: prepare the reset.
  const ModeSupport support = SupportOf(type);
  mouse_ = support.mouse && settings.mouse;
  modes_ = ModesFor(settings, support);
  setCursorStyle_ = Capability("Ss");
  ArmCrashReset(tty_.Get(), saved_, ResetSequence());

  raw();
  noecho();
  nonl();
  // No meta(): it would switch xterm's Alt key to setting the eighth bit,
  // and Alt must come as ESC and the key. Input stays eight-bit clean
  // through the modes set below.
  intrflush(stdscr, FALSE);
  // Drawing never stops half way because a key is waiting: the editor
  // decides itself when to look at the keyboard.
  typeahead(-1);
  scrollok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  // Raw bytes as they come: no translation of CR, no flow control, no
  // signal keys (Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z and Ctrl-\ are keys).
  struct termios t {};
  if (::tcgetattr(tty_.Get(), &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | ISTRIP | IXON | IXOFF | BRKINT |
                                        PARMRK | INPCK);
    t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    // Frames are sent as they are (they hold no line feeds): without
    // output processing the kernel copies them instead of scanning them.
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::tcsetattr(tty_.Get(), TCSANOW, &t);
    def_prog_mode();
  }
  // COLORS is known only once colour is started.
  if (has_colors() && start_color() == OK) colours_ = COLORS;
  UpdateSize();
  erase();
  refresh();
  Write(modes_.on);
}

TerminalSession::~TerminalSession() {
  if (screen_ != nullptr) {
    Leave();
    // Without an alternate screen the editor's last screen would stay and
    // the shell would write over it.
    Write(ClearWithoutAlternateScreen());
    delscreen(screen_);
  }
  out_.reset();
  in_.reset();
  if (tty_) {
    ::tcflush(tty_.Get(), TCIFLUSH);
    ::tcsetattr(tty_.Get(), TCSANOW, &saved_);
  }
  DisarmCrashReset();
}

void TerminalSession::UpdateSize() {
  struct winsize size {};
  if (::ioctl(tty_.Get(), TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
  if (size.ws_row != LINES || size.ws_col != COLS) resizeterm(size.ws_row, size.ws_col);
}

void TerminalSession::SetCursorStyle(int parameter) {
  if (setCursorStyle_.empty()) return;
  Write(tiparm(setCursorStyle_.c_str(), parameter));
  styleChanged_ = parameter != 0;
}

void TerminalSession::Leave() {
  if (isendwin()) return;
  Write(modes_.off);
  if (styleChanged_) SetCursorStyle(0);
  // The screen library never drew the editor's frames, so it does not
  // know the attributes and cursor they left behind.
  Write(NormalAttributes() + Capability("cnorm"));
  // Keys typed but not read are dropped before the normal modes return:
  // a Ctrl-C among them would become an interrupt then, and the kernel
  // would throw away the output that gives the terminal back.
  ::tcflush(tty_.Get(), TCIFLUSH);
  endwin();
}

void TerminalSession::Reenter() {
  // Continued after a stop that could not be caught (SIGSTOP): the modes
  // were never switched off, and switching them on again would push the
  // title a second time, which the end pops only once.
  if (!isendwin()) Write(modes_.off);
  reset_prog_mode();
  clearok(curscr, TRUE);
  refresh();
  Write(modes_.on);
}

void TerminalSession::Write(std::string_view bytes) const {
  // Sent straight to the terminal after anything the screen library holds,
  // so the order stays right.
  std::fflush(out_.get());
  while (!bytes.empty()) {
    const ssize_t n = ::write(tty_.Get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the terminal is gone; nothing left to restore
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string TerminalSession::ResetSequence() const {
  std::string reset = NormalAttributes();
  reset += modes_.off;
  if (!setCursorStyle_.empty()) reset += tiparm(setCursorStyle_.c_str(), 0);
  reset += Capability("cnorm");
  reset += Capability("rmcup");
  reset += ClearWithoutAlternateScreen();
  return reset;
}

std::string TerminalSession::ClearWithoutAlternateScreen() const {
  if (!Capability("rmcup").empty()) return {};
  std::string clear = Capability("clear");
  // The cursor on the bottom row, where the shell's prompt goes next.
  const std::string move = Capability("cup");
  if (!move.empty() && LINES > 0) clear += tiparm(move.c_str(), LINES - 1, 0);
  return clear;
}

}  // namespace vt
