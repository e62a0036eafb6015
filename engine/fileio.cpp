#include "engine/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/platform.h"
#include "console/uniquefd.h"

namespace {

// A failed step whose call left errno at 0 still counts as failed.
int LastError() { return errno != 0 ? errno : EIO; }

// Files that are read or written as text: a block device is a disk, and
// the rest (FIFOs, sockets) may wait for another process.
bool TextFileType(mode_t mode) { return S_ISREG(mode) || S_ISCHR(mode); }

RewriteResult WrongType() { return {ENXIO, false, true}; }

// The descriptor blocks again once open(2) is past: writes then go on
// until all bytes are taken, as on any file.
bool ClearNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    // A signal that ends the editor stops the writing: an interrupted
    // write may also have come back with part of its bytes taken.
    if (pc::TerminationPending()) {
      errno = EINTR;
      return false;
    }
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
  // A directory is left to open(2), which says "Is a directory".
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !TextFileType(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return WrongType();
  }
  UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd.Valid()) return {LastError(), false};
  // The name may have been given to another file since the stat.
  if (::fstat(fd.Get(), &st) != 0) return {LastError(), false};
  if (!TextFileType(st.st_mode)) return WrongType();
  if (!ClearNonBlocking(fd.Get())) return {LastError(), false};
  if (!fill(fd.Get())) return {LastError()};
  if (S_ISREG(st.st_mode) && ::fsync(fd.Get()) != 0) return {LastError()};
  if (!fd.Close()) return {LastError()};
  return {};
}

std::string RewriteFailure(const RewriteResult& result) {
  if (result.wrongType) return "Not a regular file";
  return std::strerror(result.errorNumber);
}

bool IsNullDevice(const struct stat& st) {
  struct stat null {};
  return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && st.st_rdev == null.st_rdev;
}

bool EditableFile(const struct stat& st) { return S_ISREG(st.st_mode) || IsNullDevice(st); }

bool CanOpenForReading(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !EditableFile(st)) return false;
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  return fd.Valid() && ::fstat(fd.Get(), &st) == 0 && EditableFile(st);
}
