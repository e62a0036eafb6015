// The text in memory: a doubly linked list of lines, each line a HeapString
// on the text heap; the text-file format (CR LF lines, Ctrl-Z end, 255
// character lines); and the ModifiedFlag.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/heapstring.h"
#include "console/shortstring.h"

struct LineNode {
  HeapString Text = nullptr;  // never null while the node is in a list
  LineNode* Next = nullptr;
  LineNode* Prev = nullptr;
};

// True while the text differs from the file.
extern bool ModifiedFlag;

constexpr int HeapGuard = 10000;

// Largest block one allocation could obtain, capped at 32767.
int FreeBlockSize();

void NewText(LineNode*& head);

struct LoadResult {
  bool complete = true;    // false: stopped by the memory guard
  int errorNumber = 0;     // errno of a failed open or read, 0 when none
  std::int32_t lines = 0;  // lines in the list
};
// Reads the file into a new list (head is overwritten, not released).
LoadResult LoadText(const std::string& path, LineNode*& head);

struct SaveResult {
  bool ok = true;
  std::string error;  // what went wrong, for the status row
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
