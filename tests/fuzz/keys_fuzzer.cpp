// Fuzzes the whole editor with key sequences on the headless machine. After
// every key, where the editor waits for the next one, the edit state must
// hold: the list's links agree both ways, no line holds CR or Ctrl-Z, and,
// inside a run of the command loop, CurNode is line LineNo, 1 <= CursorRow
// <= PageRows, CursorRow <= LineNo and 1 <= CursorCol <= 256. At the end,
// the text saved and loaded again gives the same lines.
//
// Input: byte 0 sets the length of the file (4 bytes a unit), byte 1 the
// heap budget and the mouse, then the file's bytes, then one key a byte.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/headless.h"
#include "console/textheap.h"
#include "engine/editstate.h"
#include "engine/harness.h"
#include "engine/linelist.h"
#include "shell/recovery.h"
#include "shell/shell.h"

namespace {

using namespace pc::keys;

constexpr std::size_t MaxKeys = 4000;

[[noreturn]] void Fail(const char* what) {
  if (const Session* session = RunningSession(); session != nullptr) {
    std::fprintf(stderr, "keys_fuzzer: %s (line %d, column %d, row %d)\n", what,
                 static_cast<int>(session->LineNo), session->CursorCol, session->CursorRow);
  } else {
    std::fprintf(stderr, "keys_fuzzer: %s (after the program's run)\n", what);
  }
  std::abort();
}

bool HoldsLineEnd(std::string_view text) {
  return text.find('\r') != std::string_view::npos || text.find('\x1a') != std::string_view::npos;
}

// The keys a byte stands for beyond the characters: the PC's cursor,
// editing and function keys, Alt letters, and mouse movements and buttons.
struct SpecialKey {
  std::uint16_t keyWord;
  std::int8_t buttons, dx, dy;  // buttons < 0: a key, not the mouse
};
constexpr SpecialKey SpecialKeys[] = {
    {Up, -1, 0, 0},       {Down, -1, 0, 0},     {Left, -1, 0, 0},     {Right, -1, 0, 0},
    {PgUp, -1, 0, 0},     {PgDn, -1, 0, 0},     {Home, -1, 0, 0},     {End, -1, 0, 0},
    {Ins, -1, 0, 0},      {Del, -1, 0, 0},      {CtrlLeft, -1, 0, 0}, {CtrlRight, -1, 0, 0},
    {CtrlPgUp, -1, 0, 0}, {CtrlPgDn, -1, 0, 0}, {CtrlHome, -1, 0, 0}, {CtrlEnd, -1, 0, 0},
    {F1, -1, 0, 0},       {F2, -1, 0, 0},       {Scan(61), -1, 0, 0}, {Scan(67), -1, 0, 0},
    {F10, -1, 0, 0},      {Enter, -1, 0, 0},    {Tab, -1, 0, 0},      {Backspace, -1, 0, 0},
    {Esc, -1, 0, 0},      {Scan(45), -1, 0, 0}, {Scan(16), -1, 0, 0}, {Scan(133), -1, 0, 0},
    {0, 0, 16, 0},        {0, 0, 0, 16},        {0, 1, 0, 0},         {0, 2, -16, -16},
};

void AddKey(EditorHarness& h, std::uint8_t byte) {
  if (byte >= 128 && byte < 128 + std::size(SpecialKeys)) {
    const SpecialKey& k = SpecialKeys[byte - 128];
    if (k.buttons < 0) {
      h.Key(k.keyWord);
    } else {
      h.machine().Mouse(static_cast<std::uint8_t>(k.buttons), k.dx, k.dy);
    }
    return;
  }
  // A slash could take a block file name typed by chance out of the
  // scratch directory.
  if (byte == '/') byte = '_';
  h.Key(byte);
}

// The list of the edited text: links both ways, no line end inside a line.
std::vector<std::string> CheckedLines(const Text& text) {
  std::vector<std::string> lines;
  const std::size_t most = (HeapBudget() - HeapFreeBytes()) / (sizeof(LineNode) + 1) + 1;
  const LineNode* prev = nullptr;
  for (const LineNode* node = text.Head(); node != nullptr; prev = node, node = node->Next) {
    if (node->Prev != prev) Fail("a Prev link does not match its Next");
    if (node->Text == nullptr) Fail("a line without text");
    if (HoldsLineEnd(HeapView(node->Text))) Fail("a line holds CR or Ctrl-Z");
    lines.emplace_back(HeapView(node->Text));
    if (lines.size() > most) Fail("the list runs in a circle");
  }
  return lines;
}

// Checks inside runs of the command loop so far: none after many inputs
// means the loop's state is out of sight, and most checks would pass
// unseen.
long liveChecks = 0;
long inputs = 0;

void CheckState() {
  const Session* session = RunningSession();
  if (session == nullptr) Fail("a key was read outside the program's run");
  const std::vector<std::string> lines = CheckedLines(session->Text);
  const EditState* s = LiveEditRun();
  if (s == nullptr || s->CurNode == nullptr) return;  // between runs: the quit dialog
  ++liveChecks;
  if (lines.empty()) Fail("an empty list inside a run");
  if (s->LineNo < 1 || s->LineNo > static_cast<std::int32_t>(lines.size()))
    Fail("LineNo is off the text");
  const LineNode* node = session->Text.Head();
  for (std::int32_t n = 1; n < s->LineNo; ++n) node = node->Next;
  if (node != s->CurNode) Fail("CurNode is not line LineNo");
  if (s->CursorRow < 1 || s->CursorRow > s->PageRows) Fail("CursorRow outside 1..PageRows");
  if (s->CursorRow > s->LineNo) Fail("CursorRow beyond LineNo");
  if (s->CursorCol < 1 || s->CursorCol > 256) Fail("CursorCol outside 1..256");
  if (HoldsLineEnd(s->LineBuffer.View())) Fail("the working line holds CR or Ctrl-Z");
}

// Block files typed by chance go here, and are gone before the next input.
const std::filesystem::path& Scratch() {
  static const std::filesystem::path dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "velm-keys-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
    return std::filesystem::path(pattern);
  }();
  // Registered once the path is made, so it runs before the path goes.
  [[maybe_unused]] static const int removal = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(Scratch(), ignored);
  });
  return dir;
}

void EmptyScratch() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(Scratch(), ignored)) {
    std::filesystem::remove_all(entry.path(), ignored);
  }
}

std::vector<std::string> Normal(std::vector<std::string> lines) {
  if (lines.size() == 1 && lines[0].empty()) lines.clear();
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (::chdir(Scratch().c_str()) != 0) Fail("chdir");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  if (++inputs > 200 && liveChecks == 0)
    Fail("the command loop's EditState is never visible (LiveEditState)");
  const std::size_t fileLength = std::min<std::size_t>(data[0] * std::size_t{4}, size - 2);
  EditorHarness::Options options;
  // Budgets of 11000 to 74000 bytes take the editor below its guard.
  if (data[1] >= 192) options.heapBudget = 11000 + (data[1] - 192) * std::size_t{1000};
  options.mouse = (data[1] & 1) != 0;
  const std::string file(reinterpret_cast<const char*>(data) + 2, fileLength);
  const std::uint8_t* keys = data + 2 + fileLength;
  const std::size_t keyCount = std::min(size - 2 - fileLength, MaxKeys);

  EmptyScratch();
  EditorHarness h(file, true, options);
  for (std::size_t i = 0; i < keyCount; ++i) {
    AddKey(h, keys[i]);
    h.Pause();
    h.machine().Call(CheckState);
  }
  // The end of the keys ends the run at the editor's next wait of any
  // kind: a timed one (the replace question) would otherwise wait on in
  // virtual time for a key that never comes.
  h.Pause();
  h.machine().Call([] { throw pc::ScriptExhausted{}; });
  h.Run();
  if (h.Ended()) return 0;  // the text went with the program's end

  // The script ran out: the working line is back in the list. Saved and
  // loaded again, the text is the same.
  const std::vector<std::string> lines = CheckedLines(h.EditSession().Text);
  const std::string bytes = SerializeText(h.EditSession().Text.Head(), TextFormat::Dos());
  const std::filesystem::path saved = Scratch() / "saved-text";
  std::ofstream(saved, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ResetTextHeap();
  LineNode* again = nullptr;
  if (!LoadText(saved.string(), again, FormatRule::Dos).complete) Fail("the saved text did not load whole");
  Text reloaded(again);
  if (Normal(CheckedLines(reloaded)) != Normal(lines)) Fail("the saved text loads back to other lines");
  reloaded.Free();
  return 0;
}
