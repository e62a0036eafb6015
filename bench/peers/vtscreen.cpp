// The xterm screen model: a byte-driven parser (ground, escape, CSI and the
// string sequences that are skipped whole) and the cell operations that the
// editors under test use to paint: cursor moves, erasing, insert and delete
// of characters and lines, scroll regions and the alternate screen.
#include "vtscreen.h"

#include <algorithm>

// The scroll region, held as inclusive zero-based rows, starts as the whole screen. Both
// dimensions must be at least 1, because ClampCursor() clamps to rows_ - 1 and cols_ - 1, and
// std::clamp needs a lower bound no greater than the upper.
VtScreen::VtScreen(int rows, int cols)
    : rows_(rows),
      cols_(cols),
      main_(rows, std::string(cols, ' ')),
      alt_(rows, std::string(cols, ' ')),
      bottom_(rows - 1) {}

// The row is zero-based and not range-checked, so callers keep it below rows_.
std::string VtScreen::RowText(int row) const {
  return (alternate_ ? alt_ : main_)[row];
}

std::string VtScreen::Dump() const {
  std::string out;
  const auto& cells = alternate_ ? alt_ : main_;
  for (int r = 0; r < rows_; ++r) {
    out += (r == row_ ? '>' : ' ');
    out += '|';
    out += cells[r];
    out += "|\n";
  }
  out += "  cursor row " + std::to_string(row_ + 1) + " col " + std::to_string(col_ + 1) + "\n";
  return out;
}

// A parameter left out before a semicolon is stored as -1, and one past the end of the list is not
// stored at all; both yield the fallback. ESC [ ; 5 H gives {-1, 5}, so Param(0, 1) is 1.
int VtScreen::Param(std::size_t i, int fallback) const {
  return i < params_.size() && params_[i] >= 0 ? params_[i] : fallback;
}

// An explicit 0 counts as 1 here, as terminals do for cursor moves: ESC [ 0 A still moves up one
// row.
int VtScreen::Count(std::size_t i) const { return std::max(1, Param(i, 1)); }

// Also cancels a pending wrap, so a cursor move that ends here prints its next character exactly
// where it landed.
void VtScreen::ClampCursor() {
  row_ = std::clamp(row_, 0, rows_ - 1);
  col_ = std::clamp(col_, 0, cols_ - 1);
  wrapPending_ = false;
}

// Parser state lives in members, not locals, so a sequence cut between two reads resumes with the
// next call. Answers are appended to `replies`, which is never cleared here;
// PtySession::ReadSome() sends them once the pty is drained.
void VtScreen::Feed(std::string_view bytes, std::string& replies) {
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::Ground:
        // A multibyte character becomes a single '?' when its last byte arrives: E2 82 AC sets the
        // count to 2, then 1, then 0, and fills one cell.
        if (utf8Left_ > 0 && (c & 0xC0) == 0x80) {
          if (--utf8Left_ == 0) Print('?');
          break;
        }
        utf8Left_ = 0;
        if (c < 0x20 || c == 0x7F) {
          Control(c);
        } else if (c >= 0x80) {
          if (c >= 0xC2 && c <= 0xDF) utf8Left_ = 1;
          else if (c >= 0xE0 && c <= 0xEF) utf8Left_ = 2;
          else if (c >= 0xF0 && c <= 0xF4) utf8Left_ = 3;
          else Print('?');
        } else {
          Print(static_cast<char>(c));
        }
        break;
      case State::Escape:
        // Set before the branches, since they may choose another state: a second ESC goes through
        // Control(), which puts the parser back in Escape.
        state_ = State::Ground;
        if (c == '[') {
          state_ = State::Csi;
          params_.clear();
          // -1 means no digit has been seen yet, which keeps an omitted parameter distinct from an
          // explicit 0.
          current_ = -1;
          privateMark_ = 0;
          intermediate_ = 0;
        } else if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
          state_ = State::String;
        } else if (c >= 0x20 && c <= 0x2F) {
          state_ = State::EscapeSkip;  // charset designation and the like: one more byte
        } else if (c < 0x20) {
          Control(c);
        } else {
          EscapeFinal(c);
        }
        break;
      case State::EscapeSkip:
        state_ = State::Ground;
        break;
      case State::Csi:
        if (c >= '0' && c <= '9') {
          current_ = (current_ < 0 ? 0 : current_ * 10) + (c - '0');
        } else if (c == ';' || c == ':') {
          params_.push_back(current_);
          current_ = -1;
        } else if (c >= '<' && c <= '?') {
          privateMark_ = static_cast<char>(c);
        } else if (c >= 0x20 && c <= 0x2F) {
          intermediate_ = static_cast<char>(c);
        } else if (c >= 0x40 && c <= 0x7E) {
          // With no digits and no separators the list stays empty, which the 's' case relies on.
          // ESC [ 5 ; H gives {5, -1}.
          if (current_ >= 0 || !params_.empty()) params_.push_back(current_);
          state_ = State::Ground;
          CsiFinal(c, replies);
        } else if (c == 0x1B) {
          // An ESC abandons the unfinished sequence and starts a new one.
          state_ = State::Escape;
        } else if (c < 0x20) {
          Control(c);  // xterm executes controls met inside a sequence
        }
        break;
      case State::String:
        if (c == 0x07) state_ = State::Ground;
        else if (c == 0x1B) state_ = State::StringEscape;
        break;
      case State::StringEscape:
        // An ESC not followed by a backslash does not end the string; skipping goes on.
        state_ = c == '\\' ? State::Ground : State::String;
        break;
    }
  }
}

void VtScreen::Control(unsigned char c) {
  switch (c) {
    case 0x08:
      if (col_ > 0) --col_;
      wrapPending_ = false;
      break;
    case 0x09:
      // Tab stops are fixed at every eighth column: from column 10 the cursor goes to 16, and from
      // 75 on an 80-column screen it stops at 79.
      col_ = std::min(cols_ - 1, (col_ / 8 + 1) * 8);
      wrapPending_ = false;
      break;
    case 0x0A:
    case 0x0B:
    case 0x0C:
      LineFeed();
      break;
    case 0x0D:
      col_ = 0;
      wrapPending_ = false;
      break;
    case 0x1B:
      state_ = State::Escape;
      break;
    default:
      break;  // BEL, SO, SI and the rest change no cell
  }
}

void VtScreen::EscapeFinal(unsigned char c) {
  switch (c) {
    case '7':
      // There is one saved position, shared with CSI s and u and with modes 1048 and 1049; a later
      // save replaces it.
      savedRow_ = row_;
      savedCol_ = col_;
      break;
    case '8':
      row_ = savedRow_;
      col_ = savedCol_;
      ClampCursor();
      break;
    case 'D':
      LineFeed();
      break;
    case 'E':
      col_ = 0;
      LineFeed();
      break;
    case 'M':
      ReverseIndex();
      break;
    case 'c':
      *this = VtScreen(rows_, cols_);
      break;
    default:
      break;  // keypad modes and others that do not touch the cells
  }
}

void VtScreen::SetMode(bool on) {
  for (const int mode : params_) {
    switch (mode) {
      case 1:
        cursorKeysApp_ = on;
        break;
      case 6:
        originMode_ = on;
        // Changing origin mode also homes the cursor, to the top of the scroll region when
        // switched on.
        row_ = on ? top_ : 0;
        col_ = 0;
        ClampCursor();
        break;
      case 7:
        autoWrap_ = on;
        break;
      case 47:
      case 1047:
        SwitchScreen(on, false);
        break;
      case 1048:
        if (on) {
          savedRow_ = row_;
          savedCol_ = col_;
        } else {
          row_ = savedRow_;
          col_ = savedCol_;
          ClampCursor();
        }
        break;
      case 1049:
        SwitchScreen(on, true);
        break;
      default:
        break;
    }
  }
}

void VtScreen::SwitchScreen(bool alternate, bool saveCursor) {
  // A repeated switch does nothing, so a second 1049 neither blanks the alternate screen again nor
  // overwrites the saved cursor.
  if (alternate == alternate_) return;
  if (alternate) {
    if (saveCursor) {
      savedRow_ = row_;
      savedCol_ = col_;
    }
    alternate_ = true;
    // Only the alternate cells are blanked on entry; the main cells stay as they were and reappear
    // on leaving.
    for (auto& line : alt_) line.assign(cols_, ' ');
  } else {
    alternate_ = false;
    if (saveCursor) {
      row_ = savedRow_;
      col_ = savedCol_;
      ClampCursor();
    }
  }
}

void VtScreen::CsiFinal(unsigned char c, std::string& replies) {
  if (privateMark_ == '?' && (c == 'h' || c == 'l')) {
    SetMode(c == 'h');
    return;
  }
  if (privateMark_ != 0 || intermediate_ != 0) return;  // xterm extensions, cursor style
  // In origin mode, addressed rows count from the top margin: with top_ at 4, ESC [ 1 ; 1 H lands
  // on row_ 4, and the cursor report subtracts the same offset.
  const int regionTop = originMode_ ? top_ : 0;
  auto& cells = Cells();
  switch (c) {
    case 'A': {
      // A cursor at or below the top margin stops there; one already above the region may go on to
      // the first row.
      const int limit = row_ >= top_ ? top_ : 0;
      row_ = std::max(limit, row_ - Count(0));
      ClampCursor();
      break;
    }
    case 'B':
    case 'e': {
      const int limit = row_ <= bottom_ ? bottom_ : rows_ - 1;
      row_ = std::min(limit, row_ + Count(0));
      ClampCursor();
      break;
    }
    case 'C':
    case 'a':
      col_ += Count(0);
      ClampCursor();
      break;
    case 'D':
      col_ -= Count(0);
      ClampCursor();
      break;
    case 'E':
      row_ = std::min(row_ <= bottom_ ? bottom_ : rows_ - 1, row_ + Count(0));
      col_ = 0;
      ClampCursor();
      break;
    case 'F':
      row_ = std::max(row_ >= top_ ? top_ : 0, row_ - Count(0));
      col_ = 0;
      ClampCursor();
      break;
    case 'G':
    case '`':
      col_ = Count(0) - 1;
      ClampCursor();
      break;
    case 'd':
      row_ = regionTop + Count(0) - 1;
      ClampCursor();
      break;
    case 'H':
    case 'f':
      row_ = regionTop + Count(0) - 1;
      col_ = Count(1) - 1;
      ClampCursor();
      break;
    case 'J': {
      const int mode = Param(0, 0);
      if (mode == 0) {
        ClearCells(row_, col_, cols_);
        for (int r = row_ + 1; r < rows_; ++r) ClearCells(r, 0, cols_);
      } else if (mode == 1) {
        for (int r = 0; r < row_; ++r) ClearCells(r, 0, cols_);
        // ClearCells() excludes its end column, so the + 1 includes the cell under the cursor.
        ClearCells(row_, 0, col_ + 1);
      } else {
        for (int r = 0; r < rows_; ++r) ClearCells(r, 0, cols_);
      }
      break;
    }
    case 'K': {
      const int mode = Param(0, 0);
      if (mode == 0) ClearCells(row_, col_, cols_);
      else if (mode == 1) ClearCells(row_, 0, col_ + 1);
      else ClearCells(row_, 0, cols_);
      break;
    }
    case 'X':
      ClearCells(row_, col_, col_ + Count(0));
      break;
    case '@': {
      // Limiting n to the cells right of the cursor bounds the insertion; at column 78 of 80, a
      // count of 5 becomes 2. The resize then drops what was pushed off the edge, keeping the row
      // exactly cols_ long.
      const int n = std::min(Count(0), cols_ - col_);
      std::string& line = cells[row_];
      line.insert(col_, n, ' ');
      line.resize(cols_);
      wrapPending_ = false;
      break;
    }
    case 'P': {
      const int n = std::min(Count(0), cols_ - col_);
      std::string& line = cells[row_];
      line.erase(col_, n);
      line.append(n, ' ');
      wrapPending_ = false;
      break;
    }
    case 'L':
      if (row_ >= top_ && row_ <= bottom_) {
        // Inserting lines is a downward scroll of just the part from the cursor row to the bottom
        // margin; rows above the cursor stay put.
        ScrollDown(row_, bottom_, Count(0));
        col_ = 0;
        wrapPending_ = false;
      }
      break;
    case 'M':
      if (row_ >= top_ && row_ <= bottom_) {
        ScrollUp(row_, bottom_, Count(0));
        col_ = 0;
        wrapPending_ = false;
      }
      break;
    case 'S':
      ScrollUp(top_, bottom_, Count(0));
      break;
    case 'T':
      // With several parameters this final byte is xterm's mouse highlight tracking, not a scroll.
      if (params_.size() <= 1) ScrollDown(top_, bottom_, Count(0));
      break;
    case 'r': {
      const int top = Count(0) - 1;
      const int bottom = Param(1, rows_) - 1;
      // A region needs at least two rows and must fit the screen; otherwise the old margins stay,
      // though the cursor is still homed. ESC [ 5 ; 20 r gives rows 4 to 19.
      if (top < bottom && bottom < rows_) {
        top_ = top;
        bottom_ = bottom;
      }
      row_ = originMode_ ? top_ : 0;
      col_ = 0;
      ClampCursor();
      break;
    }
    case 'b':
      // Going through Print() makes repeated characters obey wrapping and insert mode.
      for (int i = Count(0); i > 0; --i) Print(lastPrinted_);
      break;
    case 'h':
    case 'l':
      for (const int mode : params_)
        if (mode == 4) insertMode_ = c == 'h';
      break;
    case 'n':
      if (Param(0, 0) == 6) {
        // Reports are one-based: row_ 4 and col_ 9 give ESC [ 5 ; 10 R with origin mode off.
        replies += "\x1b[" + std::to_string(row_ - regionTop + 1) + ";" +
                   std::to_string(col_ + 1) + "R";
      } else if (Param(0, 0) == 5) {
        replies += "\x1b[0n";
      }
      break;
    case 'c':
      if (Param(0, 0) == 0) replies += "\x1b[?1;2c";
      break;
    case 's':
      if (params_.empty()) {
        savedRow_ = row_;
        savedCol_ = col_;
      }
      break;
    case 'u':
      row_ = savedRow_;
      col_ = savedCol_;
      ClampCursor();
      break;
    default:
      break;  // SGR, window operations and the rest change no cell
  }
}

void VtScreen::Print(char c) {
  auto& cells = Cells();
  // The wrap is delayed until another character comes, so filling the last cell of the bottom row
  // does not scroll by itself. The row is looked up only afterwards, as LineFeed() may change
  // row_.
  if (wrapPending_) {
    col_ = 0;
    LineFeed();
  }
  std::string& line = cells[row_];
  if (insertMode_) {
    line.insert(col_, 1, c);
    line.resize(cols_);
  } else {
    line[col_] = c;
  }
  lastPrinted_ = c;
  if (col_ == cols_ - 1) wrapPending_ = autoWrap_;
  else ++col_;
}

void VtScreen::LineFeed() {
  wrapPending_ = false;
  // Scrolling happens only on the bottom margin itself. Below the region the cursor moves down to
  // the last row and stays there.
  if (row_ == bottom_) ScrollUp(top_, bottom_, 1);
  else if (row_ < rows_ - 1) ++row_;
}

void VtScreen::ReverseIndex() {
  wrapPending_ = false;
  if (row_ == top_) ScrollDown(top_, bottom_, 1);
  else if (row_ > 0) --row_;
}

void VtScreen::ScrollUp(int top, int bottom, int count) {
  auto& cells = Cells();
  // The count may be no larger than the region, or the rotation would start beyond its end.
  count = std::min(count, bottom - top + 1);
  // Rotating carries the lost top rows to the bottom, where the loop blanks them. For rows 2 to 6
  // and a count of 2, rows 4 to 6 move to 2 to 4, and 5 and 6 are cleared.
  std::rotate(cells.begin() + top, cells.begin() + top + count, cells.begin() + bottom + 1);
  for (int r = bottom - count + 1; r <= bottom; ++r) cells[r].assign(cols_, ' ');
}

void VtScreen::ScrollDown(int top, int bottom, int count) {
  auto& cells = Cells();
  count = std::min(count, bottom - top + 1);
  // The mirror case: for rows 2 to 6 and a count of 2, rows 2 to 4 move to 4 to 6, and 2 and 3 are
  // cleared.
  std::rotate(cells.begin() + top, cells.begin() + bottom + 1 - count, cells.begin() + bottom + 1);
  for (int r = top; r < top + count; ++r) cells[r].assign(cols_, ' ');
}

void VtScreen::ClearCells(int row, int from, int to) {
  // Clamping lets callers pass an end past the edge: ESC [ 200 X at column 70 of 80 clears 10
  // cells. Holding `to` at or above `from` keeps the length from going negative.
  from = std::clamp(from, 0, cols_);
  to = std::clamp(to, from, cols_);
  Cells()[row].replace(from, to - from, to - from, ' ');
  wrapPending_ = false;
}
