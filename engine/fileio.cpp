#include "engine/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/uniquefd.h"

namespace {

// A failed step whose call left errno at 0 still counts as failed.
int LastError() { return errno != 0 ? errno : EIO; }

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

RewriteResult RewriteFile(const std::string& path, const std::function<bool(int fd)>& fill) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.Valid()) return {LastError(), false};
  if (!fill(fd.Get())) return {LastError()};
  struct stat st {};
  if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && ::fsync(fd.Get()) != 0) {
    return {LastError()};
  }
  if (!fd.Close()) return {LastError()};
  return {};
}

bool CanOpenForReading(const std::string& path) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  return fd.Valid() && ::fstat(fd.Get(), &st) == 0 && !S_ISDIR(st.st_mode);
}
