// The editor harness: a fixture file in a fresh directory, a fresh heap,
// engine and shell state, the headless machine, and one run of the whole
// program; then the screen, the text in memory and the file bytes.
#include "harness.h"

#include "console/cleanup.h"
#include "console/keyboard.h"
#include "console/lineinput.h"
#include "console/platform.h"
#include "console/textheap.h"
#include "editor_machine.h"
#include "engine/editstate.h"
#include "shell/shell.h"

EditorHarness::EditorHarness(const std::string& fileBytes, bool createFile, Options options)
    : path_(dir_.Path() / "text.txt"), command_(options.command) {
  command_.fileName = path_.string();
  if (createFile) WriteFileBytes(path_, fileBytes);
  ResetTextHeap(options.heapBudget != 0 ? options.heapBudget : DefaultHeapBudget);
  ResetConsoleLineHistory();
  backend_ = &pc::StartHeadless({options.rows, options.monochrome, options.mouse, options.columns});
  InitKeyboard();
}

EditorHarness::~EditorHarness() {
  // A run cut short by the script never reached the program's end.
  if (!ended_) RunCleanups();
  pc::StopMachine();
}

EditorHarness& EditorHarness::Key(std::uint16_t keyWord) {
  backend_->Key(keyWord);
  return *this;
}

EditorHarness& EditorHarness::Text(std::string_view bytes) {
  backend_->Text(bytes);
  return *this;
}

EditorHarness& EditorHarness::Paste(std::string_view bytes) {
  backend_->Paste(bytes);
  return *this;
}

EditorHarness& EditorHarness::Pause() {
  backend_->Pause();
  return *this;
}

int EditorHarness::Run() {
  try {
    const int code = EditProgram(session_, command_);
    ended_ = true;
    return code;
  } catch (const pc::ScriptExhausted&) {
    return -1;
  }
}

std::string EditorHarness::Row(int row) const { return pc::ScreenRowText(row); }
std::uint8_t EditorHarness::Char(int col, int row) const { return pc::ScreenChar(col, row); }
std::uint8_t EditorHarness::Attr(int col, int row) const { return pc::ScreenAttr(col, row); }
int EditorHarness::CursorCol() const { return pc::VideoGetCursor().col + 1; }
int EditorHarness::CursorRow() const { return pc::VideoGetCursor().row + 1; }
std::string EditorHarness::Dump() const { return pc::ScreenDump(); }

std::vector<std::string> EditorHarness::Lines() const { return ListLines(session_.Text.Head()); }

std::string EditorHarness::FileBytes() const { return ReadFileBytes(path_); }

bool EditorHarness::FileExists() const { return std::filesystem::exists(path_); }
