/*
 * Builds the file bytes and key lists that the editor tests feed in. Key lists are plain vectors,
 * so pieces for typing, repeating and moving can be joined in order, and Feed then scripts the
 * result on a harness, one entry at a time.
 */
#include "test_script.h"

#include <cstdio>

#include "console/headless.h"

std::ostream& operator<<(std::ostream& out, const Pos& p) {
  return out << "(" << p.line << "," << p.col << ")";
}

std::string FileOf(const Lines& lines) {
  std::string bytes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) bytes += "\r\n";
    bytes += lines[i];
  }
  return bytes;
}

std::string Label(int line) {
  char text[16];
  std::snprintf(text, sizeof text, "L%03d", line);
  return text;
}

Lines NumberedLines(int count) {
  Lines lines;
  for (int i = 1; i <= count; ++i) lines.push_back(Label(i));
  return lines;
}

std::string NumberedText(int count) { return FileOf(NumberedLines(count)); }

Keys Repeat(std::uint16_t key, int n) { return Keys(static_cast<std::size_t>(n), key); }

Keys Join(std::initializer_list<Keys> parts) {
  Keys all;
  for (const Keys& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

Keys Typed(std::string_view text) {
  Keys keys;
  // The cast stops sign extension: a signed char 0xFF would otherwise become 0xFFFF, the value of
  // PauseKey.
  for (char c : text) keys.push_back(static_cast<std::uint8_t>(c));
  return keys;
}

// Both coordinates must be at least 1, as 0 would turn into a huge count. {3, 2} gives ^Q R, two
// Downs and one Right.
Keys Go(Pos p) {
  Keys keys{pc::keys::Ctrl('Q'), 'R'};
  keys.insert(keys.end(), static_cast<std::size_t>(p.line - 1), pc::keys::Down);
  keys.insert(keys.end(), static_cast<std::size_t>(p.col - 1), pc::keys::Right);
  return keys;
}

std::string Padded(std::string text) {
  // A text longer than 80 characters is cut.
  text.resize(80, ' ');
  return text;
}

void Feed(EditorHarness& h, const Keys& keys) {
  for (std::uint16_t key : keys) {
    if (key == PauseKey) {
      h.Pause();
    } else {
      h.Key(key);
    }
  }
}
