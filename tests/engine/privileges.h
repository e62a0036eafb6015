// Runs a scope as an ordinary user when the tests run as root, so that the
// permission bits a test sets take effect as they would for a user.
#pragma once

#include <unistd.h>

class Unprivileged {
 public:
  Unprivileged() {
    if (::geteuid() != 0) return;
    if (::setegid(NobodyId) != 0) return;
    if (::seteuid(NobodyId) != 0) {
      [[maybe_unused]] const int restored = ::setegid(0);
      return;
    }
    dropped_ = true;
  }
  ~Unprivileged() {
    if (!dropped_) return;
    [[maybe_unused]] const int uid = ::seteuid(0);
    [[maybe_unused]] const int gid = ::setegid(0);
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;

 private:
  static constexpr uid_t NobodyId = 65534;
  bool dropped_ = false;
};
