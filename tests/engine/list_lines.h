// The texts of a line list as strings, for comparing a list with what it
// should hold.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/heapstring.h"
#include "engine/linelist.h"

// The lines from `head` on, checking the back link of every node on the way.
inline std::vector<std::string> LinesOf(const LineNode* head) {
  std::vector<std::string> lines;
  const LineNode* prev = nullptr;
  for (const LineNode* n = head; n != nullptr; prev = n, n = n->Next) {
    EXPECT_EQ(n->Prev, prev) << "broken back link at line " << lines.size() + 1;
    lines.emplace_back(HeapView(n->Text));
  }
  return lines;
}
