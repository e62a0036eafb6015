// The key reader: turns the PC's cursor and editing keys into the editor's
// control codes, queueing the second code of the two-code keys.
#include "console/keyboard.h"

#include <array>

#include "console/console.h"
#include "console/platform.h"

ShortString PendingKeys;
std::uint8_t ExitKey = 0;

namespace {

struct Translation {
  std::uint8_t scanCode;
  std::uint8_t delivered;
  std::uint8_t queued;  // 0: nothing queued
};

constexpr std::array<Translation, 16> TranslationTable{{
    {72, 5, 0},     // Up: ^E
    {80, 24, 0},    // Down: ^X
    {75, 19, 0},    // Left: ^S
    {77, 4, 0},     // Right: ^D
    {73, 18, 0},    // PgUp: ^R
    {81, 3, 0},     // PgDn: ^C
    {82, 22, 0},    // Ins: ^V
    {83, 7, 0},     // Del: ^G
    {115, 1, 0},    // Ctrl+Left: ^A
    {116, 6, 0},    // Ctrl+Right: ^F
    {71, 17, 19},   // Home: ^Q S
    {79, 17, 4},    // End: ^Q D
    {132, 17, 18},  // Ctrl+PgUp: ^Q R
    {118, 17, 3},   // Ctrl+PgDn: ^Q C
    {119, 17, 5},   // Ctrl+Home: ^Q E
    {117, 17, 24},  // Ctrl+End: ^Q X
}};

std::uint8_t TranslateScanCode(std::uint8_t scan) {
  for (const Translation& t : TranslationTable) {
    if (t.scanCode == scan) {
      if (t.queued != 0) PendingKeys.Assign(std::string_view(reinterpret_cast<const char*>(&t.queued), 1));
      return t.delivered;
    }
  }
  // Untranslated keys come out as 0 and then their scan code.
  PendingKeys.Assign(std::string_view(reinterpret_cast<const char*>(&scan), 1));
  return 0;
}

}  // namespace

void InitKeyboard() { PendingKeys = ShortString{}; }

std::uint8_t NextKey() {
  std::uint8_t key;
  if (!PendingKeys.Empty()) {
    key = PendingKeys.At(1);
    PendingKeys.Delete(1, 1);
  } else {
    key = ReadKeyCode();
    if (key == 0 && KeyWaiting()) key = TranslateScanCode(ReadKeyCode());
  }
  ExitKey = key;
  return key;
}

bool PasteIsNext() { return PendingKeys.Len() == 1 && PendingKeys.At(1) == pc::PasteScanCode; }

std::optional<std::string> TakePastedText() {
  if (!PasteIsNext()) return std::nullopt;
  PendingKeys.Delete(1, 1);
  return pc::TakePaste();
}
