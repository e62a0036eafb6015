// How the bytes of a text file stand for the lines in memory. The lines are
// always at most 255 characters of code page 437; a file keeps the format it
// was read in, so that it comes back as it was:
//
//   DOS:  lines end with CR LF (a lone CR ends one too, a lone LF is a
//         character of its line), no line end after the last line.
//   Unix: lines end with LF; a last line that is not empty is followed by
//         an LF when the file ended with one, and in a new file.
//
// and the characters are either the code page's bytes as they are, or UTF-8
// whose characters the code page holds (converted on reading and writing).
// A valid UTF-8 file with characters beyond the code page is held as bytes;
// nothing above 127 may be typed into it, so that it stays UTF-8.
//
// Every reader and writer of text files takes its rules from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/codepage.h"

enum class LineEnds : std::uint8_t { Dos, Unix };

enum class CharSet : std::uint8_t {
  Cp437,        // bytes as they are
  Utf8,         // UTF-8, each character held as its code page 437 byte
  Utf8AsBytes,  // UTF-8 beyond code page 437, held as its bytes
};

struct TextFormat {
  LineEnds lineEnds = LineEnds::Unix;
  CharSet charSet = CharSet::Utf8;
  // Unix: an LF is written after a last line that is not empty.
  bool finalLineEnd = true;

  // The format of a new (or empty) file.
  static constexpr TextFormat ForNewFile() { return {}; }
  // The PC's text file: CR LF and code page 437 bytes.
  static constexpr TextFormat Dos() { return {LineEnds::Dos, CharSet::Cp437, false}; }

  std::string_view LineEnd() const { return lineEnds == LineEnds::Dos ? "\r\n" : "\n"; }
  // Whether a typed character (a code page 437 byte) can go into the text.
  bool HoldsTyped(std::uint8_t byte) const {
    return byte < 0x80 || charSet != CharSet::Utf8AsBytes;
  }
  // Whether a line stored back as it was fetched keeps its trailing
  // blanks. A DOS text drops them from every line the cursor leaves, as it
  // always did; a Unix text gives the lines the user did not change back
  // as they were (a line that was edited loses them in both).
  bool KeepsUnchangedLine() const { return lineEnds == LineEnds::Unix; }
  // Whether the file ends with a line end after `lastLine`, the text of
  // the last line of the list.
  bool EndsAfter(std::string_view lastLine) const {
    return lineEnds == LineEnds::Unix && finalLineEnd && !lastLine.empty();
  }

  friend bool operator==(const TextFormat&, const TextFormat&) = default;
};

// `text` without the blanks at its end.
inline std::string_view WithoutTrailingBlanks(std::string_view text) {
  const auto last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

// What storing the working line `line` over `stored`, its text in the
// list, leaves there: the line without its trailing blanks, or the line
// as it stands where the format keeps an unchanged line (see
// KeepsUnchangedLine).
inline std::string_view StoredForm(std::string_view line, std::string_view stored,
                                   bool keepsUnchangedLine) {
  return keepsUnchangedLine && line == stored ? line : WithoutTrailingBlanks(line);
}

// How a file that is read gets its format.
enum class FormatRule : std::uint8_t {
  Detect,          // from the file's bytes
  Dos,             // the PC's text file, whatever the bytes
  DetectKeepBytes, // line ends from the bytes, characters kept as bytes
};

// Where a line longer than 255 characters is cut, given its first 255
// bytes: behind them, but in a text held as UTF-8 bytes in front of a
// character they hold only the start of, so that both pieces stay UTF-8.
inline std::size_t PieceCut(std::string_view piece, CharSet charSet) {
  const std::size_t size = piece.size();
  if (charSet != CharSet::Utf8AsBytes || size == 0) return size;
  const auto byte = [piece](std::size_t at) { return static_cast<std::uint8_t>(piece[at]); };
  // The last character's first byte: at most three continuation bytes back.
  std::size_t start = size - 1;
  while (start > 0 && size - start < 4 && (byte(start) & 0xC0) == 0x80) --start;
  const std::uint8_t lead = byte(start);
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  // Bytes that are no UTF-8 (a piece of continuation bytes) are cut as bytes.
  return start > 0 && start + length > size ? start : size;
}

// Hands the file bytes of one line's text to `put` (a callable taking a
// std::string_view), in pieces; allocates nothing, so that the recovery
// writer can use it in a signal handler.
template <typename Put>
void EncodeLine(std::string_view text, CharSet charSet, Put&& put) {
  if (charSet != CharSet::Utf8) {
    put(text);
    return;
  }
  while (!text.empty()) {
    const std::size_t plain = FirstHighByte(text);
    if (plain > 0) put(text.substr(0, plain));
    if (plain == text.size()) break;
    put(Utf8OfHighByte(static_cast<std::uint8_t>(text[plain])));
    text.remove_prefix(plain + 1);
  }
}

// Appends the file bytes of one line's text (without a line end).
void AppendLineBytes(std::string& out, std::string_view text, const TextFormat& format);

// How the status row names the format of a text at start, when that needs
// saying (empty otherwise).
std::string FormatNotice(const TextFormat& format);
