// Undo and redo over random editing: thousands of seeded key scripts of
// typing, deleting, splitting and joining, block copy, move, delete and
// read, find and replace with answers and pastes, through the whole editor
// on a few small texts. Then ^U until nothing is left must give back the
// text as loaded, with the ModifiedFlag clear, and ^^ until nothing is
// left the text as the script left it; every state on the way (text,
// cursor, block marks) must be one the script passed through, in order,
// and the newest step must change something that shows.
// A failure names the seed and the script, which replay as they are.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "casename.h"
#include "console/headless.h"
#include "harness.h"
#include "test_script.h"
#include "undo_script.h"

namespace {

using namespace pc::keys;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

// The sanitizers make every run many times slower; fewer scripts there
// still cover every kind of action many times over.
constexpr int ScriptsPerText = Sanitized ? 300 : 750;

// One thing the script does: a key, or a paste. Each comes once the
// editor waits for it, except a held key, which comes while the editor is
// still busy with the one before (a key held down).
struct Event {
  std::uint16_t key = 0;
  bool paste = false;
  std::string text;
  bool held = false;
  // The name of the block file, typed at the "Datei zum Lesen: " prompt.
  bool blockFileName = false;
};
using Script = std::vector<Event>;

constexpr std::uint16_t CtrlK = Ctrl('K'), CtrlQ = Ctrl('Q'), CtrlP = Ctrl('P');

std::string KeyName(std::uint16_t key) {
  switch (key) {
    case Enter: return "Enter";
    case Esc: return "Esc";
    case Tab: return "Tab";
    case Backspace: return "Backspace";
    case Up: return "Up";
    case Down: return "Down";
    case Left: return "Left";
    case Right: return "Right";
    case PgUp: return "PgUp";
    case PgDn: return "PgDn";
    case Home: return "Home";
    case End: return "End";
    case Ins: return "Ins";
    case Del: return "Del";
    case CtrlLeft: return "CtrlLeft";
    case CtrlRight: return "CtrlRight";
    default: break;
  }
  if (key < 32) return std::string("^") + static_cast<char>('@' + key);
  if (key < 256) return std::string("'") + static_cast<char>(key) + "'";
  return "key" + std::to_string(key);
}

std::string Describe(const Script& script) {
  std::ostringstream out;
  for (const Event& e : script) {
    if (e.paste) {
      out << "paste(\"";
      for (char c : e.text) {
        if (c == '\n') {
          out << "\\n";
        } else if (c == '\t') {
          out << "\\t";
        } else if (c == '\r') {
          out << "\\r";
        } else {
          out << c;
        }
      }
      out << "\") ";
    } else if (e.blockFileName) {
      out << "<block file name> ";
    } else {
      out << (e.held ? "held " : "") << KeyName(e.key) << ' ';
    }
  }
  return out.str();
}

// Builds scripts from a seed; the raw generator is used (not the
// distributions, which differ between standard libraries) so that a seed
// gives the same script everywhere.
class ScriptMaker {
 public:
  // Held keys only in every other script: between them the editor is
  // never seen waiting, so the states they pass through cannot be noted.
  // Big pastes (each taken out again at once) make the history outgrow
  // a small heap.
  explicit ScriptMaker(std::uint32_t seed, bool bigPastes = false)
      : held_(!bigPastes && seed % 2 == 0), bigPastes_(bigPastes), random_(seed) {}

  Script Make() {
    const int actions = 5 + Pick(30);
    for (int i = 0; i < actions; ++i) {
      Action();
      if (bigPastes_ && Pick(3) == 0) BigPaste();
    }
    return std::move(script_);
  }

 private:
  int Pick(int n) { return static_cast<int>(random_() % static_cast<std::uint32_t>(n)); }
  template <typename T, std::size_t N>
  const T& OneOf(const T (&items)[N]) {
    return items[Pick(static_cast<int>(N))];
  }

  void Key(std::uint16_t key, bool held = false) { script_.push_back(Event{key, false, {}, held}); }
  void Keys(std::initializer_list<std::uint16_t> keys) {
    for (std::uint16_t k : keys) Key(k);
  }
  void Type(std::string_view text) {
    for (char c : text) Key(static_cast<std::uint8_t>(c));
  }

  void Moves() {
    static constexpr std::uint16_t MoveKeys[] = {Left,  Right,    Right,     Up,   Down, Down,
                                                 Home,  End,      CtrlLeft,  CtrlRight,
                                                 PgDn,  PgUp,     Ctrl('Z'), Ctrl('W')};
    for (int n = 1 + Pick(4); n > 0; --n) Key(OneOf(MoveKeys));
    static constexpr std::uint16_t Jumps[] = {'R', 'C', 'E', 'X', 'S', 'D'};
    if (Pick(6) == 0) Keys({CtrlQ, OneOf(Jumps)});
  }

  // After a find or a replace: the answers at the question, then ^P Esc,
  // which closes a "not found" message and is otherwise dropped at the
  // question or typed as a character (never an Esc that ends the run).
  void Answers() {
    static constexpr std::uint16_t Replies[] = {'j', 'n', 'J'};
    for (int n = Pick(4); n > 0; --n) Key(OneOf(Replies));
    Keys({CtrlP, Esc});
  }

  // About 2 KB in 40 lines, marked as the block: ^K Y takes it out.
  void BigPaste() {
    std::string text;
    const int n = Pick(1000);
    for (int line = 0; line < 40; ++line) {
      text += "paste " + std::to_string(n) + " line " + std::to_string(line) + " of some forty\n";
    }
    script_.push_back(Event{0, true, text});
    if (Pick(4) != 0) Keys({CtrlK, 'Y'});
  }

  void Action() {
    static constexpr const char* Words[] = {"a", "ab", "x y", "  ", "zz", "e", "ine", "word "};
    static constexpr const char* Patterns[] = {"a", "e", "l", "in", "ab", "q"};
    static constexpr const char* Replacements[] = {"", "A", "ee", "xyz", "a a"};
    static constexpr const char* Options[] = {"", "g", "gn", "n", "b", "gnb", "u", "w"};
    static constexpr const char* Pastes[] = {"one\ntwo", "x", "  indented\n\tTab\n", "line\r\n",
                                             "\n", "long " "paste " "text"};
    switch (Pick(26)) {
      case 0: case 1: case 2: case 3: Type(OneOf(Words)); break;
      case 4: Keys({'a', Tab, 'b'}); break;
      case 5: Key(Enter); break;
      case 6: for (int n = 1 + Pick(3); n > 0; --n) Key(Backspace); break;
      case 7: for (int n = 1 + Pick(3); n > 0; --n) Key(Del); break;
      case 8: Key(Ctrl('T')); break;
      case 9:
        Key(Ctrl('Y'));
        for (int n = held_ ? Pick(3) : 0; n > 0; --n) Key(Ctrl('Y'), true);
        break;
      case 10:
        Key(Ctrl('N'));
        for (int n = held_ ? Pick(3) : 0; n > 0; --n) Key(Ctrl('N'), true);
        break;
      case 11: Keys({CtrlQ, 'Y'}); break;
      case 12: Keys({CtrlQ, 'L'}); break;
      case 13: case 14: case 15: Moves(); break;
      case 16: Key(Ins); break;
      case 17: Keys({CtrlQ, 'I'}); break;
      case 18: case 19: {
        // A block with both marks set, so that no command asks for one.
        static constexpr std::uint16_t Markers[] = {'L', 'T'};
        static constexpr std::uint16_t BlockKeys[] = {'C', 'V', 'Y', 'C', 'V', 'Y', 'H'};
        if (Pick(3) == 0) {
          Keys({CtrlK, OneOf(Markers)});
        } else {
          Keys({CtrlK, 'B'});
          Moves();
          Keys({CtrlK, 'K'});
        }
        if (Pick(5) == 0) Keys({CtrlK, 'N'});
        Moves();
        Keys({CtrlK, OneOf(BlockKeys)});
        break;
      }
      case 20:
        Keys({CtrlK, 'R'});
        script_.push_back(Event{0, false, {}, false, true});
        Key(Enter);
        break;
      case 21:
        Keys({CtrlQ, 'F'});
        Type(OneOf(Patterns));
        Key(Enter);
        Type(OneOf(Options));
        Key(Enter);
        Answers();
        break;
      case 22:
        Keys({CtrlQ, 'A'});
        Type(OneOf(Patterns));
        Key(Enter);
        Type(OneOf(Replacements));
        Key(Enter);
        Type(OneOf(Options));
        Key(Enter);
        Answers();
        break;
      case 23: Key(Ctrl('L')); Answers(); break;
      case 24: script_.push_back(Event{0, true, OneOf(Pastes)}); break;
      case 25: {
        static constexpr std::uint16_t Literals[] = {'A', 'G', '['};
        Keys({CtrlP, OneOf(Literals)});
        break;
      }
    }
  }

 private:
  bool held_;
  bool bigPastes_;
  std::mt19937 random_;
  Script script_;
};

// The text, the cursor and the block marks: what undo and redo bring back.
struct EditPoint {
  Lines text;
  Pos cursor{0, 0};
  MarkView begin, end;
  friend bool operator==(const EditPoint&, const EditPoint&) = default;
};

EditPoint PointOf(const EditorHarness& h) {
  EditorView v = Observe(h, false);
  return EditPoint{std::move(v.text), v.cursor, v.begin, v.end};
}

std::string Show(const EditPoint& p) {
  std::ostringstream out;
  out << ::testing::PrintToString(p.text) << " cursor " << p.cursor << " marks " << p.begin << " "
      << p.end;
  return out.str();
}

// Whether each state of `reached` (repeats aside) is one of `seen`, going
// back through it (undo) or forth (redo); the first one that is not, told.
std::string NotInOrder(const std::vector<EditPoint>& reached, const std::vector<EditPoint>& seen,
                       bool back) {
  std::size_t at = back ? seen.size() - 1 : 0;
  for (std::size_t k = 0; k < reached.size(); ++k) {
    if (k > 0 && reached[k] == reached[k - 1]) continue;
    bool found = false;
    if (back) {
      for (std::size_t i = at + 1; i-- > 0;) {
        if (seen[i] == reached[k]) {
          at = i;
          found = true;
          break;
        }
      }
    } else {
      for (std::size_t i = at; i < seen.size(); ++i) {
        if (seen[i] == reached[k]) {
          at = i;
          found = true;
          break;
        }
      }
    }
    if (!found) {
      return "key " + std::to_string(k + 1) + " reached " + Show(reached[k]) +
             ", which the script never showed" + (k > 0 ? " after " + Show(reached[k - 1]) : "");
    }
  }
  return "";
}

// The current directory is `dir` while this lives.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(before_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path before_;
};

struct RandomText {
  const char* name;
  std::string bytes;
  std::uint32_t firstSeed;
};
void PrintTo(const RandomText& t, std::ostream* out) { *out << t.name; }

const std::string Long(250, 'l');

class UndoRandomScripts : public ::testing::TestWithParam<RandomText> {};

// Runs `script` on a text of `bytes`, undoes and redoes it all, and tells
// every property that does not hold (nothing when all hold). With a heap
// budget, on a heap too small for the whole history: only that the states
// on the way are ones the script showed, in order (the oldest steps may be
// gone, and the memory warning rings the bell).
std::string FaultsOf(const std::string& bytes, const Script& script, std::size_t heapBudget = 0) {
  EditorHarness::Options options;
  options.heapBudget = heapBudget;
  EditorHarness h(bytes, true, options);
  const bool tight = heapBudget != 0;
  // The block file is read by a name of its own directory, so that the
  // keys typed are the same on every run (the directory's name is not).
  const std::string blockFile = "b.txt";
  WriteFileBytes(h.Dir() / blockFile, "read\r\n  block");
  const InDirectory inDir(h.Dir());

  EditorView loaded, edited, undone, redone;
  int bellsBeforeLastUndo = 0, bellsAfterLastUndo = 0;
  int bellsBeforeLastRedo = 0, bellsAfterLastRedo = 0;
  ObserveInto(h, loaded);
  // What the editor held before each key and at the end: every state an
  // undo or a redo arrives at must be one of them, in the order seen.
  std::vector<EditPoint> seen;
  const auto note = [&h](std::vector<EditPoint>& points) {
    h.Pause();
    h.machine().Call([&h, &points] { points.push_back(PointOf(h)); });
  };
  for (const Event& e : script) {
    if (!e.held) note(seen);
    if (e.paste) {
      h.Paste(e.text);
    } else if (e.blockFileName) {
      h.Text(blockFile);
    } else {
      h.Key(e.key);
    }
  }
  ObserveInto(h, edited);
  note(seen);
  // No change takes less than one event of the script.
  const std::size_t enough = script.size() + 1;
  std::vector<EditPoint> undoPoints, redoPoints;
  for (std::size_t n = 0; n < enough; ++n) {
    h.Pause().Key(UndoKey);
    note(undoPoints);
  }
  CountBellsInto(h, bellsBeforeLastUndo);
  h.Key(UndoKey);
  ObserveInto(h, undone);
  CountBellsInto(h, bellsAfterLastUndo);
  // One step forth and back again, at the start of the history.
  EditorView backAtStart;
  h.Key(RedoKey);
  h.Pause().Key(UndoKey);
  ObserveInto(h, backAtStart);
  for (std::size_t n = 0; n < enough; ++n) {
    h.Pause().Key(RedoKey);
    note(redoPoints);
  }
  CountBellsInto(h, bellsBeforeLastRedo);
  h.Key(RedoKey);
  ObserveInto(h, redone);
  CountBellsInto(h, bellsAfterLastRedo);
  // One step back and forth again, at its end.
  EditorView lastUndone, forthAtEnd;
  h.Key(UndoKey);
  ObserveInto(h, lastUndone);
  h.Key(RedoKey);
  ObserveInto(h, forthAtEnd);
  const int code = h.Run();

  // Every property, so that one message tells all that went wrong.
  std::ostringstream faults;
  if (code != -1 || edited.cursor.line == 0) faults << "\n  the script ended the run (a fault of the script)";
  if (tight) {
    // Below.
  } else if (undone.text != loaded.text) {
    faults << "\n  after undoing all: " << ::testing::PrintToString(undone.text)
           << "\n  loaded:            " << ::testing::PrintToString(loaded.text);
  }
  if (!tight && undone.modified) faults << "\n  the ModifiedFlag is set after undoing all";
  if (!tight && bellsAfterLastUndo != bellsBeforeLastUndo + 1) {
    faults << "\n  no bell when nothing is left to undo";
  }
  if (!tight && redone.text != edited.text) {
    faults << "\n  after redoing all: " << ::testing::PrintToString(redone.text)
           << "\n  edited:            " << ::testing::PrintToString(edited.text);
  }
  if (redone.text != loaded.text && !redone.modified) {
    faults << "\n  the ModifiedFlag is clear after redoing all";
  }
  if (!tight && bellsAfterLastRedo != bellsBeforeLastRedo + 1) {
    faults << "\n  no bell when nothing is left to redo";
  }
  const bool anyHeld = std::any_of(script.begin(), script.end(), [](const Event& e) { return e.held; });
  if (!anyHeld) {
    if (const std::string fault = NotInOrder(undoPoints, seen, true); !fault.empty()) {
      faults << "\n  undo: " << fault;
    }
    if (const std::string fault = NotInOrder(redoPoints, seen, false); !fault.empty()) {
      faults << "\n  redo: " << fault;
    }
  }
  // The whole state (cursor, marks, flag), not only the text. The view
  // may differ: a jump keeps the view when it can, so it depends on the
  // way the cursor came.
  const auto sameEdit = [](const EditorView& a, const EditorView& b) {
    return a.text == b.text && a.cursor == b.cursor && a.begin == b.begin && a.end == b.end &&
           a.modified == b.modified;
  };
  if (tight) return faults.str();
  if (!sameEdit(backAtStart, undone)) {
    faults << "\n  ^^ ^U after undoing all gives" << ::testing::PrintToString(backAtStart)
           << "\n  instead of" << ::testing::PrintToString(undone);
  }
  if (!sameEdit(forthAtEnd, redone)) {
    faults << "\n  ^U ^^ after redoing all gives" << ::testing::PrintToString(forthAtEnd)
           << "\n  instead of" << ::testing::PrintToString(redone);
  }
  if (lastUndone == redone && redone.text != loaded.text) {
    faults << "\n  the last step taken back changed nothing (an empty step)";
  }
  return faults.str();
}

TEST_P(UndoRandomScripts, UndoAllGivesTheLoadedTextAndRedoAllTheEdited) {
  const RandomText& text = GetParam();
  for (int i = 0; i < ScriptsPerText; ++i) {
    const std::uint32_t seed = text.firstSeed + static_cast<std::uint32_t>(i);
    const Script script = ScriptMaker(seed).Make();
    if (const std::string faults = FaultsOf(text.bytes, script); !faults.empty()) {
      ADD_FAILURE() << "seed " << seed << ", text " << text.name << "\n  script: " << Describe(script)
                    << faults;
      break;  // one script to replay is enough
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UndoRandomScripts,
    ::testing::Values(
        RandomText{"DOS", FileOf({"alpha beta gamma", "    indented line", "", "third line here",
                                  "    a", "last"}),
                   1},
        RandomText{"DOS long lines", FileOf({Long, "ab cd", Long.substr(0, 120), "end"}), 100001},
        RandomText{"Unix", "keep  \n\tthis line\n  in  \nab ab ab\n\nend  \n", 200001},
        RandomText{"empty", "", 300001}),
    ByCaseName{});

// On a heap of 32 KB, where pastes of 2 KB soon fill what the history may
// take: the history gives up its oldest steps, and whatever undo and redo
// reach is still a state of the text the script went through.
TEST(UndoRandomScriptsOnASmallHeap, ReachOnlyStatesTheScriptWentThrough) {
  const std::string text =
      FileOf({"alpha beta gamma", "    indented line", "", "third line here", "    a", "last"});
  for (int i = 0; i < ScriptsPerText / 2; ++i) {
    const std::uint32_t seed = 400001 + static_cast<std::uint32_t>(i);
    const Script script = ScriptMaker(seed, true).Make();
    if (const std::string faults = FaultsOf(text, script, 32 * 1024); !faults.empty()) {
      ADD_FAILURE() << "seed " << seed << "\n  script: " << Describe(script) << faults;
      break;
    }
  }
}

}  // namespace
