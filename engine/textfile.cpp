// The text-file format: reading a file into a new line list (CR LF or a lone
// CR end a line, Ctrl-Z ends the text, longer lines are cut every 255
// characters) and writing a list back (CR LF between lines, none after the
// last); how the bytes reach the file is engine/savefile.cpp's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "console/platform.h"
#include "console/textheap.h"
#include "console/uniquefd.h"
#include "engine/fileio.h"
#include "engine/linelist.h"
#include "engine/savefile.h"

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
        // A signal that ends the editor stops the reading too.
        if (errno == EINTR && !pc::TerminationPending()) continue;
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

}  // namespace

LoadResult LoadText(const std::string& path, LineNode*& head) {
  NewText(head);
  // Not waiting in the open, nor reading what only seemed a text file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) return {false, errno, 0, {}};
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return {false, errno, 0, {}};
  if (!EditableFile(st)) return {false, S_ISDIR(st.st_mode) ? EISDIR : ENXIO, 0, {}};
  const FileIdentity identity = IdentityOfStat(st);
  LineChain list;
  TextReader reader(fd.Get(), list);
  LoadResult result = reader.Run();
  result.identity = identity;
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
  const FileSaveResult saved = SaveFileContents(
      path, [head](const ByteSink& sink) { return WriteList(head, sink); });
  if (!saved.ok()) return {false, saved.message, {}};
  ModifiedFlag = false;
  return {true, {}, saved.identity};
}
