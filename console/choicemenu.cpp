// The choice menu: items in a grid inside the console window, one of them
// highlighted, moved by the editor's cursor codes, the space bar and first
// letters until the user confirms or leaves the menu.
#include "console/choicemenu.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/keycodes.h"
#include "console/snapshot.h"

namespace {

struct Menu {
  int left, top, fieldWidth, itemSize;
  const std::uint8_t* items;
  int n;      // items
  int r;      // grid rows
  int k;      // grid columns
  std::uint8_t normalAttr, highlightAttr;
  bool markFirstLetters;
};

// Item i (1-based). Its length is kept inside the item's own bytes, so a
// bad length byte cannot make the menu read past the item.
std::string_view Item(const Menu& m, int i) {
  const std::uint8_t* p = m.items + static_cast<std::ptrdiff_t>(i - 1) * m.itemSize;
  const int length = std::min<int>(p[0], m.itemSize - 1);
  return {reinterpret_cast<const char*>(p + 1), static_cast<std::size_t>(std::max(length, 0))};
}

void MoveToField(const Menu& m, int i) {
  MoveCursor(m.left + ((i - 1) / m.r) * m.fieldWidth, m.top + (i - 1) % m.r);
}

// Draws item i at the cursor in ConsoleAttr. A one-row menu centres the
// item in blanks of its own attribute, so the highlight fills the field.
void DrawItem(const Menu& m, int i) {
  const std::string_view item = Item(m, i);
  const int length = static_cast<int>(item.size());
  const int w = m.fieldWidth;
  const int p = w > length ? (w - length) / 2 : 0;
  const bool padded = m.r == 1 && p > 0;
  if (padded) ConsoleWrite(std::string(static_cast<std::size_t>(p), ' '));
  if (!item.empty()) {
    const std::uint8_t attr = ConsoleAttr;
    if (m.markFirstLetters) ConsoleAttr = attr ^ 0x08;
    ConsoleWriteChar(static_cast<std::uint8_t>(item[0]));
    ConsoleAttr = attr;
    ConsoleWrite(item.substr(1, static_cast<std::size_t>(std::max(w, 0))));
  }
  if (padded) ConsoleWrite(std::string(static_cast<std::size_t>(w - length - p), ' '));
}

void DrawField(const Menu& m, int i, std::uint8_t attr) {
  MoveToField(m, i);
  ConsoleAttr = attr;
  DrawItem(m, i);
}

// Moves the highlight from the shown item to the choice.
void ShowChoice(const Menu& m, int& shown, int choice) {
  if (shown == choice) return;
  DrawField(m, shown, m.normalAttr);
  DrawField(m, choice, m.highlightAttr);
  MoveToField(m, choice);
  ConsoleAttr = m.normalAttr;
  shown = choice;
}

int WalkLeft(const Menu& m, int choice) {
  if (choice > m.r) return choice - m.r;
  if (choice > 1) {
    // Last column, one row up.
    choice = (m.k - 1) * m.r + choice - 1;
    if (choice > m.n) choice -= m.r;
  }
  return choice;
}

int WalkRight(const Menu& m, int choice) {
  if (m.n - m.r >= choice) return choice + m.r;
  if ((choice - 1) % m.r == m.r - 1) return choice;  // the last grid row
  // First column, next row.
  if ((m.k - 1) * m.r > choice) choice += m.r;
  return choice - (m.k - 1) * m.r + 1;
}

std::uint8_t Upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }

bool StartsWith(const Menu& m, int i, std::uint8_t key) {
  const std::string_view item = Item(m, i);
  return !item.empty() && Upper(static_cast<std::uint8_t>(item[0])) == Upper(key);
}

// The next item after the choice whose first letter is `key` (the choice
// itself when none is).
int FindFirstLetter(const Menu& m, int choice, std::uint8_t key) {
  for (int j = choice == m.n ? 1 : choice + 1; j != choice; j = j == m.n ? 1 : j + 1) {
    if (StartsWith(m, j, key)) return j;
  }
  return choice;
}

}  // namespace

void InitChoiceMenu() {}

void ChoiceMenu(int left, int top, int fieldWidth, int columnsWanted, int itemSize,
                const std::uint8_t* items, int count, std::uint16_t& choice, bool showOnly,
                std::uint8_t normalAttr, std::uint8_t highlightAttr, bool markFirstLetters,
                ChoiceMenuOptions options) {
  // The grid divides by both counts; a menu of nothing is left at once.
  if (count < 1 || items == nullptr || itemSize < 1) {
    choice = 0;
    return;
  }
  if (columnsWanted < 1) columnsWanted = 1;

  const std::uint8_t keptAttr = ConsoleAttr;
  HideCursor();

  Menu m{left, top, fieldWidth, itemSize, items, count, 0, 0, normalAttr, highlightAttr, markFirstLetters};
  m.r = (m.n + columnsWanted - 1) / columnsWanted;
  m.k = (m.n - 1) / m.r + 1;
  const bool singleRow = m.r == 1;
  const bool singleColumn = m.k == 1;

  int current = choice & 0xFF;
  if (current == 0 || current > m.n) current = 1;
  int result = current;

  for (int i = 1; i <= m.n; ++i) DrawField(m, i, i == current ? highlightAttr : normalAttr);
  ConsoleAttr = normalAttr;
  MoveToField(m, current);
  int shown = current;

  if (!showOnly) {
    for (bool done = false; !done;) {
      ShowChoice(m, shown, current);
      const std::uint8_t key = NextKey();
      switch (key) {
        case keycode::Enter:
          result = current;
          done = true;
          break;
        case keycode::Esc:
          if (!singleRow || m.n == 1 || options.MenuEscape) {
            result = 0;
            done = true;
          }
          break;
        case keycode::CtrlR:
          current = 1;
          break;
        case keycode::CtrlC:
          current = m.n;
          break;
        case keycode::CtrlE:
          if (singleRow) {
            result = current + MenuBackFlag;
            done = true;
          } else if (current > 1) {
            --current;
          }
          break;
        case keycode::CtrlX:
          if (singleRow) {
            result = current + MenuForwardFlag;
            done = true;
          } else if (current < m.n) {
            ++current;
          }
          break;
        case keycode::CtrlS:
          if (singleColumn) {
            result = current + MenuBackFlag;
            done = true;
          } else {
            current = WalkLeft(m, current);
          }
          break;
        case keycode::CtrlD:
          if (singleColumn) {
            result = current + MenuForwardFlag;
            done = true;
          } else {
            current = WalkRight(m, current);
          }
          break;
        case keycode::Space:
          current = current == m.n ? 1 : current + 1;
          break;
        case '?':
          result = current + MenuHelpFlag;
          done = true;
          break;
        default:
          if (key >= 33) {
            current = FindFirstLetter(m, current, key);
            ShowChoice(m, shown, current);
            // A one-row menu takes a matching letter as the answer.
            if (singleRow && StartsWith(m, current, key)) {
              result = current;
              done = true;
            }
          }
          break;
      }
    }
  }
  choice = static_cast<std::uint16_t>(result);
  ConsoleAttr = keptAttr;
  ShowCursor();
}
