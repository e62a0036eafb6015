// The edited text: its list of lines, the end of that list as last seen,
// and the ModifiedFlag.
#include "engine/text.h"

void Text::Clear() {
  Free();
  ModifiedFlag = false;
}

void Text::Free() {
  Relinked();
  if (heapResets_ != HeapResetCount()) head_ = nullptr;
  FreeText(head_);
}

void Text::Adopt(LineNode* head) {
  if (head == head_ && heapResets_ == HeapResetCount()) return;
  Free();
  Hold(head);
}

LoadResult Text::Load(const std::string& path, FormatRule rule) {
  Free();
  LineChain chain;
  const LoadResult result = LoadText(path, chain, rule);
  Hold(chain.Head);
  ModifiedFlag = false;
  // The reader has just been through the whole list: a jump to its end
  // need not walk it again.
  Relinked();
  RememberEnd(chain.Tail, chain.Lines);
  return result;
}

FileSaveResult Text::Save(const std::string& path, const TextFormat& format) {
  const FileSaveResult saved = SaveText(path, head_, format);
  if (saved.ok()) ModifiedFlag = false;
  return saved;
}

bool Text::InsertAfter(LineNode*& node, HeapString text) {
  if (!InsertNodeAfter(node, text)) return false;
  Relinked();
  ModifiedFlag = true;
  if (head_ == nullptr) Hold(node);
  return true;
}

void Text::Delete(LineNode*& node) {
  ModifiedFlag = true;
  if (node != nullptr) Relinked();
  if (node != nullptr && node == head_) head_ = node->Next;
  DeleteNode(node);
}

void Text::SpliceAfter(LineNode* node, LineNode* first, LineNode* last) {
  Relinked();
  ModifiedFlag = true;
  LineNode* after = node->Next;
  last->Next = after;
  if (after != nullptr) after->Prev = last;
  node->Next = first;
  first->Prev = node;
}

void Text::RemoveAfter(LineNode* node, LineNode* last) {
  Relinked();
  ModifiedFlag = true;
  LineNode* first = node->Next;
  LineNode* after = last->Next;
  node->Next = after;
  if (after != nullptr) after->Prev = node;
  last->Next = nullptr;
  FreeText(first);
}

bool Text::KnownEnd(ListEnd& end) const {
  if (!endKnown_ || head_ == nullptr) return false;
  end = end_;
  return true;
}

void Text::RememberEnd(LineNode* last, std::int32_t lines) const {
  if (head_ == nullptr || last == nullptr) return;
  end_ = {last, lines};
  endKnown_ = true;
}

ListEnd Text::FindEnd(LineNode* from, std::int32_t fromLine) const {
  ListEnd end;
  if (KnownEnd(end)) return end;
  end = {from, fromLine};
  while (end.Last->Next != nullptr) {
    end.Last = end.Last->Next;
    ++end.Lines;
  }
  RememberEnd(end.Last, end.Lines);
  return end;
}
