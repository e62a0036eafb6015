// The code page 437 glyph table, its inverse for typed characters, and the
// conversion of typed texts to UTF-8.
#include "console/codepage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// Glyphs of 00h-1Fh: the PC's graphic characters for the control codes.
constexpr std::array<char32_t, 32> LowGlyphs{
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t DeleteGlyph = 0x2302;  // 7Fh: ⌂

// Glyphs of 80h-FFh.
constexpr std::array<char32_t, 128> HighGlyphs{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

using Entry = std::pair<char32_t, std::uint8_t>;

// The high half sorted by code point, for the typed-character lookup.
std::array<Entry, 129> SortedHighHalf() {
  std::array<Entry, 129> table{};
  for (std::size_t i = 0; i < HighGlyphs.size(); ++i) {
    table[i] = {HighGlyphs[i], static_cast<std::uint8_t>(0x80 + i)};
  }
  // E1h is drawn as the German sharp s, and also stands for the Greek
  // beta that some keyboards type for it.
  table[128] = {0x03B2, 0xE1};
  std::sort(table.begin(), table.end());
  return table;
}

// Every glyph of the high half lies below U+3000.
constexpr char32_t HighGlyphLimit = 0x3000;

struct HighByteTables {
  std::array<std::uint8_t, HighGlyphLimit> byteOf{};  // 0: none
  std::array<std::array<char, 4>, 128> utf8{};        // length, then the bytes
};

constexpr HighByteTables MakeHighByteTables() {
  HighByteTables t;
  for (std::size_t i = 0; i < HighGlyphs.size(); ++i) {
    const char32_t ch = HighGlyphs[i];
    t.byteOf[ch] = static_cast<std::uint8_t>(0x80 + i);
    auto& out = t.utf8[i];
    if (ch < 0x800) {
      out = {2, static_cast<char>(0xC0 | (ch >> 6)), static_cast<char>(0x80 | (ch & 0x3F)), 0};
    } else {
      out = {3, static_cast<char>(0xE0 | (ch >> 12)), static_cast<char>(0x80 | ((ch >> 6) & 0x3F)),
             static_cast<char>(0x80 | (ch & 0x3F))};
    }
  }
  return t;
}

constexpr HighByteTables HighBytes = MakeHighByteTables();

}  // namespace

std::string_view Utf8OfHighByte(std::uint8_t byte) {
  const auto& entry = HighBytes.utf8[byte & 0x7Fu];
  return {entry.data() + 1, static_cast<std::size_t>(entry[0])};
}

std::uint8_t HighByteOfUnicode(char32_t ch) {
  return ch < HighGlyphLimit ? HighBytes.byteOf[ch] : 0;
}

std::size_t FirstHighByte(std::string_view bytes) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  // Eight bytes a step: a line is mostly plain ASCII.
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    if ((word & 0x8080808080808080u) != 0) break;
  }
  while (i < n && p[i] < 0x80) ++i;
  return i;
}

Utf8Char DecodeUtf8Char(std::string_view bytes) {
  const auto lead = static_cast<std::uint8_t>(bytes[0]);
  if (lead < 0x80) return {Utf8Char::Kind::Complete, lead, 1};
  int length = 0;
  char32_t ch = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    ch = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    ch = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    ch = lead & 0x07u;
  } else {
    return {};
  }
  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) >= bytes.size()) return {Utf8Char::Kind::Incomplete, 0, i};
    const auto c = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
    if ((c & 0xC0) != 0x80) return {};
    ch = ch << 6 | (c & 0x3Fu);
    // The second byte already tells an overlong form, a surrogate or a
    // code point beyond U+10FFFF; a cut-off character that starts like
    // one of them is invalid, not incomplete.
    if (i == 1) {
      const bool bad = (length == 3 && ch < 0x20) || (length == 3 && ch >= 0x360 && ch < 0x380) ||
                       (length == 4 && ch < 0x10) || (length == 4 && ch > 0x10F);
      if (bad) return {};
    }
  }
  return {Utf8Char::Kind::Complete, ch, length};
}

void AppendUtf8(std::string& out, char32_t ch) {
  if (ch < 0x80) {
    out += static_cast<char>(ch);
  } else if (ch < 0x800) {
    out += static_cast<char>(0xC0 | (ch >> 6));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (ch >> 12));
    out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
}

char32_t UnicodeOfCp437(std::uint8_t byte) {
  if (byte < 0x20) return LowGlyphs[byte];
  if (byte < 0x7F) return byte;
  if (byte == 0x7F) return DeleteGlyph;
  return HighGlyphs[byte - 0x80u];
}

std::optional<std::uint8_t> Cp437OfUnicode(char32_t ch) {
  if (ch >= 0x20 && ch < 0x7F) return static_cast<std::uint8_t>(ch);
  static const std::array<Entry, 129> table = SortedHighHalf();
  const auto it = std::lower_bound(table.begin(), table.end(), Entry{ch, 0});
  if (it != table.end() && it->first == ch) return it->second;
  return std::nullopt;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, HighGlyphs[byte - 0x80u]);
    }
  }
  return out;
}
