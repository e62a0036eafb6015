// The line list: node allocation on the text heap, linking and unlinking of
// single nodes, release of a whole list, and the measure
// of free memory that guards the growth of the text.
#include "engine/linelist.h"

#include <algorithm>
#include <new>

#include "console/textheap.h"

LineNode* NewLineNode() {
  const std::uint32_t slot = HeapAllocateSlot();
  if (slot == 0) return nullptr;
  return new (HeapSlotAddress(slot)) LineNode{};
}

void FreeLineNode(LineNode* node) {
  if (node == nullptr) return;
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
