// Signal handlers of the terminal session: flags and a self-pipe for the
// ordinary signals, a last-resort terminal reset for the crash signals.
#include "console/terminal/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vt {
namespace {

constexpr std::array<int, 4> TerminationSignals{SIGHUP, SIGTERM, SIGQUIT, SIGINT};
constexpr std::array<int, 3> NotedSignals{SIGWINCH, SIGTSTP, SIGCONT};
constexpr std::array<int, 4> CrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGABRT};

volatile std::sig_atomic_t terminationSignal = 0;
volatile std::sig_atomic_t resizeNoted = 0;
volatile std::sig_atomic_t suspendNoted = 0;
volatile std::sig_atomic_t resumeNoted = 0;
// Set before a byte goes into the pipe: the pipe is read only then, and
// the editor's every look at the signals costs no system call.
volatile std::sig_atomic_t wakeWritten = 0;
int wakePipe[2] = {-1, -1};

// Read by the crash handler; written only while it is disarmed.
volatile std::sig_atomic_t crashArmed = 0;
int crashFd = -1;
struct termios crashTermios;
char crashReset[512];
std::size_t crashResetLength = 0;

// The crash handler needs a stack of its own: a stack overflow is one of
// the crashes it must survive.
alignas(16) char alternateStack[64 * 1024];

struct sigaction previous[_NSIG];
stack_t previousStack;

void NoteSignal(int signal) {
  const int savedErrno = errno;
  switch (signal) {
    case SIGWINCH:
      resizeNoted = 1;
      break;
    case SIGTSTP:
      suspendNoted = 1;
      break;
    case SIGCONT:
      resumeNoted = 1;
      break;
    default:
      if (terminationSignal == 0) terminationSignal = signal;
      break;
  }
  if (wakePipe[1] >= 0) {
    wakeWritten = 1;
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(wakePipe[1], &byte, 1);
  }
  errno = savedErrno;
}

void CrashHandler(int signal) {
  if (crashArmed) {
    for (std::size_t done = 0; done < crashResetLength;) {
      const ssize_t n = ::write(crashFd, crashReset + done, crashResetLength - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    // Unread keys go first: a Ctrl-C among them would interrupt and flush
    // the reset just written once the signal keys are back.
    ::tcflush(crashFd, TCIFLUSH);
    ::tcsetattr(crashFd, TCSANOW, &crashTermios);
  }
  // SA_RESETHAND has put back the default action, and SA_NODEFER lets
  // the signal through at once: the process dies of it here.
  ::raise(signal);
}

void Install(int signal, void (*handler)(int), int flags) {
  ::sigaction(signal, nullptr, &previous[signal]);
  // A signal ignored when the program started (nohup, a background job
  // of a shell without job control) stays ignored.
  if (previous[signal].sa_handler == SIG_IGN && signal != SIGWINCH && signal != SIGCONT) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal, &action, nullptr);
}

void Restore(int signal) { ::sigaction(signal, &previous[signal], nullptr); }

}  // namespace

SignalGuard::SignalGuard() {
  if (::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error(std::string("cannot create a pipe: ") + std::strerror(errno));
  }
  terminationSignal = 0;
  resizeNoted = 0;
  suspendNoted = 0;
  resumeNoted = 0;
  wakeWritten = 0;
  stack_t stack{};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, &previousStack);
  // No SA_RESTART: a signal ends the wait in poll with EINTR as well.
  for (int s : TerminationSignals) Install(s, NoteSignal, 0);
  for (int s : NotedSignals) Install(s, NoteSignal, 0);
  for (int s : CrashSignals) Install(s, CrashHandler, SA_RESETHAND | SA_NODEFER | SA_ONSTACK);
}

SignalGuard::~SignalGuard() {
  DisarmCrashReset();
  for (int s : CrashSignals) Restore(s);
  for (int s : NotedSignals) Restore(s);
  for (int s : TerminationSignals) Restore(s);
  ::sigaltstack(&previousStack, nullptr);
  for (int& fd : wakePipe) {
    ::close(fd);
    fd = -1;
  }
}

int SignalGuard::WakeFd() const { return wakePipe[0]; }

int NotedTermination() { return terminationSignal; }

PendingSignals TakePendingSignals() {
  if (wakeWritten) {
    wakeWritten = 0;
    char buffer[64];
    while (wakePipe[0] >= 0 && ::read(wakePipe[0], buffer, sizeof buffer) > 0) {
    }
  }
  PendingSignals pending;
  pending.termination = terminationSignal;
  if (resizeNoted) {
    resizeNoted = 0;
    pending.resize = true;
  }
  if (suspendNoted) {
    suspendNoted = 0;
    pending.suspend = true;
  }
  if (resumeNoted) {
    resumeNoted = 0;
    pending.resumed = true;
  }
  return pending;
}

void ArmCrashReset(int ttyFd, const struct termios& saved, std::string_view reset) {
  crashArmed = 0;
  crashFd = ttyFd;
  crashTermios = saved;
  crashResetLength = std::min(reset.size(), sizeof crashReset);
  std::memcpy(crashReset, reset.data(), crashResetLength);
  crashArmed = 1;
}

void DisarmCrashReset() { crashArmed = 0; }

void HoldTerminationSignals() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : TerminationSignals) sigaddset(&held, s);
  sigaddset(&held, SIGTSTP);
  ::sigprocmask(SIG_BLOCK, &held, nullptr);
}

void StopForJobControl() {
  struct sigaction ours {};
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(SIGTSTP, &standard, &ours);
  ::raise(SIGTSTP);
  ::sigaction(SIGTSTP, &ours, nullptr);
  resumeNoted = 0;  // the caller takes the terminal back itself
}

}  // namespace vt
