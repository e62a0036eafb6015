// What the undo tests look at while the editor runs: the text as it would
// be stored, the cursor, the block marks, the ModifiedFlag and the window,
// read at a point of the key script (the editor then waits for its next
// key); and the keys of undo and redo.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "console/headless.h"
#include "engine/commandloop.h"
#include "engine/editstate.h"
#include "engine/linelist.h"
#include "harness.h"
#include "test_script.h"

constexpr std::uint16_t UndoKey = pc::keys::Ctrl('U');   // code 21
constexpr std::uint16_t RedoKey = pc::keys::Ctrl('^');   // code 30

inline bool TextModified(const EditorHarness& h) { return h.EditSession().Text.ModifiedFlag; }

struct MarkView {
  bool set = false;
  std::int32_t line = 0;
  int col = 0;
  // An unset mark's place means nothing.
  friend bool operator==(const MarkView& a, const MarkView& b) {
    return a.set == b.set && (!a.set || (a.line == b.line && a.col == b.col));
  }
};

struct EditorView {
  Lines text;
  Pos cursor{0, 0};
  MarkView begin, end;
  bool modified = false;
  // The editor window (every row above the key help line), characters and
  // attributes, and where the hardware cursor stands in it.
  std::string window;
  int cursorCol = 0, cursorRow = 0;

  friend bool operator==(const EditorView&, const EditorView&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const MarkView& m) {
  if (!m.set) return out << "unset";
  return out << "(" << m.line << "," << m.col << ")";
}

inline void PrintTo(const EditorView& v, std::ostream* out) {
  *out << "\n  text:";
  for (const std::string& line : v.text) *out << " \"" << line << "\"";
  *out << "\n  cursor " << v.cursor << ", marks " << v.begin << " " << v.end
       << (v.modified ? ", modified" : ", unmodified") << ", screen cursor " << v.cursorCol << ","
       << v.cursorRow << "\n  window:\n";
  for (std::size_t at = 0; at < v.window.size(); at += 160) {
    *out << "  |";
    for (std::size_t i = at; i < at + 160 && i < v.window.size(); i += 2) {
      const auto c = static_cast<unsigned char>(v.window[i]);
      *out << (c < 32 || c == 127 ? '?' : static_cast<char>(c));
    }
    *out << "|\n";
  }
}

// A DOS text drops the blanks at the end of every line the cursor leaves,
// without that being a change; a Unix text keeps them on the lines the
// user did not edit.
inline std::string Trimmed(std::string line) {
  line.erase(line.find_last_not_of(' ') + 1);
  return line;
}

// The editor as it stands: the working line counts as stored. Without
// the window when only the edit matters.
inline EditorView Observe(const EditorHarness& h, bool withWindow = true) {
  EditorView v;
  const EditState* s = LiveEditState;
  v.text = h.Lines();
  v.modified = TextModified(h);
  if (s != nullptr) {
    const bool dos = !s->Format.KeepsUnchangedLine();
    const auto index = static_cast<std::size_t>(s->LineNo - 1);
    if (index < v.text.size()) {
      const std::string buffer(s->LineBuffer.View());
      // As CommitLine would store it.
      if (dos || buffer != v.text[index]) v.text[index] = Trimmed(buffer);
    }
    if (dos) {
      for (std::string& line : v.text) line = Trimmed(line);
    }
    v.cursor = Pos{s->LineNo, s->CursorCol};
    v.begin = MarkView{s->BlockBegin.Set, s->BlockBegin.Line, s->BlockBegin.Col};
    v.end = MarkView{s->BlockEnd.Set, s->BlockEnd.Line, s->BlockEnd.Col};
  }
  if (!withWindow) return v;
  for (int row = 1; row < pc::ScreenRows(); ++row) {
    for (int col = 1; col <= pc::ScreenColumns(); ++col) {
      v.window.push_back(static_cast<char>(h.Char(col, row)));
      v.window.push_back(static_cast<char>(h.Attr(col, row)));
    }
  }
  v.cursorCol = h.CursorCol();
  v.cursorRow = h.CursorRow();
  return v;
}

// At this point of the script, once the editor has carried out every key
// before it, `view` is filled in.
inline void ObserveInto(EditorHarness& h, EditorView& view) {
  h.Pause();
  h.machine().Call([&h, &view] { view = Observe(h); });
}

// The same for the number of bells rung so far.
inline void CountBellsInto(EditorHarness& h, int& bells) {
  h.Pause();
  h.machine().Call([&h, &bells] { bells = h.machine().bellCount; });
}
