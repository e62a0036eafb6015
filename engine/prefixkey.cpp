#include "engine/prefixkey.h"

#include "console/console.h"
#include "engine/render.h"

bool IsPrefixCommand(std::uint8_t key, char letter) {
  return key == (letter & 0x1F) || key == letter || key == (letter | 0x20);
}

void ShowPrefixIndicator(const EditState& s, std::string_view text) {
  if (!s.ShowStatus) return;
  UseStatusColor();
  MoveCursor(1, 1);
  ConsoleWrite(text);
}
