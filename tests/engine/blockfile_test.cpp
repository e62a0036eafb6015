// Block files through the whole editor: the exact bytes ^KW writes for
// one-line, stream and column blocks; ^KR inserting and marking a file;
// the name typed with the console's line input and its editing keys; and
// files that cannot be written or read, which are reported and cost no text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "console/headless.h"
#include "console/uniquefd.h"
#include "engine/editstate.h"
#include "engine/fileio.h"
#include "engine/render.h"
#include "harness.h"
#include "shell/shell.h"
#include "test_files.h"
#include "test_script.h"

namespace {

namespace fs = std::filesystem;
using pc::keys::Ctrl;
using pc::keys::Enter;
using pc::keys::Esc;
using pc::keys::Right;
constexpr std::uint16_t CtrlK = Ctrl('K');

Keys MarkBlock(Pos b, Pos e) { return Join({Go(b), {CtrlK, 'B'}, Go(e), {CtrlK, 'K'}}); }

// ^KW to `name`, ^KR of `name`.
Keys WriteTo(std::string_view name) { return Join({{CtrlK, 'W'}, Typed(name), {Enter}}); }
Keys ReadFrom(std::string_view name) { return Join({{CtrlK, 'R'}, Typed(name), {Enter}}); }

// Typed names are taken relative to the working directory: the test's
// own directory while it runs.
class BlockFiles : public ::testing::Test {
 protected:
  void Open(const std::string& fileBytes, EditorHarness::Options options = {}) {
    h_.emplace(fileBytes, true, options);
    saved_ = fs::current_path();
    fs::current_path(h_->Dir());
  }
  void TearDown() override {
    if (!saved_.empty()) fs::current_path(saved_);
    h_.reset();
  }
  EditorHarness& h() { return *h_; }
  void Feed(const Keys& keys) { ::Feed(*h_, keys); }
  fs::path In(const std::string& name) const { return h_->Dir() / name; }

  std::optional<EditorHarness> h_;
  fs::path saved_;
};

// ---------------------------------------------------------------------------
// ^KW: the bytes written.

struct WriteCase {
  const char* name;
  Lines text;
  Keys marking;
  std::string bytes;
};

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class WriteBytes : public BlockFiles, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(WriteBytes, AreThoseOfTheBlock) {
  const WriteCase& c = GetParam();
  Open(FileOf(c.text));
  Feed(Join({c.marking, WriteTo("out.txt")}));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(ReadFileBytes(In("out.txt")), c.bytes);
  // Writing changes nothing else.
  EXPECT_EQ(h().Lines(), c.text);
  EXPECT_FALSE(h().EditSession().Text.ModifiedFlag);
  EXPECT_EQ(h().machine().bellCount, 0);
  EXPECT_EQ(h().Row(1).substr(0, 7), "   Line");
}

const Lines Five = {"line one", "line two", "line three", "line four", "line five"};

INSTANTIATE_TEST_SUITE_P(
    Blocks, WriteBytes,
    ::testing::Values(
        WriteCase{"OneLineNoLineEnd", Five, MarkBlock({1, 3}, {1, 7}), "ne o"},
        // From column 1 of line 2 to column 1 of line 4: two whole lines,
        // then the line end that stands for the empty last line.
        WriteCase{"StreamEndingAtColumnOne", Five, MarkBlock({2, 1}, {4, 1}),
                  "line two\r\nline three\r\n\r\n"},
        WriteCase{"StreamFromColumnThreeToFour", Five, MarkBlock({2, 3}, {3, 4}), "ne two\r\nlin"},
        WriteCase{"StreamWithMiddleLines", Five, MarkBlock({1, 6}, {4, 5}),
                  "one\r\nline two\r\nline three\r\nline"},
        WriteCase{"StreamToTheEndOfTheText", Five, MarkBlock({4, 6}, {5, 10}), "four\r\nline five"},
        WriteCase{"ColumnPiecesShorterOnShortLines",
                  {"0123456789", "012", "012345", "0123456789"},
                  Join({MarkBlock({1, 5}, {4, 10}), {CtrlK, 'N'}}),
                  "45678\r\n\r\n45\r\n45678"},
        WriteCase{"ColumnOneLine", Five, Join({MarkBlock({2, 2}, {2, 5}), {CtrlK, 'N'}}), "ine"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockFiles, WriteAsksForTheBlockAndTheName) {
  Open(FileOf(Five));
  std::string prompt;
  Feed(Join({Go({2, 1}), {CtrlK, 'W', Enter, Right, Right, Right, Right, Enter}}));
  h().Pause();
  h().machine().Call([&] { prompt = h().Row(1); });
  Feed(Join({Typed("picked.txt"), {Enter}}));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(prompt, "Datei zum Schreiben: " + std::string(59, ' '));
  EXPECT_EQ(ReadFileBytes(In("picked.txt")), "line");
}

TEST_F(BlockFiles, WriteReplacesAnExistingFile) {
  Open(FileOf(Five));
  WriteFileBytes(In("old.txt"), "old contents that are longer than the block\r\n");
  Feed(Join({MarkBlock({3, 6}, {3, 11}), WriteTo("old.txt")}));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(ReadFileBytes(In("old.txt")), "three");
}

TEST_F(BlockFiles, EmptyNameOrCancelledPickWritesNothing) {
  Open(FileOf(Five));
  Feed(Join({MarkBlock({1, 1}, {1, 5}), {CtrlK, 'W', Enter}, {CtrlK, 'H', CtrlK, 'W', Ctrl('U')}}));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(std::distance(fs::directory_iterator(h().Dir()), fs::directory_iterator()), 1);
  EXPECT_EQ(h().Row(1).substr(0, 7), "   Line");
}

TEST_F(BlockFiles, FailuresAreReportedWithTheirReason) {
  struct Case {
    std::string name;
    std::string notice;
  };
  for (const Case& c : {Case{"/dev/full", "File incomplete: No space left on device"},
                        Case{"no/such/dir.txt", "Not written: No such file or directory"},
                        Case{".", "Not written: Is a directory"}}) {
    SCOPED_TRACE(c.name);
    TearDown();
    Open(FileOf(Five));
    Feed(Join({MarkBlock({1, 1}, {2, 3}), WriteTo(c.name)}));
    ASSERT_EQ(h().Run(), -1);
    EXPECT_NE(h().Row(1).find(c.notice), std::string::npos) << h().Row(1);
    EXPECT_EQ(h().machine().bellCount, 1);
    EXPECT_EQ(h().Lines(), Five);
    EXPECT_FALSE(h().EditSession().Text.ModifiedFlag);
  }
}

// ---------------------------------------------------------------------------
// The name: the console line input and its keys.

struct NameCase {
  const char* name;
  Keys typed;
  std::string fileName;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.name; }

class TypedNames : public BlockFiles, public ::testing::WithParamInterface<NameCase> {};

TEST_P(TypedNames, AreEditedByTheLineInputKeys) {
  const NameCase& c = GetParam();
  Open(FileOf(Five));
  Feed(Join({MarkBlock({1, 1}, {1, 5}), {CtrlK, 'W'}, c.typed, {Enter}}));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(ReadFileBytes(In(c.fileName)), "line");
  EXPECT_EQ(std::distance(fs::directory_iterator(h().Dir()), fs::directory_iterator()), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, TypedNames,
    ::testing::Values(
        NameCase{"Plain", Typed("name.txt"), "name.txt"},
        NameCase{"BackspaceErases", Join({Typed("abX"), {pc::keys::Backspace}, Typed("c")}), "abc"},
        NameCase{"CtrlSErases", Join({Typed("abXY"), {Ctrl('S'), Ctrl('S')}, Typed("c")}), "abc"},
        NameCase{"EscErasesAll", Join({Typed("xyz"), {Esc}, Typed("abc")}), "abc"},
        NameCase{"CtrlAErasesAll", Join({Typed("xyz"), {Ctrl('A')}, Typed("abc")}), "abc"},
        NameCase{"EraseOnEmptyLine", Join({{pc::keys::Backspace, Esc}, Typed("abc")}), "abc"},
        NameCase{"OtherControlKeysIgnored",
                 Join({Typed("a"), {Ctrl('B'), Ctrl('E'), pc::keys::Tab}, Typed("b")}), "ab"},
        // A key without character code: the 0 is ignored, its scan code
        // (75 for Left, "K") is taken as typed.
        NameCase{"ScanCodeTaken", Join({Typed("a"), {pc::keys::Left}, Typed("b")}), "aKb"},
        NameCase{"CutToForty", Typed(std::string(45, 'n')), std::string(40, 'n')},
        // The keys are code page 437: an "ä" typed is 84h, the file is
        // named in UTF-8.
        NameCase{"CodePage437InUtf8", Typed("b\x84r \xE1\x94.txt"),
                 "b\xC3\xA4r \xC3\x9F\xC3\xB6.txt"},
        NameCase{"CutToFortyTypedCharacters", Typed(std::string(45, '\x84')),
                 [] {
                   std::string utf8;
                   for (int i = 0; i < 40; ++i) utf8 += "\xC3\xA4";
                   return utf8;
                 }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockFiles, PreviousNameComesBackWithCtrlDAndCtrlF) {
  Open(FileOf(Five));
  // ^D brings back one character of the previous line at a time, ^F the
  // rest of it.
  Feed(Join({MarkBlock({1, 1}, {1, 5}), WriteTo("first.txt")}));
  Feed(Join({MarkBlock({2, 1}, {2, 5}),
             {CtrlK, 'W', Ctrl('D'), Ctrl('D'), Ctrl('D')},
             Typed("2"),
             {Enter}}));
  Feed(Join({MarkBlock({3, 6}, {3, 11}), {CtrlK, 'W', Ctrl('D'), Ctrl('F'), Enter}}));
  ASSERT_EQ(h().Run(), -1);
  // The third name is "fir2" again: ^D gives its "f", ^F the rest.
  EXPECT_EQ(ReadFileBytes(In("fir2")), "three");
  EXPECT_EQ(ReadFileBytes(In("first.txt")), "line");
  EXPECT_EQ(std::distance(fs::directory_iterator(h().Dir()), fs::directory_iterator()), 3);
}

TEST_F(BlockFiles, RecallOverwritesWithTheSameName) {
  Open(FileOf(Five));
  Feed(Join({MarkBlock({1, 1}, {1, 5}), WriteTo("same.txt")}));
  Feed(Join({MarkBlock({3, 6}, {3, 11}), {CtrlK, 'W', Ctrl('F'), Enter}}));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(ReadFileBytes(In("same.txt")), "three");
}

TEST_F(BlockFiles, LineInputStopsAt126AndTheEchoIsRepainted) {
  Open(FileOf(Five));
  std::string row2;
  Feed(Join({MarkBlock({1, 1}, {1, 5}), {CtrlK, 'W'}, Typed(std::string(130, 'n'))}));
  h().Pause();
  h().machine().Call([&] { row2 = h().Row(2); });
  Feed({Enter});
  ASSERT_EQ(h().Run(), -1);
  // 21 prompt characters and 59 typed ones fill row 1; row 2 holds the
  // other 67 of the 126 taken.
  EXPECT_EQ(row2.substr(0, 68), std::string(67, 'n') + ' ') << row2;
  EXPECT_EQ(ReadFileBytes(In(std::string(40, 'n'))), "line");
  // The echo over the text is painted over again.
  EXPECT_EQ(h().Row(2).substr(0, 10), "line one  ");
  EXPECT_EQ(h().Row(3).substr(0, 10), "line two  ");
}

// ---------------------------------------------------------------------------
// ^KR: the file goes in at the cursor and becomes the block.

struct ReadCase {
  const char* name;
  Lines text;
  std::string file;
  Pos cursor;
  Lines expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadFiles : public BlockFiles, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadFiles, InsertAndMarkTheFile) {
  const ReadCase& c = GetParam();
  Open(FileOf(c.text));
  WriteFileBytes(In("in.txt"), c.file);
  // Writing the new block out again gives the file back: the marks lie
  // exactly round the inserted text.
  Feed(Join({{CtrlK, 'N'}, Go(c.cursor), ReadFrom("in.txt"), WriteTo("back.txt")}));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(h().Lines(), c.expected);
  EXPECT_EQ(h().EditSession().LineNo, c.cursor.line);
  EXPECT_EQ(h().EditSession().CursorCol, c.cursor.col);
  EXPECT_EQ(ReadFileBytes(In("back.txt")), c.file);
  EXPECT_TRUE(h().EditSession().Text.ModifiedFlag);
  EXPECT_FALSE(h().EditSession().ColumnMode);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ReadFiles,
    ::testing::Values(
        ReadCase{"OneLineAtColumnTen", {"0123456789abc"}, "XYZ", {1, 10}, {"012345678XYZ9abc"}},
        ReadCase{"ThreeLines",
                 {"0123456789", "next"},
                 "one\r\ntwo\r\nthree",
                 {1, 5},
                 {"0123one", "two", "three456789", "next"}},
        ReadCase{"PadsAShortLineFirst", {"ab", "cd"}, "XY", {1, 6}, {"ab   XY", "cd"}},
        ReadCase{"ThreeLinesIntoAShortLine",
                 {"ab", "cd"},
                 "1\r\n2\r\n3",
                 {2, 5},
                 {"ab", "cd  1", "2", "3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockFiles, FileEndingInALineEndIsMarkedToTheNextLine) {
  Open(FileOf({"text"}), {.command = {.dos = true}});
  WriteFileBytes(In("in.txt"), "new\r\n");
  Feed(Join({ReadFrom("in.txt"), WriteTo("back.txt")}));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(h().Lines(), (Lines{"new", "text"}));
  // The block ends at column 1 of the next line; such a block is written
  // with a line end for its empty last line.
  EXPECT_EQ(ReadFileBytes(In("back.txt")), "new\r\n\r\n");
}

TEST_F(BlockFiles, ReadMarksTheInsertedText) {
  Open(FileOf({"0123456789abc", "second"}));
  WriteFileBytes(In("in.txt"), "XYZ");
  Feed(Join({Go({1, 10}), ReadFrom("in.txt")}));
  ASSERT_EQ(h().Run(), -1);
  for (int col = 1; col <= 80; ++col) {
    const bool inBlock = col >= 10 && col < 13;
    EXPECT_EQ(h().Attr(col, 2) == h().EditSession().Colors.Block, inBlock) << col;
    EXPECT_NE(h().Attr(col, 3), h().EditSession().Colors.Block) << col;
  }
}

TEST_F(BlockFiles, PromptComesBackForANameThatCannotBeOpened) {
  Open(FileOf({"text"}));
  WriteFileBytes(In("good.txt"), "ok ");
  fs::create_directory(In("adir"));
  std::string again, third;
  Feed(ReadFrom("missing.txt"));
  h().Pause();
  h().machine().Call([&] { again = h().Row(1); });
  Feed(Join({Typed("adir"), {Enter}}));
  h().Pause();
  h().machine().Call([&] { third = h().Row(1); });
  Feed(Join({Typed("good.txt"), {Enter}}));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(again, "Datei zum Lesen: " + std::string(63, ' '));
  EXPECT_EQ(third, again);
  EXPECT_EQ(h().Lines(), (Lines{"ok text"}));
  EXPECT_EQ(h().machine().bellCount, 0);
}

TEST_F(BlockFiles, EmptyFileInsertsAndMarksNothing) {
  Open(FileOf({"text", "more"}));
  WriteFileBytes(In("empty.txt"), "");
  // A block marked before stays as it was.
  Feed(Join({MarkBlock({1, 2}, {1, 4}), Go({2, 3}), ReadFrom("empty.txt"), WriteTo("block.txt")}));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(h().Lines(), (Lines{"text", "more"}));
  EXPECT_FALSE(h().EditSession().Text.ModifiedFlag);
  EXPECT_EQ(ReadFileBytes(In("block.txt")), "ex");
}

TEST_F(BlockFiles, EmptyNameReadsNothing) {
  Open(FileOf({"text"}));
  Feed({CtrlK, 'R', Enter});
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(h().Lines(), (Lines{"text"}));
  EXPECT_FALSE(h().EditSession().Text.ModifiedFlag);
  EXPECT_EQ(h().Row(1).substr(0, 7), "   Line");
}

TEST_F(BlockFiles, ReadErrorIsReportedAndTheTextStays) {
  // This file opens, but reading it at offset 0 fails.
  std::ifstream probe("/proc/self/mem");
  char byte = 0;
  if (!probe || probe.read(&byte, 1)) GTEST_SKIP() << "no file here fails to read";
  Open(FileOf({"text", "more"}));
  Feed(Join({Go({1, 3}), ReadFrom("/proc/self/mem")}));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(h().Lines(), (Lines{"text", "more"}));
  EXPECT_FALSE(h().EditSession().Text.ModifiedFlag);
  EXPECT_NE(h().Row(1).find("Not read: Input/output error"), std::string::npos) << h().Row(1);
  EXPECT_EQ(h().machine().bellCount, 1);
}

TEST_F(BlockFiles, ReadStoppedByTheMemoryGuardSaysSo) {
  Open("x", EditorHarness::Options{.heapBudget = 60'000, .command = {.dos = true}});
  std::string file;
  for (int i = 1; i <= 4000; ++i) file += "block line " + std::to_string(i) + "\r\n";
  WriteFileBytes(In("big.txt"), file);
  std::string notice;
  Feed(ReadFrom("big.txt"));
  h().Pause();
  h().machine().Call([&] { notice = h().Row(1); });
  Feed(WriteTo("back.txt"));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_NE(notice.find("Read in part: memory full"), std::string::npos) << notice;
  // Only the lines read before the guard went in, all of them marked; the
  // rest of the cursor line follows the last of them.
  const Lines lines = h().Lines();
  ASSERT_GT(lines.size(), 100u);
  ASSERT_LT(lines.size(), 4000u);
  const std::string last = "block line " + std::to_string(lines.size());
  EXPECT_EQ(lines.back(), last + "x");
  const std::string back = ReadFileBytes(In("back.txt"));
  EXPECT_EQ(back.substr(0, 28), "block line 1\r\nblock line 2\r\n");
  EXPECT_EQ(back.size(), file.find(last) + last.size()) << back.substr(back.size() - 40);
}

TEST_F(BlockFiles, ReadFindsAFileNamedInUtf8) {
  Open(FileOf({"text"}));
  WriteFileBytes(In("gr\xC3\xBC\xC3\x9F.txt"), "hi ");
  Feed(ReadFrom("gr\x81\xE1.txt"));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(h().Lines(), (Lines{"hi text"}));
}

TEST_F(BlockFiles, ReadWithTheHeapBelowTheGuardSaysSoAndInsertsNothing) {
  // The edited file itself fills the heap up to the guard.
  std::string big;
  for (int i = 1; i <= 4000; ++i) big += "text line " + std::to_string(i) + "\r\n";
  Open(big, EditorHarness::Options{.heapBudget = 60'000});
  WriteFileBytes(In("in.txt"), "new line\r\nand more");
  int bells[3] = {};
  std::string row;
  const auto bellsNow = [&](int& into) {
    h().Pause();
    h().machine().Call([&] { into = h().machine().bellCount; });
  };
  // The command loop rings before every key while memory is short; a ^KH
  // shows how often, so that the bell of ^KR itself can be told apart.
  bellsNow(bells[0]);
  Feed({CtrlK, 'H'});
  bellsNow(bells[1]);
  Feed(ReadFrom("in.txt"));
  bellsNow(bells[2]);
  h().machine().Call([&] { row = h().Row(1); });
  ASSERT_EQ(h().Run(), -1);
  EXPECT_NE(row.find("Read in part: memory full"), std::string::npos) << row;
  EXPECT_EQ(bells[2] - bells[1], bells[1] - bells[0] + 1);
  // The text is the part of the edited file that was loaded, nothing more.
  const Lines lines = h().Lines();
  ASSERT_LT(lines.size(), 4000u) << "the heap was not full";
  Lines loaded;
  for (std::size_t i = 1; i <= lines.size(); ++i)
    loaded.push_back("text line " + std::to_string(i));
  EXPECT_EQ(lines, loaded);
}

TEST_F(BlockFiles, FirstLineTooLongForTheCursorLineStaysOnItsOwn) {
  Open(FileOf({std::string(250, 'q')}), {.command = {.dos = true}});
  WriteFileBytes(In("in.txt"), "12345\r\nsecond");
  Feed(Join({Go({1, 251}), ReadFrom("in.txt"), WriteTo("back.txt")}));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(h().Lines(), (Lines{std::string(250, 'q'), "12345", "second"}));
  // The marks are set as though the first line had joined: from the
  // cursor, beyond the end of line 1, to column 7 of line 2.
  EXPECT_EQ(ReadFileBytes(In("back.txt")), "\r\n12345");
  EXPECT_EQ(h().machine().bellCount, 1);
}

// ---------------------------------------------------------------------------
// Files that are not text files: a FIFO or a socket would hold the editor
// in open(2) or read(2) until another process came, and so would a
// terminal that has nothing to read.

using namespace std::chrono_literals;

// After a grace time, does `act` again and again until stopped: an open or
// read that waits for the other end of a FIFO or terminal is set free, and
// the test learns that it had to be.
class Rescue {
 public:
  explicit Rescue(std::function<void()> act)
      : thread_([this, act = std::move(act)](std::stop_token stop) {
          std::unique_lock lock(mutex_);
          for (auto wait = 2000ms;
               !wake_.wait_for(lock, stop, wait, [] { return false; }) && !stop.stop_requested();
               wait = 50ms) {
            fired_ = true;
            act();
          }
        }) {}
  // Ends the watch; true when `act` had to run.
  bool Stop() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::atomic<bool> fired_ = false;
  std::jthread thread_;
};

// A write into a FIFO whose reader has gone raises SIGPIPE; a test of an
// editor that wrongly writes there fails rather than dies.
class IgnoreSigpipe {
 public:
  IgnoreSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous_);
  }
  ~IgnoreSigpipe() { ::sigaction(SIGPIPE, &previous_, nullptr); }
  IgnoreSigpipe(const IgnoreSigpipe&) = delete;
  IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

 private:
  struct sigaction previous_ {};
};

enum class Kind { Regular, Missing, Directory, Fifo, Socket, DevNull, IdleTerminal, TypedTerminal };

// Makes a file of each kind and the rescue that frees an editor waiting on it.
class SpecialFile {
 public:
  SpecialFile(Kind kind, const fs::path& dir) {
    path_ = dir / "special";
    switch (kind) {
      case Kind::Regular:
        WriteFileBytes(path_, "old");
        break;
      case Kind::Missing:
        break;
      case Kind::Directory:
        fs::create_directory(path_);
        break;
      case Kind::Fifo:
        if (::mkfifo(path_.c_str(), 0600) != 0) Skip("mkfifo");
        rescue_ = [p = path_] { const UniqueFd both(::open(p.c_str(), O_RDWR | O_NONBLOCK)); };
        break;
      case Kind::Socket: {
        const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        if (!fd.Valid() ||
            ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
          Skip("a socket");
        }
        break;
      }
      case Kind::DevNull:
        path_ = "/dev/null";
        break;
      case Kind::IdleTerminal:
      case Kind::TypedTerminal:
        OpenTerminal(kind == Kind::TypedTerminal);
        break;
    }
  }
  const fs::path& Path() const { return path_; }
  std::function<void()> RescueAct() const { return rescue_; }
  bool Skipped() const { return !skipped_.empty(); }
  const std::string& SkipReason() const { return skipped_; }

 private:
  void Skip(const std::string& what) { skipped_ = "cannot make " + what + " here"; }

  // A pseudo-terminal: `typed` puts a line in its input first. The test
  // keeps the terminal side open too, so that the input stays queued.
  void OpenTerminal(bool typed) {
    master_ = UniqueFd(::posix_openpt(O_RDWR | O_NOCTTY));
    if (!master_.Valid() || ::grantpt(master_.Get()) != 0 || ::unlockpt(master_.Get()) != 0) {
      return Skip("a terminal");
    }
    path_ = ::ptsname(master_.Get());
    slave_ = UniqueFd(::open(path_.c_str(), O_RDWR | O_NOCTTY));
    if (!slave_.Valid()) return Skip("a terminal");
    if (typed) {
      if (!WriteAll(master_.Get(), "typed\n")) return Skip("terminal input");
      // The line reaches the terminal side a moment later.
      pollfd p{slave_.Get(), POLLIN, 0};
      if (::poll(&p, 1, 2000) != 1) return Skip("terminal input");
    }
    // Ctrl-D ends a read of the terminal.
    rescue_ = [fd = master_.Get()] { WriteAll(fd, "\x04"); };
  }

  fs::path path_;
  UniqueFd master_, slave_;
  std::function<void()> rescue_ = [] {};
  std::string skipped_;
};

struct ProbeCase {
  const char* name;
  Kind kind;
  bool readable;
  // What rewriting it gives: 0 for success, or the errno.
  int rewriteError;
  bool wrongType;
};

void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class FileTypes : public ::testing::TestWithParam<ProbeCase> {
 protected:
  TempDir dir_{"velm-types"};
};

TEST_P(FileTypes, AreProbedAndRewrittenWithoutWaiting) {
  const ProbeCase& c = GetParam();
  const SpecialFile file(c.kind, dir_.Path());
  if (file.Skipped()) GTEST_SKIP() << file.SkipReason();
  struct stat before {};
  const bool existed = ::stat(file.Path().c_str(), &before) == 0;

  const IgnoreSigpipe sigpipe;
  Rescue rescue(file.RescueAct());
  const bool readable = CanOpenForReading(file.Path().string());
  const FileError result =
      RewriteFile(file.Path().string(), [](int fd) { return WriteAll(fd, "new"); });
  EXPECT_FALSE(rescue.Stop()) << "waited for another process";

  EXPECT_EQ(readable, c.readable);
  EXPECT_EQ(result.number, c.rewriteError) << std::strerror(result.number);
  EXPECT_EQ(result.step == FileStep::Type, c.wrongType);
  if (c.wrongType) {
    EXPECT_EQ(Reason(result), "Not a regular file");
  } else if (c.rewriteError != 0) {
    EXPECT_EQ(Reason(result), std::strerror(c.rewriteError));
  }
  struct stat after {};
  ASSERT_EQ(::stat(file.Path().c_str(), &after), 0);
  if (existed) {
    EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT) << "the file changed its type";
  }
  if (S_ISREG(after.st_mode)) {
    EXPECT_EQ(ReadFileBytes(file.Path()), "new");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileTypes,
    ::testing::Values(ProbeCase{"Regular", Kind::Regular, true, 0, false},
                      ProbeCase{"Missing", Kind::Missing, false, 0, false},
                      ProbeCase{"Directory", Kind::Directory, false, EISDIR, false},
                      ProbeCase{"Fifo", Kind::Fifo, false, ENXIO, true},
                      ProbeCase{"Socket", Kind::Socket, false, ENXIO, true},
                      ProbeCase{"DevNull", Kind::DevNull, true, 0, false},
                      ProbeCase{"IdleTerminal", Kind::IdleTerminal, false, 0, false},
                      ProbeCase{"TypedTerminal", Kind::TypedTerminal, false, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BlockFiles, ReadOfAFifoBringsThePromptBack) {
  Open(FileOf({"text"}));
  const SpecialFile fifo(Kind::Fifo, h().Dir());
  if (fifo.Skipped()) GTEST_SKIP() << fifo.SkipReason();
  std::string again;
  Rescue rescue(fifo.RescueAct());
  Feed(ReadFrom("special"));
  h().Pause();
  h().machine().Call([&] { again = h().Row(1); });
  Feed({Enter});
  ASSERT_EQ(h().Run(), -1);
  EXPECT_FALSE(rescue.Stop()) << "^KR waited for a writer to open the FIFO";
  EXPECT_EQ(again, "Datei zum Lesen: " + std::string(63, ' '));
  EXPECT_EQ(h().Lines(), (Lines{"text"}));
  EXPECT_FALSE(h().EditSession().Text.ModifiedFlag);
  EXPECT_EQ(h().machine().bellCount, 0);
}

TEST_F(BlockFiles, WriteToAFifoOrSocketIsRefused) {
  for (const Kind kind : {Kind::Fifo, Kind::Socket}) {
    SCOPED_TRACE(kind == Kind::Fifo ? "FIFO" : "socket");
    TearDown();
    Open(FileOf(Five));
    const SpecialFile file(kind, h().Dir());
    if (file.Skipped()) GTEST_SKIP() << file.SkipReason();
    const IgnoreSigpipe sigpipe;
    Rescue rescue(file.RescueAct());
    Feed(Join({MarkBlock({1, 1}, {2, 3}), WriteTo("special")}));
    ASSERT_EQ(h().Run(), -1);
    EXPECT_FALSE(rescue.Stop()) << "^KW waited for a reader to open the FIFO";
    EXPECT_NE(h().Row(1).find("Not written: Not a regular file"), std::string::npos) << h().Row(1);
    EXPECT_EQ(h().machine().bellCount, 1);
    EXPECT_EQ(h().Lines(), Five);
    struct stat st {};
    ASSERT_EQ(::lstat(file.Path().c_str(), &st), 0);
    EXPECT_EQ(S_ISFIFO(st.st_mode), kind == Kind::Fifo);
    EXPECT_EQ(S_ISSOCK(st.st_mode), kind == Kind::Socket);
  }
}

}  // namespace
