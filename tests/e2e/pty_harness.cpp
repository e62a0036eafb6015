// The pseudo-terminal harness: fork, exec and screen reading.
#include "e2e/pty_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "console/terminal/colours.h"

namespace e2e {
namespace {

// Runs velm on a pseudo-terminal and plays the terminal for it: bytes read from the pty master go
// both into output_ and into a libvterm emulator, whose callbacks keep the screen and mode fields.
// Bytes move only while a waiting call such as WaitUntil, Idle or WaitForExit runs Pump, so the
// screen getters show the state of the last read, not of the moment. Input goes straight to the
// master. WaitForExit reaps the child and sets reaped_, which decides whether the destructor still
// has to kill. TerminalDifferences makes sense after that, when the last output has been drained.
// RunDetached runs velm with pipes instead of a terminal.
std::runtime_error SystemError(const char* what) {
  return std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// The lead byte carries the top bits and each further byte six more. U+2502 takes the three-byte
// branch: E0|2, 80|14h and 80|02h give E2 94 82.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// write may take only part of the bytes, so the rest is offered again. An error other than EINTR
// drops the remainder silently: a child that has gone is noticed by the waits, not here.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Sets code only after a normal exit and signal only after a death by signal; the other field
// keeps its default, so look at exited first.
ExitStatus StatusOf(int wstatus) {
  ExitStatus s;
  if (WIFEXITED(wstatus)) {
    s.exited = true;
    s.code = WEXITSTATUS(wstatus);
  } else if (WIFSIGNALED(wstatus)) {
    s.signal = WTERMSIG(wstatus);
  }
  return s;
}

// A pidfd turns readable when the process ends, which lets WaitForExit poll for the end and for
// output in one call.
int PidFd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The child's side after fork: environment, limits, exec.
[[noreturn]] void ExecVelm(const SpawnOptions& options) {
  // The rest of the environment is inherited. An entry without a value removes the variable, which
  // is not the same as setting it to an empty string.
  for (const auto& [name, value] : options.env) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  // A test that makes velm crash on purpose wants no core file.
  struct rlimit noCore {
    0, 0
  };
  ::setrlimit(RLIMIT_CORE, &noCore);
  // 126 stands for a failed setup and 127 for a failed exec, so neither looks like a normal exit
  // with 0. The directory is entered before the user changes, thus with the rights of the user
  // running the tests.
  if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0) ::_exit(126);
  if (options.user) {
    const SpawnOptions::User& u = *options.user;
    // The order matters: once setuid has given up root, the groups can no longer be changed.
    if (::setgroups(u.groups.size(), u.groups.data()) != 0 || ::setgid(u.gid) != 0 ||
        ::setuid(u.uid) != 0) {
      ::_exit(126);
    }
  }
  const std::string path = VelmPath();
  // argv only points into path and options.args, which both live until execv replaces the process.
  // The casts are there for execv's signature; it does not write to the strings.
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ::execv(path.c_str(), argv.data());
  ::_exit(127);
}

// The job-control shell: velm in a process group of its own, in the
// foreground, with this process (the session leader) as its parent in
// another group. Reports velm's pid and each stop to `report`, and ends
// as velm ended.
[[noreturn]] void RunJobShell(const SpawnOptions& options, int report) {
  // Both sides of this fork call setpgid for the job, so the group exists whichever of them runs
  // first.
  const pid_t job = ::fork();
  if (job < 0) ::_exit(125);
  if (job == 0) {
    ::setpgid(0, 0);
    // Taking the terminal from the background would stop the job.
    sigset_t ttou, before;
    sigemptyset(&ttou);
    // The old mask comes back before ExecVelm because a blocked signal stays blocked across exec,
    // and velm would start with SIGTTOU blocked.
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &before);
    ::tcsetpgrp(0, ::getpid());
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    ExecVelm(options);
  }
  ::setpgid(job, job);
  // The newline ends the pid for the constructor, which reads up to it. Everything sent later is a
  // single 's' a stop.
  const std::string pid = std::to_string(job) + "\n";
  WriteAll(report, pid);
  for (;;) {
    int wstatus = 0;
    // WUNTRACED makes waitpid return for stops as well as for the end.
    if (::waitpid(job, &wstatus, WUNTRACED) != job) ::_exit(125);
    // After a stop the loop just waits again; the shell itself sends no SIGCONT. A death by signal
    // is repeated on the shell below, so that the session's waitpid on the shell sees the signal
    // that ended velm.
    if (WIFSTOPPED(wstatus)) {
      WriteAll(report, "s");
    } else if (WIFEXITED(wstatus)) {
      ::_exit(WEXITSTATUS(wstatus));
    } else if (WIFSIGNALED(wstatus)) {
      ::signal(WTERMSIG(wstatus), SIG_DFL);
      ::raise(WTERMSIG(wstatus));
      ::_exit(125);
    }
  }
}

}  // namespace

Rgb PcRgb(int index) {
  const vt::Rgb c = vt::PcColour(index);
  return {c.r, c.g, c.b};
}

// Each channel is held to the tolerance by itself. With a tolerance of 2, (10,10,10) and (12,8,10)
// are close, while (13,10,10) is not, although only one channel is off.
bool CloseTo(Rgb a, Rgb b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
         std::abs(a.b - b.b) <= tolerance;
}

std::string Describe(Rgb c) {
  // The masks keep every channel to two digits, so the text is seven characters and the
  // terminating null.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", c.r & 0xFF, c.g & 0xFF, c.b & 0xFF);
  return buffer;
}

std::string VelmPath() { return VELM_PATH; }

// Sets up the emulator first, then forks, and returns without reading any screen output. A test
// has to wait for the first screen before it looks at it. libvterm is given this object's address,
// so the session must not move in memory.
PtySession::PtySession(SpawnOptions options) {
  // The modes a fresh terminal has, given to the pty explicitly so that
  // they can be compared after velm has ended.
  {
    int m = -1, s = -1;
    if (::openpty(&m, &s, nullptr, nullptr, nullptr) != 0) throw SystemError("openpty");
    ::tcgetattr(s, &initial_);
    ::close(m);
    ::close(s);
  }
  vt_ = vterm_new(options.rows, options.columns);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &PtySession::OnOutput, this);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer and not a copy of the table.
  static const VTermScreenCallbacks callbacks = {.damage = nullptr,
                                                 .moverect = nullptr,
                                                 .movecursor = nullptr,
                                                 .settermprop = &PtySession::OnTermProp,
                                                 .bell = &PtySession::OnBell,
                                                 .resize = nullptr,
                                                 .sb_pushline = nullptr,
                                                 .sb_popline = nullptr};
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  // The screen layer has no alternate buffer until it is asked for one, and would turn down a
  // program's switch to it.
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);
  // Played into the emulator as if an earlier program had printed it. It does not enter output_,
  // so searches of Output() see velm's bytes only.
  if (!options.before.empty()) vterm_input_write(vt_, options.before.data(), options.before.size());

  int errPipe[2] = {-1, -1};
  // The pipe ends close on exec, but the copies made by dup2 do not. velm thus holds a pipe only
  // as its stdout or stderr, and the pipe reaches its end when velm does.
  if (options.captureStderr && ::pipe2(errPipe, O_CLOEXEC) != 0) throw SystemError("pipe");
  int outPipe[2] = {-1, -1};
  if (options.captureStdout && ::pipe2(outPipe, O_CLOEXEC) != 0) throw SystemError("pipe");
  int jobPipe[2] = {-1, -1};
  // The shell never execs and keeps the write end, while velm loses it on exec. The end of this
  // pipe therefore means that the shell has ended.
  if (options.jobControl && ::pipe2(jobPipe, O_CLOEXEC) != 0) throw SystemError("pipe");
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  // The child starts with the pty as its controlling terminal and as descriptors 0 to 2, already
  // with the recorded modes and size.
  pid_ = ::forkpty(&master_, nullptr, &initial_, &size);
  if (pid_ < 0) throw SystemError("forkpty");
  if (pid_ == 0) {
    // Must follow forkpty, which has just put the terminal on these descriptors. stdin stays the
    // terminal.
    if (options.captureStderr) ::dup2(errPipe[1], 2);
    if (options.captureStdout) ::dup2(outPipe[1], 1);
    if (options.jobControl) RunJobShell(options, jobPipe[1]);
    ExecVelm(options);
  }
  // pid_ is the direct child, the one to wait for; velmPid_ is velm itself. They differ only under
  // job control, where pid_ is the shell.
  velmPid_ = pid_;
  if (options.jobControl) {
    ::close(jobPipe[1]);
    jobFd_ = jobPipe[0];
    // The first report is velm's pid.
    std::string line;
    // Read one byte at a time so that no stop report behind the newline is swallowed. The ten
    // seconds apply to each byte. For "4711\n" there are five reads, and stoi stops at the
    // newline.
    for (char c; line.find('\n') == std::string::npos;) {
      struct pollfd fd {
        jobFd_, POLLIN, 0
      };
      if (::poll(&fd, 1, 10000) <= 0 || ::read(jobFd_, &c, 1) != 1) throw SystemError("job shell");
      line += c;
    }
    velmPid_ = std::stoi(line);
  }
  // The parent has to close its write ends, or ReadAll would never see the end of the pipe.
  if (options.captureStderr) {
    ::close(errPipe[1]);
    stderrFd_ = errPipe[0];
  }
  if (options.captureStdout) {
    ::close(outPipe[1]);
    stdoutFd_ = outPipe[0];
  }
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  // Under job control this watches the shell, which ends right after velm and in the same way.
  pidFd_ = PidFd(pid_);
  if (pidFd_ < 0) throw SystemError("pidfd_open");
}

PtySession::~PtySession() {
  // After reaping, the pid may belong to another process, so nothing is killed then.
  if (!reaped_) {
    // velm goes first, since killing the shell alone would not kill it. SIGKILL also ends a
    // stopped process.
    if (velmPid_ != pid_) ::kill(velmPid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    int wstatus = 0;
    ::waitpid(pid_, &wstatus, 0);
  }
  if (masterOpen_) ::close(master_);
  if (pidFd_ >= 0) ::close(pidFd_);
  if (stderrFd_ >= 0) ::close(stderrFd_);
  if (stdoutFd_ >= 0) ::close(stdoutFd_);
  if (jobFd_ >= 0) ::close(jobFd_);
  vterm_free(vt_);
}

// Returning 1 accepts the property, also for those not recorded here; after a 0 libvterm would not
// store the new value.
int PtySession::OnTermProp(VTermProp prop, VTermValue* value, void* self) {
  auto* s = static_cast<PtySession*>(self);
  switch (prop) {
    case VTERM_PROP_ALTSCREEN:
      s->altScreen_ = value->boolean;
      break;
    case VTERM_PROP_CURSORVISIBLE:
      s->cursorVisible_ = value->boolean;
      break;
    case VTERM_PROP_CURSORSHAPE:
      s->cursorShape_ = value->number;
      break;
    case VTERM_PROP_MOUSE:
      s->mouseMode_ = value->number;
      break;
    default:
      break;
  }
  return 1;
}

int PtySession::OnBell(void* self) {
  ++static_cast<PtySession*>(self)->bells_;
  return 1;
}

void PtySession::OnOutput(const char* bytes, std::size_t length, void* self) {
  // What the emulated terminal answers or types goes to the program.
  auto* s = static_cast<PtySession*>(self);
  // Runs from inside vterm_input_write, for instance when velm asks for the cursor position, and
  // from Key. After HangUp the descriptor number may be in use for something else, hence the
  // check.
  if (s->masterOpen_) WriteAll(s->master_, std::string_view(bytes, length));
}

// The row counts from 1 and comes back at full width, trailing blanks included. Offsets in the
// result are bytes: a character outside ASCII shifts what follows it, so they are not columns.
std::string PtySession::RowText(int row) const {
  int rows = 0, cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  std::string out;
  for (int col = 1; col <= cols; ++col) {
    const char32_t c = Char(col, row);
    AppendUtf8(out, c == 0 ? U' ' : c);
  }
  return out;
}

// Column and row count from 1. Gives the first code point of the cell, without combining marks,
// and 0 for a cell nothing was written to.
char32_t PtySession::Char(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return cell.chars[0];
}

Rgb PtySession::Shown(VTermColor c) const {
  // Colours 16-255 as xterm shows them: libvterm's own cube has other
  // levels (33h steps), and what matters is the user's terminal.
  if (VTERM_COLOR_IS_INDEXED(&c) && c.indexed.idx >= 16) {
    const int i = c.indexed.idx;
    // The grey ramp: 232 gives 8 and 255 gives 238 in each channel.
    if (i >= 232) return {8 + 10 * (i - 232), 8 + 10 * (i - 232), 8 + 10 * (i - 232)};
    static constexpr int levels[6] = {0x00, 0x5F, 0x87, 0xAF, 0xD7, 0xFF};
    // The index less 16 is a three-digit number in base 6. For 110 that is 94, digits 2, 3 and 4,
    // so 87h, AFh, D7h.
    return {levels[(i - 16) / 36], levels[(i - 16) / 6 % 6], levels[(i - 16) % 6]};
  }
  // Direct, default and the first 16 colours are left to libvterm. It converts in place, which
  // only touches this copy.
  vterm_screen_convert_color_to_rgb(screen_, &c);
  return {c.rgb.red, c.rgb.green, c.rgb.blue};
}

Rgb PtySession::Foreground(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  // libvterm keeps the colours as they were set and only flags reverse video; the swap gives the
  // colour one sees.
  return Shown(cell.attrs.reverse ? cell.bg : cell.fg);
}

Rgb PtySession::Background(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return Shown(cell.attrs.reverse ? cell.fg : cell.bg);
}

// Reports the flags as velm set them. Foreground and Background hide reverse video by swapping, so
// this is the way to tell it from plain colours.
PtySession::Attributes PtySession::CellAttributes(int column, int row) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  return {.bold = cell.attrs.bold != 0,
          .underline = cell.attrs.underline != 0,
          .reverse = cell.attrs.reverse != 0};
}

// Counts from 0, unlike the arguments of Char and RowText: the bottom of 25 rows is row 24.
VTermPos PtySession::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos;
}

std::string PtySession::Dump() const {
  int rows = 0, cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  std::ostringstream out;
  for (int row = 1; row <= rows; ++row)
    out << (row < 10 ? " " : "") << row << "|" << RowText(row) << "|\n";
  // These two numbers count from 0, while the row labels above count from 1.
  const VTermPos c = Cursor();
  out << "cursor " << c.row << "," << c.col << (cursorVisible_ ? " visible" : " hidden")
      << (altScreen_ ? ", alternate screen" : ", normal screen") << "\n";
  return out.str();
}

// Does not wait for an answer; the screen stays as it was until something pumps.
void PtySession::Send(std::string_view bytes) {
  if (masterOpen_) WriteAll(master_, bytes);
}

// libvterm encodes the key for the modes velm has switched on, such as application cursor keys,
// and hands the bytes to OnOutput. Send passes raw bytes past all that.
void PtySession::Key(VTermKey key, VTermModifier mods) { vterm_keyboard_key(vt_, key, mods); }

void PtySession::Resize(int rows, int columns) {
  // The emulator changes before the ioctl, so velm's redraw for the new size meets a screen of
  // that size.
  vterm_set_size(vt_, rows, columns);
  struct winsize size {};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
}

// With the master closed the kernel hangs up the terminal and sends SIGHUP to the session leader:
// velm, or the shell under job control.
void PtySession::HangUp() {
  if (!masterOpen_) return;
  ::close(master_);
  masterOpen_ = false;
}

// Does at most one read. True means that more may come, also after a timeout or an interrupted
// call; false means that the pty has nothing more to give and the caller should stop waiting.
bool PtySession::Pump(int timeoutMs) {
  if (!Readable()) return false;
  struct pollfd fd {
    master_, POLLIN, 0
  };
  const int ready = ::poll(&fd, 1, timeoutMs);
  if (ready <= 0) return true;
  char buffer[8192];
  const ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n > 0) {
    output_.append(buffer, static_cast<std::size_t>(n));
    // May call OnTermProp, OnBell and OnOutput before it returns.
    vterm_input_write(vt_, buffer, static_cast<std::size_t>(n));
    return true;
  }
  if (n < 0 && errno == EINTR) return true;
  masterDrained_ = true;  // EIO: every slave descriptor is closed
  return false;
}

// The condition is tested before the first read and again after each one, so it can see a
// half-painted screen. It should name the last thing expected to appear. When the pty runs dry it
// gets one more test.
bool PtySession::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (done()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    if (!Pump(static_cast<int>(left.count()))) return done();
  }
}

bool PtySession::WaitForRow(int row, std::string_view prefix, std::chrono::milliseconds timeout) {
  return WaitUntil([&] { return RowText(row).starts_with(prefix); }, timeout);
}

// Keeps reading for the whole period even if output arrives, so that a test can show that nothing
// further changes. Returns early only when the pty has run dry.
void PtySession::Idle(std::chrono::milliseconds period) {
  const auto deadline = std::chrono::steady_clock::now() + period;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    if (!Pump(static_cast<int>(left.count()))) return;
  }
}

// Reads velm's output while it waits; otherwise velm could block on a full pty and never reach its
// end. Later calls return the stored status.
std::optional<ExitStatus> PtySession::WaitForExit(std::chrono::milliseconds timeout) {
  if (reaped_) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int wstatus = 0;
    const pid_t r = ::waitpid(pid_, &wstatus, WNOHANG);
    if (r == pid_ && (WIFEXITED(wstatus) || WIFSIGNALED(wstatus))) {
      reaped_ = true;
      status_ = StatusOf(wstatus);
      // The last output is still in the pty.
      while (Readable()) {
        struct pollfd fd {
          master_, POLLIN, 0
        };
        // The process is gone, so what is ready now is all there is, and a zero timeout is enough.
        if (::poll(&fd, 1, 0) <= 0 || !Pump(0)) break;
      }
      return status_;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // Still running: nothing was reaped, so a later call or the destructor can still do it.
    if (left.count() <= 0) return std::nullopt;
    // Output and the end of the process both wake this wait.
    std::array<struct pollfd, 2> fds{{{Readable() ? master_ : -1, POLLIN, 0}, {pidFd_, POLLIN, 0}}};
    // poll skips a descriptor of -1. Without that, a drained pty would report its hangup at once
    // every time and the loop would spin. The pidfd only wakes the call; waitpid at the top of the
    // loop finds the end.
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP)) != 0) Pump(0);
  }
}

// Works only with jobControl. Each call uses up one report, so two stops need two calls, and a
// stop that came before the call still counts.
bool PtySession::WaitForStop(std::chrono::milliseconds timeout) {
  if (jobFd_ < 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // The shell's report and velm's output both wake this wait.
    std::array<struct pollfd, 2> fds{{{Readable() ? master_ : -1, POLLIN, 0}, {jobFd_, POLLIN, 0}}};
    // A timeout or a signal goes back to the deadline check, which decides.
    if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) <= 0) continue;
    if ((fds[0].revents & (POLLIN | POLLHUP)) != 0) Pump(0);
    if ((fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      char report = 0;
      if (::read(jobFd_, &report, 1) != 1) return false;  // the shell ended
      if (report == 's') return true;
    }
  }
}

// On Linux the master answers with the modes of the terminal side, so this works after velm has
// ended, as long as the master is open.
struct termios PtySession::Modes() const {
  struct termios t {};
  ::tcgetattr(master_, &t);
  return t;
}

// Blocks until every writer has closed the pipe, which for velm's stdout and stderr normally means
// its end. A stream that was not captured has fd -1 and reads as empty.
std::string PtySession::ReadAll(int fd) {
  std::string out;
  if (fd < 0) return out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

namespace {

// Matches do not overlap: "aa" occurs twice in "aaaa". `what` must not be empty, or the search
// would never advance.
std::size_t Occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// The mode's last switch-on in `output` has no switch-off after it.
bool LeftOn(std::string_view output, std::string_view on, std::string_view off) {
  const std::size_t lastOn = output.rfind(on);
  if (lastOn == std::string_view::npos) return false;
  const std::size_t lastOff = output.rfind(off);
  return lastOff == std::string_view::npos || lastOff < lastOn;
}

}  // namespace

// Returns an empty string when everything was given back; otherwise each difference adds a phrase,
// so one failure lists them all.
std::string TerminalDifferences(const PtySession& session) {
  std::string d;
  if (session.AltScreen()) d += "still on the alternate screen; ";
  if (!session.CursorVisible()) d += "cursor hidden; ";
  if (session.MouseMode() != VTERM_PROP_MOUSE_NONE) d += "mouse reporting still on; ";
  // libvterm keeps neither of these two, so the bytes sent tell.
  const std::string& out = session.Output();
  if (LeftOn(out, "\x1b[?2004h", "\x1b[?2004l")) d += "bracketed paste still on; ";
  // xterm keeps saved titles on a stack, so every save needs its own restore and the counts are
  // compared, not the last positions.
  if (Occurrences(out, "\x1b[22;0t") != Occurrences(out, "\x1b[23;0t")) {
    d += "window title not given back; ";
  }
  const struct termios now = session.Modes(), was = session.InitialModes();
  if (now.c_iflag != was.c_iflag) d += "input modes differ; ";
  if (now.c_oflag != was.c_oflag) d += "output modes differ; ";
  if (now.c_cflag != was.c_cflag) d += "control modes differ; ";
  if (now.c_lflag != was.c_lflag) d += "local modes (echo, canonical, signals) differ; ";
  for (int cc : {VINTR, VQUIT, VERASE, VKILL, VEOF, VMIN, VTIME, VSTART, VSTOP, VSUSP}) {
    // The number is the index into c_cc, not the character.
    if (now.c_cc[cc] != was.c_cc[cc]) d += "control character " + std::to_string(cc) + " differs; ";
  }
  return d;
}

// Collects both streams until they end and only then reaps, since a process blocked on a full pipe
// would never exit.
DetachedResult RunDetached(const std::vector<std::string>& args, const std::string& workDir) {
  int outPipe[2], errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0)
    throw SystemError("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) throw SystemError("fork");
  if (pid == 0) {
    ::setsid();  // a new session has no controlling terminal
    // Reading stdin gives end of file at once, so velm cannot wait for input there.
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    if (!workDir.empty() && ::chdir(workDir.c_str()) != 0) ::_exit(126);
    const std::string path = VelmPath();
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  DetachedResult result;
  // Both pipes are read until the process closes them.
  std::array<struct pollfd, 2> fds{{{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}}};
  for (int open = 2; open > 0;) {
    // Ten seconds without anything on either pipe end the reading; each piece of output starts the
    // time afresh.
    if (::poll(fds.data(), fds.size(), 10000) <= 0) break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      // A closed pipe may report POLLHUP alone, so any event leads to a read, which then returns
      // 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(fds[i].fd);
        // Takes the pipe out of later polls and marks it as closed for the loop below.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const auto& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  result.status = StatusOf(wstatus);
  return result;
}

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so the string has to be writable and holds the real name
  // afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "velm-e2e-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw SystemError("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The overload with an error code does not throw, as a destructor must not.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

// Replaces an existing file. Binary mode keeps CR and LF exactly as given.
void TempDir::Write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(File(name), std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file gives nullopt, an empty one an empty string.
std::optional<std::string> TempDir::Read(std::string_view name) const {
  std::ifstream in(File(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// User and system time together, in clock ticks, or -1 when the stat file cannot be read, as for a
// process that is gone.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name (which may hold blanks) in parentheses.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  // Skips the parenthesis and the blank and so starts at field 3, which is why i does too. utime,
  // field 14, is the twelfth word read.
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

}  // namespace e2e
