// Block files: ^KW writes the block to a file the user names, ^KR reads a
// file into the text at the cursor and marks what came in as the block.
// The name is typed on window row 1 with the console's line input.
//
// A block file is written in the format of the edited text; a file read in
// is converted from its own format. A file that cannot be written or read
// in full is reported on the status row with the system's reason; a failed
// read leaves the text as it was.
#include <string>
#include <string_view>

#include "console/codepage.h"
#include "console/console.h"
#include "console/lineinput.h"
#include "engine/blocks.h"
#include "engine/commandloop.h"
#include "engine/fileio.h"
#include "engine/render.h"

namespace {

constexpr std::size_t MaxNameLength = 40;
constexpr int MaxLine = ShortString::MaxLength;
constexpr std::string_view MemoryFullNotice = "Read in part: memory full";

void AskFor(Session& session, std::string_view prompt) {
  UseStatusColor(session);
  MoveCursor(1, 1);
  ConsoleWrite(prompt);
  ClearToLineEnd();
}

void Fail(Session& session, std::string_view what, std::string_view reason) {
  Bell();
  PostNotice(session, std::string(what) + std::string(reason));
}

// A line as the user sees it: the cursor line is the working line.
std::string_view LineText(const EditState& s, const LineNode* node) {
  return node == s.CurNode ? s.LineBuffer.View() : HeapView(node->Text);
}

// The bytes of the block file: its lines cut out of the text and joined by
// the text's line end; no line end after the last, except that an empty
// last line of a block over several lines is written as a line end of its
// own.
std::string BlockBytes(const EditState& s) {
  const BlockMark& b = s.BlockBegin;
  const BlockMark& e = s.BlockEnd;
  const TextFormat& format = s.Format;
  const std::string_view lineEnd = format.LineEnd();
  std::string bytes;
  if (b.Line == e.Line) {
    AppendLineBytes(bytes, LinePiece(LineText(s, b.Node), b.Col, e.Col - b.Col), format);
    return bytes;
  }
  const int from = s.Session.ColumnMode ? b.Col : 1;
  const int count = s.Session.ColumnMode ? e.Col - b.Col : MaxLine;
  AppendLineBytes(bytes, LinePiece(LineText(s, b.Node), b.Col, count), format);
  bytes += lineEnd;
  for (const LineNode* node = b.Node->Next; node != e.Node; node = node->Next) {
    AppendLineBytes(bytes, LinePiece(LineText(s, node), from, count), format);
    bytes += lineEnd;
  }
  if (e.Col == 1) {
    bytes += lineEnd;
  } else {
    AppendLineBytes(bytes, LinePiece(LineText(s, e.Node), from, e.Col - from), format);
  }
  return bytes;
}

bool HoldsHighBytes(const LineNode* head) {
  for (const LineNode* node = head; node != nullptr; node = node->Next) {
    for (const char c : HeapView(node->Text)) {
      if (static_cast<std::uint8_t>(c) >= 0x80) return true;
    }
  }
  return false;
}

// Why the lines read from a file cannot go into the text, or empty: its
// characters would give the text two encodings.
std::string_view MixedEncoding(const TextFormat& text, const LoadResult& file, const LineNode* lines) {
  if (text.charSet == CharSet::Utf8AsBytes) {
    // The text's bytes are UTF-8, and so must be what comes in.
    if (file.format.charSet == CharSet::Cp437 && HoldsHighBytes(lines)) return "not UTF-8";
  } else if (text.charSet == CharSet::Utf8 && file.format.charSet == CharSet::Utf8AsBytes) {
    return "UTF-8 beyond code page 437";
  }
  return {};
}

// Creates (or empties) the file and writes the bytes; a failure is
// reported with its reason.
void WriteBlockFile(Session& session, const std::string& name, std::string_view bytes) {
  const FileError error = RewriteFile(name, [bytes](int fd) { return WriteAll(fd, bytes); });
  if (error.Failed()) {
    const bool untouched = error.step == FileStep::Open || error.step == FileStep::Type;
    Fail(session, untouched ? "Not written: " : "File incomplete: ", Reason(error));
  }
}

// Reads the file and puts its lines in at the cursor as the new block.
void InsertFile(EditState& s, const std::string& name) {
  BlockList list;
  // A text held as UTF-8 bytes takes the file's bytes as they are.
  const FormatRule rule = s.Format.charSet == CharSet::Utf8AsBytes ? FormatRule::DetectKeepBytes
                                                                   : FormatRule::Detect;
  const LoadResult result = LoadText(name, list.Head, rule);
  if (result.error.Failed()) {
    FreeBlockList(list);
    Fail(s.Session, "Not read: ", Reason(result.error));
    return;
  }
  if (const std::string_view mixed = MixedEncoding(s.Format, result, list.Head); !mixed.empty()) {
    FreeBlockList(list);
    Fail(s.Session, "Not read: ", mixed);
    return;
  }
  // A heap already below the guard lets no line in; the notice says why
  // nothing came. An empty file inserts nothing and marks nothing.
  if (list.Head == nullptr) {
    if (!result.complete) Fail(s.Session, "", MemoryFullNotice);
    return;
  }
  for (LineNode* node = list.Head; node != nullptr; node = node->Next) {
    list.Tail = node;
    ++list.Lines;
  }
  if (!result.complete) {
    list.Complete = false;
    PostNotice(s.Session, std::string(MemoryFullNotice));
  }

  s.LineBuffer.PadTo(s.CursorCol - 1);
  const std::int32_t lines = list.Lines;
  const int lastLength = HeapLength(list.Tail->Text);
  if (InsertLines(s, list, false) == InsertOutcome::Refused) return;
  MarkInsertedText(s, lines, lines == 1 ? s.CursorCol + lastLength : lastLength + 1);
  s.Session.ColumnMode = false;
  s.Text.ModifiedFlag = true;
  RedrawFrom(s, TopNode(s), 1);
}

}  // namespace

std::string ReadFileName(EditState& s) {
  std::string name = ReadConsoleLine();
  if (name.size() > MaxNameLength) name.resize(MaxNameLength);
  // The keys are code page 437 bytes; file names here are UTF-8, so that
  // "bär.txt" typed is the file "bär.txt".
  name = Cp437ToUtf8(name);
  // The echo ran past row 1 into the text area.
  if (ConsoleY() != 2) {
    RedrawFrom(s, TopNode(s), 1);
    DrawLine(s, s.LineBuffer, s.LeftOffset + 1, s.CursorRow, s.LineNo);
  }
  return name;
}

void WriteBlock(EditState& s) {
  PickBlock(s, 2);
  if (s.PickCancelled || !BlockValid(s)) {
    RestoreTopRow(s);
    return;
  }
  AskFor(s.Session, "Datei zum Schreiben: ");
  const std::string name = ReadFileName(s);
  if (name.empty()) {
    RestoreTopRow(s);
    return;
  }
  // The block is written as the user sees it, also if the heap is too
  // full to store the working line.
  CommitLine(s);
  LocateMarkNodes(s);
  WriteBlockFile(s.Session, name, BlockBytes(s));
  RestoreTopRow(s);
}

void ReadBlockFile(EditState& s) {
  CommitLine(s);
  for (;;) {
    AskFor(s.Session, "Datei zum Lesen: ");
    const std::string name = ReadFileName(s);
    if (name.empty()) break;
    // A name that cannot be opened brings the prompt back.
    if (!CanOpenForReading(name)) continue;
    InsertFile(s, name);
    break;
  }
  RestoreTopRow(s);
  SetupView(s);
}
