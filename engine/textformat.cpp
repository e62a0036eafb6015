// The file bytes of a line in a text format.
#include "engine/textformat.h"

#include <cstring>

void AppendLineBytes(std::string& out, std::string_view text, const TextFormat& format) {
  const std::size_t plain = format.charSet == CharSet::Utf8 ? FirstHighByte(text) : text.size();
  if (plain == text.size()) {
    out.append(text);
    return;
  }
  // Each character takes at most three bytes; the string is cut back after.
  const std::size_t start = out.size();
  out.resize(start + plain + 3 * (text.size() - plain));
  char* w = out.data() + start;
  for (std::size_t run = plain;;) {
    std::memcpy(w, text.data(), run);
    w += run;
    if (run == text.size()) break;
    const std::string_view utf8 = Utf8OfHighByte(static_cast<std::uint8_t>(text[run]));
    std::memcpy(w, utf8.data(), utf8.size());
    w += utf8.size();
    text.remove_prefix(run + 1);
    run = FirstHighByte(text);
  }
  out.resize(static_cast<std::size_t>(w - out.data()));
}

std::string FormatNotice(const TextFormat& format) {
  if (format.charSet == CharSet::Utf8AsBytes) return "UTF-8 beyond code page 437: as bytes";
  return {};
}
