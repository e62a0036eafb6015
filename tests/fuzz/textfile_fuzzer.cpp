// Fuzzes the text-file format. Whatever the bytes of a file: loading gives
// exactly the lines the format describes (a reading of the format of its
// own here is the oracle), none longer than 255 characters, none holding
// CR or Ctrl-Z; saving them and loading the result gives the same lines;
// and a file already in the format's own form comes back byte for byte.
// The first byte picks the heap budget, so that loads stopped by the
// memory guard are fuzzed as well: they give the first lines, unchanged.
// Read in its own format (Unix or DOS, UTF-8 or bytes), a Unix text that
// loading did not change comes back byte for byte, and what is saved in
// that format reads back as the same lines.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "console/textheap.h"
#include "engine/linelist.h"

namespace {

constexpr char CR = '\r';
constexpr char LF = '\n';
constexpr char CtrlZ = 26;
constexpr std::size_t MaxLine = 255;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "textfile_fuzzer: %s\n", what);
  std::abort();
}

// The format: CR LF or a lone CR ends a line, Ctrl-Z ends the text, a line
// longer than 255 characters goes on in the next line.
std::vector<std::string> FormatLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find(CtrlZ));
  std::vector<std::string> lines;
  std::size_t p = 0;
  for (bool first = true; p < bytes.size(); first = false) {
    if (!first && bytes[p] == CR) {
      ++p;
      if (p < bytes.size() && bytes[p] == LF) ++p;
    }
    const std::size_t start = p;
    while (p < bytes.size() && bytes[p] != CR && p - start < MaxLine) ++p;
    lines.emplace_back(bytes.substr(start, p - start));
  }
  return lines;
}

// A file the format writes back unchanged: no Ctrl-Z, every CR followed by
// LF, no line over 255 characters.
bool InOwnForm(std::string_view bytes) {
  std::size_t lineLength = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == CtrlZ) return false;
    if (bytes[i] == CR) {
      if (i + 1 >= bytes.size() || bytes[i + 1] != LF) return false;
      ++i;
      lineLength = 0;
    } else if (++lineLength > MaxLine) {
      return false;
    }
  }
  return true;
}

std::vector<std::string> ListLines(const LineNode* head) {
  std::vector<std::string> lines;
  const LineNode* prev = nullptr;
  for (const LineNode* node = head; node != nullptr; prev = node, node = node->Next) {
    if (node->Prev != prev) Fail("broken Prev link");
    const std::string_view text = HeapView(node->Text);
    if (text.find(CR) != std::string_view::npos || text.find(CtrlZ) != std::string_view::npos) {
      Fail("a line holds CR or Ctrl-Z");
    }
    lines.emplace_back(text);
  }
  return lines;
}

// A list of one empty line and an empty list are the same file.
std::vector<std::string> Normal(std::vector<std::string> lines) {
  if (lines.size() == 1 && lines[0].empty()) lines.clear();
  return lines;
}

// Loads `bytes` through a memory file, as the editor loads a file.
LoadResult Load(std::string_view bytes, LineNode*& head, FormatRule rule = FormatRule::Dos) {
  const int fd = ::memfd_create("velm-fuzz", MFD_CLOEXEC);
  if (fd < 0) Fail("memfd_create");
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Fail("write to the memory file");
    done += static_cast<std::size_t>(n);
  }
  const LoadResult result = LoadText("/proc/self/fd/" + std::to_string(fd), head, rule);
  ::close(fd);
  return result;
}

const std::filesystem::path& SaveDir() {
  static const std::filesystem::path dir = [] {
    const std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    std::string pattern = (base / "velm-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp");
    return std::filesystem::path(pattern);
  }();
  // Registered once the path is made, so it runs before the path goes.
  [[maybe_unused]] static const int removal = std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(SaveDir(), ignored);
  });
  return dir;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // High first bytes give heaps of 10000 to 75000 bytes; the rest the
  // editor's own budget.
  const std::size_t budget =
      data[0] >= 128 ? 10000 + (data[0] - 128) * std::size_t{512} : DefaultHeapBudget;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  ResetTextHeap(budget);

  LineNode* head = nullptr;
  const LoadResult loaded = Load(bytes, head);
  const std::vector<std::string> lines = ListLines(head);
  const std::vector<std::string> expected = FormatLines(bytes);
  if (loaded.error.Failed()) Fail("the load reported an error");
  if (loaded.lines != static_cast<std::int32_t>(lines.size()))
    Fail("the load miscounted its lines");
  if (loaded.complete) {
    if (lines != expected) Fail("the loaded lines are not the file's lines");
  } else {
    // Stopped by the guard: the first lines, each one whole.
    if (budget == DefaultHeapBudget) Fail("a small file was loaded in part");
    if (lines.size() >= expected.size() ||
        !std::equal(lines.begin(), lines.end(), expected.begin())) {
      Fail("a load stopped by the guard is not a beginning of the text");
    }
  }

  const std::filesystem::path file = SaveDir() / "text";
  ResetTextHeap();  // the save and the second load need room
  LineNode* saved = nullptr;
  LineNode* tail = nullptr;
  for (const std::string& line : lines) {
    HeapString text = nullptr;
    if (!NewHeapString(line, text)) Fail("no heap for a line");
    if (!InsertNodeAfter(tail, text)) Fail("no heap for a node");
    if (saved == nullptr) saved = tail;
  }
  const FileSaveResult result = SaveText(file.string(), saved, TextFormat::Dos());
  if (!result.ok()) Fail(("the save failed: " + result.message).c_str());
  const std::string written = ReadAll(file);
  if (written != SerializeText(saved, TextFormat::Dos())) Fail("the file is not what SerializeText gives");
  if (loaded.complete && InOwnForm(bytes) && written != bytes)
    Fail("a file in the format's own form changed");

  LineNode* again = nullptr;
  if (!LoadText(file.string(), again, FormatRule::Dos).complete) Fail("the saved file did not load whole");
  if (Normal(ListLines(again)) != Normal(lines)) Fail("save and load did not give the lines back");
  FreeText(again);
  FreeText(saved);

  // The file in its own format: a Unix text that loading did not change
  // comes back byte for byte, and what is saved reads back as the lines.
  ResetTextHeap();
  LineNode* detected = nullptr;
  const LoadResult found = Load(bytes, detected, FormatRule::Detect);
  if (found.error.Failed()) Fail("the load in the file's format reported an error");
  if (found.complete) {
    const std::string out = SerializeText(detected, found.format);
    if (found.format.lineEnds == LineEnds::Unix && !LoadChangedText(found) && out != bytes)
      Fail("a Unix text that loading did not change came back changed");
    if (!found.cutAtCtrlZ) {
      LineNode* reread = nullptr;
      if (!Load(out, reread, FormatRule::Detect).complete) Fail("the saved text did not load whole");
      if (Normal(ListLines(reread)) != Normal(ListLines(detected)))
        Fail("a text saved in its format did not read back as its lines");
      FreeText(reread);
    }
  }
  FreeText(detected);
  return 0;
}
