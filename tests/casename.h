// Names for the cases of parameterised tests, so that the test list says
// what each case is rather than its number or its raw bytes.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

// The word a sign stands for in a test name; null for a sign that only
// separates words.
inline const char* SignWord(char c) {
  switch (c) {
    case '!': return "Bang";
    case '#': return "Hash";
    case '$': return "Dollar";
    case '%': return "Percent";
    case '&': return "And";
    case '*': return "Star";
    case '.': return "Dot";
    case '<': return "Less";
    case '=': return "Equals";
    case '>': return "Greater";
    case '?': return "Question";
    case '@': return "At";
    case '[': return "Bracket";
    case ']': return "CloseBracket";
    case '^': return "Caret";
    case '`': return "Backtick";
    case '{': return "Brace";
    case '|': return "Bar";
    case '}': return "CloseBrace";
    case '~': return "Tilde";
    default: return nullptr;
  }
}

// `text` as a test name, which may hold letters, digits and '_' only: each
// word starts with a capital ("cursor up" is CursorUp), a sign is its word
// ("1." is 1Dot) unless it only separates words (blanks, quotes, backslash,
// "+-(),:;/"), numbers stay apart ("(1,1)" is 1_1), and a character beyond
// ASCII is its code point ("Ö" is U00D6).
inline std::string CaseName(std::string_view text) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string name;
  bool wordStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto u = static_cast<unsigned char>(text[i]);
    if (u >= 0x80) {
      // The lead byte says how many continuation bytes follow.
      const int more = u >= 0xF0 ? 3 : u >= 0xE0 ? 2 : u >= 0xC0 ? 1 : 0;
      char32_t point = u & (0x3F >> more);
      for (int k = 0; k < more && i + 1 < text.size(); ++k) {
        point = point << 6 | (static_cast<unsigned char>(text[++i]) & 0x3F);
      }
      name += 'U';
      for (int shift = point > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) {
        name += Hex[point >> shift & 0xF];
      }
      wordStart = true;
    } else if (std::isalnum(u) != 0) {
      if (wordStart && std::isdigit(u) != 0 && !name.empty() &&
          std::isdigit(static_cast<unsigned char>(name.back())) != 0) {
        name += '_';
      }
      name += wordStart ? static_cast<char>(std::toupper(u)) : static_cast<char>(u);
      wordStart = false;
    } else {
      if (const char* word = SignWord(static_cast<char>(u))) name += word;
      wordStart = true;
    }
  }
  return name.empty() ? "Empty" : name;
}

// The name generator of a table whose cases carry their `name`.
struct ByCaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return CaseName(info.param.name);
  }
};

// The name generator of a table whose cases print themselves (PrintTo).
struct ByPrintedCase {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return CaseName(::testing::PrintToString(info.param));
  }
};
