// The history of the changes to a text, for undo and redo.
//
// A step is what one key changed (or a run of typed characters, of
// Backspaces, of Dels on one line). It records the changes to the list at
// the level where they happen: a line's text replaced, a chain of lines
// linked in or taken out. What a change took out of the text (the old
// text of a line, the removed lines) is kept alive in the step instead of
// being copied or released, so undoing the removal of half a million lines
// is one splice. Taking a step back or forth swaps what the text holds
// with what the step holds, so each entry always holds the side that is
// not in the text, and a step's memory goes only when the step is dropped.
//
// The working line of the command loop is not in the list until it is
// committed: a step therefore also keeps what the working line held before
// and after it, with the cursor and the block marks. Commits between
// changes (the cursor leaving a line) do not change what the text says;
// they are not recorded, and the swapped entries stay right, as they
// never assume what a node holds.
//
// Each state of the text has a number; the ModifiedFlag is clear exactly at
// the state last saved or loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <list>
#include <new>
#include <string_view>
#include <vector>

#include "console/heapstring.h"
#include "console/shortstring.h"
#include "console/textheap.h"

struct LineNode;

// The history's own records live in the text heap as well: its budget is
// the one budget of the text. Running out throws, and the history catches.
template <class T>
struct TextHeapAllocator {
  using value_type = T;
  TextHeapAllocator() = default;
  template <class U>
  TextHeapAllocator(const TextHeapAllocator<U>&) noexcept {}  // NOLINT: rebinding
  T* allocate(std::size_t n) {
    void* block = HeapAllocate(n * sizeof(T), alignof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, std::size_t n) noexcept { HeapRelease(block, n * sizeof(T), alignof(T)); }
  friend bool operator==(const TextHeapAllocator&, const TextHeapAllocator&) { return true; }
};

// Small fields: every step keeps two places.
struct UndoMark {
  std::int32_t Line = 0;
  std::int16_t Col = 0;
  bool Set = false;
};

// Where the cursor stood, and the block marks.
struct UndoPlace {
  std::int32_t LineNo = 1;
  std::int16_t CursorCol = 1;
  std::int16_t CursorRow = 1;
  UndoMark Begin;
  UndoMark End;
  // The working line was stored as it stands: brought back, it is stored
  // so again, so that a line of a text that keeps unchanged lines keeps its
  // blanks at the end. Filled in by the history.
  bool LineStored = false;
};

// One change to the list. A text entry: `node` had its text replaced, and
// `held` is the text it does not hold now. A chain entry: the lines
// `first` .. `last` stand (`linked`) or stood after `after` (null: at the
// head of the text).
struct UndoEntry {
  LineNode* node = nullptr;  // text entry: the line; chain entry: the line before
  LineNode* first = nullptr; // null for a text entry
  LineNode* last = nullptr;
  HeapString held = nullptr;
  bool linked = false;
};
using UndoEntries = std::vector<UndoEntry, TextHeapAllocator<UndoEntry>>;

// What kind of key a step came from: runs of the same kind on one line
// make one step.
enum class UndoRun : std::uint8_t { None, Typing, Backspace, Delete };

// What undo or redo brings back: the cursor, the marks (unless the step
// came from an earlier run of the command loop) and the working line.
struct UndoTarget {
  UndoPlace Place;
  ShortString Line;
  // Undo: what the cursor line held in the list before the step, when
  // that was not the working line itself.
  ShortString Stored;
  bool HasStored = false;
  bool MarksBack = false;
};

class UndoHistory {
 public:
  UndoHistory() = default;
  UndoHistory(const UndoHistory&) = delete;
  UndoHistory& operator=(const UndoHistory&) = delete;
  UndoHistory(UndoHistory&& other) noexcept;
  UndoHistory& operator=(UndoHistory&& other) noexcept;
  ~UndoHistory() { Clear(); }

  // Forgets every step (releasing what they hold); the text as it is now
  // counts as the state of its file.
  void Clear();

  // A new run of the command loop: steps from earlier runs do not bring
  // their block marks back, and no run of typing goes on across it.
  void BeginRun();
  // A key that needs no step: a run of typing ends with it.
  void EndTypingRun() { lastRun_ = UndoRun::None; }

  // Around one key of the command loop. Open takes where the cursor stands
  // and what the working line holds; Close decides whether the key changed
  // the text: if so, the key's changes become a step (or join the run of
  // the step before); if not, what it recorded (commits only) is let go.
  void Open(const UndoPlace& before, LineNode* lineNode, const ShortString& line);
  void Close(const UndoPlace& after, LineNode* lineNode, const ShortString& line, UndoRun run,
             bool keepsUnchangedLine);
  // Whether changes to the list are being recorded now.
  bool Recording() const { return open_ && !broken_; }

  // The recording members: true when the history took the payload over,
  // false when the caller must release it as before (nothing is recorded,
  // or the history had no room and has given this step up).
  bool KeepText(LineNode* node, HeapString old);
  bool KeepRemoved(LineNode* after, LineNode* first, LineNode* last);
  // A chain linked in: nothing to keep, but the step must know of it.
  void NoteInserted(LineNode* after, LineNode* first, LineNode* last);
  // `node` was linked in by this step and goes again at once (a change
  // given up half-way): the step forgets it, and the caller releases it.
  bool ForgetInserted(const LineNode* node);
  // Gives the open step up: what it holds is released, and when it closes
  // the whole history is forgotten (it can no longer lead back).
  void Abandon();

  // The step to take back, or to do again. The caller applies its entries
  // (Text::Undo, Text::Redo), then calls Undone or Redone, which moves the
  // history and gives the target. PrepareUndo stores what the newest step
  // still keeps aside and answers whether there is a step to take back.
  bool CanUndo() const { return done_ > 0; }
  bool CanRedo() const { return done_ < steps_.size(); }
  bool PrepareUndo();
  UndoEntries& UndoEntriesOfLast();
  UndoEntries& RedoEntriesOfNext();
  // The line the next step to redo began on, and the text it held in the
  // list then: the step is done again on the list as it was.
  LineNode* RedoLineNode() const { return next_->beforeNode; }
  std::string_view RedoLineStored() const;
  UndoTarget Undone();
  UndoTarget Redone();

  // The text has been saved as it is now.
  void NoteSaved() { savedState_ = currentState_; }
  bool AtSavedState() const { return savedState_ == currentState_; }

  // Drops closed steps, the oldest first (then the redo steps, the farthest
  // first), until `bytes` of the heap are free or no closed step is left.
  // Never the step being recorded. True when the bytes are free.
  bool MakeRoom(std::size_t bytes);
  // At most `steps` closed steps are kept (tests and benchmarks; the
  // default is no limit but the heap).
  void SetStepLimit(std::size_t steps);

  std::size_t UndoSteps() const { return done_; }
  std::size_t RedoSteps() const { return steps_.size() - done_; }
  // The bytes of the text heap the history holds: its records, the texts
  // and lines kept for undo and redo, the saved working lines.
  std::size_t HeldBytes() const;

 private:
  struct Step {
    UndoEntries entries;
    LineNode* beforeNode = nullptr;
    HeapString beforeLine = nullptr;
    HeapString afterLine = nullptr;  // null while it is still in pendingAfter_
    // The line's text in the list, when it was not beforeLine.
    HeapString beforeStored = nullptr;
    std::uint32_t beforeState = 0;
    std::uint32_t afterState = 0;
    UndoPlace before;
    UndoPlace after;
    std::uint32_t run = 0;
    UndoRun kind = UndoRun::None;
    // The working line after this step is the next step's beforeLine (the
    // next key began where this one ended): one copy, the next step's.
    bool afterFromNext = false;
    // beforeStored is the step before's (the same line, untouched between
    // them): one copy, the first step's.
    bool storedFromPrev = false;
  };
  // A list: a step is one small block of the heap, added and dropped at
  // either end without moving the others.
  using Steps = std::list<Step, TextHeapAllocator<Step>>;
  // A state number for each step: four thousand million steps are more
  // than a session makes.
  static constexpr std::uint32_t NoState = std::numeric_limits<std::uint32_t>::max();

  bool Record(const UndoEntry& entry);
  bool TakenOutAgain(const UndoEntry& chain) const;
  bool Changed(const LineNode* lineNode, const ShortString& line, bool keepsUnchangedLine) const;
  bool Push(UndoPlace after, const LineNode* lineNode, const ShortString& line, UndoRun run);
  // Stores the newest step's working line, kept in pendingAfter_ while a
  // run may still grow it. False when the heap cannot hold it.
  bool Seal();
  void ReleaseEntries(UndoEntries& entries);
  void ReleaseStep(Step& step);
  void DropOldest();
  void DropNewest();
  void CutRedo();
  void ReleaseOpen();

  Steps steps_;
  std::size_t done_ = 0;  // the first done_ steps are done, the rest undone
  Steps::iterator next_ = steps_.end();  // the first undone step
  bool pending_ = false;  // the newest step's working line is pendingAfter_
  ShortString pendingAfter_;
  std::size_t stepLimit_ = std::numeric_limits<std::size_t>::max();

  // The key being recorded.
  bool open_ = false;
  bool broken_ = false;
  UndoEntries openEntries_;
  UndoPlace openBefore_;
  LineNode* openNode_ = nullptr;
  const std::uint8_t* openStored_ = nullptr;  // the line's text in the list, as the key began
  ShortString openLine_;

  UndoRun lastRun_ = UndoRun::None;  // the kind of the key before, if it made or grew a step
  std::uint32_t run_ = 0;
  std::uint32_t currentState_ = 0;
  std::uint32_t savedState_ = 0;
  std::uint32_t lastState_ = 0;  // the highest state number given out
  // HeapResetCount when the records were made: after a reset of the heap
  // they are only forgotten.
  std::uint64_t heapResets_ = HeapResetCount();
};
