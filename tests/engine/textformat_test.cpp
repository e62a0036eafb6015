// Text files in their own format: how a file's bytes choose between a DOS
// and a Unix text and between code page 437 and UTF-8, what is read into
// the lines, and that saving gives the file back.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/codepage.h"
#include "console/textheap.h"
#include "engine/linelist.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

Lines LinesOf(const LineNode* head) {
  Lines lines;
  for (const LineNode* n = head; n != nullptr; n = n->Next) lines.emplace_back(HeapView(n->Text));
  return lines;
}

const char* Name(LineEnds e) { return e == LineEnds::Dos ? "DOS" : "Unix"; }
const char* Name(CharSet c) {
  switch (c) {
    case CharSet::Cp437:
      return "cp437";
    case CharSet::Utf8:
      return "UTF-8";
    case CharSet::Utf8AsBytes:
      return "UTF-8 as bytes";
  }
  return "?";
}

std::string Describe(const TextFormat& f) {
  return std::string(Name(f.lineEnds)) + ", " + Name(f.charSet) +
         (f.finalLineEnd ? ", final LF" : "");
}

class TextFormatTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetTextHeap(); }
  void TearDown() override {
    FreeText(head_);
    ResetTextHeap();
  }
  LoadResult Load(const std::string& bytes, FormatRule rule = FormatRule::Detect) {
    const fs::path p = dir_.Path() / "in.txt";
    WriteFileBytes(p, bytes);
    FreeText(head_);
    return LoadText(p.string(), head_, rule);
  }

  TempDir dir_{"velm-format"};
  LineNode* head_ = nullptr;
};

// --- The rules, case by case ----------------------------------------------

constexpr TextFormat UnixUtf8{LineEnds::Unix, CharSet::Utf8, true};
constexpr TextFormat UnixUtf8NoFinal{LineEnds::Unix, CharSet::Utf8, false};
constexpr TextFormat UnixCp437{LineEnds::Unix, CharSet::Cp437, true};
constexpr TextFormat UnixBytes{LineEnds::Unix, CharSet::Utf8AsBytes, true};
constexpr TextFormat DosCp437{LineEnds::Dos, CharSet::Cp437, false};
constexpr TextFormat DosUtf8{LineEnds::Dos, CharSet::Utf8, false};

struct DetectCase {
  const char* name;
  std::string file;
  Lines lines;
  TextFormat format;
  std::int32_t split = 0;
  bool ctrlZ = false;
  // What a save writes when that is not the file itself.
  std::string saved = "\x01same";
  // A DOS text with LFs outside CR LFs that loading changed: it asks too.
  bool loneLfAsks = false;
};

const std::string A255(255, 'a');

std::string Euros(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "\xe2\x82\xac";
  return s;
}

const std::vector<DetectCase> DetectCases = {
    {"LfLinesAreAUnixText", "abc\ndef\n", {"abc", "def", ""}, UnixUtf8},
    {"UnixWithoutFinalLf", "abc\ndef", {"abc", "def"}, UnixUtf8NoFinal},
    {"UnixEndingInEmptyLines", "abc\n\n\n", {"abc", "", "", ""}, UnixUtf8},
    {"OnlyAnLf", "\n", {"", ""}, UnixUtf8},
    {"EmptyFileIsANewText", "", {}, UnixUtf8},
    {"OneLineWithoutLineEnd", "echo hi", {"echo hi"}, UnixUtf8NoFinal},
    {"ACrAnywhereMakesADosText", "a\nb\nc\r\n", {"a\nb\nc", ""}, DosCp437},
    {"LoneCrMakesADosText", "a\rb", {"a", "b"}, DosCp437, 0, false, "a\r\nb"},
    {"Utf8InAUnixText", "Gr\xc3\xbc\xc3\x9f" "e aus M\xc3\xbcnchen\n",
     {"Gr\x81\xe1" "e aus M\x81nchen", ""}, UnixUtf8},
    {"Utf8InADosText", "K\xc3\xb6ln\r\n", {"K\x94ln", ""}, DosUtf8},
    {"BoxDrawingInUtf8", "\xe2\x94\x8c\xe2\x94\x80\xe2\x95\x97\n", {"\xda\xc4\xbb", ""}, UnixUtf8},
    {"NoBreakSpaceAndDegree", "\xc2\xa0\xc2\xb0\n", {"\xff\xf8", ""}, UnixUtf8},
    {"NotUtf8IsCodePage437", "K\x94ln\n", {"K\x94ln", ""}, UnixCp437},
    {"DosCodePage437", "\xda\xc4\xbf\r\n", {"\xda\xc4\xbf", ""}, DosCp437},
    {"OverlongFormIsNotUtf8", "\xc0\xaf\n", {"\xc0\xaf", ""}, UnixCp437},
    {"SurrogateIsNotUtf8", "\xed\xa0\x80\n", {"\xed\xa0\x80", ""}, UnixCp437},
    {"CutOffCharacterAtTheEndIsNotUtf8", "ab\xc3", {"ab\xc3"},
     TextFormat{LineEnds::Unix, CharSet::Cp437, false}},
    {"EuroIsBeyondTheCodePage", "5 \xe2\x82\xac\n", {"5 \xe2\x82\xac", ""}, UnixBytes},
    {"CurlyQuotesAreBeyond", "\xe2\x80\x9cja\xe2\x80\x9d \xc3\xa4\n",
     {"\xe2\x80\x9cja\xe2\x80\x9d \xc3\xa4", ""}, UnixBytes},
    // The PC's glyphs for control codes and the second meaning of E1h are
    // not read as characters: they would not save back as themselves.
    {"SmileyIsBeyond", "\xe2\x98\xba\n", {"\xe2\x98\xba", ""}, UnixBytes},
    {"BetaIsBeyond", "\xce\xb2\n", {"\xce\xb2", ""}, UnixBytes},
    {"LoneLfInADosText", "a\nb\r\n", {"a\nb", ""}, DosCp437},
    {"LongUnixLineIsSplit", std::string(300, 'x') + "\n",
     {std::string(255, 'x'), std::string(45, 'x'), ""}, UnixUtf8, 1, false,
     std::string(255, 'x') + "\n" + std::string(45, 'x') + "\n"},
    {"LineOf255IsNotSplit", A255 + "\n" + A255, {A255, A255}, UnixUtf8NoFinal},
    {"LongLinesCountOnce", std::string(600, 'y') + "\nz\n" + std::string(256, 'w'),
     {std::string(255, 'y'), std::string(255, 'y'), std::string(90, 'y'), "z", std::string(255, 'w'), "w"},
     UnixUtf8NoFinal, 2, false,
     std::string(255, 'y') + "\n" + std::string(255, 'y') + "\n" + std::string(90, 'y') + "\nz\n" +
         std::string(255, 'w') + "\nw"},
    // Characters count, not bytes: 255 umlauts are one line.
    {"LineOf255UmlautsIsNotSplit", [] {
       std::string s;
       for (int i = 0; i < 255; ++i) s += "\xc3\xa4";
       return s + "\n";
     }(),
     {std::string(255, '\x84'), ""}, UnixUtf8},
    // A text held as UTF-8 bytes is cut between characters: 253, 255, 255
    // and 138 bytes.
    {"LongUtf8BytesLineIsCutBetweenCharacters", "a" + Euros(300) + "\n",
     {"a" + Euros(84), Euros(85), Euros(85), Euros(46), ""}, UnixBytes, 1, false,
     "a" + Euros(84) + "\n" + Euros(85) + "\n" + Euros(85) + "\n" + Euros(46) + "\n"},
    {"LongUtf8BytesDosLineIsCutBetweenCharacters", "ab" + Euros(100) + "\r\n",
     {"ab" + Euros(84), Euros(16), ""}, TextFormat{LineEnds::Dos, CharSet::Utf8AsBytes, false}, 1,
     false, "ab" + Euros(84) + "\r\n" + Euros(16) + "\r\n"},
    // UTF-8 until a byte that is none: the pieces are 255 bytes again.
    {"LongEuroLineThenBadByteIsCutAsBytes", Euros(100) + "\n\xff",
     {Euros(100).substr(0, 255), Euros(100).substr(255), "\xff"},
     TextFormat{LineEnds::Unix, CharSet::Cp437, false}, 1, false,
     Euros(100).substr(0, 255) + "\n" + Euros(100).substr(255) + "\n\xff"},
    {"CtrlZEndsAUnixText", "ab\ncd\x1a" "ef\n", {"ab", "cd"}, UnixUtf8NoFinal, 0, true, "ab\ncd"},
    {"CtrlZAfterTheLastLf", "ab\n\x1a", {"ab", ""}, UnixUtf8, 0, true, "ab\n"},
    {"CtrlZFirst", "\x1a" "abc", {}, UnixUtf8, 0, true, ""},
    {"CrAfterCtrlZStillMakesDos", "a\nb\x1a\r\n", {"a\nb"}, DosCp437, 0, true, "a\nb", true},
    // Unix lines with one stray CR are read as one DOS line; that it is
    // split is asked about, as for a Unix text.
    {"StrayCrInUnixLinesAsks",
     std::string(100, 'u') + "\n" + std::string(100, 'v') + "\n" + std::string(100, 'w') +
         "\nwindows line\r\n",
     {(std::string(100, 'u') + "\n" + std::string(100, 'v') + "\n" + std::string(100, 'w') + "\nwindows line")
          .substr(0, 255),
      std::string(47, 'w') + "\nwindows line", ""},
     DosCp437, 1, false,
     (std::string(100, 'u') + "\n" + std::string(100, 'v') + "\n" + std::string(100, 'w')).substr(0, 255) +
         "\r\n" + std::string(47, 'w') + "\nwindows line\r\n",
     true},
    // A lone CR among LF lines is saved as CR LF: asked about too.
    {"LoneCrAmongLfLinesAsks", "50%\r100%\n", {"50%", "100%\n"}, DosCp437, 0, false,
     "50%\r\n100%\n", true},
    {"LoneCrAndSplitAmongLfLinesAsk", "a\n" + std::string(300, 'b') + "\rc",
     {"a\n" + std::string(253, 'b'), std::string(47, 'b'), "c"}, DosCp437, 1, false,
     "a\n" + std::string(253, 'b') + "\r\n" + std::string(47, 'b') + "\r\nc", true},
    // A true DOS text stays silent whatever loading did to it.
    {"LongDosLineIsSplitSilently", std::string(300, 'x') + "\r\n",
     {std::string(255, 'x'), std::string(45, 'x'), ""}, DosCp437, 1, false,
     std::string(255, 'x') + "\r\n" + std::string(45, 'x') + "\r\n"},
    {"LoneCrInADosTextIsSilent", "a\rb\r\n", {"a", "b", ""}, DosCp437, 0, false, "a\r\nb\r\n"},
    // The text ends at the Ctrl-Z: an LF behind it is none of the text's.
    {"LfAfterCtrlZInADosTextIsSilent", "a\r\n\x1a" "b\n", {"a", ""}, DosCp437, 0, true, "a\r\n"},
    {"BadBytesAfterCtrlZKeepBytes", "\xc3\xa4\n\x1a\xff", {"\xc3\xa4", ""}, UnixCp437, 0, true,
     "\xc3\xa4\n"},
};

void PrintTo(const DetectCase& c, std::ostream* out) { *out << c.name; }

class DetectTest : public TextFormatTest, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(DetectTest, LoadsAndSaves) {
  const DetectCase& c = GetParam();
  const LoadResult r = Load(c.file);
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(LinesOf(head_), c.lines);
  EXPECT_EQ(Describe(r.format), Describe(c.format));
  EXPECT_EQ(r.longLinesSplit, c.split);
  EXPECT_EQ(r.cutAtCtrlZ, c.ctrlZ);
  const bool same = c.saved == "\x01same";
  EXPECT_EQ(SerializeText(head_, r.format), same ? c.file : c.saved);
  // A Unix text that loading changed asks before its first save.
  EXPECT_EQ(LoadChangedText(r),
            (c.format.lineEnds == LineEnds::Unix && (c.split > 0 || c.ctrlZ)) || c.loneLfAsks);
}

INSTANTIATE_TEST_SUITE_P(Files, DetectTest, ::testing::ValuesIn(DetectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --dos reads every file as the PC's text file: no detection at all.
TEST_F(TextFormatTest, DosRuleReadsBytesAndLfsAsCharacters) {
  const LoadResult r = Load("a\nK\xc3\xb6ln\n", FormatRule::Dos);
  EXPECT_EQ(LinesOf(head_), (Lines{"a\nK\xc3\xb6ln\n"}));
  EXPECT_EQ(r.format, TextFormat::Dos());
  EXPECT_EQ(SerializeText(head_, r.format), "a\nK\xc3\xb6ln\n");
}

// Under --dos nothing is asked, whatever the file holds.
TEST_F(TextFormatTest, DosRuleNeverAsks) {
  const std::string file = std::string(300, 'u') + "\nwindows line\r\n50%\r100%\n";
  const LoadResult r = Load(file, FormatRule::Dos);
  EXPECT_EQ(r.longLinesSplit, 1);
  EXPECT_TRUE(r.loneCr);
  EXPECT_FALSE(r.loneLf);
  EXPECT_FALSE(LoadChangedText(r));
  EXPECT_TRUE(LoadChangedText(Load(file)));
}

// A block file read into a text held as UTF-8 bytes keeps its bytes.
TEST_F(TextFormatTest, KeepBytesRuleFindsLineEndsOnly) {
  LoadResult r = Load("K\xc3\xb6ln\nx", FormatRule::DetectKeepBytes);
  EXPECT_EQ(LinesOf(head_), (Lines{"K\xc3\xb6ln", "x"}));
  EXPECT_EQ(r.format.lineEnds, LineEnds::Unix);
  EXPECT_EQ(r.format.charSet, CharSet::Utf8AsBytes);
  r = Load("K\x94ln\r\n", FormatRule::DetectKeepBytes);
  EXPECT_EQ(r.format.charSet, CharSet::Cp437);
  EXPECT_EQ(r.format.lineEnds, LineEnds::Dos);
}

// --- Characters cut by a block edge or a Ctrl-Z ---------------------------------

// The start of a character at the very end of a read block, then a whole
// block of ASCII lines, then, first in the block after, the bytes that would
// continue the character: the bytes are not UTF-8.
std::string SplitAroundAsciiBlock(std::string_view lead, std::string_view rest,
                                  std::string_view before = {}) {
  constexpr std::size_t Block = std::size_t{64} << 10;
  std::string file(before);
  while (file.size() + lead.size() < Block) file += file.size() % 80 == 79 ? '\n' : 'a';
  file += lead;
  while (file.size() < 2 * Block) file += file.size() % 80 == 79 ? '\n' : 'b';
  return file + std::string(rest) + "\n";
}

struct CutCharacterCase {
  const char* name;
  std::string file;
  FormatRule rule;
  CharSet charSet;
  // What a save writes: the file, or its text before the Ctrl-Z.
  bool ctrlZ = false;
};

const std::vector<CutCharacterCase> CutCharacterCases = {
    {"KeepBytesLeadByteAcrossAsciiBlock", SplitAroundAsciiBlock("\xc3", "\xa4"),
     FormatRule::DetectKeepBytes, CharSet::Cp437},
    {"KeepBytesThreeByteStartAcrossAsciiBlock", SplitAroundAsciiBlock("\xe2\x94", "\x80"),
     FormatRule::DetectKeepBytes, CharSet::Cp437},
    {"BeyondThenLeadByteAcrossAsciiBlock", SplitAroundAsciiBlock("\xc3", "\xa4", "\xe2\x82\xac\n"),
     FormatRule::Detect, CharSet::Cp437},
    {"KeepBytesWholeCharactersAroundAsciiBlock",
     SplitAroundAsciiBlock("\xc3\xa4", "\xc3\xa4"), FormatRule::DetectKeepBytes,
     CharSet::Utf8AsBytes},
    {"KeepBytesLeadByteBeforeCtrlZ", "ab\xc3\x1a\xa4\n", FormatRule::DetectKeepBytes,
     CharSet::Cp437, true},
    {"KeepBytesThreeByteStartBeforeCtrlZ", "ab\xe2\x94\x1a\x80\n", FormatRule::DetectKeepBytes,
     CharSet::Cp437, true},
    {"BeyondThenLeadByteBeforeCtrlZ", "\xe2\x82\xac\xc3\x1a\xa4", FormatRule::Detect,
     CharSet::Cp437, true},
    {"LeadByteBeforeCtrlZ", "ab\xc3\x1a\xa4\n", FormatRule::Detect, CharSet::Cp437, true},
    {"KeepBytesLeadByteBeforeCtrlZAtBlockEdge",
     [] {
       std::string file;
       while (file.size() < (std::size_t{64} << 10) - 1) file += file.size() % 80 == 79 ? '\n' : 'a';
       return file + "\xc3\x1a\xa4";
     }(),
     FormatRule::DetectKeepBytes, CharSet::Cp437, true},
    {"KeepBytesWholeCharactersAroundCtrlZ", "\xc3\xa4\x1a\xc3\xa4", FormatRule::DetectKeepBytes,
     CharSet::Utf8AsBytes, true},
};

void PrintTo(const CutCharacterCase& c, std::ostream* out) { *out << c.name; }

class CutCharacterTest : public TextFormatTest,
                         public ::testing::WithParamInterface<CutCharacterCase> {};

// A character is its bytes one after the other: a byte that only follows it
// behind other bytes (or a Ctrl-Z) does not complete it. The lines are the
// bytes as they are, and a save gives them back.
TEST_P(CutCharacterTest, IsNotCompletedByALaterByte) {
  const CutCharacterCase& c = GetParam();
  const LoadResult r = Load(c.file, c.rule);
  ASSERT_TRUE(r.complete);
  EXPECT_EQ(r.format.lineEnds, LineEnds::Unix);
  EXPECT_STREQ(Name(r.format.charSet), Name(c.charSet));
  EXPECT_EQ(r.cutAtCtrlZ, c.ctrlZ);
  const std::string text = c.file.substr(0, c.file.find('\x1a'));
  EXPECT_TRUE(SerializeText(head_, r.format) == text);
  std::string joined;
  for (const std::string& line : LinesOf(head_)) joined += line + '\n';
  if (!joined.empty()) joined.pop_back();
  EXPECT_TRUE(joined == text);
}

INSTANTIATE_TEST_SUITE_P(Files, CutCharacterTest, ::testing::ValuesIn(CutCharacterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- New texts --------------------------------------------------------------

struct NewTextCase {
  const char* name;
  Lines lines;
  std::string saved;
};

TEST_F(TextFormatTest, NewTextEndsWithAnLfAfterALastLineThatIsNotEmpty) {
  const std::vector<NewTextCase> cases = {
      {"one line typed", {"echo hi"}, "echo hi\n"},
      {"Enter after it", {"echo hi", ""}, "echo hi\n"},
      {"an empty line after it", {"a", "", ""}, "a\n\n"},
      {"nothing typed", {""}, ""},
      {"umlaut", {"\x84"}, "\xc3\xa4\n"},
  };
  for (const NewTextCase& c : cases) {
    LineChain chain;
    for (const std::string& line : c.lines) ASSERT_TRUE(AppendLine(chain, line));
    EXPECT_EQ(SerializeText(chain.Head, TextFormat::ForNewFile()), c.saved) << c.name;
    FreeText(chain.Head);
  }
}

// A Unix text that ended with an LF keeps it when lines are added at the end.
TEST_F(TextFormatTest, TextEndingInLfKeepsItsLf) {
  const LoadResult r = Load("abc\n");
  ASSERT_EQ(LinesOf(head_), (Lines{"abc", ""}));
  LineNode* last = head_->Next;
  HeapString text = nullptr;
  ASSERT_TRUE(NewHeapString("def", text));
  FreeHeapString(last->Text);
  last->Text = text;
  EXPECT_EQ(SerializeText(head_, r.format), "abc\ndef\n");
}

// --- Block edges ------------------------------------------------------------

// The reading comes in blocks: a character cut by a block edge, and the
// late discoveries that change how the whole file is read.
TEST_F(TextFormatTest, UmlautAcrossEveryPlaceOfABlockEdge) {
  constexpr std::size_t Block = std::size_t{64} << 10;
  for (std::size_t before = Block - 4; before <= Block + 1; ++before) {
    std::string file(before, 'a');
    for (std::size_t i = 100; i < before; i += 100) file[i] = '\n';
    file += "\xe2\x94\x80\xc3\xa4z\n";
    const LoadResult r = Load(file);
    EXPECT_EQ(r.format.charSet, CharSet::Utf8) << before;
    const Lines lines = LinesOf(head_);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2].substr(lines[lines.size() - 2].size() - 3), "\xc4\x84z");
    EXPECT_EQ(SerializeText(head_, r.format), file) << before;
  }
}

// A bad byte late in an ASCII file costs no second reading of the lines
// before it, and they come out the same.
TEST_F(TextFormatTest, BadByteAfterAsciiLines) {
  std::string file;
  while (file.size() < 150'000) file += "plain ascii line\n";
  file += "caf\xe9\n";
  const LoadResult r = Load(file);
  EXPECT_EQ(r.format.charSet, CharSet::Cp437);
  EXPECT_EQ(LinesOf(head_).back(), "");
  EXPECT_EQ(SerializeText(head_, r.format), file);
}

// --- Against the rules, on random files -------------------------------------

struct ModelResult {
  Lines lines;
  TextFormat format;
  std::int32_t split = 0;
  bool ctrlZ = false;
};

// The rules applied to the whole file at once, byte by byte.
ModelResult Model(const std::string& bytes) {
  ModelResult m;
  const bool cr = bytes.find('\r') != std::string::npos;
  bool invalid = false, multibyte = false, beyond = false;
  std::string converted;
  for (std::size_t i = 0; i < bytes.size() && !invalid;) {
    const Utf8Char c = DecodeUtf8Char(std::string_view(bytes).substr(i));
    if (c.kind != Utf8Char::Kind::Complete) {
      invalid = true;
      break;
    }
    if (c.length > 1) {
      multibyte = true;
      const std::uint8_t b = HighByteOfUnicode(c.ch);
      if (b == 0) beyond = true;
      converted += static_cast<char>(b);
    } else {
      converted += bytes[i];
    }
    i += static_cast<std::size_t>(c.length);
  }
  m.format.lineEnds = cr ? LineEnds::Dos : LineEnds::Unix;
  if (invalid) {
    m.format.charSet = CharSet::Cp437;
  } else if (beyond) {
    m.format.charSet = CharSet::Utf8AsBytes;
  } else if (multibyte) {
    m.format.charSet = CharSet::Utf8;
  } else {
    m.format.charSet = cr ? CharSet::Cp437 : CharSet::Utf8;
  }
  std::string text = m.format.charSet == CharSet::Utf8 ? converted : bytes;
  const std::size_t z = text.find('\x1a');
  m.ctrlZ = z != std::string::npos;
  if (m.ctrlZ) text.resize(z);
  const char eol = cr ? '\r' : '\n';
  std::size_t pos = 0;
  bool inSplit = false;
  for (bool first = true; pos < text.size(); first = false) {
    if (!first) {
      if (text[pos] == eol) {
        inSplit = false;
        ++pos;
        if (cr && pos < text.size() && text[pos] == '\n') ++pos;
      } else if (!inSplit) {
        inSplit = true;
        ++m.split;
      }
    }
    std::string line;
    const std::size_t start = pos;
    while (pos < text.size() && line.size() < 255 && text[pos] != eol) line += text[pos++];
    if (m.format.charSet == CharSet::Utf8AsBytes) {
      // A piece of UTF-8 ends in front of the character it would cut.
      const auto continues = [&](std::size_t at) {
        return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
      };
      while (pos > start && continues(pos)) --pos;
      line.resize(pos - start);
    }
    m.lines.push_back(line);
  }
  m.format.finalLineEnd = !cr && (m.lines.empty() || (!text.empty() && text.back() == '\n'));
  return m;
}

// Bytes late in a file that change how all of it is read: lines already
// read are read again, and come out as the rules say for the whole file.
TEST_F(TextFormatTest, LateBytesChangeTheWholeFile) {
  std::string start;
  while (start.size() < 200'000) start += "Gr\xc3\xbc\xc3\x9f" "e aus M\xc3\xbcnchen\n";
  struct LateCase {
    const char* name;
    std::string tail;
    TextFormat format;
  };
  const std::vector<LateCase> cases = {
      {"a CR", "end\r\n", DosUtf8},
      {"a byte that is not UTF-8", "K\x94ln\n", UnixCp437},
      {"a character beyond the code page", "\xe2\x82\xac\n", UnixBytes},
      {"a CR and a bad byte", "\r\x94\n", DosCp437},
      {"a character beyond after a Ctrl-Z", "\x1a\xe2\x82\xac", 
       TextFormat{LineEnds::Unix, CharSet::Utf8AsBytes, true}},
  };
  for (const LateCase& c : cases) {
    const std::string file = start + c.tail;
    const ModelResult m = Model(file);
    ASSERT_EQ(Describe(m.format), Describe(c.format)) << c.name;
    const LoadResult r = Load(file);
    EXPECT_EQ(Describe(r.format), Describe(c.format)) << c.name;
    EXPECT_TRUE(LinesOf(head_) == m.lines) << c.name;
    if (c.format.lineEnds == LineEnds::Unix && !m.ctrlZ) {
      EXPECT_TRUE(SerializeText(head_, r.format) == file) << c.name;
    }
  }
}

// A piece of a long line held as UTF-8 bytes that a read block ends in, in
// each place around the character the piece would cut: the pieces still
// end between characters, as the rules say.
TEST_F(TextFormatTest, Utf8BytesPieceAtABlockEdgeEndsBetweenCharacters) {
  constexpr std::size_t Block = std::size_t{64} << 10;
  for (std::size_t start = Block - 262; start <= Block - 248; ++start) {
    // A character beyond the code page first: the reading takes the bytes
    // as they are from the file's start on, in blocks from there.
    std::string file = Euros(1);
    while (file.size() + 1 < start) file += file.size() % 80 == 79 ? '\n' : 'a';
    file += "\nx";
    file += Euros(200);
    file += '\n';
    const std::string firstPiece = 'x' + Euros(84);
    const ModelResult m = Model(file);
    const LoadResult r = Load(file);
    EXPECT_EQ(Describe(r.format), Describe(UnixBytes)) << "line at " << start;
    EXPECT_EQ(r.longLinesSplit, 1) << "line at " << start;
    EXPECT_TRUE(LinesOf(head_) == m.lines) << "line at " << start;
    EXPECT_EQ(LinesOf(head_).rbegin()[3], firstPiece) << "line at " << start;
  }
}

TEST_F(TextFormatTest, RandomFilesLoadAsTheRulesSay) {
  std::mt19937 random(23);
  struct Piece {
    std::string bytes;
    int percentOfFiles;  // how many files hold it at all
  };
  const std::vector<Piece> pieces = {
      {"\n", 90},          {"\r\n", 25},         {"\r", 15},
      {"\xc3\xa4", 60},    {"\xe2\x94\x80", 50}, {"\xe2\x82\xac", 20},
      {"\x84", 20},        {"\x1a", 25},         {std::string(300, 'L'), 50},
      {"\xc3", 10},
  };
  for (int round = 0; round < 150; ++round) {
    // Each file holds some of the pieces; one of them may stand only late
    // in the file, after the first blocks were read.
    std::vector<bool> allowed(pieces.size());
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      allowed[k] = static_cast<int>(random() % 100) < pieces[k].percentOfFiles;
    }
    const std::size_t size = 500 + random() % 150'000;
    const std::size_t lateFrom = random() % 2 == 0 ? 0 : size * (random() % 100) / 100;
    const std::size_t lateKind = random() % pieces.size();
    std::string file;
    while (file.size() < size) {
      if (random() % 100 < 85) {
        // Lines mostly shorter than 255 characters, where LFs are allowed.
        file += allowed[0] && random() % 25 == 0 ? '\n' : static_cast<char>('a' + random() % 26);
        continue;
      }
      const std::size_t kind = random() % pieces.size();
      if (!allowed[kind] || (kind == lateKind && file.size() < lateFrom)) continue;
      // A Ctrl-Z, a long line and a cut-off character are rare.
      if ((kind == 7 || kind == 8 || kind == 9) && random() % 50 != 0) continue;
      file += pieces[kind].bytes;
    }
    const ModelResult m = Model(file);
    const LoadResult r = Load(file);
    ASSERT_TRUE(r.complete);
    EXPECT_EQ(Describe(r.format), Describe(m.format)) << "round " << round;
    EXPECT_EQ(r.longLinesSplit, m.split) << "round " << round;
    EXPECT_EQ(r.cutAtCtrlZ, m.ctrlZ) << "round " << round;
    const Lines lines = LinesOf(head_);
    ASSERT_EQ(lines.size(), m.lines.size()) << "round " << round;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      ASSERT_EQ(lines[i], m.lines[i]) << "round " << round << ", line " << i + 1;
    }
    if (m.format.lineEnds == LineEnds::Unix && m.split == 0 && !m.ctrlZ) {
      EXPECT_EQ(SerializeText(head_, r.format), file) << "round " << round;
    }
  }
}

// --- Real files ---------------------------------------------------------------

// Why a DOS text may not come back as it was: a lone CR (written back as
// CR LF), a line of more than 255 characters, a Ctrl-Z.
bool DosRulesChange(const std::string& bytes) {
  if (bytes.find('\x1a') != std::string::npos) return true;
  std::size_t lineStart = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r') continue;
    if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') return true;
    if (i - lineStart > 255) return true;
    lineStart = i + 2;
  }
  return bytes.size() - lineStart > 255;
}

// Every text file of the system's headers and licences, read and written
// back (SerializeText gives the bytes a save writes): each comes back byte
// for byte, unless loading changed it, which then asks before a save.
TEST_F(TextFormatTest, SystemFilesComeBackByteForByte) {
  std::size_t files = 0, asked = 0, utf8 = 0;
  for (const char* root : {"/usr/include", "/usr/share/common-licenses"}) {
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
         it.increment(ec)) {
      if (!it->is_regular_file(ec) || it->is_symlink(ec) || it->file_size(ec) > (8u << 20)) continue;
      const std::string bytes = ReadFileBytes(it->path());
      FreeText(head_);
      const LoadResult r = LoadText(it->path().string(), head_, FormatRule::Detect);
      ASSERT_TRUE(r.complete) << it->path();
      ++files;
      if (r.format.charSet == CharSet::Utf8 && FirstHighByte(bytes) < bytes.size()) ++utf8;
      const bool same = SerializeText(head_, r.format) == bytes;
      if (LoadChangedText(r)) {
        ++asked;
        EXPECT_FALSE(same) << it->path() << " was said to be changed";
      } else if (r.format.lineEnds == LineEnds::Dos) {
        EXPECT_TRUE(same || DosRulesChange(bytes)) << it->path();
      } else {
        EXPECT_TRUE(same) << it->path() << ": " << Describe(r.format);
      }
    }
  }
  if (files == 0) GTEST_SKIP() << "no system files to read";
  std::printf("%zu files, %zu in UTF-8 beyond ASCII, %zu would ask before a save\n", files, utf8,
              asked);
}

}  // namespace
