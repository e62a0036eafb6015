// What the ^K and ^Q prefixes share: reading their second key and the
// indicator that stands on the status row while it is awaited.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "engine/editstate.h"

// The second key of a prefix counts as control key, upper-case or
// lower-case letter.
bool IsPrefixCommand(std::uint8_t key, char letter);
// A command of a prefix and the letter of its second key.
struct PrefixBinding {
  char Letter;
  Command Run;
};
// The command `key` stands for in `table`, null when it stands for none.
Command BoundCommand(std::span<const PrefixBinding> table, std::uint8_t key);
// Writes `text` at the start of the status row (nothing without one).
void ShowPrefixIndicator(const EditState& s, std::string_view text);
