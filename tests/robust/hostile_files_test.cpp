// Files no one should have to edit, but someone will: binary files with
// every byte value, a single line of megabytes, millions of short lines, a
// directory, devices, a FIFO and a file that cannot be read. Each opens or
// is refused without a crash or a hang, shows its characters as the editor
// shows control characters, and loses nothing that was in memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/harness.h"
#include "engine/linelist.h"
#include "engine/privileges.h"

namespace {

using namespace pc::keys;
using namespace std::chrono_literals;

constexpr std::uint8_t TextAttr = 0x1B;     // light cyan on blue
constexpr std::uint8_t ControlAttr = 0x1E;  // yellow on blue

// Runs `rescue` if the scope has not ended after `limit`, and again every
// tenth of a second until it ends: a test whose editor blocks in a system
// call gets it unblocked each time, and fails instead of hanging.
class Watchdog {
 public:
  Watchdog(std::chrono::milliseconds limit, std::function<void()> rescue)
      : thread_([this, limit, rescue = std::move(rescue)] {
          std::unique_lock lock(mutex_);
          for (auto wait = limit; !done_cv_.wait_for(lock, wait, [this] { return done_; });
               wait = 100ms) {
            fired_ = true;
            lock.unlock();
            rescue();
            lock.lock();
          }
        }) {}
  ~Watchdog() { Stop(); }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  // Ends the watch; true when the rescue had to run.
  bool Stop() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

// The file in the format's own terms: CR LF lines, at most 255 bytes each.
std::vector<std::string> FormatLines(const std::string& bytes) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      if (lines.back().size() == 255) lines.emplace_back();
      lines.back() += bytes[i];
    }
  }
  return lines;
}

// Where two long texts part, for a failure message that stays readable.
std::string FirstDifference(const std::vector<std::string>& got,
                            const std::vector<std::string>& want) {
  for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
    if (got[i] != want[i])
      return "line " + std::to_string(i + 1) + ": \"" + got[i] + "\" instead of \"" + want[i] +
             "\"";
  }
  if (got.size() != want.size()) {
    return std::to_string(got.size()) + " lines instead of " + std::to_string(want.size());
  }
  return "";
}

std::string NoticeArea(const EditorHarness& h) { return h.Row(1).substr(39); }
bool Blank(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

TEST(BinaryFile, EveryByteShowsAndStopsAtCtrlZ) {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  EditorHarness h(bytes);
  EXPECT_EQ(h.Run(), -1);
  // CR (13) ends the first line, Ctrl-Z (26) the text.
  ASSERT_EQ(h.Lines().size(), 2u) << h.Dump();
  EXPECT_EQ(h.Lines()[0], bytes.substr(0, 13));
  EXPECT_EQ(h.Lines()[1], bytes.substr(14, 12));
  // Control characters as letters in the control colour: NUL is the at
  // sign, 1 is A, 12 is L.
  const struct {
    int col, row;
    std::uint8_t ch, attr;
  } cells[] = {{1, 2, '@', ControlAttr}, {2, 2, 'A', ControlAttr}, {13, 2, 'L', ControlAttr},
               {14, 2, ' ', TextAttr},   {1, 3, 'N', ControlAttr}, {12, 3, 'Y', ControlAttr}};
  for (const auto& c : cells) {
    EXPECT_EQ(h.Char(c.col, c.row), c.ch) << "column " << c.col << " row " << c.row << "\n"
                                          << h.Dump();
    EXPECT_EQ(h.Attr(c.col, c.row), c.attr) << "column " << c.col << " row " << c.row;
  }
}

TEST(BinaryFile, EveryByteButTheLineEndsComesBackExactly) {
  // Every byte value but CR and Ctrl-Z, in lines of 200 between CR LF: the
  // format can hold this file, so F2 must give it back unchanged.
  std::string bytes;
  for (int line = 0; line < 40; ++line) {
    if (line > 0) bytes += "\r\n";
    for (int i = 0; i < 200; ++i) {
      const int b = (line * 200 + i) % 256;
      bytes += static_cast<char>(b == 13 || b == 26 ? b + 1 : b);
    }
  }
  EditorHarness h(bytes);
  h.Key(F2).Text("x").Key(Backspace).Key(F2);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), FormatLines(bytes));
  EXPECT_EQ(h.FileBytes(), bytes);
  // Byte 255 is a character like any other, in the text colour.
  EXPECT_EQ(h.Char(56, 3), 255) << h.Dump();
  EXPECT_EQ(h.Attr(56, 3), TextAttr);
}

TEST(HugeFile, SingleLineOfMegabytesIsCutEvery255) {
  std::string bytes;
  bytes.reserve(3'000'000);
  for (int i = 0; i < 3'000'000; ++i) bytes += static_cast<char>('a' + i % 26);
  EditorHarness h(bytes);
  std::string firstRow;
  h.machine().Call([&] { firstRow = h.Row(2); });
  h.Key(CtrlPgDn).Text("!");
  EXPECT_EQ(h.Run(), -1);
  std::vector<std::string> expected = FormatLines(bytes);
  ASSERT_EQ(expected.size(), 11765u);  // 11764 lines of 255, then 120
  EXPECT_EQ(firstRow, bytes.substr(0, 80));
  expected.back() += "!";
  EXPECT_EQ(FirstDifference(h.Lines(), expected), "");
}

TEST(HugeFile, MillionsOfShortLines) {
  constexpr int Lines = 2'000'000;
  std::string bytes;
  bytes.reserve(Lines * 3);
  for (int i = 0; i < Lines; ++i) bytes += static_cast<char>('a' + i % 26), bytes += "\r\n";
  EditorHarness h(bytes);
  // To the end of the text, one more character, F2.
  h.Key(CtrlPgDn).Text("z").Key(F2);
  EXPECT_EQ(h.Run(), -1);
  const std::vector<std::string> lines = h.Lines();
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(Lines) + 1);
  EXPECT_EQ(lines.front(), "a");
  EXPECT_EQ(lines.back(), "z");
  // Line numbers are counted in full past 65535 and shown in full.
  EXPECT_NE(h.Row(1).find("2000001"), std::string::npos) << h.Dump();
  EXPECT_TRUE(h.FileBytes() == bytes + "z") << "the saved file differs from the text";
}

TEST(NotAFile, DirectoryOpensEmptyAndIsNeverSavedOver) {
  EditorHarness h("", false);
  std::filesystem::create_directory(h.Path());
  std::ofstream(h.Path() / "inside") << "kept";
  h.Text("typed").Key(F2);
  EXPECT_EQ(h.Run(), -1);
  EXPECT_EQ(h.Lines(), std::vector<std::string>{"typed"});
  EXPECT_TRUE(h.EditSession().Text.ModifiedFlag) << "a save that failed must not count as done";
  EXPECT_TRUE(std::filesystem::is_directory(h.Path()));
  EXPECT_TRUE(std::filesystem::exists(h.Path() / "inside"));
  EXPECT_FALSE(Blank(NoticeArea(h))) << "the failed save says why\n" << h.Dump();
}

// A FIFO with no writer: an open for reading would wait for one for ever.
TEST(NotAFile, FifoNeitherHangsOnLoadNorOnSave) {
  EditorHarness h("", false);
  ASSERT_EQ(::mkfifo(h.Path().c_str(), 0600), 0);
  const std::string fifo = h.Path().string();
  h.Text("typed").Key(F2);
  // A write into a FIFO whose reader has gone fails (the program itself
  // must not die of it either: see the end-to-end tests).
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  {
    // Unblocks an open that waits for the other end: a writer for a load,
    // a reader for a save; both ends at once satisfy either.
    Watchdog watchdog(3s, [&] {
      const int fd = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    });
    EXPECT_EQ(h.Run(), -1);
    EXPECT_FALSE(watchdog.Stop())
        << "the editor blocked on the FIFO until its other end was opened";
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(h.Lines(), std::vector<std::string>{"typed"}) << h.Dump();
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced by a file";
}

struct DeviceCase {
  const char* name;
  const char* device;
};
void PrintTo(const DeviceCase& c, std::ostream* os) { *os << c.device; }

class DeviceTest : public ::testing::TestWithParam<DeviceCase> {};

// The file is a link to a device: /dev/null reads as nothing, /dev/zero as
// zeros without end. Either the device is refused or its reading is
// bounded by the memory guard, and then told and never saved over.
TEST_P(DeviceTest, IsRefusedOrBounded) {
  EditorHarness::Options options;
  options.heapBudget = std::size_t{64} << 20;
  EditorHarness h("", false, options);
  std::filesystem::create_symlink(GetParam().device, h.Path());
  h.Key(F2);
  EXPECT_EQ(h.Run(), -1);
  const std::vector<std::string> lines = h.Lines();
  if (lines.size() > 1) {
    // Read until memory ran short: the text is known to be incomplete.
    EXPECT_FALSE(Blank(NoticeArea(h))) << "an incomplete text is not shown as the whole file\n"
                                       << h.Dump();
    EXPECT_GE(h.machine().bellCount, 1) << "F2 on an incomplete text is refused with the bell";
  } else {
    EXPECT_TRUE(lines.empty() || lines[0].empty());
  }
  EXPECT_TRUE(std::filesystem::is_symlink(h.Path())) << "the link was replaced";
  EXPECT_EQ(std::filesystem::read_symlink(h.Path()), GetParam().device);
}

INSTANTIATE_TEST_SUITE_P(Devices, DeviceTest,
                         ::testing::Values(DeviceCase{"DevNull", "/dev/null"},
                                           DeviceCase{"DevZero", "/dev/zero"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NotAFile, UnreadableFileOpensEmptyAndStaysAsItWas) {
  EditorHarness h("secret contents");
  ::chmod(h.Path().c_str(), 0200);
  {
    Unprivileged user;
    if (::geteuid() == 0) GTEST_SKIP() << "cannot drop root privileges here";
    // F2 is refused: the empty text must not replace what could not be read.
    h.Text("typed").Key(pc::keys::F2);
    h.Run();
  }
  EXPECT_EQ(h.Lines(), std::vector<std::string>{"typed"});
  EXPECT_NE(h.Row(1).find("Not saved: Permission denied"), std::string::npos) << h.Dump();
  ::chmod(h.Path().c_str(), 0600);
  EXPECT_EQ(h.FileBytes(), "secret contents");
}

}  // namespace
