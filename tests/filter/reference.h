// Word-for-word models of the filter, for comparing the fast filter with, and
// random texts to compare them on.
//
// ReferenceExpand, the rules of PC text: it reads the line (at most 255
// bytes), skips the rest of it, expands the tabs one by one by removing and
// inserting, cuts at 255 and writes the line with CR LF.
// ReferenceExpandLf, the rules of Unix text: a column counter, as a plain
// expand(1) has it.
// ReferenceFilter: the first CR or LF of the input picks one of the two.
#pragma once

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace spavlen_test {

inline std::string ReferenceExpand(std::string_view in) {
  constexpr char kCr = 13, kLf = 10, kCtrlZ = 26, kTab = 9;
  std::string out;
  std::size_t i = 0;
  const std::size_t n = in.size();
  for (;;) {
    // 2.1: the end of the input or a Ctrl-Z ends the program.
    if (i >= n || in[i] == kCtrlZ) return out;
    // 2.2: collect up to the next CR, Ctrl-Z or end, at most 255 bytes.
    std::string line;
    while (i < n && line.size() < 255 && in[i] != kCr && in[i] != kCtrlZ) line += in[i++];
    // 2.3: discard up to and including the CR and one LF after it; stop
    // before a Ctrl-Z.
    while (i < n && in[i] != kCr && in[i] != kCtrlZ) ++i;
    if (i < n && in[i] == kCr) {
      ++i;
      if (i < n && in[i] == kLf) ++i;
    }
    // 2.5: expand the leftmost tab until none is left; keep 255 characters.
    for (;;) {
      std::size_t p = line.find(kTab);
      if (p == std::string::npos) break;
      line.erase(p, 1);
      line.insert(p, 8 - (p % 8), ' ');
      if (line.size() > 255) line.resize(255);
    }
    // 2.6: the line with CR LF.
    out += line;
    out += "\r\n";
  }
}

inline std::string ReferenceExpandLf(std::string_view in) {
  std::string out;
  std::size_t col = 0;
  for (char c : in) {
    if (c == '\t') {
      do {
        out += ' ';
        ++col;
      } while (col % 8 != 0);
    } else {
      out += c;
      col = c == '\n' ? 0 : col + 1;
    }
  }
  return out;
}

inline std::string ReferenceFilter(std::string_view in) {
  std::size_t first = in.find_first_of("\r\n");
  if (first != std::string_view::npos && in[first] == '\n') return ReferenceExpandLf(in);
  return ReferenceExpand(in);
}

// Random text that exercises every rule: tabs, CR, LF, CR LF, rare Ctrl-Z,
// bytes 0 to 255, short lines and lines far beyond 255 characters.
inline std::string RandomText(std::mt19937& rng, std::size_t length, bool allowCtrlZ) {
  std::string s;
  s.reserve(length);
  std::uniform_int_distribution<int> pick(0, 999);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> longRun(0, 599);
  while (s.size() < length) {
    int r = pick(rng);
    if (r < 150) {
      s += '\t';
    } else if (r < 190) {
      s += "\r\n";
    } else if (r < 200) {
      s += '\r';
    } else if (r < 210) {
      s += '\n';
    } else if (r < 212) {
      if (allowCtrlZ) s += '\x1a';
    } else if (r < 230) {
      char c = static_cast<char>(anyByte(rng));
      if (c != '\x1a' || allowCtrlZ) s += c;
    } else if (r < 233) {
      s.append(static_cast<std::size_t>(longRun(rng)), 'L');  // long lines
    } else {
      s += static_cast<char>('a' + r % 26);
    }
  }
  s.resize(length);
  return s;
}

// Random Unix text: mostly LF line ends, some CR LF and lone CRs, tabs, rare
// Ctrl-Z, any byte but backspace (which GNU expand treats as a step back), a
// first line of up to firstLineMax bytes, and a lone LF as the first line end.
inline std::string RandomUnixText(std::mt19937& rng, std::size_t length,
                                  std::size_t firstLineMax = 300) {
  std::uniform_int_distribution<int> pick(0, 999);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::uniform_int_distribution<int> longRun(0, 599);
  std::uniform_int_distribution<std::size_t> firstLine(0, firstLineMax);
  auto ordinary = [&](int r) -> char {
    char c = static_cast<char>(anyByte(rng));
    if (r % 2 == 0 || c == '\b' || c == '\r' || c == '\n') c = static_cast<char>('a' + r % 26);
    return c;
  };
  std::string s;
  s.reserve(length + firstLineMax + 1);
  for (std::size_t n = firstLine(rng); s.size() < n;) {  // no CR or LF in it
    int r = pick(rng);
    s += r < 150 ? '\t' : r < 155 ? '\x1a' : ordinary(r);
  }
  s += '\n';
  while (s.size() < length) {
    int r = pick(rng);
    if (r < 150) {
      s += '\t';
    } else if (r < 200) {
      s += '\n';
    } else if (r < 205) {
      s += "\r\n";
    } else if (r < 210) {
      s += '\r';
    } else if (r < 213) {
      s += '\x1a';
    } else if (r < 216) {
      s.append(static_cast<std::size_t>(longRun(rng)), 'L');  // long lines
    } else {
      s += ordinary(r);
    }
  }
  return s;
}

}  // namespace spavlen_test
