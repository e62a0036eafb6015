// The key reader: turns the PC's cursor and editing keys into the editor's
// control codes, queueing the second code of the two-code keys.
#include "console/keyboard.h"

#include <array>

#include "console/console.h"
#include "console/keycodes.h"
#include "console/platform.h"
#include "console/shortstring.h"

namespace {

// The keyboard's own state, like the PC's keyboard buffer: there is one
// keyboard, whatever is being edited.
ShortString PendingKeys;
std::uint8_t LastDelivered = 0;

struct Translation {
  std::uint8_t scanCode;
  std::uint8_t delivered;
  std::uint8_t queued;  // 0: nothing queued
};

using namespace keycode;
constexpr std::array<Translation, 16> TranslationTable{{
    {ScanUp, CtrlE, 0},
    {ScanDown, CtrlX, 0},
    {ScanLeft, CtrlS, 0},
    {ScanRight, CtrlD, 0},
    {ScanPgUp, CtrlR, 0},
    {ScanPgDn, CtrlC, 0},
    {ScanIns, CtrlV, 0},
    {ScanDel, CtrlG, 0},
    {ScanCtrlLeft, CtrlA, 0},
    {ScanCtrlRight, CtrlF, 0},
    {ScanHome, CtrlQ, CtrlS},
    {ScanEnd, CtrlQ, CtrlD},
    {ScanCtrlPgUp, CtrlQ, CtrlR},
    {ScanCtrlPgDn, CtrlQ, CtrlC},
    {ScanCtrlHome, CtrlQ, CtrlE},
    {ScanCtrlEnd, CtrlQ, CtrlX},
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
  LastDelivered = key;
  return key;
}

std::uint8_t LastDeliveredKey() { return LastDelivered; }

std::string_view QueuedKeys() { return PendingKeys.View(); }

void QueueKeys(std::string_view codes) { PendingKeys.Assign(codes); }

void DropQueuedKeys() { PendingKeys = ShortString{}; }

bool PasteIsNext() { return PendingKeys.Len() == 1 && PendingKeys.At(1) == pc::PasteScanCode; }

std::optional<std::string> TakePastedText() {
  if (!PasteIsNext()) return std::nullopt;
  PendingKeys.Delete(1, 1);
  return pc::TakePaste();
}
