// The terminal input decoder over plain bytes: key sequences as xterm and
// its relatives send them, Alt, control bytes, UTF-8 and mouse reports.
#include "console/terminal/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "casename.h"

namespace vt {
namespace {

// The high byte of a key word is the scan code and the low byte the character: 0x1E61 is scan code
// 1Eh with 'a' (61h). Where a key types no character the low byte is 0, as in 0x4800 for Up.
InputEvent Key(std::uint16_t word) {
  return InputEvent{.kind = InputEvent::Kind::Key, .keyWord = word, .mouse = {}};
}
// The buttons are a bit mask: 1 left, 2 right, 4 middle. The movement is in mickeys, not cells:
// the reports below expect 8 for a column and 16 for a row, with left and up negative.
InputEvent Mouse(std::uint8_t buttons, int dx, int dy) {
  return InputEvent{.kind = InputEvent::Kind::Mouse, .keyWord = 0, .mouse = {buttons, dx, dy}};
}

// Starts from a fresh state and does not flush, so a key that shows up here was complete from its
// bytes alone, without the escape wait.
std::vector<InputEvent> Decode(std::string_view bytes) {
  DecoderState state;
  std::vector<InputEvent> out;
  DecodeInput(state, bytes, out);
  return out;
}

// Decodes and then lets the escape wait run out.
std::vector<InputEvent> DecodeAndFlush(std::string_view bytes) {
  DecoderState state;
  std::vector<InputEvent> out;
  DecodeInput(state, bytes, out);
  FlushInput(state, out);
  // Each case that goes through this helper also checks that a flush leaves nothing waiting, be it
  // half an escape sequence or half a UTF-8 character.
  EXPECT_FALSE(InputHeld(state));
  return out;
}

// Mostly for failure messages, but the refused-character test compares this text itself, so the
// space after each event is part of what it expects.
std::string Describe(const std::vector<InputEvent>& events) {
  std::string s;
  // Three ints of eleven characters each make the longest text: 7 + 11 + 1 + 11 + 1 + 11 + 1 = 43
  // characters and the terminator, which fits in 48.
  char buf[48];
  for (const InputEvent& e : events) {
    if (e.kind == InputEvent::Kind::Key) {
      std::snprintf(buf, sizeof buf, "key %04X ", e.keyWord);
    } else if (e.kind == InputEvent::Kind::Refused) {
      std::snprintf(buf, sizeof buf, "refused ");
    } else {
      std::snprintf(buf, sizeof buf, "mouse b%d %+d %+d ", e.mouse.buttons, e.mouse.dx, e.mouse.dy);
    }
    s += buf;
  }
  return s.empty() ? "(nothing)" : s;
}

// The bytes are a std::string and not a C string because Ctrl+Space is a single NUL, which would
// end a C string at length 0.
struct KeyCase {
  const char* name;
  std::string bytes;
  std::uint16_t word;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// KeyCase. It keeps raw escape bytes out of the test output.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class SingleKeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SingleKeyTest, GivesThePcKeyWord) {
  const KeyCase& c = GetParam();
  // The whole list is compared, so an extra event fails the case just as a wrong or missing one
  // does.
  const std::vector<InputEvent> events = Decode(c.bytes);
  EXPECT_EQ(events, std::vector<InputEvent>{Key(c.word)}) << c.name << ": " << Describe(events);
}

// Different sequences for one key must end in one word: Home has five forms here. The number after
// the semicolon is the modifier: 5 is Ctrl, which turns Left from 0x4B00 into 0x7300. Ctrl wins
// over Alt in "\x1b[1;7D", and Shift leaves an arrow's word as it is. Literals such as "\x1b" "a"
// are split because a hex escape takes in every hex digit that follows it; "\x1bx" needs no split.
INSTANTIATE_TEST_SUITE_P(
    Keys, SingleKeyTest,
    ::testing::Values(
        // Cursor keys, normal and application mode.
        KeyCase{"Up", "\x1b[A", 0x4800}, KeyCase{"Down", "\x1b[B", 0x5000},
        KeyCase{"Right", "\x1b[C", 0x4D00}, KeyCase{"Left", "\x1b[D", 0x4B00},
        KeyCase{"Up SS3", "\x1bOA", 0x4800}, KeyCase{"Left SS3", "\x1bOD", 0x4B00},
        KeyCase{"Home CSI H", "\x1b[H", 0x4700}, KeyCase{"End CSI F", "\x1b[F", 0x4F00},
        KeyCase{"Home SS3", "\x1bOH", 0x4700}, KeyCase{"End SS3", "\x1bOF", 0x4F00},
        KeyCase{"Home 1~", "\x1b[1~", 0x4700}, KeyCase{"End 4~", "\x1b[4~", 0x4F00},
        KeyCase{"Home 7~", "\x1b[7~", 0x4700}, KeyCase{"End 8~", "\x1b[8~", 0x4F00},
        KeyCase{"Ins", "\x1b[2~", 0x5200}, KeyCase{"Del", "\x1b[3~", 0x5300},
        KeyCase{"PgUp", "\x1b[5~", 0x4900}, KeyCase{"PgDn", "\x1b[6~", 0x5100},
        // Ctrl forms.
        KeyCase{"Ctrl+Left", "\x1b[1;5D", 0x7300}, KeyCase{"Ctrl+Right", "\x1b[1;5C", 0x7400},
        KeyCase{"Ctrl+Up", "\x1b[1;5A", 0x8D00}, KeyCase{"Ctrl+Down", "\x1b[1;5B", 0x9100},
        KeyCase{"Ctrl+Home", "\x1b[1;5H", 0x7700}, KeyCase{"Ctrl+End", "\x1b[1;5F", 0x7500},
        KeyCase{"Ctrl+PgUp", "\x1b[5;5~", 0x8400}, KeyCase{"Ctrl+PgDn", "\x1b[6;5~", 0x7600},
        KeyCase{"Ctrl+Home 1~", "\x1b[1;5~", 0x7700}, KeyCase{"Ctrl+Del", "\x1b[3;5~", 0x9300},
        KeyCase{"Ctrl+Left old SS3", "\x1bO5D", 0x7300},
        // Alt and Shift forms.
        KeyCase{"Alt+Up", "\x1b[1;3A", 0x9800}, KeyCase{"Alt+PgDn", "\x1b[6;3~", 0xA100},
        KeyCase{"Meta+Left", "\x1b[1;9D", 0x9B00}, KeyCase{"Shift+Right", "\x1b[1;2C", 0x4D00},
        KeyCase{"Ctrl+Alt+Left", "\x1b[1;7D", 0x7300},
        // Function keys in their xterm, VT220 and Linux console forms.
        KeyCase{"F1 SS3", "\x1bOP", 0x3B00}, KeyCase{"F2 SS3", "\x1bOQ", 0x3C00},
        KeyCase{"F3 SS3", "\x1bOR", 0x3D00}, KeyCase{"F4 SS3", "\x1bOS", 0x3E00},
        KeyCase{"F1 11~", "\x1b[11~", 0x3B00}, KeyCase{"F5", "\x1b[15~", 0x3F00},
        KeyCase{"F6", "\x1b[17~", 0x4000}, KeyCase{"F7", "\x1b[18~", 0x4100},
        KeyCase{"F8", "\x1b[19~", 0x4200}, KeyCase{"F9", "\x1b[20~", 0x4300},
        KeyCase{"F10", "\x1b[21~", 0x4400}, KeyCase{"F11", "\x1b[23~", 0x8500},
        KeyCase{"F12", "\x1b[24~", 0x8600}, KeyCase{"F1 Linux", "\x1b[[A", 0x3B00},
        KeyCase{"F5 Linux", "\x1b[[E", 0x3F00}, KeyCase{"Shift+F1", "\x1b[1;2P", 0x5400},
        KeyCase{"Ctrl+F2", "\x1b[1;5Q", 0x5F00}, KeyCase{"Alt+F10", "\x1b[21;3~", 0x7100},
        KeyCase{"Shift+F12", "\x1b[24;2~", 0x8800}, KeyCase{"Ctrl+F11", "\x1b[23;5~", 0x8900},
        KeyCase{"Shift+Tab", "\x1b[Z", 0x0F00}, KeyCase{"keypad Enter", "\x1bOM", 0x1C0D},
        // Control bytes.
        KeyCase{"Enter", "\r", 0x1C0D}, KeyCase{"Tab", "\t", 0x0F09},
        KeyCase{"Backspace DEL", "\x7f", 0x0E08}, KeyCase{"Backspace BS", "\x08", 0x0E08},
        KeyCase{"Ctrl+A", "\x01", 0x1E01}, KeyCase{"Ctrl+C", "\x03", 0x2E03},
        KeyCase{"Ctrl+Q", "\x11", 0x1011}, KeyCase{"Ctrl+S", "\x13", 0x1F13},
        KeyCase{"Ctrl+Z", "\x1a", 0x2C1A}, KeyCase{"Ctrl+Backslash", "\x1c", 0x2B1C},
        KeyCase{"Ctrl+J", "\n", 0x240A}, KeyCase{"Ctrl+Space", std::string(1, '\0'), 0x0300},
        // Printable ASCII with the scan code of its key.
        KeyCase{"lower a", "a", 0x1E61}, KeyCase{"capital A", "A", 0x1E41}, KeyCase{"space", " ", 0x3920},
        KeyCase{"digit 1", "1", 0x0231}, KeyCase{"exclamation mark", "!", 0x0221}, KeyCase{"tilde", "~", 0x297E},
        KeyCase{"left bracket", "[", 0x1A5B}, KeyCase{"question mark", "?", 0x353F},
        // Alt+key: ESC and the key together.
        KeyCase{"Alt+A",
                "\x1b"
                "a",
                0x1E00},
        KeyCase{"Alt+Shift+A",
                "\x1b"
                "A",
                0x1E00},
        KeyCase{"Alt+X", "\x1bx", 0x2D00},
        KeyCase{"Alt+1",
                "\x1b"
                "1",
                0x7800},
        KeyCase{"Alt+0",
                "\x1b"
                "0",
                0x8100},
        KeyCase{"Alt+minus", "\x1b-", 0x8200}, KeyCase{"Alt+equals", "\x1b=", 0x8300},
        KeyCase{"Alt+semicolon", "\x1b;", 0x2700}, KeyCase{"Alt+Backspace", "\x1b\x7f", 0x0E00},
        KeyCase{"Alt+Enter", "\x1b\r", 0x1C00},
        // UTF-8 to code page 437, no scan code.
        KeyCase{"ä", "\xc3\xa4", 0x0084}, KeyCase{"ö", "\xc3\xb6", 0x0094},
        KeyCase{"ü", "\xc3\xbc", 0x0081}, KeyCase{"Ä", "\xc3\x84", 0x008E},
        KeyCase{"Ö", "\xc3\x96", 0x0099}, KeyCase{"Ü", "\xc3\x9c", 0x009A},
        KeyCase{"ß", "\xc3\x9f", 0x00E1}, KeyCase{"β as ß", "\xce\xb2", 0x00E1},
        KeyCase{"α (E0h, not an extended key)", "\xce\xb1", 0x00E0},
        KeyCase{"box corner", "\xe2\x94\x8c", 0x00DA},
        KeyCase{"no-break space", "\xc2\xa0", 0x00FF}),
    ByCaseName{});

// There is no field for an expected result: each of these inputs must give no event at all, not
// even a refused one.
struct DroppedCase {
  const char* name;
  std::string bytes;
};

void PrintTo(const DroppedCase& c, std::ostream* out) { *out << c.name; }

class DroppedInputTest : public ::testing::TestWithParam<DroppedCase> {};

TEST_P(DroppedInputTest, GivesNothing) {
  const DroppedCase& c = GetParam();
  // Flushed as well, because without it a cut-off character would give nothing merely by still
  // being held.
  const std::vector<InputEvent> events = DecodeAndFlush(c.bytes);
  EXPECT_TRUE(events.empty()) << c.name << ": " << Describe(events);
}

// Characters that code page 437 cannot hold as typed text are refused:
// one event each, for the bell.
TEST(RefusedInput, CharacterWithoutAByteIsRefused) {
  // The smiley and the section sign do have glyphs in code page 437, but at 01h and 15h. As typed
  // input those bytes mean Ctrl+A and Ctrl+U, so the characters are refused instead of turned into
  // commands.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"euro sign (not in code page 437)", "\xe2\x82\xac"},
      {"emoji", "\xf0\x9f\x98\x80"},
      {"smiley glyph would be ^A", "\xe2\x98\xba"},
      {"section sign would be ^U", "\xc2\xa7"},
      {"curly quote", "\xe2\x80\x9c"},
  };
  for (const auto& [name, bytes] : cases) {
    // One "refused " for three or four bytes: the event stands for the character, not for each of
    // its bytes, and the flush adds no second one.
    EXPECT_EQ(Describe(DecodeAndFlush(bytes)), "refused ") << name;
  }
  // In the middle of typing, only that character is missing.
  EXPECT_EQ(Describe(DecodeAndFlush("a\xe2\x82\xac\xc3\xa4")),
            "key 1E61 refused key 0084 ");
}

// These are not characters that lack a byte but input with no meaning as typing, so no bell
// either. C0h AFh and E0h 80h AFh both spell 2Fh, a slash, in more bytes than UTF-8 allows; EDh
// A0h 80h is the surrogate U+D800. The cursor position report ends in R like F3 in its SS3 form,
// yet must not become a key.
INSTANTIATE_TEST_SUITE_P(
    Dropped, DroppedInputTest,
    ::testing::Values(DroppedCase{"stray continuation byte", "\x80"},
                      DroppedCase{"invalid lead byte", "\xff"},
                      DroppedCase{"overlong slash", "\xc0\xaf"},
                      DroppedCase{"overlong three bytes", "\xe0\x80\xaf"},
                      DroppedCase{"surrogate", "\xed\xa0\x80"},
                      DroppedCase{"cut-off character", "\xc3"},
                      DroppedCase{"unknown CSI", "\x1b[99~"},
                      DroppedCase{"cursor position report", "\x1b[?12;4R"},
                      DroppedCase{"focus in", "\x1b[I"}, DroppedCase{"F13 and up", "\x1b[25~"}),
    ByCaseName{});

TEST(KeyDecoderTest, LoneEscIsHeldUntilFlushed) {
  DecoderState state;
  std::vector<InputEvent> out;
  // ESC may be the Esc key or the first byte of a sequence, and the bytes alone cannot tell which.
  // The decoder therefore reports it as held and leaves the decision to the flush.
  DecodeInput(state, "\x1b", out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(InputHeld(state));
  FlushInput(state, out);
  EXPECT_EQ(out, std::vector<InputEvent>{Key(0x011B)});
  EXPECT_FALSE(InputHeld(state));
}

TEST(KeyDecoderTest, SequenceSplitAcrossReads) {
  DecoderState state;
  std::vector<InputEvent> out;
  for (char c : std::string("\x1b[1;5D")) {
    // Checked before each byte: no prefix may become a key early, although "\x1b[" would be Alt+[
    // if the input were flushed there.
    EXPECT_TRUE(out.empty());
    // The view covers only the loop variable, which changes on the next pass, so the state has to
    // keep the bytes themselves and not a view of them.
    DecodeInput(state, std::string_view(&c, 1), out);
  }
  EXPECT_EQ(out, std::vector<InputEvent>{Key(0x7300)}) << Describe(out);
  EXPECT_FALSE(InputHeld(state));
}

TEST(KeyDecoderTest, Utf8SplitAcrossReadsIsHeldNotDropped) {
  DecoderState state;
  std::vector<InputEvent> out;
  DecodeInput(state, "\xc3", out);
  // C3h announces a two-byte character. Dropping it here would leave A4h as a stray continuation
  // byte, and the typed character would be lost.
  EXPECT_TRUE(InputHeld(state));
  DecodeInput(state, "\xa4", out);
  // C3h A4h is U+00E4, which is byte 84h in code page 437; the scan code stays 0.
  EXPECT_EQ(out, std::vector<InputEvent>{Key(0x0084)});
}

struct SequenceCase {
  const char* name;
  std::string bytes;
  std::vector<InputEvent> events;  // after the escape wait ran out
};

void PrintTo(const SequenceCase& c, std::ostream* out) { *out << c.name; }

class KeySequenceTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequenceTest, Decodes) {
  const SequenceCase& c = GetParam();
  const std::vector<InputEvent> events = DecodeAndFlush(c.bytes);
  EXPECT_EQ(events, c.events) << c.name << ": " << Describe(events);
}

// What a flush makes of an unfinished sequence depends on its length: "\x1b[" is Alt+[, while
// "\x1b[1" falls apart into Esc, [ and 1. A control byte or a new ESC drops the unfinished part
// instead, so "\x1b[1\r" is Enter alone. ESC joins the next byte only where an Alt word exists;
// before a space or a non-ASCII character it is a key of its own. Wheel reports 64 and 65 become
// Up and Down, not mouse events.
INSTANTIATE_TEST_SUITE_P(
    Sequences, KeySequenceTest,
    ::testing::Values(
        SequenceCase{"typed text", "ab\r", {Key(0x1E61), Key(0x3062), Key(0x1C0D)}},
        SequenceCase{"Esc twice", "\x1b\x1b", {Key(0x011B), Key(0x011B)}},
        SequenceCase{"Esc then an arrow", "\x1b\x1b[A", {Key(0x011B), Key(0x4800)}},
        SequenceCase{
            "arrows back to back", "\x1b[A\x1b[B\x1bOC", {Key(0x4800), Key(0x5000), Key(0x4D00)}},
        SequenceCase{"Esc then a non-ASCII character", "\x1b\xc3\xa4", {Key(0x011B), Key(0x0084)}},
        SequenceCase{"Esc then a space", "\x1b ", {Key(0x011B), Key(0x3920)}},
        SequenceCase{"ESC [ alone is Alt+[", "\x1b[", {Key(0x1A00)}},
        SequenceCase{"ESC O alone is Alt+O", "\x1bO", {Key(0x1800)}},
        SequenceCase{"cut-off sequence: Esc and the bytes",
                     "\x1b[1",
                     {Key(0x011B), Key(0x1A5B), Key(0x0231)}},
        SequenceCase{"control byte inside a sequence", "\x1b[1\r", {Key(0x1C0D)}},
        SequenceCase{"ESC inside a sequence starts anew", "\x1b[\x1b[B", {Key(0x5000)}},
        SequenceCase{"refused character between keys",
                     "a\xe2\x82\xac"
                     "b",
                     {Key(0x1E61), InputEvent{.kind = InputEvent::Kind::Refused, .keyWord = 0, .mouse = {}},
                      Key(0x3062)}},
        SequenceCase{"dropped byte between keys", "a\xff" "b", {Key(0x1E61), Key(0x3062)}},
        SequenceCase{
            "wheel up and down", "\x1b[<64;5;5M\x1b[<65;5;5M", {Key(0x4800), Key(0x5000)}}),
    ByCaseName{});

TEST(KeyDecoderTest, OverlongSequenceIsNotHeldForEver) {
  DecoderState state;
  std::vector<InputEvent> out;
  // A digit does not end a CSI sequence, so without a limit on its length these 82 bytes would be
  // held and every later key with them.
  DecodeInput(state, "\x1b[" + std::string(80, '1'), out);
  EXPECT_FALSE(InputHeld(state));
  DecodeInput(state, "x", out);
  // The overlong bytes give no events of their own, and x arrives as a key instead of being taken
  // for the final letter of the sequence.
  EXPECT_EQ(out, std::vector<InputEvent>{Key(0x2D78)}) << Describe(out);
}

TEST(KeyDecoderTest, MouseReportsGiveButtonsAndMickeys) {
  // One state serves all the reports: they carry absolute positions and single buttons, so
  // movement and the mask of held buttons come from what the state remembers.
  DecoderState state;
  std::vector<InputEvent> out;
  // With no earlier position to subtract, the first report gives movement 0, 0 wherever the
  // pointer is.
  DecodeInput(state, "\x1b[<35;10;5M", out);  // motion, no button: the first report
  DecodeInput(state, "\x1b[<35;14;5M", out);  // four columns right
  DecodeInput(state, "\x1b[<0;14;5M", out);   // left pressed
  // 32 is the motion flag plus button 0, the left one. Rows 5 to 3 are two rows of 16 mickeys, so
  // dy is -32.
  DecodeInput(state, "\x1b[<32;14;3M", out);  // dragged two rows up
  DecodeInput(state, "\x1b[<2;14;3M", out);   // right pressed as well
  // The small m at the end marks a release. It takes only the left bit out of mask 3 and leaves 2,
  // while column 14 to 13 gives dx -8.
  DecodeInput(state, "\x1b[<0;13;3m", out);   // left released, one column left
  DecodeInput(state, "\x1b[<2;13;3m", out);   // right released
  DecodeInput(state, "\x1b[<1;13;3M", out);   // middle pressed
  // 35 is the motion flag plus 3, no button. It clears the middle button although no release for
  // it was reported, so a lost release cannot leave a button stuck.
  DecodeInput(state, "\x1b[<35;13;4M", out);  // motion says nothing is held
  const std::vector<InputEvent> expected{Mouse(0, 0, 0),   Mouse(0, 32, 0), Mouse(1, 0, 0),
                                         Mouse(1, 0, -32), Mouse(3, 0, 0),  Mouse(2, -8, 0),
                                         Mouse(0, 0, 0),   Mouse(4, 0, 0),  Mouse(0, 0, 16)};
  EXPECT_EQ(out, expected) << Describe(out);
}

TEST(KeyDecoderTest, X10MouseReports) {
  DecoderState state;
  std::vector<InputEvent> out;
  // ESC [ M, then 32 + button, 32 + column, 32 + row.
  DecodeInput(state, "\x1b[M !!", out);  // left pressed at 1,1
  // @ is 64: less 32 that leaves 32, motion with the left button. # is 35, column 3, so two
  // columns from column 1 give dx 16.
  DecodeInput(state, "\x1b[M@#!", out);  // dragged to column 3
  // Button code 3 is a release that does not say which button, so the whole mask goes to 0.
  DecodeInput(state, "\x1b[M##!", out);  // released
  const std::vector<InputEvent> expected{Mouse(1, 0, 0), Mouse(1, 16, 0), Mouse(0, 0, 0)};
  EXPECT_EQ(out, expected) << Describe(out);
}

TEST(KeyDecoderTest, MouseReportSplitAcrossReads) {
  DecoderState state;
  std::vector<InputEvent> out;
  // The cut falls inside the column number: the 1 here and the 0 of the next read belong together
  // as 10.
  DecodeInput(state, "\x1b[<0;1", out);
  EXPECT_TRUE(out.empty());
  DecodeInput(state, "0;5M", out);
  EXPECT_EQ(out, std::vector<InputEvent>{Mouse(1, 0, 0)}) << Describe(out);
}

TEST(KeyDecoderTest, MalformedMouseReportIsDropped) {
  // A report needs button, column and row; this one has two numbers. After the flush its bytes
  // must not turn up as typed keys either.
  EXPECT_TRUE(DecodeAndFlush("\x1b[<0;5M").empty());
}

}  // namespace
}  // namespace vt
