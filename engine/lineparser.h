// The cutting of a text file's bytes into lines, in the file's format
// (engine/textformat.h): finding the characters as UTF-8 or as bytes, the
// line ends, the pieces of 255 characters, and the format the findings make.
// The one-threaded load and every thread of a parallel load cut with it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/codepage.h"
#include "console/shortstring.h"
#include "engine/textformat.h"

namespace textfile {

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;
constexpr std::uint8_t CtrlZ = 26;
// Reads come in blocks that stay in the L2 cache while they are parsed (a
// 1 MiB block read the file about twice as slowly).
constexpr std::size_t ReadBlockSize = std::size_t{64} << 10;
// Room in front of a block for the start of a UTF-8 character that the
// block before ended in.
constexpr std::size_t HeldRoom = 4;
constexpr int MaxLine = ShortString::MaxLength;

// The first byte of [p, end) that is 80h or above, or end.
inline const std::uint8_t* FindHigh(const std::uint8_t* p, const std::uint8_t* end) {
#if defined(__SSE2__)
  for (; end - p >= 64; p += 64) {
    const auto* v = reinterpret_cast<const __m128i*>(p);
    const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(v), _mm_loadu_si128(v + 1)),
                                     _mm_or_si128(_mm_loadu_si128(v + 2), _mm_loadu_si128(v + 3)));
    if (_mm_movemask_epi8(any) != 0) break;
  }
  for (; end - p >= 16; p += 16) {
    const int mask = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  while (p < end && *p < 0x80) ++p;
  return p;
}

inline std::string_view View(const std::uint8_t* p, const std::uint8_t* end) {
  return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)};
}

// The code page byte of each two-byte UTF-8 character (0: none), by the
// character's eleven bits.
inline const std::array<std::uint8_t, 2048> TwoByteBytes = [] {
  std::array<std::uint8_t, 2048> t{};
  for (char32_t ch = 0x80; ch < 0x800; ++ch) t[ch] = HighByteOfUnicode(ch);
  return t;
}();

// Read from `LeadingLanes.data() + 16 - n`: sixteen bytes of which the first
// n are FFh, the rest 0.
inline constexpr std::array<std::uint8_t, 32> LeadingLanes = [] {
  std::array<std::uint8_t, 32> t{};
  for (std::size_t i = 0; i < 16; ++i) t[i] = 0xFF;
  return t;
}();

// How the characters of a file are taken while it is read.
enum class Chars : std::uint8_t {
  Bytes,    // as they are
  Checked,  // as they are, while the bytes are checked for UTF-8
  Convert,  // UTF-8, each character as its code page 437 byte
  // UTF-8 that is known to be valid and in the code page: only the number
  // of lines and of characters a line matters, which the bytes give without
  // converting them (a character is a byte that is no continuation byte).
  // The sink gets lines of the right length whose text is not theirs.
  Count,
};

// What the bytes of the file have shown so far.
struct Findings {
  bool cr = false;
  bool multibyte = false;  // a valid UTF-8 character of two bytes or more
  bool beyond = false;     // ... that code page 437 does not hold
  bool invalid = false;    // bytes that are not UTF-8
};

// Checks bytes for UTF-8 without reading them into lines; the start of a
// character that a block ends in waits for the next block.
class Utf8Checker {
 public:
  void Scan(const std::uint8_t* p, const std::uint8_t* end, Findings& found) {
    if (found.invalid) return;
    if (heldLength_ > 0) {
      // Complete the held character with the first bytes of this block.
      while (heldLength_ < held_.size() && p < end) {
        held_[heldLength_++] = *p++;
        const Utf8Char c = DecodeUtf8Char({held_.data(), heldLength_});
        if (c.kind == Utf8Char::Kind::Incomplete) continue;
        heldLength_ = 0;
        if (!Note(c, found)) return;
        break;
      }
      if (heldLength_ > 0 && p == end) return;
    }
    while (p < end) {
      p = FindHigh(p, end);
      if (p == end) break;
      // Most characters of the code page's high half take two bytes.
      if (end - p >= 2 && *p >= 0xC2 && *p <= 0xDF && (p[1] & 0xC0) == 0x80 &&
          TwoByteBytes[(*p & 0x1Fu) << 6 | (p[1] & 0x3Fu)] != 0) {
        found.multibyte = true;
        p += 2;
        continue;
      }
      const Utf8Char c = DecodeUtf8Char(View(p, end));
      if (c.kind == Utf8Char::Kind::Incomplete) {
        heldLength_ = static_cast<std::size_t>(end - p);
        std::memcpy(held_.data(), p, heldLength_);
        return;
      }
      if (!Note(c, found)) return;
      p += c.length;
    }
  }
  // The end of the file: a character cut off there is not UTF-8.
  void Finish(Findings& found) {
    if (heldLength_ > 0) found.invalid = true;
    heldLength_ = 0;
  }
  void Reset() { heldLength_ = 0; }

 private:
  static bool Note(const Utf8Char& c, Findings& found) {
    if (c.kind != Utf8Char::Kind::Complete) {
      found.invalid = true;
      return false;
    }
    found.multibyte = true;
    if (HighByteOfUnicode(c.ch) == 0) found.beyond = true;
    return true;
  }

  std::array<char, 4> held_{};
  std::size_t heldLength_ = 0;
};

// Where the line being read began in the file, and whether a LF there is
// still the end of the line before (the CR of a CR LF ended a block).
struct ResumePoint {
  std::uint64_t offset = 0;
  bool skipLf = false;
};

// What a feed of bytes to a LineParser ended with.
enum class ParseStatus {
  Ok,
  MemoryFull,  // the memory guard stopped the reading
  NeedMore,    // the bytes end inside a UTF-8 character (at StoppedAt())
  Invalid,     // bytes that are not UTF-8 at StoppedAt()
  Beyond,      // a character that code page 437 does not hold at StoppedAt()
};

// Cuts bytes into lines of at most 255 characters: `eol` (CR for a DOS
// text, which then skips one LF after it; LF for a Unix text) ends a line,
// and a line that reaches 255 characters goes on in the next one. Each line
// goes to `sink`:
//   bool StartLine()                 before each line; false: memory full
//   bool Emit(std::string_view text) the line; false: memory full
// A parser may start at the start of a text or right behind a line end
// (see LineEndAfter): what it cuts from there does not depend on the bytes
// before.
template <typename Sink>
class LineParser {
 public:
  using Status = ParseStatus;

  LineParser(Sink& sink, LineEnds ends, Chars chars)
      : sink_(sink), eol_(ends == LineEnds::Dos ? CR : LF), chars_(chars) {}

  // Takes the bytes [p, end), which start at file offset `offset` and hold
  // no Ctrl-Z; `ascii` tells that none is 80h or above, `last` that no
  // more bytes of the text follow them.
  Status Feed(const std::uint8_t* p, const std::uint8_t* end, std::uint64_t offset, bool ascii,
              bool last) {
    const std::uint8_t* const begin = p;
    feedBegin_ = begin;
    feedOffset_ = offset;
    const auto offsetOf = [begin, offset](const std::uint8_t* q) {
      return offset + static_cast<std::uint64_t>(q - begin);
    };
    while (p < end) {
      if (state_ == State::BetweenLines) {
        if (!StartLine()) return Status::MemoryFull;
        state_ = State::Collecting;
        if (firstLine_) {
          firstLine_ = false;
        } else if (*p == eol_) {
          // A line end; without it the line before was cut at 255
          // characters.
          inSplit_ = false;
          sawLineEnd_ = true;
          endedWithLineEnd_ = true;
          ++p;
          if (eol_ == CR) {
            if (p == end) {
              state_ = State::SkipLf;
              resume_ = {offsetOf(p), true};
              break;
            }
            if (*p == LF) {
              ++p;
            } else {
              loneCr_ = true;
            }
          }
        } else if (!inSplit_) {
          inSplit_ = true;
          ++longLines_;
        }
        resume_ = {offsetOf(p), false};
      } else if (state_ == State::SkipLf) {
        if (*p == LF) {
          ++p;
        } else {
          loneCr_ = true;
        }
        state_ = State::Collecting;
        resume_ = {offsetOf(p), false};
      }
      if (p == end) break;
      if (chars_ == Chars::Convert && !ascii) {
        const Status status = CollectConverting(p, end, last);
        if (status != Status::Ok) return status;
      } else if (chars_ == Chars::Count && !ascii) {
        if (!CollectCounting(p, end)) return Status::MemoryFull;
      } else if (!Collect(p, end)) {
        return Status::MemoryFull;
      }
    }
    return Status::Ok;
  }

  // The end of the text: a line being read ends there, and so does a line
  // end that was just skipped (it is followed by an empty line).
  bool Finish() {
    if (state_ == State::SkipLf) loneCr_ = true;
    if (state_ == State::Collecting || state_ == State::SkipLf) return Emit(CarryView());
    return true;
  }

  // After Invalid or Beyond with nothing converted yet: the line being
  // read is read again from Resume() with the characters taken as `chars`.
  void ContinueAs(Chars chars) {
    chars_ = chars;
    carryLength_ = 0;
    state_ = resume_.skipLf ? State::SkipLf : State::Collecting;
  }

  const std::uint8_t* StoppedAt() const { return stoppedAt_; }
  ResumePoint Resume() const { return resume_; }
  void SetLineEnds(LineEnds ends) { eol_ = ends == LineEnds::Dos ? CR : LF; }
  bool Converted() const { return converted_; }
  bool SawLineEnd() const { return sawLineEnd_; }
  bool EndedWithLineEnd() const { return endedWithLineEnd_; }
  std::int32_t LongLines() const { return longLines_; }
  // A piece of a long line was cut short to keep a character whole (which
  // only bytes that are UTF-8 want).
  bool CutBetweenCharacters() const { return cutBetweenCharacters_; }
  // A CR without an LF after it ended a line (it is written back as CR LF).
  // A CR that the bytes fed so far end with is not known to be one yet:
  // see AwaitsLf().
  bool LoneCr() const { return loneCr_; }
  bool AwaitsLf() const { return state_ == State::SkipLf; }

 private:
  enum class State { BetweenLines, SkipLf, Collecting };

  // Bytes as they are: up to the next line end, at most 255 in all. While
  // they are checked for UTF-8, a piece of a long line ends between two
  // characters (engine/textformat.h).
  bool Collect(const std::uint8_t*& p, const std::uint8_t* end) {
    const auto room = static_cast<std::size_t>(MaxLine - carryLength_);
    const std::size_t span = std::min(room, static_cast<std::size_t>(end - p));
    const auto* stop = static_cast<const std::uint8_t*>(std::memchr(p, eol_, span));
    const std::uint8_t* limit = stop != nullptr ? stop : p + span;
    const auto taken = static_cast<std::size_t>(limit - p);
    if (taken > 0) endedWithLineEnd_ = false;
    const bool lineDone = stop != nullptr || taken == room;
    if (!lineDone) {
      std::memcpy(carry_.data() + carryLength_, p, taken);
      carryLength_ += static_cast<int>(taken);
      p = limit;
      return true;
    }
    std::string_view line;
    if (carryLength_ == 0) {
      // The whole line lies in this block: no copy.
      line = View(p, limit);
    } else {
      std::memcpy(carry_.data() + carryLength_, p, taken);
      carryLength_ += static_cast<int>(taken);
      line = CarryView();
    }
    p = limit;
    if (stop == nullptr && chars_ == Chars::Checked) {
      const std::size_t cut = PieceCut(line, CharSet::Utf8AsBytes);
      if (cut < line.size()) return EmitCutPiece(line, cut, p, taken);
    }
    return Emit(line);
  }

  // Emits the first `cut` bytes of a full piece; the rest, the start of a
  // character, begins the next piece. `p` is behind the piece, whose last
  // `taken` bytes lie in the block before it.
  bool EmitCutPiece(std::string_view piece, std::size_t cut, const std::uint8_t*& p,
                    std::size_t taken) {
    cutBetweenCharacters_ = true;
    const std::size_t rest = piece.size() - cut;
    if (rest <= taken) {
      // The next line starts at the character, as after any full piece.
      p -= rest;
      return Emit(piece.substr(0, cut));
    }
    // The character began in a block before: its bytes from there are the
    // next piece's carry, the bytes in this block are read again.
    p -= taken;
    std::array<std::uint8_t, 4> start{};
    const std::size_t carried = rest - taken;
    std::memcpy(start.data(), piece.data() + cut, carried);
    if (!Emit(piece.substr(0, cut)) || !StartLine()) return false;
    state_ = State::Collecting;
    if (!inSplit_) {
      inSplit_ = true;
      ++longLines_;
    }
    resume_ = {feedOffset_ + static_cast<std::uint64_t>(p - feedBegin_) - carried, false};
    std::memcpy(carry_.data(), start.data(), carried);
    carryLength_ = static_cast<int>(carried);
    return true;
  }

  // UTF-8 characters as their code page bytes, up to the next line end,
  // at most 255 characters in all. The loop works on locals: its stores
  // into the carry would otherwise make the compiler reload every member.
  Status CollectConverting(const std::uint8_t*& from, const std::uint8_t* end, bool last) {
    const std::uint8_t eol = eol_;
    std::uint8_t* const first = carry_.data() + carryLength_;
    std::uint8_t* const full = carry_.data() + MaxLine;
    std::uint8_t* out = first;
    const std::uint8_t* p = from;
    Status status = Status::Ok;
    bool lineDone = false;
    for (;;) {
      const std::uint8_t* limit = p + std::min(full - out, end - p);
#if defined(__SSE2__)
      // Sixteen plain bytes a step while they can be read; the carry has
      // room for the overshoot.
      const __m128i stops = _mm_set1_epi8(static_cast<char>(eol));
      while (end - p >= 16 && p < limit) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        auto mask =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, stops))));
        const auto left = limit - p;
        if (left < 16) mask |= ~0u << left;
        if (mask != 0) {
          const int plain = __builtin_ctz(mask);
          p += plain;
          out += plain;
          break;
        }
        p += 16;
        out += 16;
      }
#endif
      while (p < limit && *p < 0x80 && *p != eol) *out++ = *p++;
      if (out == full || (p < end && *p == eol)) {
        lineDone = true;
        break;
      }
      if (p == end) break;
      // Most characters of the code page's high half take two bytes.
      if (end - p >= 2 && *p >= 0xC2 && *p <= 0xDF && (p[1] & 0xC0) == 0x80) {
        const std::uint8_t byte = TwoByteBytes[(*p & 0x1Fu) << 6 | (p[1] & 0x3Fu)];
        if (byte != 0) {
          *out++ = byte;
          p += 2;
          continue;
        }
      }
      const Utf8Char c = DecodeUtf8Char(View(p, end));
      const std::uint8_t byte = c.kind == Utf8Char::Kind::Complete ? HighByteOfUnicode(c.ch) : 0;
      if (byte == 0) {
        stoppedAt_ = p;
        if (c.kind == Utf8Char::Kind::Incomplete && !last) {
          status = Status::NeedMore;
        } else {
          status = c.kind == Utf8Char::Kind::Complete ? Status::Beyond : Status::Invalid;
        }
        break;
      }
      *out++ = byte;
      p += c.length;
    }
    if (out != first) endedWithLineEnd_ = false;
    // Only whether anything was converted matters: a line with a high
    // byte in its carry was.
    if (!converted_ && std::any_of(first, out, [](std::uint8_t b) { return b >= 0x80; })) {
      converted_ = 1;
    }
    carryLength_ = static_cast<int>(out - carry_.data());
    from = p;
    if (!lineDone) return status;
    return Emit(CarryView()) ? Status::Ok : Status::MemoryFull;
  }

  // The characters of UTF-8 up to the next line end, at most 255 in all,
  // counted in carryLength_. A line is full when its 256th character starts
  // (the continuation bytes of its 255th are still its own); a character
  // cut by the end of the bytes counts where it starts.
  bool CollectCounting(const std::uint8_t*& from, const std::uint8_t* end) {
    const std::uint8_t eol = eol_;
    const std::uint8_t* p = from;
    int chars = carryLength_;
    bool lineDone = false;
#if defined(__SSE2__)
    // Sixteen bytes a step while they cannot fill the line: the characters
    // are the bytes less the continuation bytes (80h to BFh, below -64 as
    // signed bytes), which each byte lane counts (at most 16 steps: no lane
    // overflows).
    const __m128i stops = _mm_set1_epi8(static_cast<char>(eol));
    const __m128i belowLead = _mm_set1_epi8(-64);
    __m128i continuations = _mm_setzero_si128();
    const std::uint8_t* const first = p;
    while (end - p >= 16 && chars + (p - first) <= MaxLine - 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      __m128i continuation = _mm_cmplt_epi8(v, belowLead);
      const auto atEol = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, stops)));
      if (atEol != 0) {
        const int n = __builtin_ctz(atEol);
        continuation = _mm_and_si128(
            continuation, _mm_loadu_si128(reinterpret_cast<const __m128i*>(LeadingLanes.data() + 16 - n)));
        continuations = _mm_sub_epi8(continuations, continuation);
        p += n;
        lineDone = true;
        break;
      }
      continuations = _mm_sub_epi8(continuations, continuation);
      p += 16;
    }
    const __m128i sums = _mm_sad_epu8(continuations, _mm_setzero_si128());
    chars += static_cast<int>(p - first) - _mm_cvtsi128_si32(sums) - _mm_extract_epi16(sums, 4);
#endif
    while (!lineDone && p < end) {
      const bool starts = (*p & 0xC0) != 0x80;
      lineDone = *p == eol || (starts && chars == MaxLine);
      if (!lineDone) {
        chars += starts ? 1 : 0;
        ++p;
      }
    }
    if (p != from) endedWithLineEnd_ = false;
    from = p;
    carryLength_ = chars;
    return !lineDone || Emit(CarryView());
  }

  bool StartLine() { return sink_.StartLine(); }

  bool Emit(std::string_view text) {
    state_ = State::BetweenLines;
    carryLength_ = 0;
    return sink_.Emit(text);
  }

  std::string_view CarryView() const {
    return {reinterpret_cast<const char*>(carry_.data()), static_cast<std::size_t>(carryLength_)};
  }

  Sink& sink_;
  std::uint8_t eol_;
  Chars chars_;
  State state_ = State::BetweenLines;
  bool firstLine_ = true;
  bool inSplit_ = false;
  bool sawLineEnd_ = false;
  bool endedWithLineEnd_ = false;
  bool loneCr_ = false;
  bool cutBetweenCharacters_ = false;
  std::int32_t longLines_ = 0;
  bool converted_ = false;  // a UTF-8 character was read as its byte
  ResumePoint resume_;
  const std::uint8_t* stoppedAt_ = nullptr;
  // Where the bytes of the feed in progress begin, and their file offset.
  const std::uint8_t* feedBegin_ = nullptr;
  std::uint64_t feedOffset_ = 0;
  // Room for a line, and for the sixteen bytes a step of
  // CollectConverting may store past it.
  std::array<std::uint8_t, MaxLine + 16> carry_{};
  int carryLength_ = 0;
};

// Where a line end that begins at `p` (a CR or LF FindLineEnd gave) ends,
// given the byte after it (-1 when the text ends there): a parser may start
// there.
inline std::size_t LineEndLength(LineEnds ends, std::uint8_t atEnd, int nextByte) {
  return ends == LineEnds::Dos && atEnd == CR && nextByte == LF ? 2 : 1;
}
// The first byte of [p, end) that ends a line in a text of `ends`, or null.
inline const std::uint8_t* FindLineEnd(LineEnds ends, const std::uint8_t* p,
                                       const std::uint8_t* end) {
  return static_cast<const std::uint8_t*>(
      std::memchr(p, ends == LineEnds::Dos ? CR : LF, static_cast<std::size_t>(end - p)));
}

// The format a reading ends with: the rule it was read by, the line ends
// and characters it settled on, what the bytes showed, and whether the text
// ended with a line end (or is empty).
inline TextFormat FormatOf(FormatRule rule, LineEnds ends, Chars chars, const Findings& found,
                           bool endedWithLineEnd, bool empty) {
  if (rule == FormatRule::Dos) return TextFormat::Dos();
  TextFormat format;
  format.lineEnds = ends;
  const bool ascii = !found.multibyte && !found.invalid;
  if (ascii) {
    format.charSet = ends == LineEnds::Unix ? CharSet::Utf8 : CharSet::Cp437;
  } else if (found.invalid) {
    format.charSet = CharSet::Cp437;
  } else if (found.beyond || chars != Chars::Convert) {
    format.charSet = CharSet::Utf8AsBytes;
  } else {
    format.charSet = CharSet::Utf8;
  }
  // A Unix text keeps the LF it ended with; an empty one is a new one.
  format.finalLineEnd = ends == LineEnds::Unix && (endedWithLineEnd || empty);
  return format;
}

}  // namespace textfile
