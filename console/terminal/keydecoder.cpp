// Decoding of terminal input bytes into PC key words and mouse events.
#include "console/terminal/keydecoder.h"

#include <array>
#include <algorithm>
#include <optional>
#include <utility>

#include "console/codepage.h"
#include "console/terminal/cp437.h"
#include "console/terminal/pckeys.h"

namespace vt {
namespace {

constexpr char Esc = '\x1B';
constexpr std::string_view PasteEnd = "\x1b[201~";
constexpr int PasteStartNumber = 200;
// A control sequence longer than this is garbage, not a key.
constexpr std::size_t MaxSequence = 64;

// How a decode step ended: a count of bytes used, or the need for more.
struct Step {
  std::size_t used = 0;  // 0: incomplete, wait for more bytes
};

void AddKey(std::vector<InputEvent>& out, std::uint16_t word) {
  if (word != 0)
    out.push_back(InputEvent{.kind = InputEvent::Kind::Key, .keyWord = word, .mouse = {}});
}

struct Sequence {
  char prefix = 0;  // private marker such as '<', or 0
  std::array<int, 4> params{};
  int count = 0;  // parameters given
  char final = 0;
  int Param(int i, int fallback) const {
    return i < count && i < static_cast<int>(params.size()) && params[i] > 0 ? params[i] : fallback;
  }
};

struct CsiParse {
  enum class Result { Complete, Incomplete, Malformed } result = Result::Incomplete;
  std::size_t length = 0;  // bytes of the sequence (Complete) or to drop (Malformed)
  Sequence seq;
};

// Parses a control sequence from `s`, which starts just after ESC [.
CsiParse ParseCsi(std::string_view s) {
  CsiParse parse;
  Sequence& seq = parse.seq;
  std::size_t i = 0;
  if (i < s.size() && s[i] >= '<' && s[i] <= '?') seq.prefix = s[i++];
  bool inNumber = false;
  for (; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= '0' && c <= '9') {
      if (!inNumber) {
        ++seq.count;
        inNumber = true;
      }
      const auto slot = static_cast<std::size_t>(seq.count - 1);
      if (slot < seq.params.size() && seq.params[slot] < 100000) {
        seq.params[slot] = seq.params[slot] * 10 + (c - '0');
      }
    } else if (c == ';' || c == ':') {
      if (!inNumber) ++seq.count;  // an empty parameter
      inNumber = false;
    } else if (c >= 0x20 && c <= 0x2F) {
      // intermediate bytes: no key uses them
    } else if (c >= 0x40 && c <= 0x7E) {
      seq.final = static_cast<char>(c);
      parse.result = CsiParse::Result::Complete;
      parse.length = i + 1;
      return parse;
    } else {
      // A byte that cannot be inside a sequence ends it unfinished; the
      // byte itself is decoded on its own.
      parse.result = CsiParse::Result::Malformed;
      parse.length = i;
      return parse;
    }
  }
  if (s.size() > MaxSequence) {
    parse.result = CsiParse::Result::Malformed;
    parse.length = s.size();
  }
  return parse;
}

std::optional<EditingKey> EditingKeyOfFinal(char final) {
  switch (final) {
    case 'A':
      return EditingKey::Up;
    case 'B':
      return EditingKey::Down;
    case 'C':
      return EditingKey::Right;
    case 'D':
      return EditingKey::Left;
    case 'H':
      return EditingKey::Home;
    case 'F':
      return EditingKey::End;
    default:
      return std::nullopt;
  }
}

std::optional<EditingKey> EditingKeyOfTilde(int number) {
  switch (number) {
    case 1:
    case 7:
      return EditingKey::Home;
    case 2:
      return EditingKey::Insert;
    case 3:
      return EditingKey::Delete;
    case 4:
    case 8:
      return EditingKey::End;
    case 5:
      return EditingKey::PageUp;
    case 6:
      return EditingKey::PageDown;
    default:
      return std::nullopt;
  }
}

int FunctionOfTilde(int number) {
  if (number >= 11 && number <= 15) return number - 10;  // F1-F5
  if (number >= 17 && number <= 21) return number - 11;  // F6-F10
  if (number == 23 || number == 24) return number - 12;  // F11, F12
  return 0;
}

void AddMouse(DecoderState& state, const MouseReport& report, std::vector<InputEvent>& out) {
  switch (WheelOf(report)) {
    case WheelTurn::Up:
      AddKey(out, EditingKeyWord(EditingKey::Up, {}));
      return;
    case WheelTurn::Down:
      AddKey(out, EditingKeyWord(EditingKey::Down, {}));
      return;
    case WheelTurn::None:
      break;
  }
  out.push_back(
      InputEvent{.kind = InputEvent::Kind::Mouse, .mouse = TrackMouse(state.mouse, report)});
}

void AddCsi(DecoderState& state, const Sequence& seq, std::vector<InputEvent>& out) {
  if (seq.prefix == '<') {
    if ((seq.final == 'M' || seq.final == 'm') && seq.count >= 3) {
      AddMouse(state,
               MouseReport{.code = seq.params[0],
                           .column = seq.params[1],
                           .row = seq.params[2],
                           .release = seq.final == 'm'},
               out);
    }
    return;
  }
  if (seq.prefix != 0) return;  // replies to queries nobody made
  if (seq.final == '~' && seq.Param(0, 0) == PasteStartNumber) {
    state.inPaste = true;
    state.paste.clear();
    return;
  }
  const Modifiers mods = ModifiersFromParameter(seq.Param(1, 1));
  if (const auto key = EditingKeyOfFinal(seq.final)) {
    AddKey(out, EditingKeyWord(*key, mods));
  } else if (seq.final >= 'P' && seq.final <= 'S') {
    AddKey(out, FunctionKeyWord(seq.final - 'P' + 1, mods));
  } else if (seq.final == 'Z') {
    AddKey(out, BackTabKeyWord);
  } else if (seq.final == '~') {
    const int number = seq.Param(0, 0);
    if (const auto key = EditingKeyOfTilde(number)) {
      AddKey(out, EditingKeyWord(*key, mods));
    } else {
      AddKey(out, FunctionKeyWord(FunctionOfTilde(number), mods));
    }
  }
}

// SS3 (ESC O) finals: the cursor keys in application mode, F1-F4 and the
// keypad in application mode.
void AddSs3(char final, Modifiers mods, std::vector<InputEvent>& out) {
  if (const auto key = EditingKeyOfFinal(final)) {
    AddKey(out, EditingKeyWord(*key, mods));
  } else if (final >= 'P' && final <= 'S') {
    AddKey(out, FunctionKeyWord(final - 'P' + 1, mods));
  } else if (final == 'M') {
    AddKey(out, KeyWordForByte('\r'));
  } else if (final >= 'j' && final <= 'y') {
    static constexpr std::string_view Keypad = "*+,-./0123456789";
    AddKey(out, KeyWordForByte(static_cast<std::uint8_t>(Keypad[final - 'j'])));
  }
}

// ESC and what follows it, `s` starting at the ESC.
Step DecodeEscape(DecoderState& state, std::string_view s, std::vector<InputEvent>& out) {
  if (s.size() < 2) return {};
  const char next = s[1];
  if (next == '[') {
    const std::string_view body = s.substr(2);
    if (!body.empty() && body[0] == '[') {
      // The Linux console's F1-F5: ESC [ [ A ... E.
      if (body.size() < 2) return {};
      if (body[1] >= 'A' && body[1] <= 'E') AddKey(out, FunctionKeyWord(body[1] - 'A' + 1, {}));
      return {4};
    }
    if (!body.empty() && body[0] == 'M') {
      // X10 mouse report: three bytes of 32 + value follow.
      if (body.size() < 4) return {};
      const int code = static_cast<unsigned char>(body[1]) - 32;
      AddMouse(state,
               MouseReport{.code = code,
                           .column = static_cast<unsigned char>(body[2]) - 32,
                           .row = static_cast<unsigned char>(body[3]) - 32,
                           .release = (code & 3) == 3 && (code & 32) == 0},
               out);
      return {6};
    }
    const CsiParse parse = ParseCsi(body);
    switch (parse.result) {
      case CsiParse::Result::Incomplete:
        return {};
      case CsiParse::Result::Complete:
        AddCsi(state, parse.seq, out);
        break;
      case CsiParse::Result::Malformed:
        break;
    }
    return {parse.length + 2};
  }
  if (next == 'O') {
    // ESC O final, or ESC O modifier final in older xterms.
    if (s.size() < 3) return {};
    if (s[2] >= '1' && s[2] <= '9') {
      if (s.size() < 4) return {};
      AddSs3(s[3], ModifiersFromParameter(s[2] - '0'), out);
      return {4};
    }
    AddSs3(s[2], {}, out);
    return {3};
  }
  if (next == Esc) {
    // Esc typed twice, or Alt with a key that itself sends ESC: the first
    // is the Esc key.
    AddKey(out, EscKeyWord);
    return {1};
  }
  if (const std::uint16_t alt = AltKeyWord(static_cast<std::uint8_t>(next))) {
    AddKey(out, alt);
    return {2};
  }
  AddKey(out, EscKeyWord);
  return {1};
}

// A UTF-8 character from `s`: its code page 437 byte, or refused when the
// code page has none. Bytes that are not UTF-8 are dropped one at a time.
Step DecodeUtf8(std::string_view s, std::vector<InputEvent>& out) {
  const Utf8Char c = DecodeUtf8Char(s);
  switch (c.kind) {
    case Utf8Char::Kind::Incomplete:
      return {};
    case Utf8Char::Kind::Invalid:
      return {1};
    case Utf8Char::Kind::Complete:
      break;
  }
  if (const auto byte = Cp437FromUnicode(c.ch)) {
    AddKey(out, KeyWordForCharacter(*byte));
  } else {
    out.push_back(InputEvent{.kind = InputEvent::Kind::Refused, .keyWord = 0, .mouse = {}});
  }
  return {static_cast<std::size_t>(c.length)};
}

Step DecodeOne(DecoderState& state, std::string_view s, std::vector<InputEvent>& out) {
  const auto b = static_cast<unsigned char>(s[0]);
  if (b == static_cast<unsigned char>(Esc)) return DecodeEscape(state, s, out);
  if (b < 0x80) {
    AddKey(out, KeyWordForByte(b));
    return {1};
  }
  return DecodeUtf8(s, out);
}

// Takes pasted bytes from `rest` up to the closing bracket; a tail that
// may be the start of the bracket stays held.
void TakePasted(DecoderState& state, std::string_view& rest, std::vector<InputEvent>& out) {
  const std::size_t end = rest.find(PasteEnd);
  if (end != std::string_view::npos) {
    state.paste.append(rest.substr(0, end));
    rest.remove_prefix(end + PasteEnd.size());
    state.inPaste = false;
    out.push_back(InputEvent{.kind = InputEvent::Kind::Paste,
                             .keyWord = 0,
                             .mouse = {},
                             .text = std::exchange(state.paste, std::string())});
    return;
  }
  std::size_t keep = std::min(rest.size(), PasteEnd.size() - 1);
  while (keep > 0 && !PasteEnd.starts_with(rest.substr(rest.size() - keep))) --keep;
  state.paste.append(rest.substr(0, rest.size() - keep));
  rest.remove_prefix(rest.size() - keep);
}

void DecodeHeld(DecoderState& state, std::vector<InputEvent>& out) {
  std::string_view rest = state.held;
  while (!rest.empty()) {
    if (state.inPaste) {
      const std::size_t before = rest.size();
      TakePasted(state, rest, out);
      if (state.inPaste && rest.size() == before) break;  // the rest may close it
      continue;
    }
    const Step step = DecodeOne(state, rest, out);
    if (step.used == 0) break;
    rest.remove_prefix(step.used);
  }
  state.held.erase(0, state.held.size() - rest.size());
}

}  // namespace

void DecodeInput(DecoderState& state, std::string_view bytes, std::vector<InputEvent>& out) {
  state.held.append(bytes);
  DecodeHeld(state, out);
}

bool InputHeld(const DecoderState& state) { return !state.held.empty() && !state.inPaste; }

void FlushInput(DecoderState& state, std::vector<InputEvent>& out) {
  while (!state.held.empty() && !state.inPaste) {
    if (state.held[0] == Esc) {
      // What follows the ESC came in time to be part of it, but cannot
      // complete it: ESC with one byte is Alt and that key, otherwise the
      // Esc key and then the bytes as typed.
      if (state.held.size() == 2) {
        const std::uint16_t alt = AltKeyWord(static_cast<std::uint8_t>(state.held[1]));
        if (alt != 0) {
          AddKey(out, alt);
          state.held.clear();
          return;
        }
      }
      AddKey(out, EscKeyWord);
      state.held.erase(0, 1);
    } else {
      // A cut-off UTF-8 character.
      state.held.erase(0, 1);
    }
    DecodeHeld(state, out);
  }
}

}  // namespace vt
