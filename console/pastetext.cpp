// Pasted text in the code page: UTF-8 from the terminal turned into the
// bytes of the text, line by line.
#include "console/pastetext.h"

#include <algorithm>
#include <optional>

#include "console/codepage.h"

namespace {

// Consumes the pasted bytes from the front, one character per pass, and each pass either appends
// to the text or sets `dropped`. PastedAnswer runs PastedCharacters over the whole paste and then
// narrows the result to one line. Neither function clears `dropped`, so a caller must set it false
// beforehand.
constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;
constexpr std::uint8_t CtrlZ = 26;

}  // namespace

std::string PastedCharacters(std::string_view pasted, bool keepUtf8, bool& dropped) {
  std::string text;
  text.reserve(pasted.size());
  while (!pasted.empty()) {
    const auto b = static_cast<unsigned char>(pasted[0]);
    std::size_t used = 1;
    if (b == CR) {
      text += PastedLineEnd;
      // Taking the LF along with its CR makes "a CR LF b" two lines; left behind, it would end an
      // extra, empty line.
      if (pasted.size() > 1 && static_cast<unsigned char>(pasted[1]) == LF) used = 2;
    } else if (b == LF) {
      text += PastedLineEnd;
    } else if (b == CtrlZ) {
      dropped = true;
    } else if (b < 0x80) {
      // Tabs, Esc and the other control codes are characters of the text.
      text += static_cast<char>(b);
    } else {
      const Utf8Char d = DecodeUtf8Char(pasted);
      used = static_cast<std::size_t>(d.length);
      const bool complete = d.kind == Utf8Char::Kind::Complete;
      const std::optional<std::uint8_t> byte = complete ? Cp437OfUnicode(d.ch) : std::nullopt;
      if (keepUtf8 && complete) {
        text.append(pasted.substr(0, used));
      } else if (byte) {
        text += static_cast<char>(*byte);
      } else {
        dropped = true;
      }
    }
    // The bound keeps remove_prefix within the view, where a larger count would be undefined.
    pasted.remove_prefix(std::min(used, pasted.size()));
  }
  return text;
}

std::string PastedAnswer(std::string_view pasted, bool keepUtf8, bool& dropped) {
  std::string text = PastedCharacters(pasted, keepUtf8, dropped);
  // Cut before the control codes go: PastedLineEnd is itself below 32, so erasing first would join
  // the lines.
  const std::size_t end = text.find(PastedLineEnd);
  if (end != std::string::npos) text.resize(end);
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 32; };
  if (std::any_of(text.begin(), text.end(), control)) {
    dropped = true;
    std::erase_if(text, control);
  }
  return text;
}
