// The terminal's input bytes as PC input: xterm key sequences (CSI and SS3
// forms), Alt as a leading ESC, UTF-8 characters as code page 437 bytes and
// mouse reports (SGR and X10 forms) as mouse driver events, and a bracketed
// paste (ESC [200~ ... ESC [201~) as one event holding the pasted bytes.
//
// Pure: bytes in, events out. Bytes that may be the start of a longer
// sequence are held until more arrive or the caller decides that nothing
// more is coming (a lone Esc key), which is the caller's timing job.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal/mousereport.h"

namespace vt {

struct InputEvent {
  // Refused: a character that code page 437 cannot hold (or only as a
  // control code) was typed; the user hears the bell, nothing is entered.
  enum class Kind { Key, Mouse, Refused, Paste } kind = Kind::Key;
  std::uint16_t keyWord = 0;  // Kind::Key
  MouseMotion mouse;          // Kind::Mouse
  std::string text{};         // Kind::Paste: the bytes between the brackets
  friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

struct DecoderState {
  std::string held;  // the start of a sequence not yet complete
  MouseTracker mouse;
  bool inPaste = false;  // between the brackets of a paste
  std::string paste;     // what came of it so far
};

// Decodes `bytes` after what is held; complete events are appended to `out`.
void DecodeInput(DecoderState& state, std::string_view bytes, std::vector<InputEvent>& out);
// True while bytes are held that more input could complete, but not inside
// a paste: that waits for its closing bracket however long it takes.
bool InputHeld(const DecoderState& state);
// Nothing more came: a held ESC is the Esc key (or Alt with what follows),
// a cut-off UTF-8 character is dropped.
void FlushInput(DecoderState& state, std::vector<InputEvent>& out);

}  // namespace vt
