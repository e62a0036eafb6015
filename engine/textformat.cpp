// The file bytes of a line in a text format.
#include "engine/textformat.h"

void AppendLineBytes(std::string& out, std::string_view text, const TextFormat& format) {
  EncodeLine(text, format.charSet, [&out](std::string_view piece) { out.append(piece); });
}

std::string FormatNotice(const TextFormat& format) {
  if (format.charSet == CharSet::Utf8AsBytes) return "UTF-8 beyond code page 437: as bytes";
  return {};
}
