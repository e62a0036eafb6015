/*
 * Looks a prefix's second key up in a binding table, first match winning, and draws the waiting
 * indicator.
 */
#include "engine/prefixkey.h"

#include "console/console.h"
#include "engine/render.h"

bool IsPrefixCommand(std::uint8_t key, char letter) {
  // With 'K' (75) this accepts 11, 75 and 107; a lower-case `letter` would miss the upper-case
  // key.
  return key == (letter & 0x1F) || key == letter || key == (letter | 0x20);
}

Command BoundCommand(std::span<const PrefixBinding> table, std::uint8_t key) {
  for (const PrefixBinding& binding : table) {
    if (IsPrefixCommand(key, binding.Letter)) return binding.Run;
  }
  return nullptr;
}

void ShowPrefixIndicator(const EditState& s, std::string_view text) {
  if (!s.ShowStatus) return;
  UseStatusColor(s.Session);
  MoveCursor(1, 1);
  ConsoleWrite(text);
}
