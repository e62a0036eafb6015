// Starting an editor on a fresh pseudo-terminal, feeding its output to the
// screen model, and reading its CPU time and peak memory from /proc.
#include "ptysession.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

// The child's execve() does not search PATH, and execvpe() would search the
// driver's own PATH rather than the editor's: look the program up here.
std::string ResolveProgram(const std::string& name, const std::vector<std::string>& env) {
  if (name.find('/') != std::string::npos) return name;
  std::string path = "/usr/bin:/bin";
  for (const auto& entry : env)
    if (entry.rfind("PATH=", 0) == 0) path = entry.substr(5);
  std::stringstream dirs(path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  throw std::runtime_error("program not found: " + name);
}

std::vector<char*> CStrings(const std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (const auto& s : strings) out.push_back(const_cast<char*>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<int>((left.count() + 999) / 1000);
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& workDir) {
  const std::string program = ResolveProgram(argv.at(0), env);
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo-terminal");
  const std::string slaveName = ::ptsname(master_);
  winsize size{};
  size.ws_row = Rows;
  size.ws_col = Cols;
  ::ioctl(master_, TIOCSWINSZ, &size);

  std::vector<char*> args = CStrings(argv);
  std::vector<char*> envp = CStrings(env);
  start_ = Clock::now();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setsid();
    const int slave = ::open(slaveName.c_str(), O_RDWR);
    if (slave < 0) ::_exit(127);
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    if (slave > 2) ::close(slave);
    if (::chdir(workDir.c_str()) != 0) ::_exit(127);
    ::execve(program.c_str(), args.data(), envp.data());
    ::_exit(127);
  }
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

// SIGTERM first, so that a profiler wrapped around the editor writes its
// data; SIGKILL for whatever has not ended after a grace period. The editor
// leads its own session and process group.
PtySession::~PtySession() {
  if (pid_ > 0) {
    ::kill(-pid_, SIGTERM);
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd >= 0) {
      // Output is drained meanwhile: an editor blocked on a full pty
      // would never get to its end.
      const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
      for (;;) {
        pollfd p[2] = {{pidfd, POLLIN, 0}, {master_, POLLIN, 0}};
        if (::poll(p, 2, MillisecondsUntil(deadline)) <= 0 || (p[0].revents & POLLIN)) break;
        char buffer[4096];
        if (::read(master_, buffer, sizeof buffer) <= 0 && errno != EAGAIN) {
          // The pty is closed; only the process is left to wait for.
          pollfd q{pidfd, POLLIN, 0};
          ::poll(&q, 1, MillisecondsUntil(deadline));
          break;
        }
      }
      ::close(pidfd);
    }
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) ::close(master_);
}

Clock::time_point PtySession::Send(const std::string& keys) {
  const Clock::time_point when = Clock::now();
  std::size_t done = 0;
  while (done < keys.size()) {
    const ssize_t n = ::write(master_, keys.data() + done, keys.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{master_, POLLOUT, 0};
      ::poll(&p, 1, 1000);
    } else if (n < 0 && errno != EINTR) {
      break;
    }
  }
  return when;
}

bool PtySession::ReadSome(Clock::time_point deadline, bool& gotData) {
  gotData = false;
  pollfd p{master_, POLLIN, 0};
  const int ready = ::poll(&p, 1, MillisecondsUntil(deadline));
  if (ready <= 0) return true;
  char buffer[65536];
  std::string replies;
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      gotData = true;
      screen_.Feed(std::string_view(buffer, static_cast<std::size_t>(n)), replies);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    return false;  // EIO or end: the editor's side is closed
  }
  if (!replies.empty()) Send(replies);
  return true;
}

bool PtySession::WaitFor(const std::function<bool(const VtScreen&)>& done,
                         Clock::time_point deadline, Clock::time_point& when) {
  if (done(screen_)) {
    when = Clock::now();
    return true;
  }
  while (Clock::now() < deadline) {
    bool gotData = false;
    if (!ReadSome(deadline, gotData)) return false;
    if (gotData && done(screen_)) {
      when = Clock::now();
      return true;
    }
  }
  return false;
}

bool PtySession::Settle(std::chrono::milliseconds quiet, Clock::time_point deadline) {
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return true;
    bool gotData = false;
    if (!ReadSome(std::min(deadline, now + quiet), gotData)) return false;
    if (!gotData) return true;
  }
}

// utime and stime count whole clock ticks (10 ms), too coarse to tell a few
// wake-ups from none: the scheduler's run time of every thread, in ns, is
// the same quantity at full precision. Kernels without it fall back to ticks.
double PtySession::CpuSeconds() const {
  const std::string proc = "/proc/" + std::to_string(pid_);
  double seconds = 0;
  bool found = false;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(proc + "/task", error)) {
    std::ifstream in(task.path() / "schedstat");
    long long runNs = 0;
    if (in >> runNs) {
      seconds += static_cast<double>(runNs) / 1e9;
      found = true;
    }
  }
  if (found) return seconds;

  std::ifstream in(proc + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = text.rfind(')');  // the command name may hold blanks
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  for (int i = 3; i < 14; ++i) fields >> field;  // state .. cmajflt
  long long utime = 0, stime = 0;
  fields >> utime >> stime;
  return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double PtySession::PeakMiB() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  }
  return -1;
}
