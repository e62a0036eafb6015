// The mouse as keystrokes: the hook on the keyboard service, driven by the
// headless back end's scripted mouse events (buttons now held, motion in
// mickeys), read through the keyboard service as any program would.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/keyboard.h"
#include "console/mousekeys.h"
#include "console/platform.h"

namespace {

// A key word has the scan code in the high byte and the character in the low byte. The Enter and
// Esc made from the mouse carry scan code 0; F1 and the arrows carry character 0.
constexpr std::uint16_t Enter = 0x000D, Esc = 0x001B, F1 = 0x3B00;
constexpr std::uint16_t LeftArrow = 0x4B00, RightArrow = 0x4D00, UpArrow = 0x4800, DownArrow = 0x5000;
constexpr std::uint16_t CtrlLeft = 0x7300, CtrlRight = 0x7400;
// The buttons are bits of one mask, so a chord is their OR: left and right together are 3.
constexpr std::uint8_t LeftButton = 1, RightButton = 2, MiddleButton = 4;

// Thrown to break off a read that would never end. It is a type of its own so that ReadAll, which
// catches only ScriptExhausted, lets it through to the test.
struct Spinning {};

// The headless back end with two additions for these tests: button changes
// that happen at a set time on the virtual clock (while the hook waits for
// the buttons to settle), and a count of the waits that take no time, which
// a read spinning between keyboard and mouse would pile up.
class MouseTestBackend : public pc::HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  // The buttons field is the whole state from that time on, not just the button that changed.
  struct Change {
    std::uint64_t atMs;
    std::uint8_t buttons;
  };
  // Must be in time order: Sleep looks only at the front entry, so an early change behind a later
  // one would be held up.
  std::deque<Change> changes;
  int instantWaits = 0;

  // The base call comes first because the loop compares with the clock as it stands after the
  // sleep. One long sleep can deliver several changes, and they go straight to the driver, past
  // the script.
  void Sleep(int ms) override {
    HeadlessBackend::Sleep(ms);
    while (!changes.empty() && virtualMs >= changes.front().atMs) {
      pc::FeedMouse(changes.front().buttons, 0, 0);
      changes.pop_front();
    }
  }
  bool WaitInput(int timeoutMs) override {
    // Only waits with a timeout of 0 are counted, since the && stops before the increment for the
    // others. The 1001st throws, which turns an endless loop into a failed test.
    if (timeoutMs == 0 && ++instantWaits > 1000) throw Spinning{};
    return HeadlessBackend::WaitInput(timeoutMs);
  }
};

// One scripted action. The kind decides which fields count: buttons, dx and dy for a mouse step,
// key for a key step, none for a pause.
struct Step {
  enum Kind { MouseStep, PauseStep, KeyStep } kind;
  std::uint8_t buttons = 0;
  int dx = 0, dy = 0;
  std::uint16_t key = 0;
};
Step Mouse(std::uint8_t buttons, int dx = 0, int dy = 0) { return {Step::MouseStep, buttons, dx, dy, 0}; }
Step Pause() { return {Step::PauseStep}; }
Step Key(std::uint16_t word) { return {Step::KeyStep, 0, 0, 0, word}; }

class MouseKeysTest : public ::testing::Test {
 protected:
  // The hook comes off before the machine it is installed on is stopped. This also runs for tests
  // that never installed the hook or have already removed it, so RestoreKeyboardHook has to cope
  // with both.
  void TearDown() override {
    RestoreKeyboardHook();
    pc::StopMachine();
  }

  // Leaves the call of InitMouseKeys to the test, so that a test can first put another keyboard
  // handler in place or use the driver without the hook.
  MouseTestBackend& Start(bool mouse) {
    auto backend = std::make_unique<MouseTestBackend>(pc::HeadlessBackend::Options{.rows = 25, .monochrome = false, .mouse = mouse});
    // The reference is taken before the move, because afterwards the machine owns the back end. It
    // is good only until StopMachine.
    MouseTestBackend& ref = *backend;
    pc::StartMachine(std::move(backend));
    machine_ = &ref;
    InitConsole();
    InitKeyboard();
    return ref;
  }

  // Only queues the steps; they take effect when a later read or wait reaches them. Steps with no
  // Pause between them can be seen together, which is how the cases tell a quick click from a slow
  // one.
  void Script(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
      switch (s.kind) {
        case Step::MouseStep:
          machine_->Mouse(s.buttons, s.dx, s.dy);
          break;
        case Step::PauseStep:
          machine_->Pause();
          break;
        case Step::KeyStep:
          machine_->Key(s.key);
          break;
      }
    }
  }

  static pc::KeyboardRegs Call(std::uint8_t request) {
    pc::KeyboardRegs regs;
    // The request number goes into the high byte of AX: 0x01 becomes 0x0100. The answer comes back
    // in the same register, with the zero flag set by a peek that finds no key.
    regs.ax = static_cast<std::uint16_t>(request << 8);
    pc::CallKeyboardService(regs);
    return regs;
  }

  // Every key word the keyboard service gives until the script runs out.
  static std::vector<std::uint16_t> ReadAll(std::uint8_t request = 0x00) {
    std::vector<std::uint16_t> words;
    try {
      // The normal end is the exception from a read that finds the script used up. The limit of 50
      // stops the loop if the handler keeps giving keys without end.
      for (int i = 0; i < 50; ++i) words.push_back(Call(request).ax);
    } catch (const pc::ScriptExhausted&) {
    }
    return words;
  }

  MouseTestBackend* machine_ = nullptr;
};

// --- Reads ----------------------------------------------------------------------

struct ReadCase {
  const char* name;
  std::vector<Step> steps;
  // The complete result: an extra key word fails the case just as a missing one does.
  std::vector<std::uint16_t> words;
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class MouseReadTest : public MouseKeysTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(MouseReadTest, GivesKeyWords) {
  Start(true);
  InitMouseKeys();
  Script(GetParam().steps);
  std::vector<std::uint16_t> words;
  // ReadAll already swallows the end of the script, so an exception here means something else,
  // such as Spinning.
  EXPECT_NO_THROW(words = ReadAll());
  EXPECT_EQ(words, GetParam().words);
}

// Motion adds up per axis until it reaches 25 mickeys: 24 gives nothing, 12 + 13 gives one arrow,
// and 20 - 20 + 20 is only 20. A move of 60 still gives a single key. With (30, 30) the horizontal
// key comes first and the vertical 30 stays for the next read. With the right button held,
// horizontal motion gives Ctrl+arrows and vertical motion is thrown away: if the 30 were kept, the
// 20 after the release would make 50 and a Down key.
INSTANTIATE_TEST_SUITE_P(
    Table, MouseReadTest,
    ::testing::Values(
        ReadCase{"LeftClickIsEnterOnPress", {Mouse(LeftButton), Pause(), Mouse(0)}, {Enter}},
        ReadCase{"RightClickIsEsc", {Mouse(RightButton), Pause(), Mouse(0)}, {Esc}},
        ReadCase{"MiddleClickIsF1", {Mouse(MiddleButton), Pause(), Mouse(0)}, {F1}},
        ReadCase{"TwoClicksTwoKeys", {Mouse(LeftButton), Pause(), Mouse(0), Pause(), Mouse(RightButton), Pause(), Mouse(0)}, {Enter, Esc}},
        ReadCase{"ChordGivesNothing", {Mouse(LeftButton | RightButton), Pause(), Mouse(0)}, {}},
        ReadCase{"ChordToOneButtonGivesNothing", {Mouse(LeftButton | RightButton), Pause(), Mouse(LeftButton), Pause(), Mouse(0)}, {}},
        // A terminal reports a quick click as press and release at once: the
        // driver keeps the press shown long enough for the second look.
        ReadCase{"PressAndReleaseSeenTogetherGiveOneEnter", {Mouse(LeftButton), Mouse(0)}, {Enter}},
        ReadCase{"DoubleClickSeenTogetherGivesTwoEnters",
                 {Mouse(LeftButton), Mouse(0), Mouse(LeftButton), Mouse(0)}, {Enter, Enter}},
        ReadCase{"QuickRightClickIsEsc", {Mouse(RightButton), Mouse(0)}, {Esc}},
        ReadCase{"QuickClickThenMotionArrows", {Mouse(LeftButton), Mouse(0), Pause(), Mouse(0, 30, 0)}, {Enter, RightArrow}},
        ReadCase{"Right25", {Mouse(0, 25, 0)}, {RightArrow}},
        ReadCase{"Right24IsBelowThreshold", {Mouse(0, 24, 0)}, {}},
        ReadCase{"Right60IsOneKey", {Mouse(0, 60, 0)}, {RightArrow}},
        ReadCase{"Left25", {Mouse(0, -25, 0)}, {LeftArrow}},
        ReadCase{"Down25", {Mouse(0, 0, 25)}, {DownArrow}},
        ReadCase{"Up25", {Mouse(0, 0, -25)}, {UpArrow}},
        ReadCase{"MotionAddsUpAcrossPolls", {Mouse(0, 12, 0), Pause(), Mouse(0, 13, 0)}, {RightArrow}},
        ReadCase{"BackAndForthCancels", {Mouse(0, 20, 0), Pause(), Mouse(0, -20, 0), Pause(), Mouse(0, 20, 0)}, {}},
        ReadCase{"HorizontalFirstVerticalKept", {Mouse(0, 30, 30)}, {RightArrow, DownArrow}},
        ReadCase{"RightHeldWordMoves",
                 {Mouse(RightButton), Pause(), Mouse(RightButton, 30, 0), Pause(), Mouse(RightButton, -30, 0), Pause(), Mouse(0)},
                 {Esc, CtrlRight, CtrlLeft}},
        ReadCase{"RightHeldVerticalConsumed",
                 {Mouse(RightButton), Pause(), Mouse(RightButton, 0, 30), Pause(), Mouse(0), Pause(), Mouse(0, 0, 20)},
                 {Esc}},
        ReadCase{"LeftHeldArrows", {Mouse(LeftButton), Pause(), Mouse(LeftButton, 30, 0), Pause(), Mouse(LeftButton, 0, -30), Pause(), Mouse(0)},
                 {Enter, RightArrow, UpArrow}},
        ReadCase{"MiddleHeldMotionGivesNothing", {Mouse(MiddleButton), Pause(), Mouse(MiddleButton, 30, 30), Pause(), Mouse(0)}, {F1}},
        ReadCase{"SecondButtonAddedGivesNoKey",
                 {Mouse(LeftButton), Pause(), Mouse(LeftButton | RightButton, 30, 0), Pause(), Mouse(LeftButton, 30, 0), Pause(), Mouse(0)},
                 {Enter, RightArrow}},
        ReadCase{"KeyboardFirst", {Key(0x1E61), Mouse(LeftButton), Pause(), Mouse(0)}, {0x1E61, Enter}},
        ReadCase{"KeysPassStraightOn", {Key(0x1E61), Pause(), Key(0x4800)}, {0x1E61, 0x4800}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Button changes while the hook lets the buttons settle ---------------------

struct SettleCase {
  const char* name;
  std::uint8_t pressed;
  // Each entry names all buttons held from then on, so adding the right button to the left is
  // written as both.
  std::vector<MouseTestBackend::Change> changes;  // relative to the press
  std::vector<std::uint16_t> words;
};

void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.name; }

class MouseSettleTest : public MouseKeysTest, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(MouseSettleTest, LooksAtButtonsAfterTheDelay) {
  MouseTestBackend& m = Start(true);
  InitMouseKeys();
  // The times are used as clock times without conversion. That works because the press is the
  // first step of the script on a fresh machine, whose clock starts at 0.
  m.changes.assign(GetParam().changes.begin(), GetParam().changes.end());
  m.Mouse(GetParam().pressed, 0, 0);
  // The pause keeps the scripted release out of the settling time, so that only the listed changes
  // can happen while the hook waits.
  m.Pause();
  m.Mouse(0, 0, 0);
  EXPECT_EQ(ReadAll(), GetParam().words);
}

// A second button 20 or 30 ms after the first still falls within the delay, so the press counts as
// a chord and gives no key. A release within the delay does not cancel the click, because the
// driver goes on showing the press. The double and triple clicks need each press and release to be
// shown in turn, even where they come faster than the hook looks.
INSTANTIATE_TEST_SUITE_P(
    Table, MouseSettleTest,
    ::testing::Values(SettleCase{"LeftThenRightIsChord", LeftButton, {{20, LeftButton | RightButton}}, {}},
                      SettleCase{"RightThenLeftIsChord", RightButton, {{30, LeftButton | RightButton}}, {}},
                      SettleCase{"LeftThenMiddleIsChord", LeftButton, {{20, LeftButton | MiddleButton}}, {}},
                      SettleCase{"TapShorterThanDelayIsStillAClick", LeftButton, {{20, 0}}, {Enter}},
                      // Released, pressed and released again as a hand double-clicks.
                      SettleCase{"DoubleClick", LeftButton, {{80, 0}, {200, LeftButton}, {280, 0}}, {Enter, Enter}},
                      SettleCase{"TripleClick", LeftButton,
                                 {{60, 0}, {150, LeftButton}, {210, 0}, {300, LeftButton}, {360, 0}},
                                 {Enter, Enter, Enter}},
                      SettleCase{"LeftAlone", LeftButton, {}, {Enter}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MouseKeysTest, ButtonDelayIsTwoTicks) {
  MouseTestBackend& m = Start(true);
  InitMouseKeys();
  m.Mouse(LeftButton, 0, 0);
  // Taken after the press is scripted and before the read, so the difference is the time the read
  // itself spent.
  const std::uint64_t before = m.virtualMs;
  EXPECT_EQ(Call(0x00).ax, Enter);
  const std::uint64_t waited = m.virtualMs - before;
  // Waiting for two tick boundaries takes between one and two ticks, depending on where in a tick
  // the wait begins: 54.9 to 109.8 ms, which the two limits enclose after rounding.
  EXPECT_GE(waited, 54u);   // at least one whole tick of 54.9 ms
  EXPECT_LE(waited, 111u);  // at most two
}

// --- The driver keeps every button change shown for a while -------------------

struct FeedStep {
  // The clock time at which the mouse reports this state; the driver may show it later.
  std::uint64_t atMs;
  std::uint8_t buttons;
};
struct LookStep {
  std::uint64_t atMs;
  std::uint8_t buttons;  // what function 3 reports then
};
struct HoldCase {
  const char* name;
  // The first look of a case is never earlier than its last feed, so the clock does not run
  // backwards between the two loops.
  std::vector<FeedStep> feeds;  // in time order, before the looks
  std::vector<LookStep> looks;  // in time order
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class MouseHoldTest : public MouseKeysTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(MouseHoldTest, DriverShowsEachChangeLongEnough) {
  MouseTestBackend& m = Start(true);
  for (const FeedStep& f : GetParam().feeds) {
    // The clock is set by hand, without a sleep, so the driver has to work out what to show from
    // the times of the feeds alone.
    m.virtualMs = f.atMs;
    pc::FeedMouse(f.buttons, 0, 0);
  }
  for (const LookStep& look : GetParam().looks) {
    m.virtualMs = look.atMs;
    // The function number goes in through AX, and function 3 answers with the button mask in BX.
    pc::MouseRegs regs{.ax = 3};
    pc::CallMouseDriver(regs);
    EXPECT_EQ(regs.bx, look.buttons) << "at " << look.atMs << " ms";
  }
}

// A change is held for three ticks, 3 * 54.9 = 164.8 ms, so a press at 0 still shows at 164 and
// its release at 165. What follows waits its turn: a second click appears at 330 and ends at 495.
// The hold counts for each button by itself. In the chord case left was pressed at 0 and right at
// 20, so after both are released at 40, left goes at 165 and right at 185. Reports that repeat the
// same buttons neither add a change nor restart the hold.
INSTANTIATE_TEST_SUITE_P(
    Table, MouseHoldTest,
    ::testing::Values(
        HoldCase{"ClickAtOnceHeldThreeTicks", {{0, LeftButton}, {0, 0}}, {{0, LeftButton}, {164, LeftButton}, {165, 0}}},
        HoldCase{"LongPressReleasedAtOnce", {{0, LeftButton}, {500, 0}}, {{500, 0}}},
        HoldCase{"PressAfterLongReleaseShownAtOnce", {{0, LeftButton}, {100, 0}, {400, LeftButton}}, {{400, LeftButton}}},
        HoldCase{"DoubleClickAtOnceReplayed",
                 {{0, LeftButton}, {0, 0}, {0, LeftButton}, {0, 0}},
                 {{0, LeftButton}, {164, LeftButton}, {165, 0}, {329, 0}, {330, LeftButton}, {494, LeftButton}, {495, 0}}},
        HoldCase{"SecondPressWaitsForReleaseToShow",
                 {{0, LeftButton}, {10, 0}, {200, LeftButton}},
                 {{200, 0}, {329, 0}, {330, LeftButton}, {1000, LeftButton}}},
        HoldCase{"OtherButtonAddedAtOnce", {{0, LeftButton}, {20, LeftButton | RightButton}}, {{20, LeftButton | RightButton}}},
        HoldCase{"ChordReleasedButtonByButton",
                 {{0, LeftButton}, {20, LeftButton | RightButton}, {40, 0}},
                 {{40, LeftButton | RightButton}, {165, RightButton}, {185, 0}}},
        HoldCase{"MotionReportsChangeNothing",
                 {{0, LeftButton}, {0, 0}, {50, 0}, {100, 0}},
                 {{100, LeftButton}, {165, 0}}},
        // Clicks far faster than they can be shown: the ones that cannot
        // wait are dropped, and the button ends released.
        HoldCase{"FloodOfClicksKeepsTwo",
                 {{0, 1}, {0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}, {0, 1}, {0, 0}},
                 {{0, 1}, {165, 0}, {330, 1}, {495, 0}, {660, 0}, {2000, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without the reset this click would show as pressed until 165 ms. The reset drops the held press,
// and the second look at 1000 ms checks that no delayed change turns up afterwards.
TEST_F(MouseKeysTest, ResetShowsTheButtonsAsTheyAre) {
  MouseTestBackend& m = Start(true);
  pc::FeedMouse(LeftButton, 0, 0);
  pc::FeedMouse(0, 0, 0);
  pc::MouseRegs reset{.ax = 0};
  pc::CallMouseDriver(reset);
  pc::MouseRegs regs{.ax = 3};
  pc::CallMouseDriver(regs);
  EXPECT_EQ(regs.bx, 0);
  m.virtualMs = 1000;
  regs = {.ax = 3};
  pc::CallMouseDriver(regs);
  EXPECT_EQ(regs.bx, 0);
}

TEST_F(MouseKeysTest, QuickClickWaitsForTheReleaseWithoutSpinning) {
  MouseTestBackend& m = Start(true);
  InitMouseKeys();
  Script({Mouse(LeftButton), Mouse(0)});
  // Exactly one Enter: the press that the driver goes on showing must not be taken for a second
  // click.
  EXPECT_EQ(ReadAll(), std::vector<std::uint16_t>{Enter});
  // The read slept until the release was shown, then waited for input.
  EXPECT_GE(m.virtualMs, 165u);
  // Waiting for the release has to go through Sleep. Polling with zero timeouts would not advance
  // the clock and would soon pass this limit.
  EXPECT_LE(m.instantWaits, 10);
}

// --- Peeks -----------------------------------------------------------------------

TEST_F(MouseKeysTest, PeekAnnouncesButtonKeyAndReadReturnsIt) {
  MouseTestBackend& m = Start(true);
  InitMouseKeys();
  m.Mouse(LeftButton, 0, 0);
  const pc::KeyboardRegs peek = Call(0x01);
  EXPECT_FALSE(peek.zeroFlag);
  EXPECT_EQ(peek.ax, Enter);
  // The peek neither uses up the key nor leaves a second copy: one Enter is read in all.
  EXPECT_EQ(ReadAll(), std::vector<std::uint16_t>{Enter});
}

TEST_F(MouseKeysTest, PeekWithLeftHeldAnnouncesEnterInsteadOfArrow) {
  Start(true);
  InitMouseKeys();
  pc::FeedMouse(LeftButton, 0, 0);
  // This read uses up the key of the press itself. From here on the button is merely held, and a
  // read alone would turn the motion of 30 into an arrow.
  ASSERT_EQ(Call(0x00).ax, Enter);
  pc::FeedMouse(LeftButton, 30, 0);
  const pc::KeyboardRegs peek = Call(0x01);
  EXPECT_FALSE(peek.zeroFlag);
  EXPECT_EQ(peek.ax, Enter);
  // The read gives what the peek announced, not the arrow the motion would have made, so a caller
  // that peeks and then reads gets the same key from both.
  EXPECT_EQ(ReadAll(), std::vector<std::uint16_t>{Enter});
}

TEST_F(MouseKeysTest, PeekWithRightPressAnnouncesEsc) {
  Start(true);
  InitMouseKeys();
  pc::FeedMouse(RightButton, 0, 0);
  // 0x11 is the extended form of the peek 0x01 and has to consult the mouse in the same way.
  const pc::KeyboardRegs peek = Call(0x11);
  EXPECT_FALSE(peek.zeroFlag);
  EXPECT_EQ(peek.ax, Esc);
}

TEST_F(MouseKeysTest, PeekWithoutButtonDropsMotion) {
  Start(true);
  InitMouseKeys();
  pc::FeedMouse(0, 30, 0);
  const pc::KeyboardRegs peek = Call(0x01);
  EXPECT_TRUE(peek.zeroFlag);
  // Call put 0x0100 into AX, so the 0 shows that the peek clears the register when there is no
  // key.
  EXPECT_EQ(peek.ax, 0);
  // Kept, the 30 would make a key together with these 10.
  pc::FeedMouse(0, 10, 0);
  // 30 + 10 would be past the threshold of 25, while the 10 alone is not.
  EXPECT_EQ(ReadAll(), std::vector<std::uint16_t>{});
}

// The keyboard is asked before the mouse. The button press is not lost by that: its Enter follows
// once the real key has been read.
TEST_F(MouseKeysTest, PeekSeesRealKeyFirst) {
  MouseTestBackend& m = Start(true);
  InitMouseKeys();
  m.Key(0x2D78);
  pc::FeedMouse(LeftButton, 0, 0);
  const pc::KeyboardRegs peek = Call(0x01);
  EXPECT_FALSE(peek.zeroFlag);
  EXPECT_EQ(peek.ax, 0x2D78);
  EXPECT_EQ(ReadAll(), (std::vector<std::uint16_t>{0x2D78, Enter}));
}

// The mouse is present but idle, so the hook must pass on the keyboard's answer of no key.
TEST_F(MouseKeysTest, PeekWithNothingSaysNoKey) {
  Start(true);
  InitMouseKeys();
  const pc::KeyboardRegs peek = Call(0x01);
  EXPECT_TRUE(peek.zeroFlag);
}

// --- Waiting ---------------------------------------------------------------------

TEST_F(MouseKeysTest, IdleReadWaitsForInputInsteadOfSpinning) {
  MouseTestBackend& m = Start(true);
  InitMouseKeys();
  // Small moves that never make a key, each after the user waited.
  Script({Mouse(0, 5, 0), Pause(), Mouse(0, 5, 0), Pause(), Mouse(0, -5, 0)});
  std::vector<std::uint16_t> words;
  // The end of the script is caught inside ReadAll, so what could surface here is Spinning, thrown
  // when the read polls without waiting.
  EXPECT_NO_THROW(words = ReadAll());
  EXPECT_TRUE(words.empty());
  // One look at the keyboard per event and per wait, not thousands.
  EXPECT_LE(m.instantWaits, 10);
}

// --- Through the console and the key reader --------------------------------------

TEST_F(MouseKeysTest, MiddleClickReachesConsoleAsZeroThenScanCode) {
  MouseTestBackend& m = Start(true);
  InitMouseKeys();
  Script({Mouse(MiddleButton), Pause(), Mouse(0)});
  // F1 is the key word 0x3B00. Its character is 0, so the console delivers the 0 first and keeps
  // the scan code 0x3B for the next call.
  EXPECT_EQ(ReadKeyCode(), 0);
  EXPECT_EQ(ReadKeyCode(), 0x3B);
  (void)m;
}

TEST_F(MouseKeysTest, MouseKeysPassThroughKeyTranslation) {
  Start(true);
  InitMouseKeys();
  // Each step passes through the hook, the console and NextKey: 40 down becomes the Down key and
  // then code 24. The last press needs no release, because the key comes on the press.
  Script({Mouse(0, 0, 40), Pause(), Mouse(RightButton), Pause(), Mouse(RightButton, 40, 0), Pause(), Mouse(0), Pause(),
          Mouse(LeftButton)});
  EXPECT_EQ(NextKey(), 24);  // Down: ^X
  EXPECT_EQ(NextKey(), 27);  // right button: Esc
  EXPECT_EQ(NextKey(), 6);   // Ctrl+Right: ^F
  EXPECT_EQ(NextKey(), 13);  // left button: Enter
}

// --- Without a mouse, and the previous handler -----------------------------------

TEST_F(MouseKeysTest, WithoutMouseHookIsInstalledAndKeyboardAloneAnswers) {
  Start(false);
  InitMouseKeys();
  // The hook goes in even when there is no mouse, so the keyboard service runs through it in both
  // setups.
  EXPECT_NE(pc::GetKeyboardVector(), &pc::BiosKeyboardHandler);
  Script({Mouse(LeftButton), Pause(), Mouse(0), Key(0x1E61)});
  EXPECT_EQ(ReadAll(), std::vector<std::uint16_t>{0x1E61});
  // Fed straight to the driver, past the script: with no mouse installed, neither the button nor a
  // motion of 40 may produce a key.
  pc::FeedMouse(LeftButton, 40, 0);
  EXPECT_TRUE(Call(0x01).zeroFlag);
  RestoreKeyboardHook();
  EXPECT_EQ(pc::GetKeyboardVector(), &pc::BiosKeyboardHandler);
}

// Global because a keyboard handler is a plain function pointer and cannot carry state of its own.
// It outlives a test, so its user clears it before counting.
std::vector<std::uint16_t> Requests;

// A keyboard handler that was there before the editor: it always has the
// key word 1C0Dh and notes every request it gets.
void RecordingHandler(pc::KeyboardRegs& regs) {
  // The request has to be noted before the next line, because the answer overwrites it in the same
  // register.
  Requests.push_back(regs.ax);
  regs.ax = 0x1C0D;
  regs.zeroFlag = false;
}

TEST_F(MouseKeysTest, RequestsReachThePreviousHandler) {
  Start(false);
  // Has to come before InitMouseKeys, which takes the handler it finds in the vector as the one to
  // pass requests on to.
  pc::SetKeyboardVector(&RecordingHandler);
  InitMouseKeys();
  Requests.clear();

  EXPECT_EQ(Call(0x00).ax, 0x1C0D);
  // The hook turns a read into a peek and then a read. It asks the previous handler for the key
  // only once one is there, since a read that waits inside that handler would keep it from
  // watching the mouse.
  EXPECT_EQ(Requests, (std::vector<std::uint16_t>{0x0100, 0x0000}));
  Requests.clear();
  EXPECT_FALSE(Call(0x01).zeroFlag);
  EXPECT_EQ(Requests, (std::vector<std::uint16_t>{0x0100}));

  // Once a caller used the extended requests, the hook's own use them too.
  Requests.clear();
  Call(0x10);
  Call(0x00);
  // The hook remembers the extended request 0x10: the plain 0x00 after it is also passed on as
  // 0x1100 and 0x1000.
  EXPECT_EQ(Requests, (std::vector<std::uint16_t>{0x1100, 0x1000, 0x1100, 0x1000}));

  // Other requests go through as they came.
  Requests.clear();
  Call(0x02);
  Call(0x12);
  EXPECT_EQ(Requests, (std::vector<std::uint16_t>{0x0200, 0x1200}));

  RestoreKeyboardHook();
  // The vector gets back the handler found at the start, which need not be the BIOS one.
  EXPECT_EQ(pc::GetKeyboardVector(), &RecordingHandler);
}

// The mouse is looked at only when the previous handler has no key. This one always has a key, so
// the pressed button never shows.
TEST_F(MouseKeysTest, PreviousHandlerAnswersBeforeTheMouse) {
  Start(true);
  pc::SetKeyboardVector(&RecordingHandler);
  InitMouseKeys();
  pc::FeedMouse(LeftButton, 0, 0);
  EXPECT_EQ(Call(0x00).ax, 0x1C0D);
  EXPECT_EQ(Call(0x01).ax, 0x1C0D);
}

// If the second start saved the hook as its own previous handler, a passed-on request would come
// back to the hook without end, and restoring would put the hook back instead of the BIOS handler.
TEST_F(MouseKeysTest, StartingTwiceDoesNotHookTheHook) {
  MouseTestBackend& m = Start(true);
  InitMouseKeys();
  InitMouseKeys();
  m.Key(0x1E61);
  EXPECT_EQ(ReadAll(), std::vector<std::uint16_t>{0x1E61});
  RestoreKeyboardHook();
  EXPECT_EQ(pc::GetKeyboardVector(), &pc::BiosKeyboardHandler);
}

}  // namespace
