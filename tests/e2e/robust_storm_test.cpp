// A storm of random keys, as an xterm sends them (characters, control
// keys, cursor and function keys with and without Ctrl, Alt+letter,
// UTF-8, mouse reports), leaves velm running with its terminal intact;
// and however velm is killed in the middle of it (SIGKILL aside), the
// terminal is given back.
#include <gtest/gtest.h>
#include <signal.h>

#include <random>
#include <string>
#include <vector>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {

constexpr std::string_view NotFound = "Suchbegriff nicht gefunden <ESC>";

// Keys that end the program on purpose are left out, or the storm would
// measure the quit dialog: Esc, F10, the right mouse button (Esc), ^K D,
// and ^Q Esc (no lone Esc is ever sent). The slash is left out so that
// block file names typed by chance stay in the test's directory.
const std::vector<std::string>& SequenceKeys() {
  // One group of keys a line.
  // clang-format off
  static const std::vector<std::string> keys = {
      "\x1b[A", "\x1b[B", "\x1b[C", "\x1b[D", "\x1bOA", "\x1bOB", "\x1bOC", "\x1bOD",  // arrows
      "\x1b[1;5C", "\x1b[1;5D", "\x1b[1;5A", "\x1b[1;5B",                              // Ctrl+arrows
      "\x1b[5~", "\x1b[6~", "\x1b[5;5~", "\x1b[6;5~",                                  // page keys
      "\x1b[H", "\x1b[F", "\x1b[1;5H", "\x1b[1;5F", "\x1b[1~", "\x1b[4~",              // Home, End
      "\x1b[2~", "\x1b[3~",                                                            // Ins, Del
      "\x1bOP", "\x1bOQ", "\x1bOR", "\x1bOS", "\x1b[15~", "\x1b[17~", "\x1b[18~",      // F1-F7
      "\x1b[19~", "\x1b[20~", "\x1b[23~", "\x1b[24~",                                  // F8, F9, F11, F12
      "\x1b" "a", "\x1b" "x", "\x1b" "q", "\x1b" "k",                                  // Alt+letter
      "\xc3\xa4", "\xc3\xb6", "\xc3\xbc", "\xc3\x9f", "\xe2\x94\x80", "\xe2\x82\xac",  // UTF-8
      "\x1b[<35;20;8M", "\x1b[<35;60;20M", "\x1b[<35;2;2M",                             // motion
  };
  // clang-format on
  return keys;
}

// Clicks, press and release as a terminal reports them. Each change of
// the buttons takes the mouse driver a pause of two timer ticks, so they
// come now and then, not at random: a storm of them would only measure
// that pause.
const std::vector<std::string>& ButtonKeys() {
  static const std::vector<std::string> keys = {
      "\x1b[<0;10;5M\x1b[<0;10;5m",    // left
      "\x1b[<1;40;12M\x1b[<1;40;12m",  // middle
  };
  return keys;
}

std::string Pick(std::mt19937& random, const std::vector<std::string>& keys) {
  return keys[std::uniform_int_distribution<std::size_t>(0, keys.size() - 1)(random)];
}

// One key of the storm: mostly typing and control keys, like an editing
// session with a cat on the keyboard.
std::string RandomKey(std::mt19937& random, bool afterBlockPrefix) {
  enum Kind { Printable, Control, Enter, Sequence };
  std::discrete_distribution<int> kind({40, 20, 7, 33});
  std::string key;
  switch (kind(random)) {
    case Printable: {
      std::uniform_int_distribution<int> printable(32, 126);
      char c = '/';
      while (c == '/') c = static_cast<char>(printable(random));
      key = c;
      break;
    }
    case Control: {
      std::uniform_int_distribution<int> control(1, 31);
      int c = 27;
      while (c == 27) c = control(random);
      key = static_cast<char>(c);
      break;
    }
    case Enter:
      key = "\r";
      break;
    default:
      key = Pick(random, SequenceKeys());
      break;
  }
  if (afterBlockPrefix && (key == "d" || key == "D" || key == "\x04")) key = "x";
  return key;
}

std::vector<std::string> Storm(unsigned seed, int count) {
  std::mt19937 random(seed);
  std::vector<std::string> keys;
  keys.reserve(static_cast<std::size_t>(count));
  bool blockPrefix = false;
  for (int i = 0; i < count; ++i) {
    keys.push_back(i % 500 == 250 ? Pick(random, ButtonKeys()) : RandomKey(random, blockPrefix));
    blockPrefix = keys.back() == "\x0b";
  }
  return keys;
}

std::string StormText() {
  std::string text;
  for (int i = 1; i <= 120; ++i) text += "line " + std::to_string(i) + " of the storm text\r\n";
  return text;
}

class StormFixture : public VelmTest {
 protected:
  SpawnOptions Options() const {
    SpawnOptions o = OnNotes(StormText());
    o.workDir = dir.Path();
    return o;
  }
  // Sends whole keys a few at a time, reading the screen in between, so
  // that neither side blocks and no escape sequence is split in two. A
  // search that found nothing waits for Esc, which the storm itself never
  // sends: it gets one, and the storm goes on once the message is gone.
  static void Send(PtySession& velm, const std::vector<std::string>& keys, std::size_t from,
                   std::size_t to) {
    std::string chunk;
    for (std::size_t i = from; i < to; ++i) {
      chunk += keys[i];
      if (chunk.size() < 48 && i + 1 < to) continue;
      velm.Send(chunk);
      chunk.clear();
      Settle(velm, 5ms);
      if (velm.RowText(1).find(NotFound) != std::string::npos) {
        velm.Send("\x1b");
        ASSERT_TRUE(velm.WaitUntil([&] {
          return velm.RowText(1).find(NotFound) == std::string::npos;
        })) << velm.Dump();
      }
    }
  }
  // Reads the screen until velm has been quiet for `quiet`: it shows the
  // screen whenever it waits for a key, so it has then taken the keys sent
  // so far (or is in the middle of a mouse pause).
  static void Settle(PtySession& velm, std::chrono::milliseconds quiet) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    for (std::size_t seen = velm.BytesReceived(); std::chrono::steady_clock::now() < deadline;) {
      velm.Idle(quiet);
      if (velm.BytesReceived() == seen) return;
      seen = velm.BytesReceived();
    }
  }
  static bool Running(PtySession& velm) { return !velm.WaitForExit(50ms).has_value(); }
};

class StormTest : public StormFixture, public ::testing::WithParamInterface<unsigned> {};

TEST_P(StormTest, ThousandsOfKeysLeaveVelmRunningAndTheTerminalIntact) {
  PtySession velm(Options());
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  const std::vector<std::string> keys = Storm(GetParam(), 4000);
  ASSERT_NO_FATAL_FAILURE(Send(velm, keys, 0, keys.size()));
  Settle(velm, 300ms);
  ASSERT_TRUE(Running(velm)) << "velm ended during the storm\n" << velm.Dump();
  EXPECT_TRUE(velm.AltScreen());
  // Still in raw mode with its own screen: the help line is drawn by velm
  // and only velm keeps it there.
  EXPECT_EQ(velm.Modes().c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_NE(velm.RowText(25).find("F2: SAVE"), std::string::npos) << velm.Dump();

  ASSERT_EQ(::kill(velm.Pid(), SIGTERM), 0);
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  EXPECT_TRUE(status->exited) << "died of signal " << status->signal;
  EXPECT_EQ(status->code, 128 + SIGTERM);
  EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
  // The keys were edits, not lost on the way: the text changed, and is
  // either saved (F2 came by) or in the recovery file.
  EXPECT_TRUE(dir.Read("notes.txt.save").has_value() || dir.Read("notes.txt") != StormText())
      << velm.Dump();
}

INSTANTIATE_TEST_SUITE_P(Seeds, StormTest, ::testing::Values(1u, 2u, 3u),
                         [](const auto& info) { return "Seed" + std::to_string(info.param); });

struct KillCase {
  int signal;
  const char* name;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledInStormTest : public StormFixture, public ::testing::WithParamInterface<KillCase> {
 protected:
  unsigned Seed() const { return static_cast<unsigned>(GetParam().signal) * 7919u; }
};

// The signal lands while keys have just arrived and velm is busy with
// them: in the middle of a repaint, a prompt or a block command.
TEST_P(KilledInStormTest, TerminalIsGivenBack) {
  PtySession velm(Options());
  ASSERT_TRUE(velm.WaitForRow(25, HelpLine)) << velm.Dump();
  const std::vector<std::string> keys = Storm(Seed(), 1200);
  ASSERT_NO_FATAL_FAILURE(Send(velm, keys, 0, 1000));
  // A last handful without waiting: velm is at work on them when the
  // signal comes.
  std::string last;
  for (std::size_t i = 1000; i < keys.size() && last.size() < 200; ++i) last += keys[i];
  velm.Send(last);
  ASSERT_EQ(::kill(velm.Pid(), GetParam().signal), 0);
  const auto status = velm.WaitForExit();
  ASSERT_TRUE(status) << velm.Dump();
  if (status->exited) {
    EXPECT_EQ(status->code, 128 + GetParam().signal);
  } else {
    EXPECT_EQ(status->signal, GetParam().signal);
  }
  EXPECT_EQ(TerminalDifferences(velm), "") << velm.Dump();
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledInStormTest,
                         ::testing::Values(KillCase{SIGTERM, "SIGTERM"}, KillCase{SIGHUP, "SIGHUP"},
                                           KillCase{SIGQUIT, "SIGQUIT"}, KillCase{SIGINT, "SIGINT"},
                                           KillCase{SIGSEGV, "SIGSEGV"},
                                           KillCase{SIGABRT, "SIGABRT"}, KillCase{SIGBUS, "SIGBUS"},
                                           KillCase{SIGFPE, "SIGFPE"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
