// The line list: node allocation on the text heap, linking and unlinking of
// single nodes, release of a whole list, and the measure
// of free memory that guards the growth of the text.
#include "engine/linelist.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <new>

#include "console/textheap.h"

LineNode* NewLineNode() {
  const std::uint32_t slot = HeapAllocateSlot();
  if (slot == 0) return nullptr;
  return new (HeapSlotAddress(slot)) LineNode{};
}

void FreeLineNode(LineNode* node) {
  if (node == nullptr) return;
  ReleaseNodeRecord(node);
  node->~LineNode();
  HeapReleaseSlot(HeapSlotOf(node));
}

namespace {

// The short word of a node whose links are `record`'s, if it has one: each
// link none or a neighbouring slot, both in one direction.
bool ShortWord(const HeapLinkRecord& record, std::uint32_t slot, std::uint64_t& word) {
  using namespace nodeword;
  word = record.text << ValueShift;
  int direction = 0;  // 1 ascending, -1 descending, 0 not yet known
  const auto take = [&](std::uint32_t link, std::uint64_t beside, bool isNext) {
    if (link == 0) return true;
    int wanted = 0;
    if (link == slot + 1) wanted = isNext ? 1 : -1;
    if (link == slot - 1) wanted = isNext ? -1 : 1;
    if (wanted == 0 || (direction != 0 && direction != wanted)) return false;
    direction = wanted;
    word |= beside;
    return true;
  };
  if (!take(record.next, NextBeside, true) || !take(record.prev, PrevBeside, false)) return false;
  if (direction < 0) word |= Descending;
  return true;
}

[[noreturn]] void NoRecord() {
  // Only a system that gives no more memory at all gets here: the relink
  // can be neither done nor refused.
  static constexpr char Message[] = "velm: out of memory\n";
  [[maybe_unused]] const auto written = ::write(2, Message, sizeof Message - 1);
  std::abort();
}

}  // namespace

void SetLinkInRecord(LineNode* node, LinkSide side, LineNode* target) {
  using namespace nodeword;
  std::uint64_t word = node->Load();
  const std::uint32_t slot = HeapSlotOf(node);
  if ((word & InRecord) == 0) {
    const std::uint32_t number = HeapAllocateLinkRecord();
    if (number == 0) NoRecord();
    HeapLinkRecord& record = HeapLinkRecordAt(number);
    const auto slotOf = [](const LineNode* n) { return n != nullptr ? HeapSlotOf(n) : 0; };
    record.text = Offset(word);
    record.next = slotOf(ShortLink<LinkSide::Next>(node, word));
    record.prev = slotOf(ShortLink<LinkSide::Prev>(node, word));
    word = InRecord | std::uint64_t{number} << ValueShift;
    node->Store(word);
  }
  HeapLinkRecord& record = HeapLinkRecordAt(Record(word));
  // A garbage pointer gives a garbage link, as a pointer would.
  const std::uint32_t link = target != nullptr ? HeapSlotOf(target) & MaxHeapSlots : 0;
  (side == LinkSide::Next ? record.next : record.prev) = link;
  std::uint64_t shortWord = 0;
  if (ShortWord(record, slot, shortWord)) {
    HeapReleaseLinkRecord(Record(word));
    node->Store(shortWord);
  }
}

void ReleaseNodeRecord(LineNode* node) {
  const std::uint64_t word = node->Load();
  if ((word & nodeword::InRecord) == 0) return;
  HeapReleaseLinkRecord(nodeword::Record(word));
  node->Store(0);
}

LineNode* NewTextNode(std::string_view text) {
  HeapString stored = nullptr;
  if (!NewHeapString(text, stored)) return nullptr;
  LineNode* node = NewLineNode();
  if (node == nullptr) {
    FreeHeapString(stored);
    return nullptr;
  }
  node->Text = stored;
  return node;
}

bool AppendLine(LineChain& chain, std::string_view text) {
  HeapString stored = nullptr;
  if (!NewHeapString(text, stored)) return false;
  const std::uint32_t slot = HeapAllocateSlot();
  if (slot == 0) {
    FreeHeapString(stored);
    return false;
  }
  void* const place = HeapSlotAddress(slot);
  // A line read or built in order takes the slot behind the last one: the
  // last one's word, written a moment ago, is read as it was written, and
  // the new word is written whole, once. A load appended a line at the pace
  // of reading back words that were still being stored.
  if (LineNode* tail = chain.Tail; tail != nullptr && place == SlotBeside(tail, 1)) {
    using namespace nodeword;
    const std::uint64_t word = tail->LoadAsStored();
    if ((word & (InRecord | NextBeside | Descending)) == 0) {
      tail->Store(word | NextBeside);
      auto* node = new (place) LineNode;
      node->Init(stored, false, true);
      chain.Tail = node;
      ++chain.Lines;
      return true;
    }
  }
  auto* node = new (place) LineNode;
  node->Init(stored, false, false);
  node->Prev = chain.Tail;
  if (chain.Tail != nullptr) {
    chain.Tail->Next = node;
  } else {
    chain.Head = node;
  }
  chain.Tail = node;
  ++chain.Lines;
  return true;
}

void FreeText(LineNode*& head) {
  LineNode* node = head;
  while (node != nullptr) {
    LineNode* next = node->Next;
    FreeHeapString(node->Text);
    FreeLineNode(node);
    node = next;
  }
  head = nullptr;
}

bool InsertNodeAfter(LineNode*& node, HeapString text) {
  LineNode* fresh = NewLineNode();
  if (fresh == nullptr) return false;
  fresh->Text = text;
  fresh->Prev = node;
  if (node != nullptr) {
    fresh->Next = node->Next;
    if (node->Next != nullptr) node->Next->Prev = fresh;
    node->Next = fresh;
  }
  node = fresh;
  return true;
}

void DeleteNode(LineNode*& node) {
  if (node == nullptr) return;
  FreeHeapString(node->Text);
  if (node->Next != nullptr) node->Next->Prev = node->Prev;
  if (node->Prev != nullptr) node->Prev->Next = node->Next;
  FreeLineNode(node);
  node = nullptr;
}

ShortString StrOfChar(std::uint8_t ch, int n) {
  ShortString s;
  s.PadTo(std::clamp(n, 0, ShortString::MaxLength), ch);
  return s;
}
