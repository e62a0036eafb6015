// The line list: node allocation on the text heap, linking and unlinking of
// single nodes, release of a whole list, the ModifiedFlag, and the measure
// of free memory that guards the growth of the text.
#include "engine/linelist.h"

#include <algorithm>
#include <new>

#include "console/textheap.h"

bool ModifiedFlag = false;

namespace {

// Moves on with every node made, freed, linked or unlinked.
std::uint64_t ListGeneration = 0;

struct RememberedEnd {
  const LineNode* head = nullptr;
  ListEnd end;
  std::uint64_t generation = 0;
  bool valid = false;
};
RememberedEnd Remembered;

}  // namespace

void NoteListRelinked() { ++ListGeneration; }

void RememberListEnd(const LineNode* head, LineNode* last, std::int32_t lines) {
  if (head == nullptr || last == nullptr) return;
  Remembered = {head, {last, lines}, ListGeneration, true};
}

bool KnownListEnd(const LineNode* head, ListEnd& end) {
  if (!Remembered.valid || Remembered.generation != ListGeneration || Remembered.head != head ||
      head == nullptr) {
    return false;
  }
  end = Remembered.end;
  return true;
}

ListEnd FindListEnd(const LineNode* head, LineNode* from, std::int32_t fromLine) {
  ListEnd end;
  if (KnownListEnd(head, end)) return end;
  end = {from, fromLine};
  const NodeWalker walk;
  for (LineNode* next = walk.Next(end.Last); next != nullptr; next = walk.Next(next)) {
    end.Last = next;
    ++end.Lines;
  }
  RememberListEnd(head, end.Last, end.Lines);
  return end;
}

void NewText(LineNode*& head) {
  NoteListRelinked();
  head = nullptr;
  ModifiedFlag = false;
}

LineNode* NewLineNode() {
  const std::uint32_t slot = HeapAllocateSlot();
  if (slot == 0) return nullptr;
  NoteListRelinked();
  return new (HeapSlotAddress(slot)) LineNode{};
}

void FreeLineNode(LineNode* node) {
  if (node == nullptr) return;
  NoteListRelinked();
  node->~LineNode();
  HeapReleaseSlot(HeapSlotOf(node));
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
  LineNode* node = NewTextNode(text);
  if (node == nullptr) return false;
  NoteListRelinked();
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
  NoteListRelinked();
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
  NoteListRelinked();
  fresh->Text = text;
  fresh->Prev = node;
  if (node != nullptr) {
    fresh->Next = node->Next;
    if (node->Next != nullptr) node->Next->Prev = fresh;
    node->Next = fresh;
  }
  node = fresh;
  ModifiedFlag = true;
  return true;
}

void DeleteNode(LineNode*& node) {
  ModifiedFlag = true;
  if (node == nullptr) return;
  NoteListRelinked();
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
