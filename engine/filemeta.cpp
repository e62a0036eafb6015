#include "engine/filemeta.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>

namespace {

bool Unsupported(int error) { return error == ENOTSUP || error == ENOSYS; }

// Calls `query` with a buffer until the buffer is large enough; the size
// asked first may grow before the second call.
bool Query(const std::function<ssize_t(char*, size_t)>& query, std::string& out) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = query(nullptr, 0);
    if (size < 0) return false;
    out.resize(static_cast<std::size_t>(size));
    if (size == 0) return true;
    const ssize_t got = query(out.data(), out.size());
    if (got >= 0) {
      out.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  errno = ERANGE;
  return false;
}

using Lister = std::function<ssize_t(char*, size_t)>;
using Getter = std::function<ssize_t(const char*, void*, size_t)>;

bool Collect(const Lister& list, const Getter& get, Attributes& out) {
  out.clear();
  std::string names;
  if (!Query(list, names)) return Unsupported(errno);
  for (std::size_t at = 0; at < names.size();) {
    const std::string name(names.c_str() + at);
    at += name.size() + 1;
    if (name.empty()) continue;
    std::string value;
    if (!Query([&](char* buffer, size_t size) { return get(name.c_str(), buffer, size); },
               value)) {
      // Removed in between: it is not there to keep.
      if (errno == ENODATA) continue;
      return false;
    }
    out.emplace_back(name, std::move(value));
  }
  std::sort(out.begin(), out.end());
  return true;
}

}  // namespace

bool ReadAttributes(const std::string& path, Attributes& out) {
  return Collect([&](char* b, size_t n) { return ::listxattr(path.c_str(), b, n); },
                 [&](const char* name, void* b, size_t n) {
                   return ::getxattr(path.c_str(), name, b, n);
                 },
                 out);
}

bool ReadAttributes(int fd, Attributes& out) {
  return Collect([fd](char* b, size_t n) { return ::flistxattr(fd, b, n); },
                 [fd](const char* name, void* b, size_t n) { return ::fgetxattr(fd, name, b, n); },
                 out);
}

bool TakeOverMetadata(int fd, const struct stat& old, const Attributes& oldAttributes) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      ::fchown(fd, old.st_uid, old.st_gid) != 0) {
    return false;
  }
  if (::fchmod(fd, old.st_mode & 07777) != 0) return false;

  Attributes current;
  if (!ReadAttributes(fd, current)) return false;
  // What the new file got by itself (a default ACL of the directory, a
  // label) and the old one did not have goes.
  for (const auto& attribute : current) {
    const std::string& name = attribute.first;
    const bool wanted = std::any_of(oldAttributes.begin(), oldAttributes.end(),
                                    [&name](const auto& a) { return a.first == name; });
    if (!wanted && ::fremovexattr(fd, name.c_str()) != 0) return false;
  }
  for (const auto& attribute : oldAttributes) {
    if (std::find(current.begin(), current.end(), attribute) != current.end()) continue;
    if (::fsetxattr(fd, attribute.first.c_str(), attribute.second.data(), attribute.second.size(),
                    0) != 0) {
      return false;
    }
  }

  // The system may have dropped a bit without saying so (setgid for a
  // group the caller is not in): only what is there counts.
  if (::fstat(fd, &now) != 0) return false;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid ||
      (now.st_mode & 07777) != (old.st_mode & 07777)) {
    return false;
  }
  return ReadAttributes(fd, current) && current == oldAttributes;
}
