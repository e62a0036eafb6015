// The headless machine set up as the editor sets it up, and line lists
// built and read back, for the tests and benchmarks that call the engine
// directly rather than through the whole program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/keyboard.h"
#include "engine/editstate.h"
#include "engine/linelist.h"
#include "engine/text.h"
#include "engine/render.h"

// The console, the key reader and the editor's display on a started
// machine; the text window leaves the bottom row to the shell. The
// machines here have a colour display, whose colours a fresh session holds.
inline void InitEditorScreen() {
  InitConsole();
  InitKeyboard();
  InitDisplay();
  SetTextWindow(1, 1, pc::ScreenColumns(), 24);
}

// Starts the headless machine and sets it up as above.
inline pc::HeadlessBackend& StartEditorMachine(pc::HeadlessBackend::Options options = {}) {
  pc::HeadlessBackend& machine = pc::StartHeadless(options);
  InitEditorScreen();
  return machine;
}

// The texts of a list, first line to last.
inline std::vector<std::string> ListLines(const LineNode* head) {
  std::vector<std::string> lines;
  for (const LineNode* node = head; node != nullptr; node = node->Next) {
    lines.emplace_back(HeapView(node->Text));
  }
  return lines;
}

inline std::int32_t CountLines(const LineNode* head) {
  std::int32_t n = 0;
  for (const LineNode* node = head; node != nullptr; node = node->Next) ++n;
  return n;
}

// Builds a list of `lines` on the text heap; false when the heap could not
// hold them all (the list then holds those that fitted).
inline bool BuildList(LineNode*& head, const std::vector<std::string>& lines) {
  LineChain chain;
  bool complete = true;
  for (const std::string& text : lines) {
    if (!AppendLine(chain, text)) {
      complete = false;
      break;
    }
  }
  head = chain.Head;
  return complete;
}

// The same as the whole of `text` (whose lines were freed before), as a
// text just loaded (the ModifiedFlag cleared).
inline bool BuildList(Text& text, const std::vector<std::string>& lines) {
  LineNode* head = nullptr;
  const bool complete = BuildList(head, lines);
  text.Adopt(head);
  text.ModifiedFlag = false;
  return complete;
}
