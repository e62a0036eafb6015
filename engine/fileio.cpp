#include "engine/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "console/platform.h"
#include "console/uniquefd.h"

namespace {

// Files that are read or written as text: a block device is a disk, and
// the rest (FIFOs, sockets) may wait for another process.
bool TextFileType(mode_t mode) { return S_ISREG(mode) || S_ISCHR(mode); }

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

FileError RewriteFile(const std::string& path, const std::function<bool(int fd)>& fill) {
  // A directory is left to open(2), which says "Is a directory".
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !TextFileType(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return WrongTypeError();
  }
  UniqueFd fd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd.Valid()) return ErrnoError(FileStep::Open);
  // The name may have been given to another file since the stat.
  if (::fstat(fd.Get(), &st) != 0) return ErrnoError(FileStep::Open);
  if (!TextFileType(st.st_mode)) return WrongTypeError();
  if (!ClearNonBlocking(fd.Get())) return ErrnoError(FileStep::Open);
  if (!fill(fd.Get())) return ErrnoError(FileStep::Write);
  if (S_ISREG(st.st_mode) && ::fsync(fd.Get()) != 0) return ErrnoError(FileStep::Write);
  if (!fd.Close()) return ErrnoError(FileStep::Write);
  return {};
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
