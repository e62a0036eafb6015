// The text in memory: a doubly linked list of lines, each line a HeapString
// on the text heap; the reading and writing of text files (in the formats
// of engine/textformat.h: Ctrl-Z ends the text, lines hold at most 255
// characters). Whether the edited text differs from its file is its own
// (engine/text.h): nothing here touches it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/heapstring.h"
#include "console/shortstring.h"
#include "console/textheap.h"
#include "engine/fileerror.h"
#include "engine/fileidentity.h"
#include "engine/savefile.h"
#include "engine/textformat.h"

struct LineNode;
struct LineChain;

// The node's storage: three 32-bit words in a slot of the text heap. The
// links are slot numbers (30 bits, 0 for none); the text is a 36-bit offset
// into the heap's text region, its low 32 bits in the first word and two
// bits each in the top of the two link words. Twelve bytes a line instead
// of twenty-four: on a big file that is a fifth of the memory. The fields
// read and assign like the pointers they stand for.
class NodeLink {
 public:
  NodeLink() = default;
  NodeLink(const NodeLink&) = delete;
  NodeLink& operator=(const NodeLink& other) { return *this = static_cast<LineNode*>(other); }
  NodeLink& operator=(LineNode* node) {
    word_ = (word_ & ~IndexMask) | (node != nullptr ? HeapSlotOf(node) : 0);
    return *this;
  }
  operator LineNode*() const {
    const std::uint32_t slot = word_ & IndexMask;
    return slot != 0 ? static_cast<LineNode*>(HeapSlotAddress(slot)) : nullptr;
  }
  LineNode* operator->() const { return *this; }
  // The neighbour's slot number, 0 for none.
  std::uint32_t Slot() const { return word_ & IndexMask; }

 private:
  friend class NodeText;
  static constexpr std::uint32_t IndexMask = MaxHeapSlots;
  static constexpr int IndexBits = 30;
  std::uint32_t word_ = 0;
};

class NodeText {
 public:
  NodeText() = default;
  NodeText(const NodeText&) = delete;
  NodeText& operator=(const NodeText& other) { return *this = static_cast<HeapString>(other); }
  inline NodeText& operator=(HeapString text);
  inline operator HeapString() const;
  // The text's offset in the heap's text region, 0 for none.
  inline std::uint64_t Offset() const;

 private:
  std::uint32_t low_ = 0;
};

struct LineNode {
  NodeText Text;  // never null while the node is in a list; first, see NodeText
  NodeLink Next;
  NodeLink Prev;
};
static_assert(sizeof(LineNode) == HeapSlotBytes);

// A walk over many nodes (a search, a save) with the heap's places held in
// registers: the fields read them from memory at every step.
class NodeWalker {
 public:
  NodeWalker() : bases_(TextHeapBases) {}
  LineNode* Next(const LineNode* node) const { return Follow(node, node->Next.Slot(), 1); }
  LineNode* Prev(const LineNode* node) const { return Follow(node, node->Prev.Slot(), -1); }
  // The text of a node in a list (never null there).
  HeapString Text(const LineNode* node) const { return bases_.texts + node->Text.Offset(); }

 private:
  LineNode* At(std::uint32_t slot) const {
    return slot != 0 ? reinterpret_cast<LineNode*>(bases_.slots + std::size_t{slot} * HeapSlotBytes)
                     : nullptr;
  }
  // Lines loaded or made together lie in neighbouring slots: the walk goes
  // on to the neighbouring slot at once, and the link, read and decoded
  // meanwhile, only confirms it (a branch the processor predicts). Without
  // this every step waited for the decoding of the link before its load.
  LineNode* Follow(const LineNode* node, std::uint32_t slot, int step) const {
    LineNode* const linked = At(slot);
    LineNode* beside = const_cast<LineNode*>(node) + step;
    if (__builtin_expect(linked == beside, 1)) {
      // Keeps the compiler from answering with `linked`, which is the same
      // value but one that waits for the decoding.
      asm("" : "+r"(beside));
      return beside;
    }
    return linked;
  }
  HeapBases bases_;
};

// Releases a node's text (the field keeps its value, as a HeapString would).
inline void FreeHeapString(const NodeText& text) {
  HeapString p = text;
  FreeHeapString(p);
}

// The text's high bits live in the link words; the text field is the
// node's first member, so its address is the node's.
std::uint64_t NodeText::Offset() const {
  const auto* node = reinterpret_cast<const LineNode*>(this);
  return low_ | std::uint64_t{node->Next.word_ >> NodeLink::IndexBits} << 32 |
         std::uint64_t{node->Prev.word_ >> NodeLink::IndexBits} << 34;
}

NodeText::operator HeapString() const {
  const std::uint64_t offset = Offset();
  return offset != 0 ? HeapTextAt(offset) : nullptr;
}

NodeText& NodeText::operator=(HeapString text) {
  auto* node = reinterpret_cast<LineNode*>(this);
  const std::uint64_t offset = text != nullptr ? HeapTextOffset(text) : 0;
  constexpr std::uint32_t Index = NodeLink::IndexMask;
  low_ = static_cast<std::uint32_t>(offset);
  node->Next.word_ = (node->Next.word_ & Index) |
                     static_cast<std::uint32_t>(offset >> 32 & 3) << NodeLink::IndexBits;
  node->Prev.word_ = (node->Prev.word_ & Index) |
                     static_cast<std::uint32_t>(offset >> 34 & 3) << NodeLink::IndexBits;
  return *this;
}

constexpr int HeapGuard = 10000;

// Largest block one allocation could obtain, capped at 32767. The heap is
// one budget, so that is what is left of it. In line: the load asks before
// every line.
inline int FreeBlockSize() {
  const std::size_t free = HeapFreeBytes();
  return free < 32767 ? static_cast<int>(free) : 32767;
}

struct LoadResult {
  bool complete = true;    // false: stopped by the memory guard
  FileError error;         // of a failed open or read; none when it worked
  std::int32_t lines = 0;  // lines in the list
  FileIdentity identity;   // the file as it was read
  TextFormat format;       // the file's format, in which it is to be saved
  std::int32_t longLinesSplit = 0;  // lines of the file cut into pieces of 255
  bool cutAtCtrlZ = false;          // a Ctrl-Z ended the text early
  // A DOS text: a CR without an LF after it ended a line (it is saved as
  // CR LF).
  bool loneCr = false;
  // A DOS text read by detection whose loading changed it (see above)
  // holds an LF without a CR before it: a file of Unix lines with a stray
  // CR, which is no DOS text to be rewritten silently.
  bool loneLf = false;
};
// Reads the file into a new list (head is overwritten, not released); the
// format is found by `rule`.
LoadResult LoadText(const std::string& path, LineNode*& head, FormatRule rule);
// The same into `chain`, which then also holds the list's end.
LoadResult LoadText(const std::string& path, LineChain& chain, FormatRule rule);
// True when saving the loaded text would not give the file back as it
// was, in a format where that is not simply how the format works (a DOS
// text loses what follows a Ctrl-Z silently; but a file with LFs that are
// no part of a CR LF is no DOS text).
bool LoadChangedText(const LoadResult& result);
// Sets result.loneLf for the list a load read by `rule` (both loaders).
void NoteLoneLineFeeds(const LineNode* head, FormatRule rule, LoadResult& result);

// Writes the list in `format`.
FileSaveResult SaveText(const std::string& path, LineNode* head, const TextFormat& format);
// The bytes SaveText writes for a list.
std::string SerializeText(const LineNode* head, const TextFormat& format);

// The node operations on a list of lines that no Text holds (a block, a
// list being read); the edited text changes through its own members
// (engine/text.h), which keep its end right.
void FreeText(LineNode*& head);
// Returns false (nothing changed, `text` still the caller's) when no node
// can be allocated.
bool InsertNodeAfter(LineNode*& node, HeapString text);
void DeleteNode(LineNode*& node);
ShortString StrOfChar(std::uint8_t ch, int n);

// Node allocation on the text heap (null when it cannot be met).
LineNode* NewLineNode();
void FreeLineNode(LineNode* node);
// A node holding a copy of `text`, in no list yet; null (and nothing
// allocated) when the heap cannot hold both.
LineNode* NewTextNode(std::string_view text);

// A list being built at its tail (a file being read, a block being copied);
// its nodes are the holder's until they are handed on or freed.
struct LineChain {
  LineNode* Head = nullptr;
  LineNode* Tail = nullptr;
  std::int32_t Lines = 0;
};
// Appends a copy of `text` as the new last line; false (the chain as it
// was) when the heap cannot hold it.
bool AppendLine(LineChain& chain, std::string_view text);

// The end of a list: its last node and the number of lines.
struct ListEnd {
  LineNode* Last = nullptr;
  std::int32_t Lines = 0;
};
