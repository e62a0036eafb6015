// Writes the benchmark's texts: LINES lines of 58 characters, each beginning
// with its 7-digit number (8 digits for more than 9999999 lines), separated by CR LF (none after the last line, so
// the last line of the file is the last line every editor shows). WORD stands
// only at the end of the last line; the rest is lower-case prose.
//
//   maketext FILE LINES WORD
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: maketext FILE LINES WORD\n");
    return 2;
  }
  const long lines = std::atol(argv[2]);
  const std::string word = argv[3];
  constexpr std::size_t Width = 58;
  const std::string prose =
      "the quick brown fox jumps over the lazy dog and runs on past the old mill ";
  std::FILE* out = std::fopen(argv[1], "wb");
  // Whole blocks to the system: the 4 GB text takes a while.
  static char buffer[1 << 20];
  if (out) std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
  if (!out || lines < 1 || lines > 99999999 || word.size() + 10 > Width) return 1;
  const int digits = lines > 9999999 ? 8 : 7;
  std::string line;
  for (long n = 1; n <= lines; ++n) {
    char number[24];
    std::snprintf(number, sizeof number, "%0*ld ", digits, n);
    line = number;
    // Rotating the prose makes the lines differ from each other.
    for (std::size_t i = n % prose.size(); line.size() < Width; i = (i + 1) % prose.size())
      line += prose[i];
    if (n == lines) line.replace(Width - word.size() - 1, word.size() + 1, " " + word);
    else line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
