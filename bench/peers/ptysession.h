// One editor process on a pseudo-terminal of its own, with the screen model
// fed from everything it writes. Waiting is always a poll() on the master side
// with a deadline, so the driver uses no CPU while the editor works.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "vtscreen.h"

using Clock = std::chrono::steady_clock;

class PtySession {
 public:
  static constexpr int Rows = 25;
  static constexpr int Cols = 80;

  // Starts argv[0] with the given arguments in `workDir`, with an environment
  // of exactly `env` (NAME=value strings). StartTime() is taken just before
  // the fork.
  PtySession(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& workDir);
  ~PtySession();  // kills the editor and reaps it
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  Clock::time_point StartTime() const { return start_; }
  const VtScreen& Screen() const { return screen_; }
  pid_t Pid() const { return pid_; }

  // Writes the keys in one write() and returns the moment just before it.
  Clock::time_point Send(const std::string& keys);

  // Reads output until `done` holds for the screen and sets `when` to the
  // moment of the read after which it first held; false when `deadline`
  // passed first or the editor ended.
  bool WaitFor(const std::function<bool(const VtScreen&)>& done, Clock::time_point deadline,
               Clock::time_point& when);

  // Reads output until the editor has written nothing for `quiet`, at most
  // until `deadline`. False when the editor ended.
  bool Settle(std::chrono::milliseconds quiet, Clock::time_point deadline);

  // CPU time of all its threads so far, and its peak resident set, from /proc.
  double CpuSeconds() const;
  double PeakMiB() const;

 private:
  // One poll() and read() round; false when the editor's side closed.
  bool ReadSome(Clock::time_point deadline, bool& gotData);

  int master_ = -1;
  pid_t pid_ = -1;
  Clock::time_point start_;
  VtScreen screen_{Rows, Cols};
};
