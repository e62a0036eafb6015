// The text-file format: reading a file into a new line list (CR LF or a lone
// CR end a line, Ctrl-Z ends the text, longer lines are cut every 255
// characters) and writing a list back (CR LF between lines, none after the
// last) so that a failed save never costs the old file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>

#include "console/textheap.h"
#include "console/uniquefd.h"
#include "engine/fileio.h"
#include "engine/linelist.h"

namespace {

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;
constexpr std::uint8_t CtrlZ = 26;
// Reads come in blocks that stay in the L2 cache while they are parsed (a
// 1 MiB block read the file about twice as slowly); writes are gathered in
// larger blocks, since each write costs a system call.
constexpr std::size_t ReadBlockSize = std::size_t{64} << 10;
constexpr std::size_t WriteBlockSize = std::size_t{1} << 20;
constexpr int MaxLine = ShortString::MaxLength;

// Reads the file block by block; the parser keeps the piece of a line that
// straddles two blocks in `carry`.
class TextReader {
 public:
  TextReader(int fd, LineChain& list) : fd_(fd), list_(list) {}

  LoadResult Run() {
    LoadResult result;
    auto block = std::make_unique_for_overwrite<std::uint8_t[]>(ReadBlockSize);
    for (;;) {
      const ssize_t n = ::read(fd_, block.get(), ReadBlockSize);
      if (n < 0) {
        if (errno == EINTR) continue;
        result.errorNumber = errno;
        result.complete = false;
        break;
      }
      if (n == 0) {
        if (!Finish()) result.complete = false;
        break;
      }
      // Ctrl-Z ends the text as the end of the file does.
      const std::uint8_t* begin = block.get();
      const auto* ctrlZ =
          static_cast<const std::uint8_t*>(std::memchr(begin, CtrlZ, static_cast<std::size_t>(n)));
      if (!Feed(begin, ctrlZ != nullptr ? ctrlZ : begin + n)) {
        result.complete = false;
        break;
      }
      if (ctrlZ != nullptr) {
        if (!Finish()) result.complete = false;
        break;
      }
    }
    result.lines = list_.Lines;
    return result;
  }

 private:
  enum class State { BetweenLines, SkipLf, Collecting };

  // Takes the bytes [p, end), which hold no Ctrl-Z; false when the memory
  // guard stopped the reading.
  bool Feed(const std::uint8_t* p, const std::uint8_t* end) {
    while (p < end) {
      if (state_ == State::BetweenLines) {
        if (!StartLine()) return false;
        state_ = State::Collecting;
        if (firstLine_) {
          firstLine_ = false;
        } else if (*p == CR) {
          // A line end (CR, and a LF right after it); without it the line
          // before was cut at 255 characters.
          if (++p == end) {
            state_ = State::SkipLf;
            break;
          }
          if (*p == LF) ++p;
        }
      } else if (state_ == State::SkipLf) {
        if (*p == LF) ++p;
        state_ = State::Collecting;
      }
      // Collecting: up to the next CR, at most 255 characters in all.
      const auto room = static_cast<std::size_t>(MaxLine - carryLength_);
      const std::size_t span = std::min(room, static_cast<std::size_t>(end - p));
      const auto* cr = static_cast<const std::uint8_t*>(std::memchr(p, CR, span));
      const std::uint8_t* limit = cr != nullptr ? cr : p + span;
      const auto taken = static_cast<std::size_t>(limit - p);
      const bool lineDone = cr != nullptr || taken == room;
      if (lineDone && carryLength_ == 0) {
        // The whole line lies in this block: no copy.
        if (!Emit({reinterpret_cast<const char*>(p), taken})) return false;
      } else {
        std::memcpy(carry_.data() + carryLength_, p, taken);
        carryLength_ += static_cast<int>(taken);
        if (lineDone && !Emit(CarryView())) return false;
      }
      p = limit;
    }
    return true;
  }

  // End of file: a line being read ends there, and so does a line end that
  // was just skipped (it is followed by an empty line).
  bool Finish() {
    if (state_ == State::Collecting || state_ == State::SkipLf) return Emit(CarryView());
    return true;
  }

  // The guard before every line: below it the lines read so far are kept.
  bool StartLine() {
    if (FreeBlockSize() >= HeapGuard) return true;
    stoppedByMemory_ = true;
    return false;
  }

  bool Emit(std::string_view text) {
    state_ = State::BetweenLines;
    carryLength_ = 0;
    if (AppendLine(list_, text)) return true;
    stoppedByMemory_ = true;
    return false;
  }

  std::string_view CarryView() const {
    return {reinterpret_cast<const char*>(carry_.data()), static_cast<std::size_t>(carryLength_)};
  }

  int fd_;
  LineChain& list_;
  State state_ = State::BetweenLines;
  bool firstLine_ = true;
  bool stoppedByMemory_ = false;
  std::array<std::uint8_t, MaxLine> carry_{};
  int carryLength_ = 0;
};

// Collects the file bytes of a list in one large buffer and hands it to
// `sink` whenever it fills.
template <typename Sink>
bool WriteList(const LineNode* head, Sink&& sink) {
  std::string buffer;
  buffer.reserve(WriteBlockSize + MaxLine + 2);
  for (const LineNode* node = head; node != nullptr; node = node->Next) {
    buffer.append(HeapView(node->Text));
    if (node->Next != nullptr) buffer.append("\r\n");
    if (buffer.size() >= WriteBlockSize) {
      if (!sink(buffer)) return false;
      buffer.clear();
    }
  }
  return buffer.empty() || sink(buffer);
}

SaveResult Failure(int errorNumber) { return {false, std::strerror(errorNumber)}; }

// The file a save must replace: a symbolic link is followed to its target
// (which need not exist yet), so the link itself stays a link.
bool ResolveTarget(const std::string& path, std::filesystem::path& target, int& errorNumber) {
  namespace fs = std::filesystem;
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

// A hidden name next to the target that no other save uses at the same time.
std::string TempName(const std::filesystem::path& target, int attempt) {
  std::string name(1, '.');
  name += target.filename().string();
  name += ".velm-";
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(attempt);
  return name;
}

bool WriteListToFd(int fd, const LineNode* head) {
  return WriteList(head, [fd](std::string_view bytes) { return WriteAll(fd, bytes); });
}

// Rewrites the file itself: the way left when no new file can be made next
// to it, and the only way for files that are not regular files.
SaveResult SaveInPlace(const std::filesystem::path& target, const LineNode* head) {
  const RewriteResult result =
      RewriteFile(target.string(), [head](int fd) { return WriteListToFd(fd, head); });
  if (result.errorNumber != 0) return Failure(result.errorNumber);
  return {};
}

}  // namespace

LoadResult LoadText(const std::string& path, LineNode*& head) {
  NewText(head);
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid()) return {false, errno, 0};
  LineChain list;
  TextReader reader(fd.Get(), list);
  LoadResult result = reader.Run();
  head = list.Head;
  // The reader has just been through the whole list: a jump to its end
  // need not walk it again.
  RememberListEnd(list.Head, list.Tail, list.Lines);
  ModifiedFlag = false;
  return result;
}

std::string SerializeText(const LineNode* head) {
  std::size_t size = 0;
  for (const LineNode* node = head; node != nullptr; node = node->Next) {
    size += static_cast<std::size_t>(HeapLength(node->Text)) + (node->Next != nullptr ? 2 : 0);
  }
  std::string bytes;
  bytes.reserve(size);
  WriteList(head, [&bytes](std::string_view chunk) {
    bytes.append(chunk);
    return true;
  });
  return bytes;
}

SaveResult SaveText(const std::string& path, LineNode* head) {
  namespace fs = std::filesystem;
  fs::path target;
  int errorNumber = 0;
  if (!ResolveTarget(path, target, errorNumber)) return Failure(errorNumber);

  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists) {
    if (S_ISDIR(old.st_mode)) return Failure(EISDIR);
    // A file the user may not write stays as it is, even where the
    // directory would let a new file take its place.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return Failure(errno);
  }

  SaveResult result;
  if (exists && !S_ISREG(old.st_mode)) {
    result = SaveInPlace(target, head);
  } else {
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const mode_t mode = exists ? (old.st_mode & 07777) : 0666;
    fs::path temp;
    UniqueFd fd;
    for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
      temp = dir / TempName(target, attempt);
      fd = UniqueFd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
      if (!fd.Valid() && errno != EEXIST) break;
    }
    if (!fd.Valid()) {
      const int openError = errno;
      if (openError != EACCES && openError != EPERM && openError != EROFS) {
        return Failure(openError);
      }
      result = SaveInPlace(target, head);
    } else {
      // Each step runs only when the ones before it worked; the first
      // failure's errno is the one reported.
      int stepError = 0;
      const auto step = [&stepError](bool ok) {
        if (!ok && stepError == 0) stepError = errno != 0 ? errno : EIO;
        return stepError == 0;
      };
      step(WriteListToFd(fd.Get(), head));
      if (exists && stepError == 0) {
        // open() applied the umask; the new file gets the old one's bits,
        // and its owner where the system allows it.
        step(::fchmod(fd.Get(), mode) == 0);
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
          [[maybe_unused]] const int ignored = ::fchown(fd.Get(), old.st_uid, old.st_gid);
        }
      }
      if (stepError == 0) step(::fsync(fd.Get()) == 0);
      const bool closed = fd.Close();
      if (stepError == 0) step(closed);
      if (stepError == 0) step(::rename(temp.c_str(), target.c_str()) == 0);
      if (stepError != 0) {
        ::unlink(temp.c_str());
        return Failure(stepError);
      }
      // Make the rename itself durable.
      UniqueFd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (dirFd.Valid()) ::fsync(dirFd.Get());
    }
  }
  if (result.ok) ModifiedFlag = false;
  return result;
}
