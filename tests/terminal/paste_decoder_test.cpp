// Bracketed paste in the input decoder: one event with the bytes between
// the brackets, whatever they hold and however the reads cut them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/keydecoder.h"
#include "console/terminal/pckeys.h"

namespace vt {
namespace {

InputEvent Key(char typed) {
  return InputEvent{.kind = InputEvent::Kind::Key,
                    .keyWord = KeyWordForByte(static_cast<std::uint8_t>(typed)),
                    .mouse = {}};
}
InputEvent Paste(std::string text) {
  return InputEvent{
      .kind = InputEvent::Kind::Paste, .keyWord = 0, .mouse = {}, .text = std::move(text)};
}

constexpr std::string_view Start = "\x1b[200~";
constexpr std::string_view End = "\x1b[201~";

// Escapes, a false start of the closing bracket, CR, tabs and UTF-8.
const std::string Inner = "if (x)\r\t\x1b[201x \x1b\x0b\x1b[A\xc3\xa4\x1b[201";

TEST(PasteDecoderTest, KeysAroundAPasteStayInOrder) {
  DecoderState state;
  std::vector<InputEvent> out;
  DecodeInput(state, std::string("a") + std::string(Start) + Inner + std::string(End) + "b", out);
  EXPECT_EQ(out, (std::vector<InputEvent>{Key('a'), Paste(Inner), Key('b')}));
  EXPECT_FALSE(InputHeld(state));
}

TEST(PasteDecoderTest, EveryCutBetweenReadsGivesTheSamePaste) {
  const std::string all = std::string(Start) + Inner + std::string(End) + "z";
  for (std::size_t cut = 0; cut <= all.size(); ++cut) {
    for (std::size_t cut2 = cut; cut2 <= all.size(); cut2 += 3) {
      DecoderState state;
      std::vector<InputEvent> out;
      DecodeInput(state, std::string_view(all).substr(0, cut), out);
      DecodeInput(state, std::string_view(all).substr(cut, cut2 - cut), out);
      DecodeInput(state, std::string_view(all).substr(cut2), out);
      EXPECT_EQ(out, (std::vector<InputEvent>{Paste(Inner), Key('z')})) << cut << " " << cut2;
    }
  }
}

TEST(PasteDecoderTest, APasteWaitsForItsEndWithoutTimingOut) {
  DecoderState state;
  std::vector<InputEvent> out;
  DecodeInput(state, std::string(Start) + "abc\x1b", out);
  // Inside a paste a held ESC is text, not the Esc key: no escape wait.
  EXPECT_FALSE(InputHeld(state));
  FlushInput(state, out);
  EXPECT_TRUE(out.empty());
  DecodeInput(state, std::string("x").append(End), out);
  EXPECT_EQ(out, std::vector<InputEvent>{Paste("abc\x1bx")});
}

TEST(PasteDecoderTest, EmptyPasteAndAStrayClosingBracket) {
  DecoderState state;
  std::vector<InputEvent> out;
  DecodeInput(state, std::string(Start) + std::string(End) + std::string(End) + "q", out);
  EXPECT_EQ(out, (std::vector<InputEvent>{Paste(""), Key('q')}));
}

}  // namespace
}  // namespace vt
