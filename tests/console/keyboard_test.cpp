// NextKey: the translation of the PC keys, the queue and the last code delivered.
#include <gtest/gtest.h>

#include <vector>

#include "machine_fixture.h"

namespace {

using namespace pc::keys;

struct KeyCase {
  const char* name;
  std::uint16_t keyWord;
  std::vector<std::uint8_t> codes;  // what NextKey delivers, in order
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

class NextKeyTranslation : public MachineTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(NextKeyTranslation, DeliversTheCodesInOrderAndRemembersEachAsLastDelivered) {
  const KeyCase& c = GetParam();
  machine().Key(c.keyWord);
  machine().Key('z');  // proves the queue is drained before the keyboard is read
  for (std::uint8_t expected : c.codes) {
    EXPECT_EQ(NextKey(), expected);
    EXPECT_EQ(LastDeliveredKey(), expected);
  }
  EXPECT_TRUE(QueuedKeys().empty());
  EXPECT_EQ(NextKey(), 'z');
}

INSTANTIATE_TEST_SUITE_P(
    Table, NextKeyTranslation,
    ::testing::Values(
        KeyCase{"Up", Up, {5}}, KeyCase{"Down", Down, {24}}, KeyCase{"Left", Left, {19}},
        KeyCase{"Right", Right, {4}}, KeyCase{"PgUp", PgUp, {18}}, KeyCase{"PgDn", PgDn, {3}},
        KeyCase{"Ins", Ins, {22}}, KeyCase{"Del", Del, {7}}, KeyCase{"CtrlLeft", CtrlLeft, {1}},
        KeyCase{"CtrlRight", CtrlRight, {6}}, KeyCase{"Home", Home, {17, 19}},
        KeyCase{"End", End, {17, 4}}, KeyCase{"CtrlPgUp", CtrlPgUp, {17, 18}},
        KeyCase{"CtrlPgDn", CtrlPgDn, {17, 3}}, KeyCase{"CtrlHome", CtrlHome, {17, 5}},
        KeyCase{"CtrlEnd", CtrlEnd, {17, 24}}, KeyCase{"F1", F1, {0, 59}},
        KeyCase{"F2", F2, {0, 60}}, KeyCase{"F10", F10, {0, 68}},
        KeyCase{"AltX", Scan(45), {0, 45}}, KeyCase{"Esc", Esc, {27}},
        KeyCase{"SmallA", 0x1E61, {97}}, KeyCase{"Enter", Enter, {13}},
        KeyCase{"GreyUp", 0x48E0, {5}}, KeyCase{"CodePage437", 0x0084, {0x84}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MachineTest, HomeQueuesOneCodeAndTheKeyboardWaits) {
  machine().Key(Home);
  EXPECT_EQ(NextKey(), 17);
  EXPECT_EQ(QueuedKeys(), std::string_view("\x13"));
  EXPECT_EQ(NextKey(), 19);
  // The script is empty now: a third call must go to the keyboard.
  EXPECT_THROW(NextKey(), pc::ScriptExhausted);
}

TEST_F(MachineTest, LoneZeroWithNothingWaitingIsDeliveredAlone) {
  // A key word of 0 carries no scan code: with nothing else typed, NextKey
  // gives a single 0, queues nothing, and the next read waits.
  machine().Key(0x0000);
  EXPECT_EQ(NextKey(), 0);
  EXPECT_EQ(LastDeliveredKey(), 0);
  EXPECT_TRUE(QueuedKeys().empty());
  EXPECT_THROW(NextKey(), pc::ScriptExhausted);
}

TEST_F(MachineTest, QueuedCodesAreNotTranslatedAgain) {
  QueueKeys("\x48");  // 72, the scan code of Up, as a plain code
  EXPECT_EQ(NextKey(), 72);
  EXPECT_EQ(LastDeliveredKey(), 72);
}

TEST_F(MachineTest, InitKeyboardEmptiesTheQueue) {
  QueueKeys("ab");
  InitKeyboard();
  EXPECT_TRUE(QueuedKeys().empty());
}

}  // namespace
