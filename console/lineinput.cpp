// The console's line input: a line typed with echo at the console cursor,
// with the erase keys and the ^D/^F recall of the previous line.
#include "console/lineinput.h"

#include <cstdint>

#include "console/console.h"
#include "console/pastetext.h"
#include "console/platform.h"

namespace {

constexpr std::size_t MaxTyped = 126;

std::string previousLine;

void Type(std::string& line, std::uint8_t ch) {
  if (line.size() >= MaxTyped) return;
  line.push_back(static_cast<char>(ch));
  ConsoleWriteChar(ch);
}

void EraseLast(std::string& line) {
  if (line.empty()) return;
  line.pop_back();
  ConsoleWrite("\b \b");
}

// Brings back the character of the previous line at the current position.
bool Recall(std::string& line) {
  if (line.size() >= previousLine.size() || line.size() >= MaxTyped) return false;
  Type(line, static_cast<std::uint8_t>(previousLine[line.size()]));
  return true;
}

}  // namespace

std::string ReadConsoleLine() {
  std::string line;
  for (;;) {
    std::uint8_t ch = ReadKeyCode();
    if (ch == 0) {
      // A key without character code: its scan code counts as typed. A
      // paste gives its first line.
      const std::uint8_t scan = ReadKeyCode();
      if (scan == pc::PasteScanCode) {
        bool dropped = false;
        for (const char c : PastedAnswer(pc::TakePaste(), false, dropped)) {
          Type(line, static_cast<std::uint8_t>(c));
        }
        if (dropped) pc::Beep();
      } else {
        Type(line, scan);
      }
      continue;
    }
    switch (ch) {
      case 8:
      case 19:
        EraseLast(line);
        break;
      case 27:
      case 1:
        while (!line.empty()) EraseLast(line);
        break;
      case 4:
        Recall(line);
        break;
      case 6:
        while (Recall(line)) {
        }
        break;
      case 13:
        ConsoleWrite("\r\n");
        previousLine = line;
        return line;
      default:
        if (ch >= 32) Type(line, ch);
        break;
    }
  }
}

void ResetConsoleLineHistory() { previousLine.clear(); }
