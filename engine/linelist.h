// The text in memory: a doubly linked list of lines, each line a HeapString
// on the text heap; the reading and writing of text files (in the formats
// of engine/textformat.h: Ctrl-Z ends the text, lines hold at most 255
// characters). Whether the edited text differs from its file is its own
// (engine/text.h): nothing here touches it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// The node's storage: five bytes in a slot of the text heap, read and
// written as one 40-bit word. A loaded text is a run of neighbouring slots,
// and most of a big text stays as it was loaded: the word then holds the
// text's 36-bit offset in the heap's text region and, for each link, one
// bit for "the neighbouring slot" (else none), with one more bit for the
// direction the list runs in there (slots given back and taken again come
// in the opposite order). A node with a link to any other node keeps its
// text and links in a link record of the heap instead, and the word holds
// the record's number; it goes back to the short form, and gives the
// record back, when its links allow it again. The fields read and assign
// like the pointers they stand for.
enum class LinkSide : bool { Prev, Next };

namespace nodeword {
constexpr std::uint64_t InRecord = 1;  // the fields are in a link record
constexpr std::uint64_t NextBeside = 2;
constexpr std::uint64_t PrevBeside = 4;
constexpr std::uint64_t Descending = 8;  // Next is the slot below, Prev the one above
constexpr int ValueShift = 4;            // the text's offset, or the record's number
constexpr std::uint64_t FlagMask = (std::uint64_t{1} << ValueShift) - 1;
constexpr std::uint64_t OffsetMask = (std::uint64_t{1} << 36) - 1;
constexpr std::uint64_t WordMask = (std::uint64_t{1} << 40) - 1;

template <LinkSide Side>
constexpr std::uint64_t Beside = Side == LinkSide::Next ? NextBeside : PrevBeside;
// The slot step to the neighbour a short link names.
template <LinkSide Side>
constexpr int Step(bool descending) {
  return (Side == LinkSide::Next) != descending ? 1 : -1;
}
constexpr std::uint64_t Offset(std::uint64_t word) { return word >> ValueShift & OffsetMask; }
constexpr std::uint32_t Record(std::uint64_t word) {
  return static_cast<std::uint32_t>(word >> ValueShift);
}
}  // namespace nodeword

template <LinkSide Side>
class NodeLink {
 public:
  NodeLink() = default;
  NodeLink(const NodeLink&) = delete;
  NodeLink& operator=(const NodeLink& other) { return *this = static_cast<LineNode*>(other); }
  template <LinkSide Other>
  NodeLink& operator=(const NodeLink<Other>& other) {
    return *this = static_cast<LineNode*>(other);
  }
  inline NodeLink& operator=(LineNode* node);
  inline operator LineNode*() const;
  LineNode* operator->() const { return *this; }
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
};

// The fields take no room of their own: each is the whole node, seen as
// that field.
struct LineNode {
  [[no_unique_address]] NodeText Text;  // never null while the node is in a list
  [[no_unique_address]] NodeLink<LinkSide::Next> Next;
  [[no_unique_address]] NodeLink<LinkSide::Prev> Prev;
  std::uint8_t Word[HeapSlotBytes] = {};

  // One load of eight bytes: the slot region has the room behind its last
  // slot (HeapSlotReadSlack).
  std::uint64_t Load() const {
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t word;
    std::memcpy(&word, reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(Word)),
                sizeof word);
    return word & nodeword::WordMask;
  }
  // The word read in the two pieces Store writes: a word stored a moment
  // ago is then taken from the stores still under way instead of waiting
  // for them (which one load of eight bytes must).
  std::uint64_t LoadAsStored() const {
    std::uint32_t low;
    std::memcpy(&low, Word, sizeof low);
    return low | std::uint64_t{Word[4]} << 32;
  }
  void Store(std::uint64_t word) {
    const auto low = static_cast<std::uint32_t>(word);
    std::memcpy(Word, &low, sizeof low);
    Word[4] = static_cast<std::uint8_t>(word >> 32);
  }
  // The short form of a node of a loaded run, written without reading
  // (the neighbouring slots may be written by other threads meanwhile).
  void Init(HeapString text, bool nextBeside, bool prevBeside) {
    Store((text != nullptr ? HeapTextOffset(text) << nodeword::ValueShift : 0) |
          (nextBeside ? nodeword::NextBeside : 0) | (prevBeside ? nodeword::PrevBeside : 0));
  }
};
static_assert(sizeof(LineNode) == HeapSlotBytes);
static_assert(offsetof(LineNode, Text) == 0 && offsetof(LineNode, Next) == 0 &&
                  offsetof(LineNode, Prev) == 0,
              "each field finds its node at its own address");

// The node `step` slots on. Slots are one array of the heap, which the
// compiler cannot see: the address is made as a number.
inline LineNode* SlotBeside(const LineNode* node, int step) {
  return reinterpret_cast<LineNode*>(reinterpret_cast<std::uintptr_t>(node) +
                                     static_cast<std::uintptr_t>(std::intptr_t{step} *
                                                                 std::intptr_t{HeapSlotBytes}));
}
// The neighbour a node's short word names on `side`, null for none.
template <LinkSide Side>
LineNode* ShortLink(const LineNode* node, std::uint64_t word) {
  return (word & nodeword::Beside<Side>) != 0
             ? SlotBeside(node, nodeword::Step<Side>((word & nodeword::Descending) != 0))
             : nullptr;
}

// The assignment of a link that the short form cannot hold, or of one in a
// record.
void SetLinkInRecord(LineNode* node, LinkSide side, LineNode* target);
// Releases a node's link record, if it has one (its fields are then lost).
void ReleaseNodeRecord(LineNode* node);

template <LinkSide Side>
NodeLink<Side>::operator LineNode*() const {
  const auto* node = reinterpret_cast<const LineNode*>(this);
  const std::uint64_t word = node->Load();
  if ((word & nodeword::InRecord) == 0) return ShortLink<Side>(node, word);
  const HeapLinkRecord& record = HeapLinkRecordAt(nodeword::Record(word));
  const std::uint32_t slot = Side == LinkSide::Next ? record.next : record.prev;
  return slot != 0 ? static_cast<LineNode*>(HeapSlotAddress(slot)) : nullptr;
}

template <LinkSide Side>
NodeLink<Side>& NodeLink<Side>::operator=(LineNode* target) {
  using namespace nodeword;
  auto* node = reinterpret_cast<LineNode*>(this);
  const std::uint64_t word = node->Load();
  if ((word & InRecord) == 0) {
    if (target == nullptr) {
      node->Store(word & ~Beside<Side>);
      return *this;
    }
    // The direction that makes `target` this side's neighbour, if any; it
    // must suit the other link, unless that is none.
    const bool down = target == SlotBeside(node, Step<Side>(true));
    if (down || target == SlotBeside(node, Step<Side>(false))) {
      constexpr std::uint64_t Other = Side == LinkSide::Next ? PrevBeside : NextBeside;
      if ((word & Other) == 0 || ((word & Descending) != 0) == down) {
        node->Store((word & ~Descending) | Beside<Side> | (down ? Descending : 0));
        return *this;
      }
    }
  }
  SetLinkInRecord(node, Side, target);
  return *this;
}

std::uint64_t NodeText::Offset() const {
  const auto* node = reinterpret_cast<const LineNode*>(this);
  const std::uint64_t word = node->Load();
  return (word & nodeword::InRecord) == 0 ? nodeword::Offset(word)
                                          : HeapLinkRecordAt(nodeword::Record(word)).text;
}

NodeText::operator HeapString() const {
  const std::uint64_t offset = Offset();
  return offset != 0 ? HeapTextAt(offset) : nullptr;
}

NodeText& NodeText::operator=(HeapString text) {
  auto* node = reinterpret_cast<LineNode*>(this);
  const std::uint64_t offset = text != nullptr ? HeapTextOffset(text) : 0;
  const std::uint64_t word = node->Load();
  if ((word & nodeword::InRecord) == 0) {
    node->Store((word & nodeword::FlagMask) | offset << nodeword::ValueShift);
  } else {
    HeapLinkRecordAt(nodeword::Record(word)).text = offset;
  }
  return *this;
}

// A walk over many nodes (a search, a save) with the heap's places held in
// registers: the fields read them from memory at every step.
class NodeWalker {
 public:
  NodeWalker() : bases_(TextHeapBases) {}
  LineNode* Next(const LineNode* node) const { return Follow<LinkSide::Next>(node); }
  LineNode* Prev(const LineNode* node) const { return Follow<LinkSide::Prev>(node); }
  // The text of a node in a list (never null there).
  HeapString Text(const LineNode* node) const {
    const std::uint64_t word = node->Load();
    return bases_.texts + (__builtin_expect((word & nodeword::InRecord) == 0, 1)
                               ? nodeword::Offset(word)
                               : Record(word).text);
  }

 private:
  const HeapLinkRecord& Record(std::uint64_t word) const {
    return bases_.records[nodeword::Record(word)];
  }
  // Lines loaded or made together lie in neighbouring slots: the walk goes
  // on to the neighbouring slot at once, and the word, read meanwhile, only
  // confirms it (a branch the processor predicts). Without this every step
  // waited for the word before its load.
  template <LinkSide Side>
  LineNode* Follow(const LineNode* node) const {
    using namespace nodeword;
    LineNode* beside = SlotBeside(node, Step<Side>(false));
    const std::uint64_t word = node->Load();
    if (__builtin_expect((word & (InRecord | Beside<Side> | Descending)) == Beside<Side>, 1)) {
      // Keeps the compiler from choosing by the word, which waits for it.
      asm("" : "+r"(beside));
      return beside;
    }
    if ((word & InRecord) == 0) return ShortLink<Side>(node, word);
    const std::uint32_t slot = Side == LinkSide::Next ? Record(word).next : Record(word).prev;
    return slot != 0
               ? reinterpret_cast<LineNode*>(bases_.slots + std::size_t{slot} * HeapSlotBytes)
               : nullptr;
  }
  HeapBases bases_;
};

// Releases a node's text (the field keeps its value, as a HeapString would).
inline void FreeHeapString(const NodeText& text) {
  HeapString p = text;
  FreeHeapString(p);
}

constexpr int HeapGuard = 10000;

// Near the guard, the memory the edited text keeps for undo is given back,
// the oldest first, while a run of the command loop goes on; returns the
// free bytes then.
std::size_t FreeBytesAfterReclaim();

// Largest block one allocation could obtain, capped at 32767. The heap is
// one budget, so that is what is left of it; near the guard that includes
// what the undo history can give back. In line: the load asks before every
// line.
inline int FreeBlockSize() {
  std::size_t free = HeapFreeBytes();
  if (free < 2 * HeapGuard) free = FreeBytesAfterReclaim();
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
