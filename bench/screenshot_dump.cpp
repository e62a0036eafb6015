// Runs the editor headless on a small sample file, types a few keys (a
// block marked with ^K B and ^K K, so that the highlight shows) and writes
// the display memory as a cell dump for tools/screenshot.py, which turns it
// into the README's picture. Not a benchmark: it lives here because this
// folder's programs are linked with the whole editor.
//
//   build/bench/screenshot_dump screen.dump
//   tools/screenshot.py screen.dump docs/screenshot.svg
//
// Dump format (text): "velm-screen COLUMNS ROWS CURSORCOL CURSORROW VISIBLE"
// (1-based cursor cell, VISIBLE 1 or 0), then one line per screen row of
// COLUMNS cells, each cell four hex digits: character byte, attribute byte.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/headless.h"
#include "console/platform.h"
#include "shell/shell.h"

namespace {

// A short C program, indented with blanks (a tab would show as a control
// character, which is right but not what a first look should be about).
const char SampleText[] =
    "/* wc-l.c: counts the lines of its input */\r\n"
    "#include <stdio.h>\r\n"
    "\r\n"
    "int main(void)\r\n"
    "{\r\n"
    "    int c;\r\n"
    "    long lines = 0;\r\n"
    "\r\n"
    "    while ((c = getchar()) != EOF)\r\n"
    "        if (c == '\\n')\r\n"
    "            ++lines;\r\n"
    "    printf(\"%ld\\n\", lines);\r\n"
    "    return 0;\r\n"
    "}\r\n";

void ScriptKeys(pc::HeadlessBackend& machine) {
  using namespace pc::keys;
  // To line 9, on the w of "while" (Ctrl+Right from column 1 goes to the
  // first word), and mark from there ...
  for (int i = 0; i < 8; ++i) machine.Key(Down);
  machine.Key(CtrlRight);
  machine.Key(Ctrl('K'));
  machine.Text("b");
  // ... to the start of line 12: the whole loop is the block.
  for (int i = 0; i < 3; ++i) machine.Key(Down);
  machine.Key(Home);
  machine.Key(Ctrl('K'));
  machine.Text("k");
  // Then type a comment at the end of that line, so that the cursor is
  // seen in the middle of work.
  machine.Key(End);
  machine.Text("  /* the count */");
  machine.Pause();
}

bool WriteDump(const std::string& path, int rows) {
  std::ofstream out(path, std::ios::binary);
  const pc::CursorState cursor = pc::VideoGetCursor();
  const bool visible = cursor.startLine <= cursor.endLine;
  out << "velm-screen " << pc::ScreenColumns() << ' ' << rows << ' ' << cursor.col + 1 << ' '
      << cursor.row + 1 << ' ' << (visible ? 1 : 0) << '\n';
  char cell[5];
  for (int row = 1; row <= rows; ++row) {
    for (int col = 1; col <= pc::ScreenColumns(); ++col) {
      std::snprintf(cell, sizeof cell, "%02x%02x", pc::ScreenChar(col, row),
                    pc::ScreenAttr(col, row));
      out << cell;
    }
    out << '\n';
  }
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DUMPFILE\n", argv[0]);
    return 2;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "velm-shot-XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::filesystem::path file = std::filesystem::path(dir) / "wc-l.c";
  {
    std::ofstream sample(file, std::ios::binary);
    sample << SampleText;
  }

  constexpr int Rows = 25;
  pc::HeadlessBackend& machine = pc::StartHeadless({Rows, false, false});
  ScriptKeys(machine);
  int rc = 0;
  try {
    EditProgram(file.string());
    std::fprintf(stderr, "the editor ended before the script did\n");
    rc = 1;
  } catch (const pc::ScriptExhausted&) {
    // The editor waits for the next key: the screen is the picture.
    if (!WriteDump(argv[1], Rows)) {
      std::fprintf(stderr, "cannot write %s\n", argv[1]);
      rc = 1;
    }
  }
  std::filesystem::remove_all(dir);
  // The run was cut short on purpose: leave without its clean-ups, which
  // would only restore a screen nobody sees.
  std::_Exit(rc);
}
