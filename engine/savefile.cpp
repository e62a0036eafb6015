#include "engine/savefile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "console/uniquefd.h"
#include "engine/fileio.h"
#include "engine/filemeta.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t CopyBlockSize = std::size_t{1} << 20;
constexpr int MaxNameAttempts = 100;
constexpr std::string_view BackupSuffix = ".velm-backup";

// The status row's words are the reason unless `message` says more.
FileSaveResult Failure(FileError error, std::string message = {}) {
  FileSaveResult result;
  result.error = error;
  result.message = message.empty() ? Reason(error) : std::move(message);
  return result;
}

FileSaveResult Success(SaveMethod method, int fd) {
  FileSaveResult result;
  result.method = method;
  struct stat st {};
  if (::fstat(fd, &st) == 0) result.identity = IdentityOfStat(st);
  return result;
}

// The file a save must replace: a symbolic link is followed to its target
// (which need not exist yet), so the link itself stays a link.
bool ResolveTarget(const std::string& path, fs::path& target, int& errorNumber) {
  fs::path p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      target = p;
      return true;
    }
    std::error_code ec;
    const fs::path link = fs::read_symlink(p, ec);
    if (ec) {
      errorNumber = ec.value();
      return false;
    }
    p = link.is_absolute() ? link : p.parent_path() / link;
  }
  errorNumber = ELOOP;
  return false;
}

struct Target {
  fs::path path;
  fs::path dir;
  bool exists = false;
  struct stat old {};
};

long NameLimit(const fs::path& dir) {
  const long limit = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return limit > 0 ? limit : NAME_MAX;
}

// `stem` cut so that it and `suffix` fit in one name of `dir`.
std::string FittingName(const fs::path& dir, std::string_view prefix, std::string stem,
                        std::string_view suffix) {
  const auto room = static_cast<std::size_t>(NameLimit(dir));
  const std::size_t fixed = prefix.size() + suffix.size();
  if (fixed < room && stem.size() > room - fixed) stem.resize(room - fixed);
  std::string name(prefix);
  name += stem;
  name += suffix;
  return name;
}

// Writes all of `bytes` whatever signals come: used to put the old
// contents back, which must not be cut short.
bool WriteAllAt(int fd, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

// Copies the first `size` bytes of `from` to `to` from the start.
bool CopyContents(int from, int to, off_t size) {
  std::vector<char> buffer(CopyBlockSize);
  for (off_t at = 0; at < size;) {
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // shorter than it was
      return false;
    }
    if (!WriteAllAt(to, {buffer.data(), static_cast<std::size_t>(n)}, at)) return false;
    at += n;
  }
  return true;
}

// --- Replacing the file by a new one ---------------------------------------

bool WriteSource(int fd, const ByteSource& source) {
  return source([fd](std::string_view bytes) { return WriteAll(fd, bytes); });
}

// What would keep a rename from being a faithful replacement, seen before
// anything is written.
bool ReplaceableAtAll(const Target& t) {
  if (!t.exists) return true;
  if (!S_ISREG(t.old.st_mode) || t.old.st_nlink != 1) return false;
  const uid_t me = ::geteuid();
  // Only the super-user gives a file to someone else.
  if (me != 0 && t.old.st_uid != me) return false;
  struct stat dir {};
  if (::stat(t.dir.c_str(), &dir) != 0) return false;
  // In a sticky directory only the owners of the file and the directory
  // may rename over it.
  if ((dir.st_mode & S_ISVTX) != 0 && me != 0 && me != t.old.st_uid && me != dir.st_uid) {
    return false;
  }
  // A file mounted over its name (a bind mount) cannot be renamed over.
  struct statx file {};
  struct statx parent {};
  if (::statx(AT_FDCWD, t.path.c_str(), 0, STATX_MNT_ID, &file) == 0 &&
      ::statx(AT_FDCWD, t.dir.c_str(), 0, STATX_MNT_ID, &parent) == 0 &&
      (file.stx_mask & parent.stx_mask & STATX_MNT_ID) != 0 &&
      file.stx_mnt_id != parent.stx_mnt_id) {
    return false;
  }
  return true;
}

// Writes a new file next to the target and renames it over the target.
// nullopt when that way would lose something or was not allowed: the file
// is then written in place; the target is untouched either way.
std::optional<FileSaveResult> Replace(const Target& t, const ByteSource& source) {
  if (!ReplaceableAtAll(t)) return std::nullopt;
  Attributes attributes;
  if (t.exists && !ReadAttributes(t.path.string(), attributes)) return std::nullopt;

  fs::path temp;
  UniqueFd fd;
  // Only the saver can open the new file until it has the old one's
  // rights; a new name gets what any new file there would get.
  const mode_t mode = t.exists ? 0600 : 0666;
  for (int attempt = 0; attempt < MaxNameAttempts && !fd.Valid(); ++attempt) {
    temp = t.dir / TemporaryName(t.dir.string(), t.path.filename().string(), attempt);
    fd = UniqueFd(
        ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd.Valid() && errno != EEXIST) break;
  }
  if (!fd.Valid()) return std::nullopt;

  bool ok = WriteSource(fd.Get(), source);
  if (!ok && errno == EINTR) {
    // A signal that ends the editor: nothing more is written.
    ::unlink(temp.c_str());
    return Failure({EINTR, FileStep::Write});
  }
  if (ok && t.exists) ok = TakeOverMetadata(fd.Get(), t.old, attributes);
  if (ok) ok = ::fsync(fd.Get()) == 0;
  FileSaveResult result = ok ? Success(SaveMethod::Replaced, fd.Get()) : FileSaveResult{};
  if (!fd.Close()) ok = false;
  if (ok) ok = ::rename(temp.c_str(), t.path.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return std::nullopt;
  }
  // Makes the rename itself durable.
  const UniqueFd dirFd(::open(t.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd.Valid()) ::fsync(dirFd.Get());
  return result;
}

// --- Writing in place --------------------------------------------------------

// Where the old contents wait while the file is rewritten: next to it,
// else in the home directory, else in the directory for temporary files.
std::vector<fs::path> BackupPlaces(const Target& t) {
  std::vector<fs::path> places{t.dir};
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') places.emplace_back(home);
  const char* tmp = std::getenv("TMPDIR");
  places.emplace_back(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp");
  return places;
}

// A copy of the first `size` bytes of `fd`, readable by its maker only;
// the path, or nullopt with errno set.
std::optional<fs::path> MakeBackup(const Target& t, int fd, off_t size) {
  int error = EIO;
  for (const fs::path& dir : BackupPlaces(t)) {
    for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
      std::string suffix(BackupSuffix);
      if (attempt > 0) {
        suffix += '.';
        suffix += std::to_string(attempt);
      }
      const fs::path name = dir / FittingName(dir, "", t.path.filename().string(), suffix);
      UniqueFd backup(
          ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      if (!backup.Valid()) {
        error = errno;
        if (error == EEXIST) continue;
        break;  // this place takes no file: the next one
      }
      const bool ok = CopyContents(fd, backup.Get(), size) && ::fsync(backup.Get()) == 0;
      error = errno;
      if (backup.Close() && ok) return name;
      ::unlink(name.c_str());
      break;
    }
  }
  errno = error;
  return std::nullopt;
}

// Puts the old contents back from the copy.
bool CopyBack(const fs::path& backup, int fd, off_t size) {
  const UniqueFd from(::open(backup.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return from.Valid() && CopyContents(from.Get(), fd, size);
}

// A file that did not exist: made here, and gone again if it is not whole.
FileSaveResult CreateDirectly(const Target& t, const ByteSource& source) {
  UniqueFd fd(::open(t.path.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
  if (!fd.Valid()) return Failure(ErrnoError(FileStep::Open));
  if (!WriteSource(fd.Get(), source) || ::fsync(fd.Get()) != 0) {
    const FileError error = ErrnoError(FileStep::Write);
    ::unlink(t.path.c_str());
    return Failure(error);
  }
  FileSaveResult result = Success(SaveMethod::InPlace, fd.Get());
  if (!fd.Close()) {
    const FileError error = ErrnoError(FileStep::Write);
    ::unlink(t.path.c_str());
    return Failure(error);
  }
  return result;
}

FileSaveResult WriteToNullDevice(const Target& t, const ByteSource& source) {
  UniqueFd fd(::open(t.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) return Failure(ErrnoError(FileStep::Open));
  if (!WriteSource(fd.Get(), source)) return Failure(ErrnoError(FileStep::Write));
  return Success(SaveMethod::InPlace, fd.Get());
}

FileSaveResult RewriteInPlace(const Target& t, const ByteSource& source) {
  if (!t.exists) return CreateDirectly(t, source);
  if (IsNullDevice(t.old)) return WriteToNullDevice(t, source);

  UniqueFd fd(::open(t.path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) return Failure(ErrnoError(FileStep::Open));
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return Failure(ErrnoError(FileStep::Open));
  // The name may have been given to another file since it was looked at.
  if (!S_ISREG(st.st_mode)) return Failure(WrongTypeError());
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Failure(ErrnoError(FileStep::Open));
  }

  off_t newSize = 0;
  source([&newSize](std::string_view bytes) {
    newSize += static_cast<off_t>(bytes.size());
    return true;
  });
  const off_t oldSize = st.st_size;

  std::optional<fs::path> backup;
  if (oldSize > 0) {
    backup = MakeBackup(t, fd.Get(), oldSize);
    if (!backup) {
      const FileError error = ErrnoError(FileStep::Backup);
      return Failure(error, "no place for a copy of the old text: " + Reason(error));
    }
  }
  const auto dropBackup = [&backup] {
    if (backup) ::unlink(backup->c_str());
  };

  // The room first, before a byte changes: a full disk then costs nothing.
  if (newSize > oldSize && ::fallocate(fd.Get(), FALLOC_FL_KEEP_SIZE, 0, newSize) != 0) {
    const int error = errno;
    if (error == ENOSPC || error == EDQUOT || error == EFBIG) {
      dropBackup();
      return Failure({error, FileStep::Write});
    }
    // A file system that reserves nothing: the copy guards the text.
  }

  bool ok = ::lseek(fd.Get(), 0, SEEK_SET) == 0 && WriteSource(fd.Get(), source) &&
            ::ftruncate(fd.Get(), newSize) == 0 && ::fsync(fd.Get()) == 0;
  if (!ok) {
    const FileError error = ErrnoError(FileStep::Write);
    const bool restored = (oldSize == 0 || CopyBack(*backup, fd.Get(), oldSize)) &&
                          ::ftruncate(fd.Get(), oldSize) == 0 && ::fsync(fd.Get()) == 0;
    if (restored) {
      dropBackup();
      return Failure(error, Reason(error) + ", file unchanged");
    }
    return Failure(error, Reason(error) + ", old text kept in " + backup->string());
  }
  FileSaveResult result = Success(SaveMethod::InPlace, fd.Get());
  if (!fd.Close()) {
    const FileError error = ErrnoError(FileStep::Write);
    if (backup) return Failure(error, Reason(error) + ", old text kept in " + backup->string());
    return Failure(error);
  }
  dropBackup();
  return result;
}

FileSaveResult Prepare(const std::string& path, Target& t) {
  int errorNumber = 0;
  if (!ResolveTarget(path, t.path, errorNumber)) return Failure({errorNumber, FileStep::Open});
  if (t.path.empty() || !t.path.has_filename()) return Failure({ENOENT, FileStep::Open});
  t.dir = t.path.has_parent_path() ? t.path.parent_path() : fs::path(".");
  t.exists = ::stat(t.path.c_str(), &t.old) == 0;
  if (!t.exists) {
    if (errno != ENOENT) return Failure(ErrnoError(FileStep::Open));
    return {};
  }
  if (S_ISDIR(t.old.st_mode)) return Failure({EISDIR, FileStep::Open});
  if (!S_ISREG(t.old.st_mode) && !IsNullDevice(t.old)) return Failure(WrongTypeError());
  // A file the user may not write stays as it is, even where the directory
  // would let a new file take its place.
  if (::faccessat(AT_FDCWD, t.path.c_str(), W_OK, AT_EACCESS) != 0) {
    return Failure(ErrnoError(FileStep::Open));
  }
  return {};
}

}  // namespace

std::string TemporaryName(const std::string& dir, const std::string& fileName, int attempt) {
  std::string suffix(".velm");
  suffix += std::to_string(::getpid());
  suffix += '-';
  suffix += std::to_string(attempt);
  return FittingName(dir, ".", fileName, suffix);
}

FileSaveResult SaveFileContents(const std::string& path, const ByteSource& source) {
  Target t;
  if (FileSaveResult refused = Prepare(path, t); !refused.ok()) return refused;
  if (std::optional<FileSaveResult> replaced = Replace(t, source)) return *replaced;
  return RewriteInPlace(t, source);
}

FileSaveResult SaveFileInPlace(const std::string& path, const ByteSource& source) {
  Target t;
  if (FileSaveResult refused = Prepare(path, t); !refused.ok()) return refused;
  return RewriteInPlace(t, source);
}
