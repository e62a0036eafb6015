// Block files through the whole editor: the exact bytes ^KW writes for
// one-line, stream and column blocks; ^KR inserting and marking a file;
// the name typed with the console's line input and its editing keys; and
// files that cannot be written or read, which are reported and cost no text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/headless.h"
#include "engine/editstate.h"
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
  EXPECT_FALSE(ModifiedFlag);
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
    EXPECT_FALSE(ModifiedFlag);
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
        NameCase{"CutToForty", Typed(std::string(45, 'n')), std::string(40, 'n')}),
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
  EXPECT_EQ(LineNo, c.cursor.line);
  EXPECT_EQ(CursorCol, c.cursor.col);
  EXPECT_EQ(ReadFileBytes(In("back.txt")), c.file);
  EXPECT_TRUE(ModifiedFlag);
  EXPECT_FALSE(ColumnMode);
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
  Open(FileOf({"text"}));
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
    EXPECT_EQ(h().Attr(col, 2) == Colors.Block, inBlock) << col;
    EXPECT_NE(h().Attr(col, 3), Colors.Block) << col;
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
  EXPECT_FALSE(ModifiedFlag);
  EXPECT_EQ(ReadFileBytes(In("block.txt")), "ex");
}

TEST_F(BlockFiles, EmptyNameReadsNothing) {
  Open(FileOf({"text"}));
  Feed({CtrlK, 'R', Enter});
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(h().Lines(), (Lines{"text"}));
  EXPECT_FALSE(ModifiedFlag);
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
  EXPECT_FALSE(ModifiedFlag);
  EXPECT_NE(h().Row(1).find("Not read: Input/output error"), std::string::npos) << h().Row(1);
  EXPECT_EQ(h().machine().bellCount, 1);
}

TEST_F(BlockFiles, ReadStoppedByTheMemoryGuardSaysSo) {
  Open("x", EditorHarness::Options{.heapBudget = 100'000});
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

TEST_F(BlockFiles, FirstLineTooLongForTheCursorLineStaysOnItsOwn) {
  Open(FileOf({std::string(250, 'q')}));
  WriteFileBytes(In("in.txt"), "12345\r\nsecond");
  Feed(Join({Go({1, 251}), ReadFrom("in.txt"), WriteTo("back.txt")}));
  ASSERT_EQ(h().Run(), -1);
  EXPECT_EQ(h().Lines(), (Lines{std::string(250, 'q'), "12345", "second"}));
  EXPECT_EQ(ReadFileBytes(In("back.txt")), "12345\r\nsecond");
  EXPECT_EQ(h().machine().bellCount, 1);
}

}  // namespace
