// The edited text: its list of lines, the end of that list as last seen,
// and the ModifiedFlag.
#include "engine/text.h"

void Text::Clear() {
  Free();
  ModifiedFlag = false;
}

void Text::Free() {
  history_.Clear();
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
  if (saved.ok()) {
    ModifiedFlag = false;
    history_.NoteSaved();
  }
  return saved;
}

bool Text::InsertAfter(LineNode*& node, HeapString text) {
  LineNode* const after = node;
  if (!InsertNodeAfter(node, text)) return false;
  history_.NoteInserted(after, node, node);
  Relinked();
  ModifiedFlag = true;
  if (head_ == nullptr) Hold(node);
  return true;
}

void Text::Delete(LineNode*& node) {
  ModifiedFlag = true;
  if (node == nullptr) return;
  Relinked();
  LineNode* const after = node->Prev;
  if (!history_.ForgetInserted(node) && history_.KeepRemoved(after, node, node)) {
    Unlink(after, node, node);
    node = nullptr;
    return;
  }
  if (node == head_) head_ = node->Next;
  DeleteNode(node);
}

void Text::SpliceAfter(LineNode* node, LineNode* first, LineNode* last) {
  Relinked();
  ModifiedFlag = true;
  Link(node, first, last);
  history_.NoteInserted(node, first, last);
}

void Text::RemoveAfter(LineNode* node, LineNode* last) {
  Relinked();
  ModifiedFlag = true;
  LineNode* first = node->Next;
  const bool kept = history_.KeepRemoved(node, first, last);
  Unlink(node, first, last);
  if (!kept) FreeText(first);
}

bool Text::SetText(LineNode* node, std::string_view text, bool oldTextMayGoFirst) {
  HeapString fresh = nullptr;
  if (NewHeapString(text, fresh)) {
    ReplaceText(node, fresh);
    return true;
  }
  // Short of memory: older steps go first, then this one's record; the
  // old text itself goes only when nothing else makes room (and the caller
  // allows it), and the new text then always fits, as the budget counts
  // bytes exactly.
  const ShortString keep(text);
  const std::size_t needed = static_cast<std::size_t>(keep.Len()) + 1;
  if (history_.MakeRoom(needed) && NewHeapString(keep.View(), fresh)) {
    ReplaceText(node, fresh);
    return true;
  }
  if (!oldTextMayGoFirst) return false;
  history_.Abandon();
  if (NewHeapString(keep.View(), fresh)) {
    ReplaceText(node, fresh);
    return true;
  }
  if (keep.Len() > static_cast<long long>(HeapFreeBytes()) + HeapLength(node->Text)) return false;
  FreeHeapString(node->Text);
  node->Text = nullptr;
  if (!NewHeapString(keep.View(), fresh)) return false;  // only if the system itself refuses
  node->Text = fresh;
  return true;
}

void Text::ReplaceText(LineNode* node, HeapString text) {
  HeapString old = node->Text;
  node->Text = text;
  if (!history_.KeepText(node, old)) FreeHeapString(old);
}

void Text::Unlink(LineNode* after, LineNode* first, LineNode* last) {
  LineNode* const next = last->Next;
  if (after != nullptr) {
    after->Next = next;
  } else {
    head_ = next;
  }
  if (next != nullptr) next->Prev = after;
  first->Prev = nullptr;
  last->Next = nullptr;
}

void Text::Link(LineNode* after, LineNode* first, LineNode* last) {
  LineNode* const next = after != nullptr ? static_cast<LineNode*>(after->Next) : head_;
  last->Next = next;
  if (next != nullptr) next->Prev = last;
  first->Prev = after;
  if (after != nullptr) {
    after->Next = first;
  } else {
    head_ = first;
  }
}

void Text::Swap(UndoEntry& entry) {
  if (entry.first == nullptr) {
    HeapString now = entry.node->Text;
    entry.node->Text = entry.held;
    entry.held = now;
    return;
  }
  if (entry.linked) {
    Unlink(entry.node, entry.first, entry.last);
  } else {
    Link(entry.node, entry.first, entry.last);
  }
  entry.linked = !entry.linked;
}

bool Text::Undo(UndoTarget& target) {
  if (!history_.PrepareUndo()) return false;
  UndoEntries& entries = history_.UndoEntriesOfLast();
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) Swap(*entry);
  Relinked();
  target = history_.Undone();
  ModifiedFlag = !history_.AtSavedState();
  return true;
}

bool Text::Redo(UndoTarget& target) {
  if (!history_.CanRedo()) return false;
  // Outside a step: the line's text as the step found it in the list
  // (the working line held the same text, or the cursor was elsewhere).
  LineNode* const line = history_.RedoLineNode();
  if (line != nullptr && HeapView(line->Text) != history_.RedoLineStored() &&
      !SetText(line, history_.RedoLineStored())) {
    return false;
  }
  for (UndoEntry& entry : history_.RedoEntriesOfNext()) Swap(entry);
  Relinked();
  target = history_.Redone();
  ModifiedFlag = !history_.AtSavedState();
  return true;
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
  const NodeWalker walk;
  for (LineNode* next = walk.Next(end.Last); next != nullptr; next = walk.Next(next)) {
    end.Last = next;
    ++end.Lines;
  }
  RememberEnd(end.Last, end.Lines);
  return end;
}
