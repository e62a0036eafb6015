// The edited text: the line list with its first node, its end as last
// seen, and whether it differs from its file. Every change to the list's
// shape goes through a member, so the remembered end can never outlive the
// list it was seen in. The lines are the text's own: it releases them when
// it takes others and when it ends.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "console/textheap.h"
#include "engine/linelist.h"
#include "engine/undohistory.h"

class Text {
 public:
  Text() = default;
  // Takes `head`, a list that no Text holds, as the whole text.
  explicit Text(LineNode* head) { Hold(head); }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  // The lines and the ModifiedFlag go with the move; the text moved from
  // is empty and unchanged.
  Text(Text&& other) noexcept { TakeFrom(other); }
  // The lines held before are released first.
  Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      Free();
      TakeFrom(other);
    }
    return *this;
  }
  ~Text() { Free(); }

  // True while the text differs from its file: set by every change, also
  // one still in the working line; cleared by a load and a save.
  bool ModifiedFlag = false;

  LineNode* Head() const { return head_; }
  bool Empty() const { return head_ == nullptr; }

  // An empty text with nothing changed yet; the lines held before are
  // released.
  void Clear();
  // Releases every line; the text is then empty. Lines from before a reset
  // of the text heap went with it: they are only forgotten.
  void Free();
  // Takes `head`, a list that no Text holds, as the whole text, in place
  // of the lines held before, which are released.
  void Adopt(LineNode* head);
  // Reads the file in place of the text (the lines held before are
  // released), as LoadText does; the text is then unchanged, also when the
  // file could not be read.
  LoadResult Load(const std::string& path, FormatRule rule);
  // Writes the text in `format`, as SaveText does; once the file holds it
  // the text is unchanged.
  FileSaveResult Save(const std::string& path, const TextFormat& format);

  // A new line holding `text` after `node` (the new node is then `node`);
  // false, nothing changed and `text` still the caller's, when no node can
  // be allocated. Sets the ModifiedFlag.
  bool InsertAfter(LineNode*& node, HeapString text);
  // Unlinks and releases `node` (then null); the next line becomes the
  // first when `node` was. Sets the ModifiedFlag.
  void Delete(LineNode*& node);
  // Links the chain `first` .. `last`, which no list holds, in after `node`.
  // Sets the ModifiedFlag.
  void SpliceAfter(LineNode* node, LineNode* first, LineNode* last);
  // Unlinks the lines after `node` up to and including `last` and releases
  // them with their texts. Sets the ModifiedFlag.
  void RemoveAfter(LineNode* node, LineNode* last);
  // Gives `node`, a line of the text, a copy of `text` (which may lie in
  // its old text) in place of its own; false, nothing changed, when the
  // heap cannot hold it. When `oldTextMayGoFirst`, the old text is let go
  // to make room as a last resort (the history then forgets the change).
  // The ModifiedFlag is not touched: storing the working line changes
  // nothing the text says.
  bool SetText(LineNode* node, std::string_view text, bool oldTextMayGoFirst = false);
  // The same with a text the caller made, which the line takes over.
  void ReplaceText(LineNode* node, HeapString text);

  // The changes made through the members above while a step is recorded,
  // for undo and redo. The history is forgotten when the text is loaded,
  // adopted, cleared or released.
  UndoHistory& History() { return history_; }
  const UndoHistory& History() const { return history_; }
  // Takes back the last step, or does again the step taken back last:
  // false (nothing changed) when there is none. `target` is where the
  // cursor goes and what its working line holds. The ModifiedFlag is
  // clear exactly when the text is then as it was saved or loaded.
  bool Undo(UndoTarget& target);
  bool Redo(UndoTarget& target);

  // The end of the text, if it is known without a walk.
  bool KnownEnd(ListEnd& end) const;
  // Records that `last` is the last line, the `lines`-th.
  void RememberEnd(LineNode* last, std::int32_t lines) const;
  // The end of the text, where `from` is its `fromLine`-th line:
  // remembered, or found by a walk from `from` and then remembered.
  ListEnd FindEnd(LineNode* from, std::int32_t fromLine) const;

 private:
  void Relinked() const { endKnown_ = false; }
  // `head` as the list, allocated in the heap as it is now.
  void Hold(LineNode* head) {
    head_ = head;
    heapResets_ = HeapResetCount();
  }
  void TakeFrom(Text& other) noexcept {
    ModifiedFlag = std::exchange(other.ModifiedFlag, false);
    head_ = std::exchange(other.head_, nullptr);
    heapResets_ = other.heapResets_;
    end_ = other.end_;
    endKnown_ = std::exchange(other.endKnown_, false);
    history_ = std::move(other.history_);
  }
  // Swaps what an entry of the history holds with what the text holds.
  void Swap(UndoEntry& entry);
  void Unlink(LineNode* after, LineNode* first, LineNode* last);
  void Link(LineNode* after, LineNode* first, LineNode* last);

  LineNode* head_ = nullptr;
  // HeapResetCount when the lines were taken.
  std::uint64_t heapResets_ = 0;
  mutable ListEnd end_;
  mutable bool endKnown_ = false;
  UndoHistory history_;
};
