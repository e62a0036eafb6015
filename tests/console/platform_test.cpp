// The emulated PC: start state, the keyboard service and its vector, the
// headless script, the mouse driver, the timer.
#include <gtest/gtest.h>

#include "machine_fixture.h"

namespace {

pc::KeyboardRegs Request(std::uint8_t function) {
  pc::KeyboardRegs regs;
  // The service takes its function number in the high byte of AX and answers in the same register.
  regs.ax = static_cast<std::uint16_t>(function << 8);
  pc::CallKeyboardService(regs);
  return regs;
}

TEST_F(MachineTest, StartsBlankWithTheBiosHandler) {
  for (int row : {1, 25}) {
    EXPECT_EQ(pc::ScreenRowText(row), std::string(80, ' '));
    EXPECT_EQ(pc::ScreenAttr(80, row), 0x07);
  }
  // Each row takes 160 bytes: 80 cells of a character byte and an attribute byte.
  EXPECT_EQ(pc::ScreenMemory().size(), 25u * 160);
  EXPECT_EQ(pc::GetKeyboardVector(), &pc::BiosKeyboardHandler);
  EXPECT_EQ(pc::GetMouseVector(), nullptr);
  EXPECT_EQ(pc::VideoModeByte(), 3);
  // In the equipment word the two bits of 0x30 give the initial video mode, and both set means
  // monochrome. Colour needs only that they are not both set.
  EXPECT_NE(pc::EquipmentWord() & 0x30, 0x30);
}

TEST_F(MachineTest, MonochromeShowsTheB000Segment) {
  // Replaces the machine that SetUp has already started.
  Start({.rows = 50, .monochrome = true});
  EXPECT_EQ(pc::VideoModeByte(), 7);
  EXPECT_EQ(pc::EquipmentWord() & 0x30, 0x30);
  // Both segments exist at the same time, and the mode decides which of them is the screen.
  // Writing to the other is allowed but changes nothing visible.
  EXPECT_EQ(pc::VideoMemory(pc::MonoSegment).data(), pc::ScreenMemory().data());
  EXPECT_NE(pc::VideoMemory(pc::ColourSegment).data(), pc::ScreenMemory().data());
  EXPECT_EQ(pc::ScreenMemory().size(), 50u * 160);
  pc::VideoMemory(pc::ColourSegment)[0] = 'Z';
  EXPECT_EQ(pc::ScreenChar(1, 1), ' ');  // the other segment is not shown
}

TEST_F(MachineTest, ReadReturnsKeyWordsInOrderAndPeekLeavesThem) {
  machine().Key(0x1E61);
  machine().Key(pc::keys::F1);
  pc::KeyboardRegs peek = Request(0x01);
  EXPECT_FALSE(peek.zeroFlag);
  EXPECT_EQ(peek.ax, 0x1E61);
  // A second peek, in the extended form, still finds the same key, and the plain and extended
  // reads below draw on one common queue.
  EXPECT_EQ(Request(0x11).ax, 0x1E61);
  EXPECT_EQ(Request(0x00).ax, 0x1E61);
  EXPECT_EQ(Request(0x10).ax, pc::keys::F1);
  EXPECT_TRUE(Request(0x01).zeroFlag);
}

TEST_F(MachineTest, UnknownRequestAnswersNothing) {
  machine().Key('a');
  pc::KeyboardRegs regs = Request(0x02);
  // The key stays out of the answer although one is waiting, and AX, which held 0x0200, is
  // cleared.
  EXPECT_EQ(regs.ax, 0);
  EXPECT_TRUE(regs.zeroFlag);
}

TEST_F(MachineTest, KeyBeforeAPauseIsSeenByAPeekAndAKeyAfterItIsNot) {
  machine().Key('a');
  machine().Pause();
  machine().Key('b');
  EXPECT_TRUE(KeyWaiting());
  EXPECT_EQ(ReadKeyCode(), 'a');
  EXPECT_FALSE(KeyWaiting());
  EXPECT_FALSE(KeyWaiting());  // peeks never pass a pause
  // Starting the machine may already have shown the screen, so the tests compare with a count
  // taken here instead of a fixed number.
  const int shown = machine().presentCount;
  EXPECT_EQ(ReadKeyCode(), 'b');  // a read does, showing the screen first
  EXPECT_EQ(machine().presentCount, shown + 1);
  EXPECT_TRUE(machine().ScriptDone());
  EXPECT_THROW(ReadKeyCode(), pc::ScriptExhausted);
}

TEST_F(MachineTest, KeysAlreadyWaitingAreReadWithoutShowingTheScreen) {
  machine().Text("abc");
  EXPECT_EQ(ReadKeyCode(), 'a');
  const int shown = machine().presentCount;
  EXPECT_EQ(ReadKeyCode(), 'b');
  EXPECT_EQ(ReadKeyCode(), 'c');
  EXPECT_EQ(machine().presentCount, shown);
}

// The callback sits behind the pause, so it runs only when the second read passes it. By then the
// "X" is on the screen, and 'b' has not been delivered yet.
TEST_F(MachineTest, CallRunsWhenTheScriptReachesIt) {
  std::string seen;
  machine().Key('a');
  machine().Pause();
  machine().Call([&] { seen = pc::ScreenRowText(1).substr(0, 1); });
  machine().Key('b');
  EXPECT_EQ(ReadKeyCode(), 'a');
  ConsoleWrite("X");
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(ReadKeyCode(), 'b');
  EXPECT_EQ(seen, "X");
}

TEST_F(MachineTest, TimedWaitWithNothingTypedRunsOutAndPassesThePause) {
  machine().Pause();
  machine().Key('a');
  // Nothing can arrive before the pause, so the wait uses up its full 100 ms and steps over it.
  // The second wait then finds the key at once and leaves the clock alone.
  EXPECT_FALSE(machine().WaitInput(100));
  EXPECT_EQ(machine().virtualMs, 100u);
  EXPECT_TRUE(machine().WaitInput(100));
  EXPECT_EQ(machine().virtualMs, 100u);
  EXPECT_EQ(ReadKeyCode(), 'a');
}

// A question that blinks while it waits must not keep a finished script
// running for ever: after a long idle stretch the run ends.
TEST_F(MachineTest, TimedWaitsWithAnEmptyScriptEndTheRunInTheEnd) {
  int waits = 0;
  EXPECT_THROW(
      {
        for (;;) {
          EXPECT_FALSE(machine().WaitInput(333));
          ++waits;
        }
      },
      pc::ScriptExhausted);
  // The wait that throws is not counted in waits, hence the + 1. Ten minutes are 600000 ms, so at
  // least 1802 waits of 333 ms are needed: 1802 * 333 = 600066.
  EXPECT_GT(static_cast<long>(waits + 1) * 333, 10L * 60 * 1000);  // the last wait threw
}

// A hook that turns every 'a' into 'b' and passes everything else on.
pc::KeyboardHandler savedHandler = nullptr;
void SwapAForB(pc::KeyboardRegs& regs) {
  // The saved handler runs first, because the key is in the registers only after it returns. With
  // the zero flag set there is no key to change, and the mask below keeps the scan code.
  savedHandler(regs);
  if (!regs.zeroFlag && (regs.ax & 0xFF) == 'a') regs.ax = (regs.ax & 0xFF00) | 'b';
}

TEST_F(MachineTest, ReplacedVectorTakesPartInPeekAndRead) {
  savedHandler = pc::GetKeyboardVector();
  pc::SetKeyboardVector(&SwapAForB);
  machine().Text("ac");
  EXPECT_EQ(Request(0x01).ax & 0xFF, 'b');
  EXPECT_EQ(ReadKeyCode(), 'b');
  EXPECT_EQ(ReadKeyCode(), 'c');
  // With the old handler back, the same 'a' must come through unchanged.
  pc::SetKeyboardVector(savedHandler);
  machine().Text("a");
  EXPECT_EQ(ReadKeyCode(), 'a');
}

TEST_F(MachineTest, ZeroFlagHookMakesKeyWaitingFalse) {
  machine().Key('a');
  pc::SetKeyboardVector([](pc::KeyboardRegs& regs) {
    regs.ax = 0;
    regs.zeroFlag = true;
  });
  // KeyWaiting goes by what the installed handler answers, not by the 'a' that is queued behind
  // it.
  EXPECT_FALSE(KeyWaiting());
}

TEST_F(MachineTest, MouseDriverResetButtonsAndMotion) {
  Start({.mouse = true});
  ASSERT_NE(pc::GetMouseVector(), nullptr);
  pc::MouseRegs regs;
  regs.ax = 0;
  pc::CallMouseDriver(regs);
  // A reset answers 0xFFFF when a driver is installed and gives the number of buttons in BX.
  EXPECT_EQ(regs.ax, 0xFFFF);
  EXPECT_EQ(regs.bx, 3);
  machine().Mouse(1, 5, -3);
  machine().Mouse(3, 2, -1);
  machine().Pause();
  machine().Mouse(0, 9, 9);
  pc::WaitForInputEvent();  // takes the first two events, not the third
  regs = {.ax = 3};
  pc::CallMouseDriver(regs);
  EXPECT_EQ(regs.bx, 3);
  regs = {.ax = 0x0B};
  pc::CallMouseDriver(regs);
  // Motion adds up over the events: 5 + 2 = 7 and -3 - 1 = -4. The registers are unsigned, so -4
  // arrives as 0xFFFC and needs the cast.
  EXPECT_EQ(static_cast<std::int16_t>(regs.cx), 7);
  EXPECT_EQ(static_cast<std::int16_t>(regs.dx), -4);
  regs = {.ax = 0x0B};
  pc::CallMouseDriver(regs);
  // Reading the motion also clears it, so the second call finds 0.
  EXPECT_EQ(regs.cx, 0);
  EXPECT_EQ(regs.dx, 0);
}

TEST_F(MachineTest, NoMouseDriverLeavesRegistersAlone) {
  pc::MouseRegs regs;
  pc::CallMouseDriver(regs);
  EXPECT_EQ(regs.ax, 0);  // a reset that reads 0: not installed
}

TEST_F(MachineTest, WaitForInputEventReturnsAtOnceWhenSomethingIsPending) {
  Start({.mouse = true});
  machine().Key('a');
  machine().Pause();
  // The peek brings the key in without passing the pause, so there is pending input for the wait
  // to find.
  ASSERT_TRUE(KeyWaiting());
  const int shown = machine().presentCount;
  pc::WaitForInputEvent();
  EXPECT_EQ(machine().presentCount, shown);
  EXPECT_FALSE(machine().ScriptDone());  // the pause is still ahead
  ReadKeyCode();
  machine().Mouse(1, 0, 0);
  pc::WaitForInputEvent();  // nothing pending: shows the screen and waits
  EXPECT_EQ(machine().presentCount, shown + 1);
  EXPECT_TRUE(machine().ScriptDone());
  pc::WaitForInputEvent();  // the mouse change is unread: no wait
  // Function 3 marks the mouse change as read. Nothing is pending any more, so the wait turns to
  // the empty script and throws.
  EXPECT_THROW(
      {
        pc::MouseRegs regs{.ax = 3};
        pc::CallMouseDriver(regs);
        pc::WaitForInputEvent();
      },
      pc::ScriptExhausted);
}

TEST_F(MachineTest, TimerTicksAtAbout18PerSecondAndWrapsAt16Bits) {
  EXPECT_EQ(pc::TimerTicks(), 0);
  machine().virtualMs = 1000;
  EXPECT_EQ(pc::TimerTicks(), 18);
  machine().virtualMs = 3600u * 1000u;
  // The counter has 16 bits: 65543 - 65536 leaves 7.
  EXPECT_EQ(pc::TimerTicks(), 65543u & 0xFFFF);  // an hour is 65543 ticks
}

TEST_F(MachineTest, WaitForNextTickSleepsToTheBoundary) {
  machine().virtualMs = 1000;  // tick 18, which began at 989 ms
  pc::WaitForNextTick();
  EXPECT_EQ(pc::TimerTicks(), 19);
  // The sleep is rounded up to whole milliseconds. At 1043 the timer would still be on tick 18.
  EXPECT_EQ(machine().virtualMs, 1044u);  // 19 ticks are 1043.9 ms
}

TEST_F(MachineTest, PresentIfDueWaitsThirtyMilliseconds) {
  const int shown = machine().presentCount;
  machine().virtualMs += 29;
  pc::PresentIfDue();
  EXPECT_EQ(machine().presentCount, shown);
  machine().virtualMs += 1;
  pc::PresentIfDue();
  EXPECT_EQ(machine().presentCount, shown + 1);
  // Showing the screen starts a new interval, so a second call at the same time does nothing.
  pc::PresentIfDue();
  EXPECT_EQ(machine().presentCount, shown + 1);
}

TEST_F(MachineTest, BeepRingsTheBell) {
  pc::Beep();
  EXPECT_EQ(machine().bellCount, 1);
}

// Columns and rows count from 1 on a screen of 80 by 25, so 81, 26 and 0 are each just one step
// outside.
TEST_F(MachineTest, ScreenReadersRefuseCellsOffTheScreen) {
  EXPECT_THROW(pc::ScreenChar(81, 1), std::out_of_range);
  EXPECT_THROW(pc::ScreenAttr(1, 26), std::out_of_range);
  EXPECT_THROW(pc::ScreenRowText(0), std::out_of_range);
}

TEST_F(MachineTest, ScreenDumpShowsControlBytesAsQuestionMarks) {
  // Characters are at the even offsets and attributes at the odd ones, so 0 and 2 are the first
  // two cells of row 1.
  pc::ScreenMemory()[0] = 1;
  pc::ScreenMemory()[2] = 'A';
  const std::string dump = pc::ScreenDump();
  // Each of the 25 rows gives 80 characters and a newline, 2025 in all, so the first newline is at
  // index 80.
  EXPECT_EQ(dump.size(), 25u * 81);
  EXPECT_EQ(dump.substr(0, 3), "?A ");
  EXPECT_EQ(dump[80], '\n');
}

// Runs without the fixture, because it starts and stops the machine itself and checks the state
// after the stop.
TEST(Machine, StopReleasesTheBackEnd) {
  pc::StartHeadless();
  EXPECT_TRUE(pc::MachineRunning());
  pc::StopMachine();
  EXPECT_FALSE(pc::MachineRunning());
  EXPECT_THROW(pc::TheBackend(), std::logic_error);
}

}  // namespace
