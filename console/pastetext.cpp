// Pasted text in the code page: UTF-8 from the terminal turned into the
// bytes of the text, line by line.
#include "console/pastetext.h"

#include <algorithm>
#include <optional>

#include "console/codepage.h"

namespace {

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;
constexpr std::uint8_t CtrlZ = 26;

// The character of the UTF-8 sequence at the start of `s` and its length;
// a malformed sequence gives no character and the length to skip.
struct Decoded {
  std::optional<char32_t> ch;
  std::size_t length = 1;
};

Decoded DecodeUtf8(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  std::size_t length = 0;
  char32_t ch = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ch = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07;
  } else {
    return {};
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i >= s.size()) return {std::nullopt, i};
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) return {std::nullopt, i};
    ch = ch << 6 | (c & 0x3F);
  }
  const bool overlong = (length == 3 && ch < 0x800) || (length == 4 && ch < 0x10000);
  if (overlong || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return {std::nullopt, length};
  return {ch, length};
}

}  // namespace

std::string PastedCharacters(std::string_view pasted, bool keepUtf8, bool& dropped) {
  std::string text;
  text.reserve(pasted.size());
  while (!pasted.empty()) {
    const auto b = static_cast<unsigned char>(pasted[0]);
    std::size_t used = 1;
    if (b == CR) {
      text += PastedLineEnd;
      if (pasted.size() > 1 && static_cast<unsigned char>(pasted[1]) == LF) used = 2;
    } else if (b == LF) {
      text += PastedLineEnd;
    } else if (b == CtrlZ) {
      dropped = true;
    } else if (b < 0x80) {
      // Tabs, Esc and the other control codes are characters of the text.
      text += static_cast<char>(b);
    } else {
      const Decoded d = DecodeUtf8(pasted);
      used = d.length;
      const std::optional<std::uint8_t> byte = d.ch ? Cp437OfUnicode(*d.ch) : std::nullopt;
      if (keepUtf8 && d.ch) {
        text.append(pasted.substr(0, used));
      } else if (byte) {
        text += static_cast<char>(*byte);
      } else {
        dropped = true;
      }
    }
    pasted.remove_prefix(std::min(used, pasted.size()));
  }
  return text;
}

std::string PastedAnswer(std::string_view pasted, bool keepUtf8, bool& dropped) {
  std::string text = PastedCharacters(pasted, keepUtf8, dropped);
  const std::size_t end = text.find(PastedLineEnd);
  if (end != std::string::npos) text.resize(end);
  const auto control = [](char c) { return static_cast<unsigned char>(c) < 32; };
  if (std::any_of(text.begin(), text.end(), control)) {
    dropped = true;
    std::erase_if(text, control);
  }
  return text;
}
