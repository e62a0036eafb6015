// The terminal modes of a run and their way back.
#include "console/terminal/terminalmodes.h"

#include "console/codepage.h"

namespace vt {
namespace {

// Builds the strings that switch the terminal's modes on and off again. ModesFor adds a mode only
// where it is supported and, for mouse and title, also asked for. SafeTitle cleans the title one
// UTF-8 character at a time, using this test for U+0080 to U+009F.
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
    } else if (const Utf8Char c = DecodeUtf8Char(title); c.kind == Utf8Char::Kind::Complete) {
      const auto length = static_cast<std::size_t>(c.length);
      const std::string_view character = title.substr(0, length);
      if (IsC1Control(character)) {
        safe += '?';
      } else {
        safe.append(character);
      }
      used = length;
    } else {
      // Only one byte is skipped, so decoding resumes right behind it.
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
  // Paste mode needs both strings: without the second it could not be switched off.
  if (!support.pasteOn.empty() && !support.pasteOff.empty()) {
    modes.on += support.pasteOn;
    modes.off += support.pasteOff;
  }
  // The off string undoes the modes in reverse order, the title last.
  if (support.mouse && settings.mouse) modes.off += MouseOff;
  if (support.title && !settings.title.empty()) modes.off += PopTitle;
  return modes;
}

}  // namespace vt
