// ShortString: a text of at most 255 bytes (code page 437), the unit in
// which lines, prompts and answers are held. Every operation that would make
// one longer than 255 characters cuts it at 255. Columns are 1-based.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct ShortString {
  static constexpr int MaxLength = 255;

  std::uint8_t Length = 0;
  std::array<std::uint8_t, MaxLength> Chars{};

  ShortString() = default;
  ShortString(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose

  int Len() const { return Length; }
  bool Empty() const { return Length == 0; }
  // Character at 1-based column `col` (1 <= col <= Len()).
  std::uint8_t At(int col) const { return Chars[col - 1]; }
  std::uint8_t& At(int col) { return Chars[col - 1]; }
  std::string_view View() const {
    return {reinterpret_cast<const char*>(Chars.data()), Length};
  }
  std::string Str() const { return std::string(View()); }

  void Assign(std::string_view text);
  void Append(std::string_view text);        // cut at 255
  void Append(std::uint8_t ch);              // dropped when full
  void Insert(int col, std::string_view text);  // at column col, cut at 255
  void Delete(int col, int count);           // as many as there are
  void Truncate(int length);                 // no-op when already shorter
  void PadTo(int length, std::uint8_t ch = ' ');  // never past 255
  // The `count` characters from column `col` (fewer or none at the end).
  std::string_view Copy(int col, int count) const;

  friend bool operator==(const ShortString& a, const ShortString& b) {
    return a.View() == b.View();
  }
};
