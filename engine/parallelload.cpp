// The parallel load, in two passes over slices of the file, each slice on a
// thread of its own:
//
// 1. A survey of the whole file settles its format: a CR anywhere makes a
//    DOS text, the UTF-8 check says how the characters are taken, and the
//    first Ctrl-Z ends the text. With the format known, line ends are where
//    they are: each slice of the text from just behind a line end on is cut
//    into lines without knowing what precedes it (only the pieces of a line
//    over 255 characters depend on an earlier byte, and that is in the same
//    line, in the same slice). So the same pass counts each slice's lines
//    and text bytes in the format the file's first block suggests, which
//    gives every slice its exact place in one run of the text heap. (When
//    the survey settles on another format, the slices are counted again.)
// 2. The slices are cut again, into their places. These threads also fault
//    the run's fresh pages in, each its own.
//
// The cutting is the one-threaded load's (engine/lineparser.h), fed the same
// way; what the survey finds is what that load finds reading to the end.
#include "engine/parallelload.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "console/platform.h"
#include "console/textheap.h"
#include "engine/lineparser.h"

namespace {

using namespace textfile;

constexpr std::size_t None = ~std::size_t{0};

// Reads exactly `n` bytes at `at`; false on an error or a short file.
bool ReadExactly(int fd, std::uint8_t* into, std::size_t n, std::size_t at) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, into, n, static_cast<off_t>(at));
    if (got < 0) {
      if (errno == EINTR && !pc::TerminationPending()) continue;
      return false;
    }
    if (got == 0) return false;
    into += got;
    at += static_cast<std::size_t>(got);
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

// The workers' read buffers, one each, mapped once for the whole load by
// the calling thread: a buffer mapped and unmapped for each slice made the
// threads wait for each other (the system's lock of the address space, which
// the faults of the heap's fresh pages take too), and one from the
// allocator of a helper thread stays with the process. A worker done with
// a pass gives its buffer's memory back.
class ReadBuffers {
 public:
  ReadBuffers(unsigned workers, std::size_t bytes)
      : stride_((bytes + 4095) / 4096 * 4096), memory_(std::size_t{workers} * stride_) {}
  explicit operator bool() const { return static_cast<bool>(memory_); }
  std::uint8_t* Of(unsigned worker) const { return memory_.Get() + std::size_t{worker} * stride_; }
  void Done(unsigned worker) const { memory_.Forget(std::size_t{worker} * stride_, stride_); }

 private:
  std::size_t stride_;
  ScratchMemory memory_;
};

// Runs work(i, worker) for every i below `count` on up to `workers` threads
// (the caller's among them, worker 0), each taking the next i when it is
// done with one: on a busy machine a thread that waits for a processor
// holds up no more than its slice.
template <typename Work>
void RunOnThreads(std::size_t count, unsigned workers, const ReadBuffers& buffers,
                  const Work& work) {
  std::atomic<std::size_t> next = 0;
  const auto worker = [&](unsigned w) {
    for (std::size_t i = next++; i < count; i = next++) work(i, buffers.Of(w));
    buffers.Done(w);
  };
  std::vector<std::jthread> threads;
  const std::size_t helpers = std::min<std::size_t>(workers, count) - (count > 0 ? 1 : 0);
  threads.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(worker, static_cast<unsigned>(t + 1));
    } catch (const std::system_error&) {
      break;  // the threads there are do the rest
    }
  }
  worker(0);
}

struct Range {
  std::size_t begin = 0, end = 0;
};

// Cuts [0, size) into at most `count` ranges; each but the first begins
// where `boundary(from, limit, at)` finds a place in [from, limit) (false
// when it finds none: the range before takes that part as well). False on
// a read error.
template <typename Boundary>
bool CutIntoRanges(std::size_t size, unsigned count, std::vector<Range>& ranges,
                   const Boundary& boundary) {
  std::size_t begin = 0;
  for (unsigned k = 1; k <= count && begin < size; ++k) {
    std::size_t end = size;
    if (k < count) {
      const std::size_t from = std::max(begin, size / count * k);
      const std::size_t limit = std::min(size, size / count * (k + 1));
      bool found = false;
      if (from < limit && !boundary(from, limit, end, found)) return false;
      if (!found) continue;
    }
    if (end > begin) ranges.push_back({begin, end});
    begin = end;
  }
  return true;
}

// Looks through [from, limit) a block at a time for a place; `place(block,
// n, at)` gives the place's file offset, or None.
template <typename Place>
bool Search(int fd, std::size_t from, std::size_t limit, std::size_t& at, bool& found,
            const Place& place) {
  constexpr std::size_t Look = 4096;
  std::uint8_t bytes[Look];
  for (std::size_t block = from; block < limit; block += Look) {
    const std::size_t n = std::min(Look, limit - block);
    if (!ReadExactly(fd, bytes, n, block)) return false;
    const std::size_t where = place(bytes, n, block);
    if (where != None) {
      at = where;
      found = true;
      return true;
    }
  }
  return true;
}

struct Slice {
  Range range;
  bool final = false;
  // The survey.
  bool cr = false;
  std::size_t ctrlZ = None;  // file offset of the first one
  Findings found;
  // The count: lines, and text bytes with their length bytes, to the end
  // of the slice or its Ctrl-Z; and what the end of the text adds there.
  std::size_t lines = 0, bytes = 0;
  std::size_t lastLines = 0, lastBytes = 0;
  std::int32_t longLines = 0;
  bool endedWithLineEnd = false;
  bool counted = false;  // the bytes were all taken in the format counted in
  bool failed = false;   // a read error
  // Its place in the run.
  std::size_t firstLine = 0, textOffset = 0;
};

struct CountSink {
  std::size_t lines = 0, bytes = 0;
  bool StartLine() const { return true; }
  bool Emit(std::string_view text) {
    ++lines;
    bytes += text.size() + 1;
    return true;
  }
};

// Writes the lines of a slice into its place in the run, each line a node
// linked to its neighbouring slots.
struct BuildSink {
  std::uint8_t* text;
  std::uint8_t* textEnd;
  std::uint32_t slot, slotEnd;
  std::uint32_t firstSlot, lastSlot;  // of the whole list

  bool StartLine() const { return true; }
  bool Emit(std::string_view line) {
    // More than the count: the file changed meanwhile.
    if (slot == slotEnd || static_cast<std::size_t>(textEnd - text) < line.size() + 1) return false;
    text[0] = static_cast<std::uint8_t>(line.size());
    std::memcpy(text + 1, line.data(), line.size());
    auto* node = new (HeapSlotAddress(slot)) LineNode;
    node->Init(text, slot < lastSlot, slot > firstSlot);
    text += line.size() + 1;
    ++slot;
    return true;
  }
};

struct Mode {
  LineEnds ends = LineEnds::Dos;
  Chars chars = Chars::Bytes;
};

// Feeds the slice to `parser` as the one-threaded load feeds a file: the
// start of a character that a block ends in goes in front of the next
// block. False on a read error, a sink that stops, or bytes the survey did
// not find (the file changed).
template <typename Sink>
bool CutSlice(int fd, const ParallelLoadPlan& plan, const Slice& s, Mode mode,
              LineParser<Sink>& parser, std::uint8_t* buffer) {
  std::size_t held = 0;
  for (std::size_t at = s.range.begin; at < s.range.end;) {
    const std::size_t n = std::min(plan.readBlock, s.range.end - at);
    if (!ReadExactly(fd, buffer + held, n, at)) return false;
    const std::uint8_t* begin = buffer;
    const std::uint8_t* end = begin + held + n;
    const std::size_t offset = at - held;
    at += n;
    const bool last = at == s.range.end;
    const bool ascii = mode.chars == Chars::Bytes || FindHigh(begin, end) == end;
    held = 0;
    switch (parser.Feed(begin, end, offset, ascii, last && s.final)) {
      case ParseStatus::Ok:
        break;
      case ParseStatus::NeedMore: {
        if (last) return false;
        const std::uint8_t* from = parser.StoppedAt();
        held = static_cast<std::size_t>(end - from);
        std::memmove(buffer, from, held);
        break;
      }
      default:
        return false;
    }
  }
  return !s.final || parser.Finish();
}

// How a count takes the characters of `mode`: UTF-8 is counted, not
// converted. A count runs where the survey checks the bytes: where they are
// not valid UTF-8 in the code page, the count is not used.
Chars CountedChars(Mode mode) {
  return mode.chars == Chars::Convert ? Chars::Count : mode.chars;
}

void CountSlice(int fd, const ParallelLoadPlan& plan, Mode mode, Slice& s, std::uint8_t* buffer) {
  CountSink sink;
  LineParser<CountSink> parser(sink, mode.ends, CountedChars(mode));
  if (!CutSlice(fd, plan, s, mode, parser, buffer)) {
    s.failed = true;
    return;
  }
  s.lines = sink.lines;
  s.bytes = sink.bytes;
  s.longLines = parser.LongLines();
  s.endedWithLineEnd = parser.EndedWithLineEnd();
}

// The first pass over a slice: the survey of all its bytes, and the count
// of its text in `mode`, up to a Ctrl-Z.
void SurveyAndCount(int fd, const ParallelLoadPlan& plan, Mode mode, bool checkChars, Slice& s,
                    std::uint8_t* buffer) {
  Utf8Checker checker;
  CountSink sink;
  LineParser<CountSink> parser(sink, mode.ends, CountedChars(mode));
  bool counting = true;
  const auto endCount = [&] {
    if (!counting) return;
    counting = false;
    s.counted = true;
    s.lines = sink.lines;
    s.bytes = sink.bytes;
    s.longLines = parser.LongLines();
    s.endedWithLineEnd = parser.EndedWithLineEnd();
    parser.Finish();  // what the end of the text adds if it is here
    s.lastLines = sink.lines - s.lines;
    s.lastBytes = sink.bytes - s.bytes;
  };
  std::size_t held = 0;
  for (std::size_t at = s.range.begin; at < s.range.end;) {
    const std::size_t n = std::min(plan.readBlock, s.range.end - at);
    std::uint8_t* fresh = buffer + held;
    if (!ReadExactly(fd, fresh, n, at)) {
      s.failed = true;
      return;
    }
    if (!s.cr && std::memchr(fresh, CR, n) != nullptr) s.cr = true;
    const std::uint8_t* ctrlZ = nullptr;
    if (s.ctrlZ == None) {
      ctrlZ = static_cast<const std::uint8_t*>(std::memchr(fresh, CtrlZ, n));
      if (ctrlZ != nullptr) s.ctrlZ = at + static_cast<std::size_t>(ctrlZ - fresh);
    }
    if (checkChars) checker.Scan(fresh, fresh + n, s.found);
    const std::size_t offset = at - held;
    at += n;
    if (!counting) continue;
    const std::uint8_t* begin = buffer;
    const std::uint8_t* textEnd = ctrlZ != nullptr ? ctrlZ : fresh + n;
    const bool ascii = mode.chars == Chars::Bytes || FindHigh(begin, textEnd) == textEnd;
    held = 0;
    const bool last = ctrlZ != nullptr || at == s.range.end;
    switch (parser.Feed(begin, textEnd, offset, ascii, last)) {
      case ParseStatus::Ok:
        break;
      case ParseStatus::NeedMore: {
        const std::uint8_t* from = parser.StoppedAt();
        held = static_cast<std::size_t>(textEnd - from);
        std::memmove(buffer, from, held);
        break;
      }
      default:
        counting = false;  // not the format counted in: counted again
        held = 0;
    }
    if (ctrlZ != nullptr) endCount();
  }
  if (checkChars) checker.Finish(s.found);
  endCount();
}

// Gives a run back whose lines could not all be made.
void ReleaseRun(const HeapRun& run, std::size_t bytes, std::size_t lines) {
  constexpr std::size_t Piece = 256;
  for (std::size_t at = 0; at < bytes; at += Piece) {
    HeapRelease(run.texts + at, std::min(Piece, bytes - at));
  }
  for (std::size_t i = 0; i < lines; ++i) {
    HeapReleaseSlot(run.firstSlot + static_cast<std::uint32_t>(i));
  }
}

}  // namespace

bool LoadInParallel(int fd, std::size_t size, FormatRule rule, LineChain& list, LoadResult& result,
                    const ParallelLoadPlan& plan) {
  unsigned threads = plan.threads != 0 ? plan.threads : std::thread::hardware_concurrency();
  // Four slices a thread, no smaller than minSlice.
  const std::size_t pieces = std::min<std::size_t>(
      {std::size_t{threads} * 4, size / std::max<std::size_t>(plan.minSlice, 1), 256});
  threads = static_cast<unsigned>(std::min<std::size_t>(threads, pieces));
  if (threads < 2 || plan.readBlock == 0) return false;

  const bool checkChars = rule != FormatRule::Dos;
  // Slices that begin behind line ends in text of `ends`.
  const auto lineEnd = [fd](LineEnds ends, std::size_t textEnd) {
    return [fd, ends, textEnd](std::size_t from, std::size_t limit, std::size_t& at, bool& found) {
      std::size_t end = None;
      if (!Search(fd, from, limit, end, found,
                  [ends](const std::uint8_t* p, std::size_t n, std::size_t block) {
                    const std::uint8_t* e = FindLineEnd(ends, p, p + n);
                    return e != nullptr ? block + static_cast<std::size_t>(e - p) : None;
                  })) {
        return false;
      }
      if (!found) return true;
      std::uint8_t bytes[2];
      const std::size_t n = std::min<std::size_t>(2, textEnd - end);
      if (!ReadExactly(fd, bytes, n, end)) return false;
      at = end + LineEndLength(ends, bytes[0], n == 2 ? bytes[1] : -1);
      return true;
    };
  };
  const auto slicesOf = [](const std::vector<Range>& ranges) {
    std::vector<Slice> slices(ranges.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) slices[i].range = ranges[i];
    return slices;
  };

  // 1. The survey and the count in the format the first block suggests.
  Mode guess;
  if (rule != FormatRule::Dos) {
    std::uint8_t first[4096];
    const std::size_t n = std::min(sizeof first, size);
    if (!ReadExactly(fd, first, n, 0)) return false;
    guess.ends = std::memchr(first, CR, n) != nullptr ? LineEnds::Dos : LineEnds::Unix;
    guess.chars = rule == FormatRule::DetectKeepBytes ? Chars::Checked : Chars::Convert;
  }
  std::vector<Range> ranges;
  if (!CutIntoRanges(size, static_cast<unsigned>(pieces), ranges, lineEnd(guess.ends, size)))
    return false;
  std::vector<Slice> slices = slicesOf(ranges);
  const ReadBuffers buffers(threads, HeldRoom + plan.readBlock);
  if (!buffers) return false;
  RunOnThreads(slices.size(), threads, buffers, [&](std::size_t i, std::uint8_t* buffer) {
    SurveyAndCount(fd, plan, guess, checkChars, slices[i], buffer);
  });
  bool cr = false, counted = true;
  std::size_t textEnd = size;
  Findings found;
  std::size_t final = slices.size() - 1;
  for (std::size_t i = 0; i < slices.size(); ++i) {
    const Slice& s = slices[i];
    if (s.failed) return false;
    cr = cr || s.cr;
    if (s.ctrlZ != None && s.ctrlZ < textEnd) {
      textEnd = s.ctrlZ;
      final = std::min(final, i);
    }
    counted = counted && (i > final || s.counted);
    found.multibyte = found.multibyte || s.found.multibyte;
    found.beyond = found.beyond || s.found.beyond;
    found.invalid = found.invalid || s.found.invalid;
  }
  // The UTF-8 check of a text cut short by a Ctrl-Z goes on behind it as
  // if the Ctrl-Z were not there; that one reader does alone.
  if (checkChars && textEnd < size) return false;
  Mode mode;
  if (rule != FormatRule::Dos) {
    mode.ends = cr ? LineEnds::Dos : LineEnds::Unix;
    if (rule == FormatRule::DetectKeepBytes) {
      // Bytes that are no UTF-8 are cut as bytes, not between characters.
      mode.chars = found.invalid ? Chars::Bytes : Chars::Checked;
    } else {
      mode.chars = found.invalid ? Chars::Bytes : found.beyond ? Chars::Checked : Chars::Convert;
    }
  }
  if (counted && mode.ends == guess.ends && mode.chars == guess.chars) {
    slices.resize(final + 1);
    Slice& last = slices.back();
    last.final = true;
    last.lines += last.lastLines;
    last.bytes += last.lastBytes;
  } else {
    // Counted in the wrong format: again, in slices of the text alone.
    ranges.clear();
    if (!CutIntoRanges(textEnd, static_cast<unsigned>(pieces), ranges, lineEnd(mode.ends, textEnd)))
      return false;
    slices = slicesOf(ranges);
    if (slices.empty()) return false;
    slices.back().final = true;
    RunOnThreads(slices.size(), threads, buffers, [&](std::size_t i, std::uint8_t* buffer) {
      CountSlice(fd, plan, mode, slices[i], buffer);
    });
  }
  if (slices.size() < 2) return false;

  std::size_t lines = 0, bytes = 0;
  std::int32_t longLines = 0;
  for (Slice& s : slices) {
    if (s.failed) return false;
    s.firstLine = lines;
    s.textOffset = bytes;
    lines += s.lines;
    bytes += s.bytes;
    longLines += s.longLines;
  }
  if (lines == 0 || lines > MaxHeapSlots) return false;
  // The one-threaded load checks the guard before every line; with the
  // whole text and the guard free, no check of it would fail.
  const std::size_t needed = bytes + lines * HeapSlotBytes;
  if (needed + HeapGuard > HeapFreeBytes()) return false;
  HeapRun run;
  if (!HeapAllocateRun(bytes, lines, run)) return false;

  // 3. The cut into the run.
  const auto firstSlot = run.firstSlot;
  const auto lastSlot = static_cast<std::uint32_t>(firstSlot + lines - 1);
  std::atomic<bool> failed = false;
  std::atomic<bool> loneCr = false;
  RunOnThreads(slices.size(), threads, buffers, [&](std::size_t i, std::uint8_t* buffer) {
    const Slice& s = slices[i];
    BuildSink sink{run.texts + s.textOffset,
                   run.texts + s.textOffset + s.bytes,
                   static_cast<std::uint32_t>(firstSlot + s.firstLine),
                   static_cast<std::uint32_t>(firstSlot + s.firstLine + s.lines),
                   firstSlot,
                   lastSlot};
    LineParser<BuildSink> parser(sink, mode.ends, mode.chars);
    if (!CutSlice(fd, plan, s, mode, parser, buffer) || sink.slot != sink.slotEnd ||
        sink.text != sink.textEnd) {
      failed = true;
    }
    // A slice that ends in a CR ends behind a lone one: a slice ends
    // behind a whole line end.
    if (parser.LoneCr() || (!s.final && parser.AwaitsLf())) loneCr = true;
  });
  if (failed) {
    ReleaseRun(run, bytes, lines);
    return false;
  }
  list.Head = static_cast<LineNode*>(HeapSlotAddress(firstSlot));
  list.Tail = static_cast<LineNode*>(HeapSlotAddress(lastSlot));
  list.Lines = static_cast<std::int32_t>(lines);
  result.complete = true;
  result.error = {};
  result.lines = list.Lines;
  result.longLinesSplit = longLines;
  result.cutAtCtrlZ = textEnd < size;
  result.loneCr = loneCr;
  result.format =
      FormatOf(rule, mode.ends, mode.chars, found, slices.back().endedWithLineEnd, false);
  NoteLoneLineFeeds(list.Head, rule, result);
  return true;
}
