// Runs the real velm in a pseudo-terminal and reads its screen through
// libvterm, as a user's xterm would show it: cell text and colours, the
// cursor, the alternate-screen and mouse modes; keys go in as xterm sends
// them. Every wait has a deadline and blocks in poll(2) on the pty.
#pragma once

#include <sys/types.h>
#include <termios.h>
#include <vterm.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
constexpr std::chrono::milliseconds DefaultWait = 10s;

struct Rgb {
  int r = 0, g = 0, b = 0;
};

// The colours of the PC palette, to compare cells against.
Rgb PcRgb(int index);
std::string Describe(Rgb c);
// True when `a` is `b` up to what xterm's 256-colour palette can show
// (its nearest level to 55h is 5Fh).
bool CloseTo(Rgb a, Rgb b, int tolerance = 10);

struct SpawnOptions {
  std::vector<std::string> args;  // after the program name
  int rows = 25, columns = 80;
  // Environment changes: a value of nullopt removes the variable.
  std::vector<std::pair<std::string, std::optional<std::string>>> env;
  std::string workDir;         // empty: the test's own
  bool captureStderr = false;  // standard error into a pipe, not the pty
  bool captureStdout = false;  // standard output likewise
  std::string before;          // shown on the terminal before velm starts
  // Runs velm as the foreground job of a small job-control shell, as a
  // login shell would: only then does a stop signal stop it (a process
  // group without such a parent is orphaned, and the kernel drops stops).
  bool jobControl = false;
  // Runs velm as another user (the tests must run as root): user, group
  // and supplementary groups.
  struct User {
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups;
  };
  std::optional<User> user;
};

struct ExitStatus {
  bool exited = false;  // ended with exit(): code is valid
  int code = -1;
  int signal = 0;  // killed by this signal
};

class PtySession {
 public:
  explicit PtySession(SpawnOptions options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  pid_t Pid() const { return velmPid_; }

  // --- The screen (1-based rows and columns, as the editor counts) -------
  // Colours are given as an xterm shows them.
  std::string RowText(int row) const;  // UTF-8, trailing blanks kept
  char32_t Char(int column, int row) const;
  Rgb Foreground(int column, int row) const;
  Rgb Background(int column, int row) const;
  struct Attributes {
    bool bold = false, underline = false, reverse = false;
  };
  Attributes CellAttributes(int column, int row) const;
  // 0-based, as libvterm has it.
  VTermPos Cursor() const;
  bool CursorVisible() const { return cursorVisible_; }
  int CursorShape() const { return cursorShape_; }
  bool AltScreen() const { return altScreen_; }
  int MouseMode() const { return mouseMode_; }
  int Bells() const { return bells_; }
  std::size_t BytesReceived() const { return output_.size(); }
  // Everything velm sent to the terminal.
  const std::string& Output() const { return output_; }
  std::string Dump() const;

  // --- Input -------------------------------------------------------------
  void Send(std::string_view bytes);
  void Key(VTermKey key, VTermModifier mods = VTERM_MOD_NONE);
  void Resize(int rows, int columns);
  // Closes the master side: the terminal goes away under the editor.
  void HangUp();

  // --- Waiting -----------------------------------------------------------
  // Reads output until `done` holds; false when the deadline passed first.
  bool WaitUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = DefaultWait);
  bool WaitForRow(int row, std::string_view prefix,
                  std::chrono::milliseconds timeout = DefaultWait);
  // Reads output for the whole time (an idle period).
  void Idle(std::chrono::milliseconds period);
  // Waits for the process to end (reading its last output). nullopt on
  // timeout.
  std::optional<ExitStatus> WaitForExit(std::chrono::milliseconds timeout = DefaultWait);
  // Waits until velm has stopped (job control; needs jobControl).
  bool WaitForStop(std::chrono::milliseconds timeout = DefaultWait);

  // The pty's modes now, and as they were before velm started.
  struct termios Modes() const;
  const struct termios& InitialModes() const { return initial_; }
  // Standard error and output, when captured (after the process ended).
  std::string Stderr() { return ReadAll(stderrFd_); }
  std::string Stdout() { return ReadAll(stdoutFd_); }

 private:
  Rgb Shown(VTermColor c) const;
  static int OnTermProp(VTermProp prop, VTermValue* value, void* self);
  static int OnBell(void* self);
  static void OnOutput(const char* bytes, std::size_t length, void* self);
  // One wait in poll for up to `timeoutMs`; false once the pty is closed.
  bool Pump(int timeoutMs);
  bool Readable() const { return masterOpen_ && !masterDrained_; }

  int master_ = -1;
  int jobFd_ = -1;  // reports of the job-control shell
  int pidFd_ = -1;
  int stderrFd_ = -1, stdoutFd_ = -1;
  static std::string ReadAll(int fd);
  pid_t pid_ = -1;      // the child of the harness
  pid_t velmPid_ = -1;  // velm itself: the child, or the shell's job
  bool reaped_ = false;
  ExitStatus status_;
  struct termios initial_ {};
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool altScreen_ = false, cursorVisible_ = true;
  int cursorShape_ = VTERM_PROP_CURSORSHAPE_BLOCK;
  int mouseMode_ = VTERM_PROP_MOUSE_NONE;
  int bells_ = 0;
  std::string output_;
  bool masterOpen_ = true;
  bool masterDrained_ = false;
};

// What is not as it was before velm started: the alternate screen, the
// cursor, mouse reporting, bracketed paste, the window title, the tty
// modes. Empty when all is restored.
std::string TerminalDifferences(const PtySession& session);

// A process run without any terminal (a new session, no controlling tty),
// with standard output and error captured.
struct DetachedResult {
  ExitStatus status;
  std::string out, err;
};
DetachedResult RunDetached(const std::vector<std::string>& args, const std::string& workDir = {});

// The program under test.
std::string VelmPath();

// A fresh directory for one test's files, removed with its contents.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& Path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }
  void Write(std::string_view name, std::string_view bytes) const;
  std::optional<std::string> Read(std::string_view name) const;

 private:
  std::string path_;
};

// CPU time (user + system) of a process in clock ticks.
long CpuTicks(pid_t pid);

}  // namespace e2e
