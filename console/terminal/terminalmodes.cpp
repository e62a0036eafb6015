// The terminal modes of a run and their way back.
#include "console/terminal/terminalmodes.h"

namespace vt {
namespace {

// The length of the UTF-8 character at the start of `s` when it is a
// well-formed one, else 0.
std::size_t Utf8CharLength(std::string_view s) {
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
    return 0;
  }
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if ((c & 0xC0) != 0x80) return 0;
    ch = ch << 6 | (c & 0x3F);
  }
  const bool overlong = (length == 3 && ch < 0x800) || (length == 4 && ch < 0x10000);
  if (overlong || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return 0;
  return length;
}

bool IsC1Control(std::string_view utf8Char) {
  return utf8Char.size() == 2 && static_cast<unsigned char>(utf8Char[0]) == 0xC2 &&
         static_cast<unsigned char>(utf8Char[1]) <= 0x9F;
}

}  // namespace

std::string SafeTitle(std::string_view title) {
  std::string safe;
  safe.reserve(title.size());
  while (!title.empty()) {
    const auto b = static_cast<unsigned char>(title[0]);
    std::size_t used = 1;
    if (b < 0x20 || b == 0x7F) {
      safe += '?';
    } else if (b < 0x80) {
      safe += static_cast<char>(b);
    } else if (const std::size_t length = Utf8CharLength(title); length != 0) {
      const std::string_view character = title.substr(0, length);
      if (IsC1Control(character)) {
        safe += '?';
      } else {
        safe.append(character);
      }
      used = length;
    } else {
      safe += '?';
    }
    title.remove_prefix(used);
  }
  return safe;
}

TerminalModes ModesFor(const TerminalSettings& settings, const ModeSupport& support) {
  TerminalModes modes;
  if (support.title && !settings.title.empty()) {
    modes.on += PushTitle;
    modes.on += "\x1b]2;" + SafeTitle(settings.title) + "\a";
  }
  if (support.mouse && settings.mouse) modes.on += MouseOn;
  if (!support.pasteOn.empty() && !support.pasteOff.empty()) {
    modes.on += support.pasteOn;
    modes.off += support.pasteOff;
  }
  if (support.mouse && settings.mouse) modes.off += MouseOff;
  if (support.title && !settings.title.empty()) modes.off += PopTitle;
  return modes;
}

}  // namespace vt
