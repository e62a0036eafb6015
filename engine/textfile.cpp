// Text files: reading a file into a new line list and writing a list back,
// in the file's own format (engine/textformat.h), so that a failed save
// never costs the old file.
//
// Reading finds the format as it goes: a CR anywhere makes a DOS text, and
// bytes that are not UTF-8 (or characters beyond code page 437) keep the
// characters as bytes. Until the bytes say otherwise a file is read as a
// Unix text in UTF-8. Most files settle this in their first block; when a
// later block contradicts what was already read into lines, the reading
// starts again (from the file's start, or, when nothing read so far would
// change, from the start of the line being read). How the bytes of a save
// reach the file is engine/savefile.cpp's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "console/codepage.h"
#include "console/platform.h"
#include "console/textheap.h"
#include "console/uniquefd.h"
#include "engine/fileio.h"
#include "engine/lineparser.h"
#include "engine/linelist.h"
#include "engine/listbytes.h"
#include "engine/parallelload.h"
#include "engine/savefile.h"

namespace {

using namespace textfile;

// The lines of a reading, with the memory guard before every line: below it
// the lines read so far are kept.
struct ChainSink {
  LineChain& list;
  bool StartLine() const { return FreeBlockSize() >= HeapGuard; }
  bool Emit(std::string_view text) { return AppendLine(list, text); }
};

// Reads a whole file into a list, finding its format on the way.
class TextReader {
 public:
  TextReader(int fd, FormatRule rule) : fd_(fd), rule_(rule) {
    if (rule == FormatRule::Dos || ::lseek(fd, 0, SEEK_CUR) < 0) {
      // A file that cannot be read a second time cannot be read on a
      // guess: it is read as the PC's text file.
      rule_ = FormatRule::Dos;
      ends_ = LineEnds::Dos;
      chars_ = Chars::Bytes;
      endsKnown_ = true;
    } else if (rule == FormatRule::DetectKeepBytes) {
      chars_ = Chars::Checked;
    }
  }

  LoadResult Run(LineChain& list) {
    auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(HeldRoom + ReadBlockSize);
    LoadResult result;
    for (;;) {
      const Pass pass = ReadPass(list, buffer.get(), result);
      if (pass != Pass::Again) break;
      FreeChain(list);
      result = {};
      if (::lseek(fd_, 0, SEEK_SET) != 0) {
        result.complete = false;
        result.error = ErrnoError(FileStep::Read);
        break;
      }
    }
    result.lines = list.Lines;
    result.format = Format(list);
    NoteLoneLineFeeds(list.Head, rule_, result);
    return result;
  }

 private:
  enum class Pass { Done, Again };

  static void FreeChain(LineChain& list) {
    FreeText(list.Head);
    list = {};
  }

  // One reading of the file from its start with what is known of its
  // format; Again when a block showed that lines already read must be
  // read again.
  Pass ReadPass(LineChain& list, std::uint8_t* buffer, LoadResult& result) {
    ChainSink sink{list};
    LineParser<ChainSink> parser(sink, ends_, chars_);
    Utf8Checker checker;
    std::uint64_t offset = 0;  // of buffer[0] in the file
    std::size_t held = 0;      // bytes kept from the block before
    bool textEnded = false;    // a Ctrl-Z ended the text
    for (;;) {
      const ssize_t n = ::read(fd_, buffer + held, ReadBlockSize);
      if (n < 0) {
        // A signal that ends the editor stops the reading too.
        if (errno == EINTR && !pc::TerminationPending()) continue;
        result.error = ErrnoError(FileStep::Read);
        result.complete = false;
        return Pass::Done;
      }
      const std::uint8_t* begin = buffer;
      const std::uint8_t* end = buffer + held + static_cast<std::size_t>(n);
      const bool atEnd = n == 0;
      held = 0;
      if (!endsKnown_ && !found_.cr && std::memchr(begin, CR, static_cast<std::size_t>(end - begin))) {
        // A CR anywhere makes the text a DOS text; lines already cut at
        // LFs must be read again.
        found_.cr = true;
        endsKnown_ = true;
        if (parser.SawLineEnd()) {
          ends_ = LineEnds::Dos;
          return Pass::Again;
        }
        ends_ = LineEnds::Dos;
        parser.SetLineEnds(ends_);
      }
      if (textEnded) {
        if (chars_ != Chars::Bytes) checker.Scan(begin, end, found_);
        if (atEnd) break;
        offset += static_cast<std::uint64_t>(end - begin);
        continue;
      }
      const auto* ctrlZ = static_cast<const std::uint8_t*>(
          std::memchr(begin, CtrlZ, static_cast<std::size_t>(end - begin)));
      const std::uint8_t* textEnd = ctrlZ != nullptr ? ctrlZ : end;
      const bool ascii = chars_ == Chars::Bytes || FindHigh(begin, textEnd) == textEnd;
      // The check takes every byte in file order, a Ctrl-Z and an ASCII
      // block among them: a character that a block ended in is completed
      // by the very next bytes or not at all.
      if (chars_ == Chars::Checked) checker.Scan(begin, end, found_);
      const ParseStatus status =
          parser.Feed(begin, textEnd, offset, ascii, ctrlZ != nullptr || atEnd);
      switch (status) {
        case ParseStatus::Ok:
          break;
        case ParseStatus::MemoryFull:
          // The lines read so far are kept; the format is what they showed.
          result.complete = false;
          result.longLinesSplit = parser.LongLines();
          result.loneCr = parser.LoneCr();
          endedWithLineEnd_ = false;
          return Pass::Done;
        case ParseStatus::NeedMore: {
          // The start of a character goes in front of the next block.
          const std::uint8_t* from = parser.StoppedAt();
          held = static_cast<std::size_t>(end - from);
          offset += static_cast<std::uint64_t>(from - begin);
          std::memmove(buffer, from, held);
          continue;
        }
        case ParseStatus::Invalid:
        case ParseStatus::Beyond: {
          const bool invalid = status == ParseStatus::Invalid;
          (invalid ? found_.invalid : found_.beyond) = true;
          found_.multibyte = found_.multibyte || !invalid;
          chars_ = invalid ? Chars::Bytes : Chars::Checked;
          if (parser.Converted()) return Pass::Again;
          // Nothing read so far changes: the line being read is read again.
          const ResumePoint resume = parser.Resume();
          if (::lseek(fd_, static_cast<off_t>(resume.offset), SEEK_SET) < 0) {
            result.error = ErrnoError(FileStep::Read);
            result.complete = false;
            return Pass::Done;
          }
          parser.ContinueAs(chars_);
          checker.Reset();
          offset = resume.offset;
          continue;
        }
      }
      if (ctrlZ != nullptr && !textEnded) {
        result.cutAtCtrlZ = true;
        textEnded = true;
        if (!parser.Finish()) result.complete = false;
        // The rest of the file still has its say on the format (the text
        // before was checked as it was converted; checked bytes have been
        // scanned with their block).
        if (chars_ == Chars::Convert) checker.Scan(ctrlZ + 1, end, found_);
      }
      if (atEnd) break;
      offset += static_cast<std::uint64_t>(end - begin);
    }
    if (!textEnded && !parser.Finish()) result.complete = false;
    if (chars_ != Chars::Bytes) {
      checker.Finish(found_);
      if (chars_ == Chars::Convert && (found_.invalid || found_.beyond)) {
        // Bytes after a Ctrl-Z that are not UTF-8 (or not code page 437).
        chars_ = found_.invalid ? Chars::Bytes : Chars::Checked;
        if (parser.Converted()) return Pass::Again;
      }
      if (chars_ == Chars::Checked && found_.invalid && parser.CutBetweenCharacters()) {
        // Long lines were cut to keep characters whole in what proved to be
        // no UTF-8: they are read again, in pieces of 255 bytes.
        chars_ = Chars::Bytes;
        return Pass::Again;
      }
    }
    if (parser.Converted()) found_.multibyte = true;
    result.longLinesSplit = parser.LongLines();
    result.loneCr = parser.LoneCr();
    endedWithLineEnd_ = parser.EndedWithLineEnd();
    return Pass::Done;
  }

  TextFormat Format(const LineChain& list) const {
    return FormatOf(rule_, ends_, chars_, found_, endedWithLineEnd_, list.Head == nullptr);
  }

  int fd_;
  FormatRule rule_;
  LineEnds ends_ = LineEnds::Unix;
  Chars chars_ = Chars::Convert;
  bool endsKnown_ = false;
  Findings found_;
  bool endedWithLineEnd_ = false;
};

// Hands the file bytes of a list to `sink`, block by block.
template <typename Sink>
bool WriteList(const LineNode* head, const TextFormat& format, Sink&& sink) {
  return ProduceListBytes(head, format, sink);
}

}  // namespace

LoadResult LoadText(const std::string& path, LineNode*& head, FormatRule rule) {
  LineChain chain;
  const LoadResult result = LoadText(path, chain, rule);
  head = chain.Head;
  return result;
}

LoadResult LoadText(const std::string& path, LineChain& list, FormatRule rule) {
  return LoadText(path, list, rule, ParallelLoadPlan{});
}
LoadResult LoadText(const std::string& path, LineChain& list, FormatRule rule,
                    const ParallelLoadPlan& plan) {
  list = LineChain{};
  LoadResult failed;
  failed.complete = false;
  // Not waiting in the open, nor reading what only seemed a text file.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.Valid()) {
    failed.error = ErrnoError(FileStep::Open);
    return failed;
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) {
    failed.error = ErrnoError(FileStep::Open);
    return failed;
  }
  if (!EditableFile(st)) {
    // In the system's words, as open(2) has them for a FIFO or a socket.
    failed.error = {S_ISDIR(st.st_mode) ? EISDIR : ENXIO, FileStep::Open};
    return failed;
  }
  const FileIdentity identity = IdentityOfStat(st);
  LoadResult result;
  // A big file on several threads; what that cannot load the one thread
  // reads from the start.
  if (!S_ISREG(st.st_mode) || st.st_size <= 0 ||
      !LoadInParallel(fd.Get(), static_cast<std::size_t>(st.st_size), rule, list, result, plan)) {
    TextReader reader(fd.Get(), rule);
    result = reader.Run(list);
  }
  result.identity = identity;
  return result;
}

bool LoadChangedText(const LoadResult& result) {
  const bool linesChanged = result.longLinesSplit > 0 || result.cutAtCtrlZ;
  if (result.format.lineEnds == LineEnds::Unix) return linesChanged;
  return result.loneLf && (linesChanged || result.loneCr);
}

void NoteLoneLineFeeds(const LineNode* head, FormatRule rule, LoadResult& result) {
  result.loneLf = false;
  // Only asked of a text whose save would differ from its file: the walk
  // costs a true DOS text nothing otherwise. In a DOS text an LF in a line
  // is one that followed no CR in the file.
  if (rule == FormatRule::Dos || result.format.lineEnds != LineEnds::Dos ||
      !(result.longLinesSplit > 0 || result.cutAtCtrlZ || result.loneCr)) {
    return;
  }
  const NodeWalker walker;
  for (const LineNode* node = head; node != nullptr; node = walker.Next(node)) {
    if (HeapView(walker.Text(node)).find('\n') != std::string_view::npos) {
      result.loneLf = true;
      return;
    }
  }
}

std::string SerializeText(const LineNode* head, const TextFormat& format) {
  std::size_t size = 0;
  for (const LineNode* node = head; node != nullptr; node = node->Next) {
    size += static_cast<std::size_t>(HeapLength(node->Text)) + 2;
  }
  std::string bytes;
  bytes.reserve(size);
  WriteList(head, format, [&bytes](std::string_view chunk) {
    bytes.append(chunk);
    return true;
  });
  return bytes;
}

FileSaveResult SaveText(const std::string& path, LineNode* head, const TextFormat& format) {
  FileSaveResult saved = SaveFileContents(
      path, [head, &format](const ByteSink& sink) { return WriteList(head, format, sink); });
  return saved;
}
