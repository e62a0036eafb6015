// The text-file format as bytes: loading, saving, the memory guard, and
// saves that fail without costing the old file or the text.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "console/textheap.h"
#include "editor_machine.h"
#include "engine/linelist.h"
#include "engine/text.h"
#include "list_lines.h"
#include "privileges.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetTextHeap(); }
  // This also takes back a budget that a test has set, such as the 20000 bytes of the memory guard
  // test.
  void TearDown() override { ResetTextHeap(); }

  fs::path Write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    WriteFileBytes(p, bytes);
    return p;
  }
  // A file in a directory the user may not write to: a save can only
  // rewrite the file itself.
  void MakeFileInLockedDirectory(const std::string& bytes, mode_t mode, fs::path& file) {
    // ASSERT_EQ needs a function that returns void, so the path comes back through `file`. Callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on after a failed chmod. The
    // directory is locked last, once the file exists in it.
    const fs::path sub = dir_ / "locked";
    fs::create_directory(sub);
    file = sub / "file.txt";
    WriteFileBytes(file, bytes);
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    ASSERT_EQ(::chmod(sub.c_str(), 0555), 0);
  }
  // The caller owns the list returned and releases it with FreeText. `result` may be null where
  // the outcome does not matter.
  LineNode* Load(const fs::path& p, LoadResult* result = nullptr) {
    LineNode* head = nullptr;
    const LoadResult r = LoadText(p.string(), head, FormatRule::Dos);
    if (result != nullptr) *result = r;
    return head;
  }

  TempDir tempDir_{"velm-textfile"};
  // Must stay below tempDir_: members are initialised in the order of their declaration, and this
  // reference points into that object.
  const fs::path& dir_ = tempDir_.Path();
};

// `lines` is what a load must give and `saved` what a save of those lines must write. The two byte
// strings differ where loading normalises: "a\rb" gives the lines a and b, which are saved as
// "a\r\nb".
struct FormatCase {
  const char* name;
  std::string file;
  std::vector<std::string> lines;
  std::string saved;
};

const std::string X255(255, 'x');

// Saving puts CR LF between lines and none after the last, so a final line end has to load as one
// more, empty line: "abc\r\ndef\r\n" gives three lines. An empty file gives no line at all, while
// a lone "\r\n" gives two empty ones.
const std::vector<FormatCase> FormatCases = {
    {"CrLfLinesWithFinalLineEnd", "abc\r\ndef\r\n", {"abc", "def", ""}, "abc\r\ndef\r\n"},
    {"NoFinalLineEnd", "abc\r\ndef", {"abc", "def"}, "abc\r\ndef"},
    {"EmptyFile", "", {}, ""},
    {"OnlyALineEnd", "\r\n", {"", ""}, "\r\n"},
    {"LoneCrEndsALine", "a\rb", {"a", "b"}, "a\r\nb"},
    {"LoneCrAtTheEnd", "a\r", {"a", ""}, "a\r\n"},
    {"CrThenCrLf", "a\r\r\nb", {"a", "", "b"}, "a\r\n\r\nb"},
    {"LoneLfStaysInTheLine", "a\nb\r\nc", {"a\nb", "c"}, "a\nb\r\nc"},
    {"LineOf300Splits",
     std::string(300, 'y'),
     {std::string(255, 'y'), std::string(45, 'y')},
     std::string(255, 'y') + "\r\n" + std::string(45, 'y')},
    {"LineOf255ThenLineEnd", X255 + "\r\nz", {X255, "z"}, X255 + "\r\nz"},
    {"LineOf510", X255 + X255 + "\r\n", {X255, X255, ""}, X255 + "\r\n" + X255 + "\r\n"},
    {"CtrlZEndsTheText",
     "ab\r\ncd\x1a"
     "ef\r\n",
     {"ab", "cd"},
     "ab\r\ncd"},
    {"CtrlZAfterLineEnd", "ab\r\n\x1a", {"ab", ""}, "ab\r\n"},
    {"CtrlZFirst",
     "\x1a"
     "abc",
     {},
     ""},
    {"OtherControlBytesKept",
     std::string("\t\0\x1b", 3),
     {std::string("\t\0\x1b", 3)},
     std::string("\t\0\x1b", 3)},
};

void PrintTo(const FormatCase& c, std::ostream* out) { *out << c.name; }

class FormatTest : public TextFileTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatTest, LoadsAndSavesBytes) {
  const FormatCase& c = GetParam();
  const fs::path p = Write("in.txt", c.file);
  ::Text text;
  // Set beforehand so that the check below proves that Load clears the flag; a new text might pass
  // without it.
  text.ModifiedFlag = true;
  const LoadResult result = text.Load(p.string(), FormatRule::Dos);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(result.lines, static_cast<std::int32_t>(c.lines.size()));
  EXPECT_FALSE(text.ModifiedFlag);
  EXPECT_EQ(LinesOf(text.Head()), c.lines);
  EXPECT_EQ(SerializeText(text.Head(), TextFormat::Dos()), c.saved);

  // Load has just cleared the flag, so it is set again to show that a successful Save clears it
  // too.
  text.ModifiedFlag = true;
  const FileSaveResult saved = text.Save(p.string(), TextFormat::Dos());
  EXPECT_TRUE(saved.ok()) << saved.message;
  EXPECT_FALSE(text.ModifiedFlag);
  EXPECT_EQ(ReadFileBytes(p), c.saved);
  text.Free();
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatTest, ::testing::ValuesIn(FormatCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The file is read in blocks of 64 KiB: line ends and long lines that
// straddle a block edge must come out as in a small file. Edges at 64 KiB
// and at 1 MiB (also a block edge) are tried.
TEST_F(TextFileTest, LinesAcrossBlockEdges) {
  for (const std::size_t Block : {std::size_t{64} << 10, std::size_t{1} << 20}) {
    std::vector<std::string> lines;
    std::string file;
    // Each line takes 100 bytes with its CR LF. The loop leaves 80 to 179 bytes before the edge,
    // so the filler line that follows stays under 255 characters and is not split. With 64 KiB it
    // stops at 65400 bytes and the filler has 135 characters.
    while (file.size() + 100 <= Block - 80) {
      lines.push_back(std::string(98, 'a' + lines.size() % 26));
      file += lines.back() + "\r\n";
    }
    // A CR as the last byte of the first block, its LF first in the next.
    lines.push_back(std::string(Block - 1 - file.size(), 'c'));
    file += lines.back() + "\r\n";
    // Guards the arithmetic above: if the CR were not the last byte of the block, the test would
    // pass without trying the edge.
    ASSERT_EQ(file[Block - 1], '\r');
    // Then a line of 300 across the second block edge, and a lone CR there.
    while (file.size() + 100 <= 2 * Block - 100) {
      lines.push_back(std::string(98, 'b'));
      file += lines.back() + "\r\n";
    }
    // The filling stops 100 to 199 bytes before the second edge, so these 300 characters cross it.
    // With 64 KiB the line starts at 130937 and meets the edge at 131072, after 135 characters.
    // The split at 255 then falls in the next block.
    const std::string longLine(300, 'L');
    lines.push_back(longLine.substr(0, 255));
    // LF followed by CR is no line end pair: the LF belongs to the text, making this piece 46
    // characters, and the CR alone ends the line.
    lines.push_back(longLine.substr(255) + "\n");  // a lone LF stays
    lines.push_back("end");
    file += longLine + "\n\rend";

    LoadResult result;
    LineNode* head = Load(Write("big.txt", file), &result);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(LinesOf(head), lines) << "block edges at " << Block;
    FreeText(head);
  }
}

// The lines of a file by the reading rules, one byte at a time.
std::vector<std::string> ReferenceLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  // A line end is taken at the start of the round after its line, so the first round must not take
  // one. "\r\n" thus gives an empty line, then the line end and a second empty line.
  for (bool first = true;; first = false) {
    // Tested before the line end is taken: "a\r" still gets its empty last line, while "a" returns
    // with one line.
    if (pos == bytes.size() || bytes[pos] == '\x1a') return lines;
    if (!first && bytes[pos] == '\r') {
      ++pos;
      if (pos < bytes.size() && bytes[pos] == '\n') ++pos;
    }
    std::string line;
    // A line stopped at 255 characters has no CR next, so the following round takes nothing and
    // goes on with character 256. If a CR does follow, it ends the full line without an empty one
    // between.
    while (pos < bytes.size() && line.size() < 255 && bytes[pos] != '\r' && bytes[pos] != '\x1a') {
      line += bytes[pos++];
    }
    lines.push_back(line);
  }
}

// Random files of several read blocks: line ends, lone CRs and LFs, lines
// longer than 255 characters and a Ctrl-Z at any place, against the rules
// applied byte by byte.
TEST_F(TextFileTest, RandomFilesLoadAsTheRulesSay) {
  // The fixed seed gives the same files on each run, so a failing round can be repeated.
  std::mt19937 random(17);
  for (int round = 0; round < 12; ++round) {
    std::string file;
    // One to four blocks of 64 KiB plus up to 4999 bytes, so the rounds differ in how many block
    // edges they cross.
    const std::size_t size = (std::size_t{1} << 16) * (1 + round % 4) + random() % 5000;
    while (file.size() < size) {
      const unsigned kind = random() % 100;
      if (kind < 8) {
        file += "\r\n";
      } else if (kind < 10) {
        file += '\r';
      } else if (kind < 11) {
        file += '\n';
      } else if (kind < 13) {
        // Runs of 200 to 599 characters, so some fit in one line and others need two or three.
        file += std::string(200 + random() % 400, 'x');  // cut into pieces
      } else {
        file += static_cast<char>('a' + random() % 26);
      }
    }
    // Rounds 1, 4, 7 and 10 get a Ctrl-Z. It replaces a byte, so it can also break up a CR LF.
    if (round % 3 == 1) file[random() % file.size()] = '\x1a';
    LoadResult result;
    LineNode* head = Load(Write("random.txt", file), &result);
    const std::vector<std::string> expected = ReferenceLines(file);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(result.lines, static_cast<std::int32_t>(expected.size()));
    ASSERT_EQ(LinesOf(head), expected) << "round " << round;
    FreeText(head);
  }
}

TEST_F(TextFileTest, MemoryGuardStopsLoadKeepingLinesRead) {
  std::string file;
  for (int i = 0; i < 1000; ++i) file += "line number " + std::to_string(i) + "\r\n";
  // Small enough to stop the load early: the 1000 lines hold 14890 characters, and the last check
  // wants more than 9000 of the 20000 bytes still free.
  ResetTextHeap(20000);
  ::Text text;
  text.ModifiedFlag = true;
  const LoadResult result = text.Load(Write("big.txt", file).string(), FormatRule::Dos);
  EXPECT_FALSE(result.complete);
  // Number 0 tells a stop by the guard from a failed read, which carries a system error such as
  // EISDIR.
  EXPECT_EQ(result.error.number, 0);
  EXPECT_FALSE(text.ModifiedFlag);
  const std::vector<std::string> lines = LinesOf(text.Head());
  ASSERT_GT(lines.size(), 0u);
  EXPECT_LT(lines.size(), 1000u);
  EXPECT_EQ(result.lines, static_cast<std::int32_t>(lines.size()));
  // The lines kept must be the first ones of the file, in order and whole, the last of them
  // included.
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], "line number " + std::to_string(i));
  // It stopped at the guard, not at the end of the heap.
  EXPECT_LT(FreeBlockSize(), HeapGuard);
  EXPECT_GT(HeapFreeBytes(), 9000u);
}

TEST_F(TextFileTest, LoadOfDirectoryReportsTheError) {
  LoadResult result;
  LineNode* head = Load(dir_, &result);
  EXPECT_FALSE(result.complete);
  EXPECT_EQ(result.error.number, EISDIR);
  EXPECT_EQ(head, nullptr);
}

// A list built from lines for the save tests.
LineNode* ListOf(const std::vector<std::string>& lines) {
  LineNode* head = nullptr;
  // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The caller
  // owns the list, and either frees it or hands it to a Text.
  EXPECT_TRUE(BuildList(head, lines));
  return head;
}

TEST_F(TextFileTest, SaveKeepsPermissionBitsAndLeavesNoTempFile) {
  const fs::path p = Write("kept.txt", "old");
  ASSERT_EQ(::chmod(p.c_str(), 0640), 0);
  LineNode* head = ListOf({"new", "text"});
  ASSERT_TRUE(SaveText(p.string(), head, TextFormat::Dos()).ok());
  struct stat st {};
  ASSERT_EQ(::stat(p.c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID and
  // sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadFileBytes(p), "new\r\ntext");
  // Only kept.txt may be left; a forgotten temporary file would make the count 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  FreeText(head);
}

TEST_F(TextFileTest, SaveFollowsSymbolicLink) {
  const fs::path target = Write("target.txt", "old");
  fs::create_directory(dir_ / "links");
  const fs::path link = dir_ / "links" / "link.txt";
  // The target is relative to the directory of the link, so a save that resolved it against the
  // current directory would miss target.txt.
  fs::create_symlink("../target.txt", link);
  LineNode* head = ListOf({"via link"});
  ASSERT_TRUE(SaveText(link.string(), head, TextFormat::Dos()).ok());
  // Fails if the save put a regular file in the place of the link.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadFileBytes(target), "via link");
  FreeText(head);
}

TEST_F(TextFileTest, SaveCreatesMissingFile) {
  const fs::path p = dir_ / "new.txt";
  // One empty line is saved as no bytes, so the file must come into being although nothing is
  // written to it.
  LineNode* head = ListOf({""});
  ASSERT_TRUE(SaveText(p.string(), head, TextFormat::Dos()).ok());
  EXPECT_TRUE(fs::exists(p));
  EXPECT_EQ(ReadFileBytes(p), "");
  FreeText(head);
}

TEST_F(TextFileTest, SaveOverDirectoryFailsAndKeepsIt) {
  const fs::path sub = dir_ / "sub";
  fs::create_directory(sub);
  Write("sub/inside.txt", "x");
  ::Text text(ListOf({"text"}));
  text.ModifiedFlag = true;
  const FileSaveResult r = text.Save(sub.string(), TextFormat::Dos());
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.message, "Is a directory");
  EXPECT_TRUE(text.ModifiedFlag);
  EXPECT_TRUE(fs::is_directory(sub));
  EXPECT_TRUE(fs::exists(sub / "inside.txt"));
  text.Free();
}

TEST_F(TextFileTest, SaveIntoUnwritableDirectoryFailsAndKeepsEverything) {
  fs::path p;
  ASSERT_NO_FATAL_FAILURE(MakeFileInLockedDirectory("old\r\n", 0644, p));
  ::Text text(ListOf({"new"}));
  text.ModifiedFlag = true;
  FileSaveResult r;
  {
    // The inner block ends the life of asUser before the checks; `r` is declared outside to
    // outlast it.
    Unprivileged asUser;
    r = text.Save(p.string(), TextFormat::Dos());
  }
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.message, "Permission denied");
  EXPECT_TRUE(text.ModifiedFlag);
  EXPECT_EQ(ReadFileBytes(p), "old\r\n");
  EXPECT_EQ(LinesOf(text.Head()), std::vector<std::string>{"new"});
  text.Free();
}

TEST_F(TextFileTest, SaveRewritesInPlaceWhenOnlyTheFileIsWritable) {
  fs::path p;
  // Mode 0666 is the difference from the test before, where 0644 ends in a refusal. The old text
  // is longer than the new one, so a rewrite that did not shorten the file would leave "new old
  // old".
  ASSERT_NO_FATAL_FAILURE(MakeFileInLockedDirectory("old old old", 0666, p));
  LineNode* head = ListOf({"new"});
  FileSaveResult r;
  {
    Unprivileged asUser;
    r = SaveText(p.string(), head, TextFormat::Dos());
  }
  EXPECT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(ReadFileBytes(p), "new");
  FreeText(head);
}

TEST_F(TextFileTest, SaveRefusesReadOnlyFile) {
  const fs::path p = Write("ro.txt", "keep me");
  // The file's own mode has to stop the save. Putting a new file in its place needs write
  // permission on the directory only, so a save that relied on that step would replace even a 0444
  // file.
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  ::Text text(ListOf({"new"}));
  text.ModifiedFlag = true;
  // The directory itself would allow a new file to take its place.
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
  FileSaveResult r;
  {
    Unprivileged asUser;
    r = text.Save(p.string(), TextFormat::Dos());
  }
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.message, "Permission denied");
  EXPECT_TRUE(text.ModifiedFlag);
  EXPECT_EQ(ReadFileBytes(p), "keep me");
  text.Free();
}

}  // namespace
