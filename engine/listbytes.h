// The file bytes of a line list in a text format (engine/textformat.h),
// handed on in large blocks as they are made.
#pragma once

#include <functional>
#include <string_view>

#include "engine/linelist.h"
#include "engine/textformat.h"

// Calls `sink` with the bytes of the list at `head`, block after block, in
// order; stops and returns false as soon as `sink` does. A long list is
// turned into bytes on a second thread while `sink` takes the blocks made
// before, so that writing a big file costs little more than the writes.
bool ProduceListBytes(const LineNode* head, const TextFormat& format,
                      const std::function<bool(std::string_view)>& sink);
