// The history of changes: recording a key's changes, making them steps,
// moving back and forth through the steps, and dropping steps when the
// heap runs short.
#include "engine/undohistory.h"

#include <algorithm>
#include <utility>

#include "engine/linelist.h"
#include "engine/textformat.h"

namespace {

std::size_t TextBytes(const std::uint8_t* text) {
  return text != nullptr ? static_cast<std::size_t>(HeapLength(text)) + 1 : 0;
}

}  // namespace

UndoHistory::UndoHistory(UndoHistory&& other) noexcept { *this = std::move(other); }

UndoHistory& UndoHistory::operator=(UndoHistory&& other) noexcept {
  if (this == &other) return *this;
  Clear();
  heapResets_ = other.heapResets_;
  steps_ = std::exchange(other.steps_, Steps{});
  done_ = std::exchange(other.done_, 0);
  next_ = std::next(steps_.begin(), static_cast<std::ptrdiff_t>(done_));
  other.next_ = other.steps_.end();
  pending_ = std::exchange(other.pending_, false);
  pendingAfter_ = other.pendingAfter_;
  stepLimit_ = other.stepLimit_;
  open_ = std::exchange(other.open_, false);
  broken_ = std::exchange(other.broken_, false);
  openEntries_ = std::exchange(other.openEntries_, UndoEntries{});
  openBefore_ = other.openBefore_;
  openNode_ = other.openNode_;
  openLine_ = other.openLine_;
  lastRun_ = std::exchange(other.lastRun_, UndoRun::None);
  run_ = other.run_;
  currentState_ = std::exchange(other.currentState_, 0);
  savedState_ = std::exchange(other.savedState_, 0);
  lastState_ = std::exchange(other.lastState_, 0);
  return *this;
}

void UndoHistory::Clear() {
  if (heapResets_ != HeapResetCount()) {
    // Everything lay in the heap as it was before its reset: nothing to
    // give back, and nothing may be.
    ::new (static_cast<void*>(&steps_)) Steps();
    next_ = steps_.end();
    ::new (static_cast<void*>(&openEntries_)) UndoEntries();
    heapResets_ = HeapResetCount();
  } else {
    ReleaseOpen();
    for (Step& step : steps_) ReleaseStep(step);
    // The records' memory goes too: the heap may be started anew next.
    steps_ = Steps{};
    next_ = steps_.end();
    openEntries_ = UndoEntries{};
  }
  done_ = 0;
  pending_ = false;
  open_ = broken_ = false;
  lastRun_ = UndoRun::None;
  currentState_ = savedState_ = lastState_ = 0;
}

void UndoHistory::BeginRun() {
  ++run_;
  lastRun_ = UndoRun::None;
}

void UndoHistory::Open(const UndoPlace& before, LineNode* lineNode, const ShortString& line) {
  if (open_) {
    // The key before never closed (it ended in an exception): what it
    // changed is not in the history, which can no longer lead back.
    Abandon();
    Clear();
    savedState_ = NoState;
  }
  open_ = true;
  broken_ = false;
  openBefore_ = before;
  openNode_ = lineNode;
  openStored_ = lineNode != nullptr ? static_cast<const std::uint8_t*>(lineNode->Text) : nullptr;
  openLine_.Assign(line.View());  // only the characters: this is every key's cost
}

bool UndoHistory::Record(const UndoEntry& entry) {
  if (!Recording()) return false;
  for (int attempt = 0;; ++attempt) {
    try {
      if (openEntries_.capacity() == 0) openEntries_.reserve(2);  // most steps hold one or two
      openEntries_.push_back(entry);
      return true;
    } catch (const std::bad_alloc&) {
      // The records grow by doubling: room for that, once.
      if (attempt > 0 || !MakeRoom(sizeof(UndoEntry) * (openEntries_.size() + 1) * 2)) {
        Abandon();
        return false;
      }
    }
  }
}

bool UndoHistory::KeepText(LineNode* node, HeapString old) {
  return Record(UndoEntry{node, nullptr, nullptr, old, false});
}

bool UndoHistory::KeepRemoved(LineNode* after, LineNode* first, LineNode* last) {
  return Record(UndoEntry{after, first, last, nullptr, false});
}

void UndoHistory::NoteInserted(LineNode* after, LineNode* first, LineNode* last) {
  Record(UndoEntry{after, first, last, nullptr, true});
}

bool UndoHistory::ForgetInserted(const LineNode* node) {
  if (!Recording() || openEntries_.empty()) return false;
  const UndoEntry& last = openEntries_.back();
  if (!last.linked || last.first != node || last.last != node) return false;
  openEntries_.pop_back();
  return true;
}

void UndoHistory::Abandon() {
  if (!open_) return;
  ReleaseEntries(openEntries_);
  openEntries_.clear();
  broken_ = true;
}

void UndoHistory::ReleaseOpen() {
  ReleaseEntries(openEntries_);
  openEntries_.clear();
  open_ = false;
  broken_ = false;
}

// A commit stores the working line as it stood before the key (without
// its trailing blanks, or unchanged): the text says the same as before.
// Anything else the key recorded, or a working line it changed, is a
// change.
bool UndoHistory::Changed(const LineNode* lineNode, const ShortString& line,
                          bool keepsUnchangedLine) const {
  bool touchedOwnLine = false;
  for (const UndoEntry& entry : openEntries_) {
    if (entry.first != nullptr) {
      if (!TakenOutAgain(entry)) return true;
      continue;
    }
    if (entry.node == openNode_) {
      touchedOwnLine = true;
    } else if (HeapView(entry.held) != HeapView(entry.node->Text)) {
      return true;
    }
  }
  if (touchedOwnLine && lineNode != openNode_) {
    const std::string_view stored = HeapView(openNode_->Text);
    const std::string_view before = openLine_.View();
    if (stored != before && (keepsUnchangedLine || stored != WithoutTrailingBlanks(before))) return true;
  }
  if (lineNode == openNode_) {
    // A blank typed at the end is a change of the working line...
    if (!touchedOwnLine) {
      if (line.View() == openLine_.View()) return false;
      // Blanks at the end taken away (Del, ^T, End, a store that found the
      // text the same) that the line drops when it is stored anyway: the
      // text says the same.
      return line.Len() >= openLine_.Len() ||
             StoredForm(openLine_.View(), HeapView(openStored_), keepsUnchangedLine) !=
                 StoredForm(line.View(), HeapView(lineNode->Text), keepsUnchangedLine);
    }
    // ... but a line stored in place says what the text said before when
    // only the blanks the store drops are gone.
    return StoredForm(openLine_.View(), HeapView(openStored_), keepsUnchangedLine) !=
           StoredForm(line.View(), HeapView(lineNode->Text), keepsUnchangedLine);
  }
  // A line the key moved to and edited without storing it.
  return lineNode != nullptr && line.View() != HeapView(lineNode->Text);
}

// A chain the same key linked in and took out again (a line that joins
// the one before at once, a block put back where it stood).
bool UndoHistory::TakenOutAgain(const UndoEntry& chain) const {
  for (const UndoEntry& other : openEntries_) {
    if (&other != &chain && other.first == chain.first && other.last == chain.last &&
        other.node == chain.node && other.linked != chain.linked) {
      return true;
    }
  }
  return false;
}

void UndoHistory::Close(const UndoPlace& after, LineNode* lineNode, const ShortString& line,
                        UndoRun run, bool keepsUnchangedLine) {
  if (!open_) return;
  if (broken_) {
    // The history could not keep this change: it can no longer lead back
    // from here, so all of it goes.
    open_ = false;
    Clear();
    lastState_ = currentState_ = 1;
    savedState_ = NoState;
    return;
  }
  if (!Changed(lineNode, line, keepsUnchangedLine)) {
    ReleaseOpen();
    lastRun_ = UndoRun::None;
    return;
  }
  // A key that leaves the cursor on another line with its working line
  // changed but not stored (a replacement there): that line's text may be
  // stored later, outside any step, with more changes in it. The step
  // keeps the line's text as it is now, so that undo can give it back.
  if (lineNode != openNode_ && lineNode != nullptr && line.View() != HeapView(lineNode->Text)) {
    HeapString copy = nullptr;
    if (!NewHeapString(HeapView(lineNode->Text), copy) &&
        !(MakeRoom(static_cast<std::size_t>(HeapLength(lineNode->Text)) + 1) &&
          NewHeapString(HeapView(lineNode->Text), copy))) {
      Abandon();
    } else if (!KeepText(lineNode, copy)) {
      FreeHeapString(copy);
    }
    if (broken_) {
      Close(after, lineNode, line, run, keepsUnchangedLine);
      return;
    }
  }
  // A run goes on with the next key of its kind on the same line, as long
  // as only the working line changes.
  const bool grows = run != UndoRun::None && run == lastRun_ && openEntries_.empty() && pending_ &&
                     done_ == steps_.size() && !steps_.empty() && steps_.back().entries.empty() &&
                     steps_.back().after.LineNo == openBefore_.LineNo &&
                     steps_.back().after.CursorCol == openBefore_.CursorCol;
  if (grows) {
    steps_.back().after = after;
    steps_.back().after.LineStored = HeapView(lineNode->Text) == line.View();
    pendingAfter_.Assign(line.View());
    open_ = false;
    return;
  }
  if (!Push(after, lineNode, line, run)) {
    Abandon();
    open_ = true;
    broken_ = true;
    Close(after, lineNode, line, run, keepsUnchangedLine);
    return;
  }
  lastRun_ = run;
}

bool UndoHistory::Push(UndoPlace after, const LineNode* lineNode, const ShortString& line,
                       UndoRun run) {
  CutRedo();
  if (pending_ && steps_.back().after.LineNo == openBefore_.LineNo &&
      pendingAfter_.View() == openLine_.View()) {
    steps_.back().afterFromNext = true;
    pending_ = false;
  } else if (!Seal()) {
    return false;
  }
  HeapString beforeLine = nullptr;
  if (!NewHeapString(openLine_.View(), beforeLine)) {
    if (!MakeRoom(static_cast<std::size_t>(openLine_.Len()) + 1 + sizeof(Step) * 2) ||
        !NewHeapString(openLine_.View(), beforeLine)) {
      return false;
    }
  }
  // The text the line held in the list is the node's still, or the one
  // the first change of it keeps.
  openBefore_.LineStored = openStored_ != nullptr && HeapView(openStored_) == openLine_.View();
  after.LineStored = lineNode != nullptr && HeapView(lineNode->Text) == line.View();
  HeapString beforeStored = nullptr;
  bool storedFromPrev = false;
  if (!openBefore_.LineStored && openStored_ != nullptr) {
    // Typing on a line that is not stored yet, key after key: the text in
    // the list stays the same, and so one copy serves the steps.
    const Step* prev = steps_.empty() ? nullptr : &steps_.back();
    if (prev != nullptr && prev->beforeNode == openNode_ && prev->beforeStored != nullptr &&
        HeapView(prev->beforeStored) == HeapView(openStored_)) {
      beforeStored = prev->beforeStored;
      storedFromPrev = true;
    } else if (!NewHeapString(HeapView(openStored_), beforeStored)) {
      FreeHeapString(beforeLine);
      return false;
    }
  }
  Step step;
  // A step that changed only the working line has no entries; the open
  // records keep their room for the next key then.
  if (!openEntries_.empty()) step.entries = std::exchange(openEntries_, UndoEntries{});
  step.beforeNode = openNode_;
  step.beforeStored = beforeStored;
  step.storedFromPrev = storedFromPrev;
  step.before = openBefore_;
  step.after = after;
  step.beforeLine = beforeLine;
  step.beforeState = currentState_;
  step.afterState = ++lastState_;
  step.run = run_;
  step.kind = run;
  for (int attempt = 0;; ++attempt) {
    try {
      steps_.push_back(std::move(step));
      break;
    } catch (const std::bad_alloc&) {
      // A vector that cannot grow: make room, or give the change up.
      if (attempt > 0 || steps_.empty() || !MakeRoom(sizeof(Step) * 2)) {
        if (!step.entries.empty()) openEntries_ = std::move(step.entries);
        FreeHeapString(beforeLine);
        if (!storedFromPrev) FreeHeapString(beforeStored);
        return false;
      }
    }
  }
  done_ = steps_.size();
  next_ = steps_.end();
  currentState_ = steps_.back().afterState;
  pendingAfter_.Assign(line.View());
  pending_ = true;
  open_ = false;
  while (steps_.size() > stepLimit_) DropOldest();
  return true;
}

bool UndoHistory::Seal() {
  if (!pending_) return true;
  Step& newest = steps_.back();
  if (!NewHeapString(pendingAfter_.View(), newest.afterLine)) {
    if (!MakeRoom(static_cast<std::size_t>(pendingAfter_.Len()) + 1) || steps_.empty() ||
        !NewHeapString(pendingAfter_.View(), steps_.back().afterLine)) {
      return false;
    }
  }
  pending_ = false;
  return true;
}

bool UndoHistory::PrepareUndo() {
  if (done_ == steps_.size()) Seal();  // without room the line stays in pendingAfter_
  return CanUndo();
}

UndoEntries& UndoHistory::UndoEntriesOfLast() { return std::prev(next_)->entries; }

UndoEntries& UndoHistory::RedoEntriesOfNext() { return next_->entries; }

UndoTarget UndoHistory::Undone() {
  --done_;
  const Step& step = *--next_;
  currentState_ = step.beforeState;
  lastRun_ = UndoRun::None;
  const HeapString stored = step.beforeStored != nullptr ? step.beforeStored : step.beforeLine;
  return UndoTarget{step.before, ShortString(HeapView(step.beforeLine)),
                    ShortString(HeapView(stored)), true, step.run == run_};
}

std::string_view UndoHistory::RedoLineStored() const {
  const Step& step = *next_;
  return HeapView(step.beforeStored != nullptr ? step.beforeStored : step.beforeLine);
}

UndoTarget UndoHistory::Redone() {
  ++done_;
  const Step& step = *next_++;
  if (step.afterFromNext) {
    return UndoTarget{step.after, ShortString(HeapView(next_->beforeLine)),
                      ShortString(HeapView(next_->beforeLine)), step.after.LineStored, step.run == run_};
  }
  currentState_ = step.afterState;
  lastRun_ = UndoRun::None;
  // The newest step's line may still wait in pendingAfter_ (sealing
  // failed for want of memory).
  ShortString line = step.afterLine != nullptr || !pending_ ? ShortString(HeapView(step.afterLine))
                                                            : pendingAfter_;
  return UndoTarget{step.after, line, line, step.after.LineStored, step.run == run_};
}

void UndoHistory::ReleaseEntries(UndoEntries& entries) {
  for (UndoEntry& entry : entries) {
    if (entry.first == nullptr) {
      FreeHeapString(entry.held);
    } else if (!entry.linked) {
      entry.last->Next = nullptr;
      FreeText(entry.first);
    }
  }
}

void UndoHistory::ReleaseStep(Step& step) {
  ReleaseEntries(step.entries);
  step.entries = UndoEntries{};
  FreeHeapString(step.beforeLine);
  FreeHeapString(step.afterLine);
  if (!step.storedFromPrev) FreeHeapString(step.beforeStored);
}

void UndoHistory::DropOldest() {
  Step& oldest = steps_.front();
  if (steps_.size() >= 2) {
    // The step after keeps the copy it shared.
    Step& next = *std::next(steps_.begin());
    if (next.storedFromPrev) {
      next.storedFromPrev = false;
      oldest.beforeStored = nullptr;
    }
  }
  if (savedState_ == oldest.beforeState) savedState_ = NoState;
  ReleaseStep(oldest);
  steps_.pop_front();
  --done_;
  if (steps_.empty()) {
    pending_ = false;
    lastRun_ = UndoRun::None;
  }
}

void UndoHistory::DropNewest() {
  Step& newest = steps_.back();
  if (steps_.size() >= 2) {
    // The step before keeps the line it shared.
    Step& before = *std::prev(steps_.end(), 2);
    if (before.afterFromNext) {
      before.afterLine = std::exchange(newest.beforeLine, nullptr);
      before.afterFromNext = false;
    }
  }
  if (savedState_ == newest.afterState) savedState_ = NoState;
  ReleaseStep(newest);
  if (next_ == std::prev(steps_.end())) next_ = steps_.end();
  steps_.pop_back();
  pending_ = false;
  lastRun_ = UndoRun::None;
}

void UndoHistory::CutRedo() {
  while (steps_.size() > done_) DropNewest();
}

bool UndoHistory::MakeRoom(std::size_t bytes) {
  while (HeapFreeBytes() < bytes && !steps_.empty()) {
    if (done_ > 0) {
      // The oldest done step: the text can no longer go back before it.
      DropOldest();
    } else {
      DropNewest();
    }
  }
  return HeapFreeBytes() >= bytes;
}

void UndoHistory::SetStepLimit(std::size_t steps) {
  stepLimit_ = std::max<std::size_t>(steps, 1);
  while (steps_.size() > stepLimit_) {
    if (done_ > 0) {
      DropOldest();
    } else {
      DropNewest();
    }
  }
}

std::size_t UndoHistory::HeldBytes() const {
  // A list node: the step and its two links.
  std::size_t bytes = steps_.size() * (sizeof(Step) + 2 * sizeof(void*)) +
                      openEntries_.capacity() * sizeof(UndoEntry);
  for (const Step& step : steps_) {
    bytes += step.entries.capacity() * sizeof(UndoEntry);
    bytes += TextBytes(step.beforeLine) + TextBytes(step.afterLine);
    if (!step.storedFromPrev) bytes += TextBytes(step.beforeStored);
    for (const UndoEntry& entry : step.entries) {
      if (entry.first == nullptr) {
        bytes += TextBytes(entry.held);
      } else if (!entry.linked) {
        for (const LineNode* node = entry.first;; node = node->Next) {
          bytes += HeapSlotBytes + TextBytes(node->Text);
          if (node == entry.last) break;
        }
      }
    }
  }
  return bytes;
}
