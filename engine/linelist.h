// The text in memory: a doubly linked list of lines, each line a HeapString
// on the text heap; the text-file format (CR LF lines, Ctrl-Z end, 255
// character lines); and the ModifiedFlag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/heapstring.h"
#include "console/shortstring.h"
#include "console/textheap.h"
#include "engine/fileidentity.h"

struct LineNode {
  HeapString Text = nullptr;  // never null while the node is in a list
  LineNode* Next = nullptr;
  LineNode* Prev = nullptr;
};

// True while the text differs from the file.
extern bool ModifiedFlag;

constexpr int HeapGuard = 10000;

// Largest block one allocation could obtain, capped at 32767. The heap is
// one budget, so that is what is left of it. In line: the load asks before
// every line.
inline int FreeBlockSize() {
  const std::size_t free = HeapFreeBytes();
  return free < 32767 ? static_cast<int>(free) : 32767;
}

void NewText(LineNode*& head);

struct LoadResult {
  bool complete = true;    // false: stopped by the memory guard
  int errorNumber = 0;     // errno of a failed open or read, 0 when none
  std::int32_t lines = 0;  // lines in the list
  FileIdentity identity;   // the file as it was read
};
// Reads the file into a new list (head is overwritten, not released).
LoadResult LoadText(const std::string& path, LineNode*& head);

struct SaveResult {
  bool ok = true;
  std::string error;  // what went wrong, for the status row
  FileIdentity identity;  // the file as written
};
// Writes the list in the file format; on success clears the ModifiedFlag.
SaveResult SaveText(const std::string& path, LineNode* head);
// The bytes SaveText writes for a list.
std::string SerializeText(const LineNode* head);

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
// was) when the heap cannot hold it. The ModifiedFlag is not touched: the
// edited text does not change.
bool AppendLine(LineChain& chain, std::string_view text);

// The end of a list as last seen, so that a jump to the end of a long text
// need not walk a million nodes. It is only ever exact: every operation
// that makes, frees, links or unlinks a node moves the list generation on,
// and a remembered end is trusted only while the generation and the head
// are the ones it was seen with.
struct ListEnd {
  LineNode* Last = nullptr;
  std::int32_t Lines = 0;
};
// Code that relinks nodes by hand (splicing a block in or out) calls this.
void NoteListRelinked();
// Records the end of the list at `head` (its first node) as it is now.
void RememberListEnd(const LineNode* head, LineNode* last, std::int32_t lines);
// The remembered end of the list at `head`, if it is still exact.
bool KnownListEnd(const LineNode* head, ListEnd& end);
// The end of the list at `head`, where `from` is its `fromLine`-th node:
// remembered, or found by a walk from `from` and then remembered.
ListEnd FindListEnd(const LineNode* head, LineNode* from, std::int32_t fromLine);
